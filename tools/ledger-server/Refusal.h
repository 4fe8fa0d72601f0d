#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace ledger {

// Answers one connection the server has no room for at its opening handshake: once the client's
// upgrade request has come (at most largestUpgradeRequest of it is read), with "HTTP/1.1 503" and
// the reason as its status text, which a WebSocket client reports as the handshake's failure; then
// the connection is closed. It takes the socket and goes once the connection ends; a request with
// no end within the bound is dropped unanswered.
class Refusal : public QObject {
public:
    Refusal(QTcpSocket* socket, QByteArray const& reason, QObject* parent);

private:
    void readRequest();

    QTcpSocket* socket_;
    QByteArray answer_;
};

} // namespace ledger
