/*
 * Serves WebSocket clients on a loopback port, plain or TLS, and writes frames by hand so tests
 * can send what a usual server would not. accept waits for a whole upgrade request. It then either
 * accepts it and wraps the socket in a RawFrameConnection, or answers as handshakeReply says, with
 * silence, a long reason or bytes without end. A connection queues pieces (header and head bytes,
 * 'x' filler, a tail, or a run of pings), and pump writes them in order only while the socket
 * holds less than the write window, picking up again on each drain.
 */
#include "support/qt/RawFrameServer.h"

#include "support/qt/Drain.h"
#include "support/qt/FrameHeader.h"

#include "UpgradeRequest.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace kox::test {

namespace {

// The most pings pump writes from a piece in one step: 65536 two-byte pings make 131072 bytes, so
// a large count goes out in steps the drain can follow.
constexpr qint64 pingsAPiece = 64 * 1024;
// Pings per trickle tick, 8192 bytes, so each tick adds little to what the socket holds.
constexpr qint64 pingsATrickle = 4 * 1024;
// Bytes that all endless handshake replies of one server may write together, 256 MiB.
constexpr qint64 mostEndlessReply = qint64(256) << 20;

QByteArray emptyPings(qint64 count)
{
    // Callers pass at most pingsAPiece or pingsATrickle, so the count fits the int cast.
    return QByteArray("\x89\x00", 2).repeated(static_cast<int>(count));
}

// Hands out TLS sockets, each starting its handshake as it comes in.
class TlsServer : public QTcpServer {
public:
    explicit TlsServer(QSslConfiguration tls) : tls_(std::move(tls)) {}

protected:
    // The handshake starts as soon as the socket is queued for nextPendingConnection; a descriptor
    // the socket cannot take is dropped along with the socket.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(tls_);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration tls_;
};

} // namespace

// Parented to the socket, so the connection is deleted with it.
RawFrameConnection::RawFrameConnection(QTcpSocket* socket) : QObject(socket), socket_(socket)
{
    // What the client sends is read and dropped so Qt's buffer stays empty; stopReading removes
    // this.
    connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->readAll(); });
    whenDrained(socket, this, [this] { pump(); });
    // After the client leaves, queued pieces are dropped, so neither pump nor the trickle writes
    // again.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        disconnected_ = true;
        pieces_.clear();
        trickle_.stop();
    });
    connect(&trickle_, &QTimer::timeout, this, [this] {
        if (disconnected_ || pingsToTrickle_ == 0) {
            trickle_.stop();
            return;
        }
        // Never inside a frame that pump() is still writing.
        if (!pieces_.empty() || stillToWrite(*socket_) >= writeWindow().queued)
            return;
        // The last tick writes what remains: 10000 pings go out as 4096, 4096 and 1808.
        qint64 const pings = std::min(pingsATrickle, pingsToTrickle_);
        socket_->write(emptyPings(pings));
        pingsToTrickle_ -= pings;
    });
}

void RawFrameConnection::stopReading()
{
    disconnect(socket_, &QTcpSocket::readyRead, this, nullptr);
    // Qt's socket reads from the system's into a buffer of its own, without end unless bounded.
    // The system's buffer keeps its size: made small, it stalled what this server writes in the
    // middle of a frame, and the client gave the connection up waiting for the rest.
    socket_->setReadBufferSize(1);
}

void RawFrameConnection::keepSystemReceiveBuffer(int bytes)
{
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

// Sizes the system send buffer of the object's direct child socket; false when there is no such
// child, so the size was not set.
bool keepSystemSendBuffer(QObject& webSocket, int bytes)
{
    auto* const transport = webSocket.findChild<QAbstractSocket*>(QString(), Qt::FindDirectChildrenOnly);
    if (transport)
        transport->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bytes);
    return transport != nullptr;
}

void RawFrameConnection::sendText(QByteArray const& head, qint64 length, qint64 frameLength, QByteArray const& tail)
{
    // The message's bytes: the head at [0, headEnd), filler up to tailStart, the tail after it.
    qint64 const headEnd = std::min<qint64>(head.size(), length);
    // When head and tail overlap, tailStart stays at headEnd, so the head wins and the tail loses
    // its end: head "abc", tail "xyz" and length 4 send "abcx".
    qint64 const tailStart = std::max(headEnd, length - tail.size());
    qint64 sent = 0;
    // Do-while, so a length of 0 still sends one final empty frame.
    do {
        qint64 const frame = std::min(frameLength, length - sent);
        qint64 const end = sent + frame;
        // Only the first frame is text, later ones are continuations, and only the one reaching
        // length is final. Head "ab", tail "yz", length 10, frameLength 4 give frames [0,4) with
        // "ab" and 2 filler, [4,8) with 4 filler, and [8,10) with "yz".
        Piece piece{frameHeader(end == length, sent > 0, frame), 0, QByteArray()};
        if (sent < headEnd)
            piece.bytes.append(head.mid(static_cast<int>(sent), static_cast<int>(std::min(end, headEnd) - sent)));
        piece.filler = std::max<qint64>(0, std::min(end, tailStart) - std::max(sent, headEnd));
        if (end > tailStart) {
            qint64 const from = std::max(sent, tailStart);
            piece.after = tail.mid(static_cast<int>(from - tailStart), static_cast<int>(end - from));
        }
        pieces_.push_back(piece);
        sent = end;
    } while (sent < length);
    pump();
}

