/*
 * Holds the one server URL that every wallet built in a test process connects to, and limits it to
 * loopback servers or to ".example" hosts reached through a proxy on loopback. useServer and
 * useServerBehindProxy set the URL. defaultServers, at the end of the file, checks it again
 * through serverNow at the moment of each connection, because the application proxy can change
 * after the URL was set. The file also builds ledger-close messages as a server streams them. Its
 * fixture helper drives five failed attempts, then a user Reconnect against a server that now
 * behaves.
 */
#include "TestServers.h"

#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerList.h"

#include <QAction>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkProxy>

#include <gtest/gtest.h>

namespace kox::test {

namespace {
// A function-local static is initialized on first call, so it already holds noServer() before any
// test sets it, whatever order the globals are built in.
QUrl& currentServer()
{
    static QUrl server = noServer();
    return server;
}

bool isLoopbackHost(QString const& host)
{
    // A host name other than "localhost" is never resolved: a string that is not an address gives
    // a null QHostAddress, which is not loopback.
    return host.compare("localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool proxiedOnLoopback()
{
    QNetworkProxy const proxy = QNetworkProxy::applicationProxy();
    // Only an HTTP or SOCKS5 proxy on loopback counts; no proxy or the default proxy returns
    // false.
    return (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
           && isLoopbackHost(proxy.hostName());
}

// The server a connection made now goes to.
QUrl serverNow()
{
    QUrl const server = currentServer();
    // A loopback server needs no proxy, whatever the application proxy is.
    if (isLoopbackUrl(server))
        return server;
    // Only a ".example" host from useServerBehindProxy gets here; without a loopback proxy the
    // test fails and the wallet is sent to the refusing port instead.
    if (!proxiedOnLoopback()) {
        ADD_FAILURE() << "a connection to " << server.toString().toStdString() << " without a proxy on loopback";
        return noServer();
    }
    return server;
}
} // namespace

bool isLoopbackUrl(QUrl const& url)
{
    QString const host = url.host();
    return url.isValid() && (url.scheme() == "ws" || url.scheme() == "wss") && isLoopbackHost(host);
}

void useServer(QUrl const& url)
{
    if (!isLoopbackUrl(url)) {
        ADD_FAILURE() << "not a loopback server: " << url.toString().toStdString();
        currentServer() = noServer();
        return;
    }
    currentServer() = url;
}

void useServerBehindProxy(QUrl const& url)
{
    if (!url.isValid() || (url.scheme() != "ws" && url.scheme() != "wss") || !url.host().endsWith(".example")) {
        ADD_FAILURE() << "not a server under example: " << url.toString().toStdString();
        currentServer() = noServer();
        return;
    }
    currentServer() = url;
}

QUrl noServer()
{
    // Port 1 (TCP multiplexing) is not served on any machine these tests run on.
    return QUrl("ws://127.0.0.1:1/");
}

QByteArray compact(QJsonObject const& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QJsonObject ledgerClosed(qint64 index, QString const& hash)
{
    return {{"type", "ledgerClosed"}, {"ledger_index", index}, {"ledger_hash", hash}, {"fee_base", 10}, {"fee_ref", 10},
            {"reserve_base", 20000000}, {"ledger_time", 604303682}, {"txn_count", 12}};
}

QByteArray const nextLedger = compact(ledgerClosed(4321, "ABCDEF0123"));
QString const nextLedgerStatus = "Network status: ledger ABCDEF closed";

void OneAccountWalletTest::expectGivenUpFiveTimesThenBack(WalletMain& window, std::function<int()> const& attempts,
                                                          QString const& status, bool& behaves)
{
    // Adapts a flag to the callback overload: behaving means setting the flag before Reconnect.
    expectGivenUpFiveTimesThenBack(window, attempts, status, [&behaves] { behaves = true; });
}

void OneAccountWalletTest::expectGivenUpFiveTimesThenBack(WalletMain& window, std::function<int()> const& attempts,
                                                          QString const& status, std::function<void()> const& behave)
{
    // With the reconnect delay cut to 10 ms, the five attempts fit within the wait below.
    window.serverConnection().ownBoundReconnectDelay = std::chrono::milliseconds(10);
    QString const shown = "Network status: " + status;
    // Five attempts, each of which may have to fill the system's buffers first: as large as TCP's
    // are set on the machine.
    ASSERT_TRUE(waitUntil([&] { return attempts() == 5 && statusTexts(window).value(2) == shown; }, 120000))
        << statusTexts(window).join(" | ").toStdString() << " after " << attempts() << " attempts";
    // Waiting a further second after the fifth attempt checks that no sixth attempt starts without
    // the user.
    runEventsFor(1000);
    EXPECT_EQ(attempts(), 5);
    EXPECT_EQ(statusTexts(window).value(2), shown);
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + ", offline]");

    // The server must behave before Reconnect, so that the single new attempt meets it; a sixth
    // attempt count of exactly 6 shows Reconnect made one connection.
    behave();
    child<QAction>(window, "actionReconnect")->trigger();
    ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == nextLedgerStatus; }));
    EXPECT_EQ(attempts(), 6);
    EXPECT_EQ(statusTexts(window).value(1), "Current ledger: 4321");
    EXPECT_EQ(window.windowTitle(), "KOX Wallet [" + a.address + "]");
}

} // namespace kox::test

// The test programs' own server list: the wallet under test connects nowhere but here.
QList<QUrl> defaultServers()
{
    // The URL is resolved at each call, so the proxy check in serverNow applies to every
    // connection rather than only to the one made when the URL was set.
    return {kox::test::serverNow()};
}
