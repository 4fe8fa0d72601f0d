#include "DoublesApart.h"
#include "ScriptedServer.h"
#include "support/HeapInUse.h"
#include "support/MemoryBound.h"
#include "support/qt/EventWait.h"
#include "support/qt/ProxyDouble.h"

#include "wallet/core/ProxyRelay.h"
#include "wallet/core/TransportWatch.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using namespace kox::test;

namespace {

// While it lives, the application's proxy is the one given; then none again.
struct ApplicationProxy {
    explicit ApplicationProxy(QNetworkProxy const& proxy) { QNetworkProxy::setApplicationProxy(proxy); }
    ~ApplicationProxy() { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }
    ApplicationProxy(ApplicationProxy const&) = delete;
    ApplicationProxy& operator=(ApplicationProxy const&) = delete;
};

// A socket under a watch, the reactions of the watch's give-ups and the socket's errors; each
// give-up ends the connection, as the watch's owner must.
struct Watched {
    Watched()
    {
        QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [this] { errors.push_back(socket.errorString()); });
    }
    QWebSocket socket;
    std::vector<ErrorReaction> givenUp;
    std::vector<QString> errors;
    TransportWatch watch{socket, [this](ErrorReaction const& reaction) {
                             givenUp.push_back(reaction);
                             socket.abort();
                         }};
};

// A server named by a host that is not loopback, which Qt sends through the proxy.
QUrl const namedServer("wss://kox-ledger.example/");

} // namespace

TEST(ProxyRelay, TheHttpProxyOfAHostThatIsNotLoopbackIsTheApplicationsAndSocks5NeedsNoRelay)
{
    ProxyDouble proxy;
    {
        ApplicationProxy const http(proxy.proxy());
        ASSERT_TRUE(ProxyRelay::httpProxyFor(namedServer).has_value());
        EXPECT_EQ(ProxyRelay::httpProxyFor(namedServer)->port(), proxy.proxy().port());
        // Qt reaches a loopback host without any proxy.
        EXPECT_FALSE(ProxyRelay::httpProxyFor(QUrl("ws://127.0.0.1:5005/")).has_value());
        EXPECT_FALSE(ProxyRelay::httpProxyFor(QUrl("ws://localhost:5005/")).has_value());
    }
    ApplicationProxy const socks(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050));
    EXPECT_FALSE(ProxyRelay::httpProxyFor(namedServer).has_value());
}

TEST(ProxyRelay, AProxysAnswerToConnectIsReadWithinItsBoundAndQtNeverTakesIt)
{
    struct Case {
        char const* name;
        char const* answer;
        char const* status;
    };
    char const* const tooLong = "The proxy's answer to the connection request was too long.";
    Case const cases[] = {
        {"a header line without end", "header-line-without-end", tooLong},
        {"header lines without end", "headers-without-end", tooLong},
        {"a refusal", "refusal", "The proxy refused the connection: HTTP/1.1 403 Forbidden."},
        {"no answer", "silence", "The server did not answer the connection request in time."},
    };
    // The proxy's own writing is its process's: however much of it the proxy keeps queued, the
    // wallet's share stays the same.
    struct Window {
        char const* name;
        QStringList options;
    };
    Window const windows[] = {{"the proxy's usual window", {}},
                              {"a proxy that keeps 64 MiB queued", {"--write-window", "67108864", "4194304"}}};
    for (Case const& c : cases) {
        for (Window const& w : windows) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            bool const silent = std::string(c.answer) == "silence";
            std::unique_ptr<DoubleProcess> const proxy = doublesApart(QStringList{"--proxy", c.answer} + w.options);
            ApplicationProxy const using_(proxy->proxy());
            Watched watched;
            watched.watch.handshakeWait = std::chrono::milliseconds(silent ? 500 : 30000);
            std::size_t const before = heapInUse();
            std::size_t largestHeap = before;
            QTimer watch;
            watchLargest(watch, largestHeap, heapInUse);
            watched.watch.open(namedServer);
            ASSERT_TRUE(waitUntil([&] { return !watched.givenUp.empty(); }, 40000));
            runEventsFor(300);

            ASSERT_EQ(watched.givenUp.size(), 1u);
            EXPECT_EQ(watched.givenUp[0].statusText.toStdString(), c.status);
            EXPECT_TRUE(watched.givenUp[0].reconnects);
            EXPECT_TRUE(watched.errors.empty()) << watched.errors.front().toStdString();
            // One CONNECT, naming the server as the wallet does; the proxy looked nothing up.
            ASSERT_EQ(proxy->requests().size(), 1);
            EXPECT_TRUE(proxy->requests()[0].startsWith("CONNECT kox-ledger.example:443 HTTP/1.1\r\n"))
                << proxy->requests()[0].toStdString();
            // The relay's read of the answer and its buffers, and the sockets (some 250 KiB); Qt,
            // reading the answer itself, kept some 40 MB a second of it.
            EXPECT_TRUE(withinBound("the wallet's heap", largestHeap - before, (256 << 10) + 4 * relayBuffer, "bytes"));
            // The relay read no more of an endless answer than the system's buffers took, besides
            // what the proxy keeps queued.
            if (c.status == tooLong && w.options.isEmpty()) {
                EXPECT_LT(proxy->endlessWritten(), 64 << 20);
            }
        }
    }
}