void RawFrameConnection::sendText(QByteArray const& message)
{
    // Sent as one frame; frameLength is at least 1, so it is never zero even for an empty message.
    sendText(message, message.size(), std::max(message.size(), 1));
}

void RawFrameConnection::sendPings(qint64 count)
{
    Piece pings;
    pings.pings = count;
    pieces_.push_back(pings);
    pump();
}

void RawFrameConnection::tricklePings(qint64 count)
{
    // Counts from several calls add up; a 0 ms timer fires on every pass of the event loop until
    // the count is spent.
    pingsToTrickle_ += count;
    trickle_.start(0);
}

// The front piece goes first: its header and head bytes at once, then filler in chunks of the
// window's size (counted in payloadWritten_), then its tail, which also removes it. The loop stops
// once the socket holds the window, and the drain signal resumes it.
void RawFrameConnection::pump()
{
    while (!disconnected_ && !pieces_.empty() && stillToWrite(*socket_) < writeWindow().queued) {
        Piece& piece = pieces_.front();
        if (piece.pings > 0) {
            qint64 const pings = std::min(pingsAPiece, piece.pings);
            socket_->write(emptyPings(pings));
            piece.pings -= pings;
            if (piece.pings == 0)
                pieces_.pop_front();
            continue;
        }
        if (!piece.bytes.isEmpty()) {
            socket_->write(piece.bytes);
            piece.bytes.clear();
            continue;
        }
        // With the filler spent, the tail (possibly empty) ends the piece.
        if (piece.filler == 0) {
            socket_->write(piece.after);
            pieces_.pop_front();
            continue;
        }
        // The chunk is at most the window's chunk, so it fits the int cast.
        qint64 const chunk = std::min(piece.filler, writeWindow().chunk);
        socket_->write(QByteArray(static_cast<int>(chunk), 'x'));
        piece.filler -= chunk;
        payloadWritten_ += chunk;
    }
}

RawFrameServer::RawFrameServer() : server_(std::make_unique<QTcpServer>())
{
    listen();
}

RawFrameServer::RawFrameServer(QSslConfiguration const& tls) : server_(std::make_unique<TlsServer>(tls)), tls_(true)
{
    listen();
}

void RawFrameServer::listen()
{
    // Port 0 lets the system pick a free port; url reads back the port it chose.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_.get(), &QTcpServer::newConnection, this, &RawFrameServer::accept);
}

QUrl RawFrameServer::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(tls_ ? "wss" : "ws").arg(server_->serverPort()));
}

void RawFrameServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The request stays unread in the socket until the whole of it is there.
            QByteArray const request = socket->peek(socket->bytesAvailable());
            if (request.contains("\r\n\r\n")) {
                // Only this server's connections to the socket are cut, so bytes that come later
                // are not taken as another request.
                socket->disconnect(this);
                socket->readAll();
                // handshakes_ numbers every complete request from 1, and handshakeReply chooses by
                // that number; without handshakeReply, every request is accepted.
                int const number = ++handshakes_;
                switch (handshakeReply ? handshakeReply(number) : HandshakeReply::Accept) {
                case HandshakeReply::Accept:
                    handshake(socket, request);
                    break;
                case HandshakeReply::Silence:
                    break;
                case HandshakeReply::StatusWithoutEnd:
                    replyWithoutEnd(socket, "HTTP/1.1 101 ", QByteArray(4096, 'x'));
                    break;
                case HandshakeReply::EndlessHeaders:
                    replyWithoutEnd(socket, "HTTP/1.1 101 Switching Protocols\r\n", "a:b\r\n");
                    break;
                case HandshakeReply::RefusalsWithoutEnd:
                    replyWithoutEnd(socket, QByteArray(), "HTTP/1.1 404 Not Found\r\n\r\n");
                    break;
                case HandshakeReply::LongReason:
                    // A status line with a reason of 1 MiB, sent once.
                    socket->write("HTTP/1.1 404 " + QByteArray(1 << 20, 'r') + "\r\n\r\n");
                    break;
                }
            }
        });
    }
}

void RawFrameServer::replyWithoutEnd(QTcpSocket* socket, QByteArray const& head, QByteArray const& unit)
{
    // No connection is made of it: the socket goes once the client leaves, with what it held to
    // write, however many attempts come and go.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The written count and its bound are shared by all of this server's endless replies.
    writeWithoutEnd(socket, this, head, unit, endlessReplyWritten_, mostEndlessReply);
}

void RawFrameServer::handshake(QTcpSocket* socket, QByteArray const& request)
{
    // The acceptance is written before the connection exists, so any frames onConnection queues
    // follow it.
    socket->write(ledger::upgradeAccepted(request));
    auto* connection = new RawFrameConnection(socket);
    ++connections_;
    // onConnection receives the new connection and the count of connections made so far.
    if (onConnection)
        onConnection(*connection, connections_);
}

} // namespace kox::test
