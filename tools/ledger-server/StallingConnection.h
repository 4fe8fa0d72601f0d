#pragma once

#include "Attack.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>

class QTcpSocket;

namespace ledger {

// Below this much waiting in the socket, the unfinished message's next piece of empty
// continuation frames, some 16 KiB, is written: more goes out only as the client reads.
constexpr qint64 unfinishedMessageWindow = 64 * 1024;
// The byte-a-second attack's pace.
constexpr std::chrono::milliseconds stallingByteInterval{1000};

// Plays one of the attacks that stop making progress (stallsConnections) on one connection: it
// answers the opening handshake itself, then does as its attack says. Those that go on sending
// read what the client sends only to answer its pings, the latest of them, at the next frame's
// boundary, as a server does; those that freeze read nothing more. Whatever the client does, it
// holds at most largestUpgradeRequest bytes of what it reads and unfinishedMessageWindow and a
// piece of what it writes. It takes the socket and goes once the connection ends.
class StallingConnection : public QObject {
public:
    // message: the text the attack sends, where it sends one (the close of the last ledger).
    StallingConnection(QTcpSocket* socket, Attack attack, QByteArray message, QObject* parent);

private:
    void readClient();
    // Takes what the client sent, frame by frame: a ping's payload is kept for its pong, any
    // other frame's skipped.
    void takeClientFrames();
    void writeFrame(char opcode, bool final, QByteArray const& payload);
    void answerPing();
    void pump();
    void trickle();

    QTcpSocket* socket_;
    Attack const attack_;
    QByteArray const message_;
    bool upgraded_ = false;
    // Of the client's frame being read: the payload bytes still to skip.
    qint64 payloadToSkip_ = 0;
    bool pingDue_ = false;
    QByteArray pingPayload_;
    // Of the byte-a-second message: the bytes sent of it so far.
    int trickled_ = 0;
    QTimer trickle_;
};

} // namespace ledger
