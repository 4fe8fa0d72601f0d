#include "Refusal.h"

#include "UpgradeRequest.h"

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
    // What the client sends after its request is read and dropped: a socket closed on unread
    // bytes sends a reset, which can reach the client before the answer.
    if (answer_.isEmpty()) {
        socket_->read(socket_->bytesAvailable());
        return;
    }
    if (!takeUpgradeRequest(*socket_))
        return;
    socket_->write(answer_);
    answer_.clear();
    socket_->disconnectFromHost();
}

} // namespace ledger
