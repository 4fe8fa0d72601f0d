#include "HandshakeFlood.h"

#include <QTcpSocket>

namespace ledger {

namespace {

// Some 3,300 lines of five bytes.
QByteArray const& floodChunk()
{
    static QByteArray const chunk = QByteArray("a:b\r\n").repeated(16 * 1024 / 5);
    return chunk;
}

} // namespace

HandshakeFlood::HandshakeFlood(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket)
{
    socket_->setParent(this);
    // Once this much is unread the socket takes no more from the system.
    socket_->setReadBufferSize(largestUpgradeRequest);
    connect(socket_, &QTcpSocket::readyRead, this, &HandshakeFlood::readRequest);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HandshakeFlood::pump);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // The request may have come with the connection.
    readRequest();
}

qint64 HandshakeFlood::unsent() const
{
    return socket_->bytesToWrite();
}

void HandshakeFlood::readRequest()
{
    if (flooding_) {
        socket_->read(socket_->bytesAvailable());
        return;
    }
    if (!takeUpgradeRequest(*socket_))
        return;
    flooding_ = true;
    QByteArray const status = "HTTP/1.1 101 Switching Protocols\r\n";
    socket_->write(status);
    written_ += status.size();
    pump();
}

void HandshakeFlood::pump()
{
    while (flooding_ && socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < handshakeFloodWindow) {
        socket_->write(floodChunk());
        written_ += floodChunk().size();
    }
}

} // namespace ledger