TEST(ProxyRelay, AProxyThatCannotBeReachedIsSaidSo)
{
    // A loopback port where nothing listens.
    ApplicationProxy const using_(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 1));
    Watched watched;
    watched.watch.open(namedServer);
    ASSERT_TRUE(waitUntil([&] { return !watched.givenUp.empty(); }));
    runEventsFor(300);
    ASSERT_EQ(watched.givenUp.size(), 1u);
    EXPECT_EQ(watched.givenUp[0].statusText, "The proxy could not be reached: Connection refused.");
    EXPECT_TRUE(watched.errors.empty());
}

TEST(ProxyRelay, AnHonestProxyCarriesTheConnectionBothWaysThroughTheRelay)
{
    ScriptedServer server;
    // Each request is answered with a message of a MiB and a half, far more than the relay holds
    // at once.
    QString const large(3 * 512 * 1024, QLatin1Char('x'));
    server.onRequest = [&large](QWebSocket& client, QJsonObject const&) { client.sendTextMessage(large); };
    ProxyDouble proxy(static_cast<quint16>(server.url().port()));
    ApplicationProxy const using_(proxy.proxy());
    Watched watched;
    std::vector<QString> received;
    QObject::connect(&watched.socket, &QWebSocket::textMessageReceived, [&](QString const& text) { received.push_back(text); });
    watched.watch.open(QUrl("ws://kox-ledger.example/"));
    ASSERT_TRUE(waitUntil([&] { return watched.socket.state() == QAbstractSocket::ConnectedState; }));
    for (int request = 0; request < 3; ++request)
        watched.socket.sendTextMessage(QStringLiteral(R"({"id": %1, "command": "ping"})").arg(request));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));

    EXPECT_EQ(proxy.passed(), 1);
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_TRUE(proxy.requests()[0].startsWith("CONNECT kox-ledger.example:80 HTTP/1.1\r\n"));
    EXPECT_EQ(server.texts().size(), 3);
    for (QString const& text : received)
        EXPECT_EQ(text, large);
    EXPECT_TRUE(watched.givenUp.empty());
    EXPECT_TRUE(watched.errors.empty());

    // The server's end reaches the wallet through the relay.
    server.abortAll();
    ASSERT_TRUE(waitUntil([&] { return watched.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(ProxyRelay, TheRelayTakesOneConnectionThatNamesItsTokenAndEndsWithItsAttempt)
{
    ProxyDouble proxy;
    proxy.answer = [](int) { return ConnectAnswer::Silence; };
    std::vector<ErrorReaction> failures;
    ProxyRelay relay(proxy.proxy(), "kox-ledger.example", 443, [&](ErrorReaction const& reaction) { failures.push_back(reaction); });
    QNetworkProxy const entry = relay.entry();
    EXPECT_EQ(entry.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(entry.hostName(), "127.0.0.1");
    QByteArray const token = entry.rawHeader("X-Kox-Relay");
    EXPECT_EQ(token.size(), 32);
    ProxyRelay other(proxy.proxy(), "kox-ledger.example", 443, [](ErrorReaction const&) {});
    EXPECT_NE(other.entry().rawHeader("X-Kox-Relay"), token);

    auto const connects = [&](QTcpSocket& client) {
        client.setProxy(QNetworkProxy::NoProxy);
        client.connectToHost(QHostAddress::LocalHost, entry.port());
        return client.waitForConnected(5000);
    };
    // Each request on a connection of its own, one after the other.
    auto const dropped = [&](QByteArray const& request) {
        QTcpSocket client;
        if (!connects(client))
            return false;
        client.write(request);
        return waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000);
    };
    QByteArray const connect = "CONNECT kox-ledger.example:443 HTTP/1.1\r\nHost: kox-ledger.example\r\n";
    EXPECT_TRUE(dropped(connect + "\r\n"));
    EXPECT_TRUE(dropped(connect + "X-Kox-Relay: " + QByteArray(32, '0') + "\r\n\r\n"));
    EXPECT_TRUE(dropped("GET / HTTP/1.1\r\nX-Kox-Relay: " + token + "\r\n\r\n"));
    // A request that does not end within the bound.
    EXPECT_TRUE(dropped(connect + "X-Padding: " + QByteArray(int(largestProxyAnswer), 'p')));
    EXPECT_TRUE(proxy.requests().isEmpty());

    // Qt's request, with the token: the relay makes its own CONNECT to the proxy.
    QTcpSocket wallet;
    ASSERT_TRUE(connects(wallet));
    wallet.write(connect + "x-kox-relay: " + token + "\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return proxy.requests().size() == 1; }));
    EXPECT_EQ(proxy.requests()[0], "CONNECT kox-ledger.example:443 HTTP/1.1\r\nHost: kox-ledger.example:443");
    // The relay listens no more.
    QTcpSocket late;
    EXPECT_FALSE(connects(late));

    relay.close();
    EXPECT_TRUE(waitUntil([&] { return wallet.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(failures.empty());
}
