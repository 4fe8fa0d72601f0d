#include "support/qt/ProxyDouble.h"

#include "support/qt/Drain.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace kox::test {

namespace {

// The most of a request read before it ends: a CONNECT is a few lines.
constexpr qint64 longestRequest = 64 * 1024;

QByteArray const established = "HTTP/1.1 200 Connection established\r\n";

// What one end sends goes to the other as it comes; the end of either ends both.
void join(QTcpSocket* one, QTcpSocket* other)
{
    QObject::connect(one, &QTcpSocket::readyRead, other, [one, other] { other->write(one->readAll()); });
    QObject::connect(one, &QTcpSocket::disconnected, other, &QTcpSocket::disconnectFromHost);
}

} // namespace

ProxyDouble::ProxyDouble(quint16 serverPort) : serverPort_(serverPort)
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &ProxyDouble::accept);
}

QNetworkProxy ProxyDouble::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server_.serverPort());
}

void ProxyDouble::accept()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        // What it still held to write goes with it, however many connections come and go.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            // The request stays unread in the socket until the whole of it is there.
            QByteArray const request = client->peek(longestRequest);
            int const end = request.indexOf("\r\n\r\n");
            if (end < 0) {
                if (request.size() >= longestRequest)
                    client->abort();
                return;
            }
            client->disconnect(this);
            client->read(end + 4);
            requests_.append(request.left(end));
            answerRequest(client);
        });
    }
}

void ProxyDouble::answerRequest(QTcpSocket* client)
{
    switch (answer ? answer(requests_.size()) : ConnectAnswer::Pass) {
    case ConnectAnswer::Pass:
        pass(client);
        break;
    case ConnectAnswer::HeaderLineWithoutEnd:
        writeWithoutEnd(client, this, established + "X-Padding: ", QByteArray(4096, 'p'), endlessWritten_, mostEndless);
        break;
    case ConnectAnswer::HeadersWithoutEnd:
        writeWithoutEnd(client, this, established, "a:b\r\n", endlessWritten_, mostEndless);
        break;
    case ConnectAnswer::Refusal:
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        break;
    case ConnectAnswer::Silence:
        break;
    }
}

void ProxyDouble::pass(QTcpSocket* client)
{
    if (serverPort_ == 0) {
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    auto* server = new QTcpSocket(client);
    // Never through the application's proxy, which may be this double.
    server->setProxy(QNetworkProxy::NoProxy);
    connect(server, &QTcpSocket::connected, client, [this, client, server] {
        ++passed_;
        if (onPassed)
            onPassed(passed_);
        client->write(established + "\r\n");
        join(client, server);
        join(server, client);
        // What the client sent right after its request.
        if (client->bytesAvailable() > 0)
            server->write(client->readAll());
    });
    connect(server, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
    server->connectToHost(QHostAddress::LocalHost, serverPort_);
}

} // namespace kox::test
