#include "TestServers.h"

#include "wallet/core/ServerList.h"

#include <QHostAddress>

#include <gtest/gtest.h>

namespace kox::test {

namespace {
QUrl& currentServer()
{
    static QUrl server = noServer();
    return server;
}
} // namespace

bool isLoopbackUrl(QUrl const& url)
{
    QString const host = url.host();
    return url.isValid() && (url.scheme() == "ws" || url.scheme() == "wss")
           && (host.compare("localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback());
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

QUrl noServer()
{
    // Port 1 (TCP multiplexing) is not served on any machine these tests run on.
    return QUrl("ws://127.0.0.1:1/");
}

} // namespace kox::test

// The test programs' own server list: the wallet under test connects nowhere but here.
QList<QUrl> defaultServers()
{
    return {kox::test::currentServer()};
}
