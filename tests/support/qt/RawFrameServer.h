#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <functional>

class QTcpSocket;

namespace kox::test {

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

    // Reads nothing more of what the client sends: the buffers between the two fill, and then
    // whatever the client still writes waits in its own socket, as with a server that stops
    // reading.
    void stopReading();

    // Payload bytes written so far, headers left out.
    qint64 payloadWritten() const { return payloadWritten_; }
    bool disconnected() const { return disconnected_; }

private:
    // A frame's header with the bytes of the head it carries, the count of 'x' that follow, and
    // the bytes of the tail after them.
    struct Piece {
        QByteArray bytes;
        qint64 filler = 0;
        QByteArray after;
    };
    void pump();

    QTcpSocket* socket_;
    std::deque<Piece> pieces_;
    qint64 payloadWritten_ = 0;
    bool disconnected_ = false;
};

// A WebSocket server on a free loopback port that answers the opening handshake, throws away
// whatever its clients send (or stops reading it) and writes what the test scripts, frame by
// frame: for what a client's own socket would never send, such as a frame far larger than any
// message.
class RawFrameServer : public QObject {
public:
    RawFrameServer();

    QUrl url() const;
    // Connections whose handshake was answered so far.
    int connections() const { return connections_; }

    // Called once a connection's handshake is answered, with its number (1 for the first). The
    // connection lives as long as the server.
    std::function<void(RawFrameConnection&, int)> onConnection;

private:
    void accept();
    void handshake(QTcpSocket* socket, QByteArray const& request);

    QTcpServer server_;
    int connections_ = 0;
};

} // namespace kox::test
