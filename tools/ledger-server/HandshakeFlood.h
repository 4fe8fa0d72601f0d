#pragma once

#include "UpgradeRequest.h"

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace ledger {

// Below this much of the flood waiting in the socket, another piece of some 16 KiB is written:
// more goes out only as the client reads, and less than this and a piece waits.
constexpr qint64 handshakeFloodWindow = 64 * 1024;

// Answers one connection's opening handshake itself, before a WebSocket server would: with
// "HTTP/1.1 101 Switching Protocols" and then header lines "a:b" without end, as fast as the
// client reads them, and throws away whatever else the client sends. Whatever the client does,
// it holds at most largestUpgradeRequest bytes of what it reads and handshakeFloodWindow and a
// piece of what it writes. It takes the socket and goes once the connection ends.
class HandshakeFlood : public QObject {
public:
    HandshakeFlood(QTcpSocket* socket, QObject* parent);

    // Bytes of the answer written so far, and those of them still waiting in the socket.
    qint64 written() const { return written_; }
    qint64 unsent() const;

private:
    void readRequest();
    void pump();

    QTcpSocket* socket_;
    bool flooding_ = false;
    qint64 written_ = 0;
};

} // namespace ledger
