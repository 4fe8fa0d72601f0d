/*
 * Relays each loopback connection to the real server. accept wraps every pending client socket in
 * a Carried. A Carried opens its own socket to the server and forwards the client's bytes once
 * that socket is connected. It buffers the server's bytes in ahead_ and releases at most
 * bytesATick of them to the client on each tick of pace_. A Carried owns its client socket and
 * deletes itself when either end disconnects.
 */
#include "SlowLink.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kox::test {

namespace {

// One client's way to the server: the bytes the server sent that the client has yet to get.
class Carried : public QObject {
public:
    Carried(QTcpSocket* client, QUrl const& server, qint64 bytesATick, std::chrono::milliseconds tick, QObject* parent)
        : QObject(parent), client_(client), bytesATick_(bytesATick)
    {
        // Reparenting makes the client socket go with its Carried.
        client_->setParent(this);
        // What the client sends before the server's end is connected waits in the client's socket.
        auto const forward = [this] {
            // forward runs on both the client's readyRead and the server's connected signal, so
            // bytes that arrive before the connection are flushed as soon as it opens.
            if (server_.state() == QAbstractSocket::ConnectedState)
                server_.write(client_->readAll());
        };
        connect(client_, &QTcpSocket::readyRead, this, forward);
        connect(&server_, &QTcpSocket::connected, this, forward);
        connect(&server_, &QTcpSocket::readyRead, this, [this] { ahead_ += server_.readAll(); });
        for (QTcpSocket* end : {client_, &server_})
            connect(end, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(&pace_, &QTimer::timeout, this, [this] {
            // With 100 bytes a tick every 50 ms, 1,000 bytes ahead take ten ticks, half a second.
            // On an empty buffer a tick writes nothing.
            client_->write(ahead_.left(static_cast<int>(bytesATick_)));
            ahead_.remove(0, static_cast<int>(bytesATick_));
        });
        pace_.start(tick);
        server_.connectToHost(server.host(), static_cast<quint16>(server.port()));
    }

private:
    QTcpSocket* client_;
    QTcpSocket server_;
    qint64 const bytesATick_;
    QByteArray ahead_;
    QTimer pace_;
};

} // namespace

SlowLink::SlowLink(QUrl const& server, qint64 bytesATick, std::chrono::milliseconds tick)
    : server_(server), bytesATick_(bytesATick), tick_(tick)
{
    // Port 0 lets the system choose a free port, which url() then reports.
    EXPECT_TRUE(listener_.listen(QHostAddress::LocalHost, 0));
    connect(&listener_, &QTcpServer::newConnection, this, &SlowLink::accept);
}

QUrl SlowLink::url() const
{
    QUrl url = server_;
    url.setPort(listener_.serverPort());
    return url;
}

void SlowLink::accept()
{
    // One newConnection signal may stand for several pending clients, so the loop drains them all.
    while (QTcpSocket* client = listener_.nextPendingConnection())
        new Carried(client, server_, bytesATick_, tick_, this);
}

} // namespace kox::test
