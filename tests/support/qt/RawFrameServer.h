#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

class QTcpSocket;

namespace kox::test {

// Pings enough that the pongs a client answers them with, six bytes each, pass whatever the
// system's buffers hold between it and a server that stopped reading, however large TCP's
// buffers are set: 192 MiB of pongs, made as the socket drains.
constexpr qint64 manyPings = qint64(32) << 20;

// One client's connection to a RawFrameServer: text messages go out as frames laid down byte by
// byte here, of any size, their payload made as the socket drains so that even a frame of a
// gigabyte costs the server a megabyte or so.
class RawFrameConnection : public QObject {
public:
    explicit RawFrameConnection(QTcpSocket* socket);

    // One text message of length bytes: head, then 'x' up to the tail that ends it, in frames of
    // at most frameLength bytes (the last one final).
    void sendText(QByteArray const& head, qint64 length, qint64 frameLength, QByteArray const& tail = QByteArray());
    // A whole message in one frame.
    void sendText(QByteArray const& message);
    // Empty pings, two bytes each, as the socket drains, however many: the client answers each
    // with a pong.
    void sendPings(qint64 count);
    // The same in pieces of 8 KiB, one each time the event loop comes round: the client takes a
    // piece or two a read, so that each read brings it few pings however many the server sends.
    void tricklePings(qint64 count);

    // Reads nothing more of what the client sends: the buffers between the two fill, and then
    // whatever the client still writes waits in its own socket, as with a server that stops
    // reading.
    void stopReading();
    // Has the system keep at most some that many bytes of what the client sends unread, whatever
    // its own default, which may be megabytes: once the server stops reading, what lies between
    // the client's queue and the server is then the test's to set, not the machine's. The
    // client's side is keepSystemSendBuffer.
    void keepSystemReceiveBuffer(int bytes);

    // Payload bytes written so far, headers left out.
    qint64 payloadWritten() const { return payloadWritten_; }
    bool disconnected() const { return disconnected_; }

private:
    // A frame's header with the bytes of the head it carries, the count of 'x' that follow, and
    // the bytes of the tail after them; or a count of empty pings, made as they go out.
    struct Piece {
        QByteArray bytes;
        qint64 filler = 0;
        QByteArray after;
        qint64 pings = 0;
    };
    void pump();

    QTcpSocket* socket_;
    std::deque<Piece> pieces_;
    QTimer trickle_;
    qint64 pingsToTrickle_ = 0;
    qint64 payloadWritten_ = 0;
    bool disconnected_ = false;
};

// What a RawFrameServer answers a client's opening handshake with. The endless ones go on as
// the socket drains until the client leaves, or 256 MiB at most.
enum class HandshakeReply {
    Accept,
    // Says nothing at all.
    Silence,
    // "HTTP/1.1 101 " and then characters without a line's end.
    StatusWithoutEnd,
    // The status line of an accepted handshake, then header lines without end: "a:b", the
    // shortest line Qt keeps a header of its own for, and so the most it holds for a byte read.
    EndlessHeaders,
    // A 404 whose reason phrase is a MiB long.
    LongReason,
    // A 404, then more of them without end, each a whole reply of its own.
    RefusalsWithoutEnd,
};

// A WebSocket server on a free loopback port that answers the opening handshake, throws away
// whatever its clients send (or stops reading it) and writes what the test scripts, frame by
// frame: for what a client's own socket would never send, such as a frame far larger than any
// message.
class RawFrameServer : public QObject {
public:
    // Plain ws://.
    RawFrameServer();
    // wss:// with this certificate and key: the same frames inside TLS.
    explicit RawFrameServer(QSslConfiguration const& tls);

    QUrl url() const;
    // Connections whose handshake was answered so far.
    int connections() const { return connections_; }
    // Handshakes asked for so far, however they were answered.
    int handshakes() const { return handshakes_; }

    // The answer to each handshake, by its number (1 for the first); none accepts them all.
    std::function<HandshakeReply(int)> handshakeReply;

    // Called once a connection's handshake is answered, with its number (1 for the first). The
    // connection lives as long as the server.
    std::function<void(RawFrameConnection&, int)> onConnection;

private:
    void listen();
    void accept();
    void handshake(QTcpSocket* socket, QByteArray const& request);
    // Writes head, then unit again and again as the socket drains.
    void replyWithoutEnd(QTcpSocket* socket, QByteArray const& head, QByteArray const& unit);

    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
    int connections_ = 0;
    int handshakes_ = 0;
    // Bytes written so far in the handshake replies that never end, up to mostEndlessReply.
    qint64 endlessReplyWritten_ = 0;
};

// Has the system keep at most some that many bytes of what a client's WebSocket has sent and its
// server not taken, whatever TCP's buffers are set to on the machine (64 MiB each way on some): a
// setting of the socket open now, whose transport is its child; false when it has none.
bool keepSystemSendBuffer(QObject& webSocket, int bytes);

} // namespace kox::test
