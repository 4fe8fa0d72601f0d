#include "Refusal.h"

#include "HandshakeFlood.h"

#include <QTcpSocket>

namespace ledger {

Refusal::Refusal(QTcpSocket* socket, QByteArray const& reason, QObject* parent)
    : QObject(parent), socket_(socket),
      answer_("HTTP/1.1 503 " + reason + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
{
    socket_->setParent(this);
    // Once this much is unread the socket takes no more from the system.
    socket_->setReadBufferSize(largestUpgradeRequest);
    connect(socket_, &QTcpSocket::readyRead, this, &Refusal::readRequest);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // The request may have come with the connection.
    readRequest();
}

void Refusal::readRequest()
{
    bool const answered = answer_.isEmpty();
    if (!answered && !socket_->peek(largestUpgradeRequest).contains("\r\n\r\n")) {
        if (socket_->bytesAvailable() >= largestUpgradeRequest)
            socket_->abort();
        return;
    }
    // All the client sent is read before the close: a socket closed on unread bytes sends a reset,
    // which can reach the client before the answer.
    socket_->read(socket_->bytesAvailable());
    if (answered)
        return;
    socket_->write(answer_);
    answer_.clear();
    socket_->disconnectFromHost();
}

} // namespace ledger
