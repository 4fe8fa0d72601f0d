/*
 * Serves one connection with a scripted misbehavior chosen by attack_: readClient waits for the
 * opening handshake, answers it with upgradeAccepted and starts the attack's sending.
 * UnfinishedMessage then refills the send queue through pump on each bytesWritten, and ByteASecond
 * sends a byte per tick of trickle_. For those two, takeClientFrames walks the client's frames and
 * keeps a ping's payload, and answerPing writes its pong only between the server's own frames. The
 * other attacks take nothing after the handshake, so the read buffer fills and the socket stops
 * reading.
 */
#include "StallingConnection.h"

#include "UpgradeRequest.h"

#include <QTcpSocket>

#include <utility>

namespace ledger {

namespace {

constexpr char textOpcode = 0x1;
constexpr char continuationOpcode = 0x0;
constexpr char pingOpcode = 0x9;
constexpr char pongOpcode = 0xA;
// A control frame's payload is at most this long.
constexpr int longestControlPayload = 125;

// What the unfinished message starts with, in its first frame.
QByteArray const unfinishedHead = R"({"type": "ledgerClosed", "ledger_index": )";

// Some 8,000 empty continuation frames, two bytes each.
QByteArray const& emptyContinuations()
{
    // Built once on first use: 16,384 bytes, each pair a frame header with FIN clear, opcode 0, no
    // mask and length 0.
    static QByteArray const piece = QByteArray("\x00\x00", 2).repeated(8 * 1024);
    return piece;
}

} // namespace

StallingConnection::StallingConnection(QTcpSocket* socket, Attack attack, QByteArray message, QObject* parent)
    : QObject(parent), socket_(socket), attack_(attack), message_(std::move(message))
{
    socket_->setParent(this);
    // Once this much is unread the socket takes no more from the system: all that the attacks
    // that freeze keep of what the client sends.
    socket_->setReadBufferSize(largestUpgradeRequest);
    connect(socket_, &QTcpSocket::readyRead, this, &StallingConnection::readClient);
    // Each write the system takes lets pump top the queue up again; pump returns at once for every
    // other attack.
    connect(socket_, &QTcpSocket::bytesWritten, this, &StallingConnection::pump);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(&trickle_, &QTimer::timeout, this, &StallingConnection::trickle);
    // The request may have come with the connection.
    readClient();
}

void StallingConnection::readClient()
{
    if (upgraded_) {
        if (attack_ == Attack::ByteASecond) {
            takeClientFrames();
            answerPing();
        } else if (attack_ == Attack::UnfinishedMessage) {
            takeClientFrames();
            pump();
        }
        return;
    }
    std::optional<QByteArray> const request = takeUpgradeRequest(*socket_);
    if (!request)
        return;
    // Set first so that the call to readClient at the end treats what remains as frames, not as
    // another handshake.
    upgraded_ = true;
    socket_->write(upgradeAccepted(*request));
    switch (attack_) {
    case Attack::FreezeAfterOneMessage:
        writeFrame(textOpcode, true, message_);
        break;
    case Attack::UnfinishedMessage:
        writeFrame(textOpcode, false, unfinishedHead);
        pump();
        break;
    case Attack::ByteASecond:
        trickle();
        trickle_.start(stallingByteInterval);
        break;
    default:
        break;
    }
    // Whatever else came with the request is the client's first frames.
    readClient();
}

void StallingConnection::takeClientFrames()
{
    for (;;) {
        // A payload may span several readyRead signals; skip takes what is buffered now, and 0 or
        // less means nothing is, so the rest waits for the next call.
        if (payloadToSkip_ > 0) {
            qint64 const skipped = socket_->skip(payloadToSkip_);
            if (skipped <= 0)
                return;
            payloadToSkip_ -= skipped;
            continue;
        }
        // Fourteen bytes cover the longest header: 2, then 8 of extended length, then 4 of mask
        // key. A second byte of 0xFE, for example, means masked with length 126, so a 2-byte
        // length follows and the header is 8 bytes.
        QByteArray const head = socket_->peek(14);
        if (head.size() < 2)
            return;
        bool const masked = (head[1] & 0x80) != 0;
        qint64 length = head[1] & 0x7F;
        int const extended = length == 126 ? 2 : length == 127 ? 8 : 0;
        int const headerLength = 2 + extended + (masked ? 4 : 0);
        if (head.size() < headerLength)
            return;
        if (extended > 0) {
            length = 0;
            for (int i = 0; i < extended; ++i)
                length = (length << 8) | static_cast<unsigned char>(head[2 + i]);
        }
        // Only a ping short enough to be a control frame is read whole; any other frame, a longer
        // ping included, has its header dropped and its payload skipped.
        bool const ping = (head[0] & 0x0F) == pingOpcode && length <= longestControlPayload;
        if (!ping) {
            socket_->skip(headerLength);
            payloadToSkip_ = length;
            continue;
        }
        if (socket_->bytesAvailable() < headerLength + length)
            return;
        QByteArray const frame = socket_->read(headerLength + length);
        pingPayload_ = frame.mid(headerLength);
        // Each payload byte is XORed with the mask key byte at its position modulo 4, the key
        // being the header's last four bytes.
        if (masked)
            for (int i = 0; i < pingPayload_.size(); ++i)
                pingPayload_[i] = static_cast<char>(pingPayload_[i] ^ frame[headerLength - 4 + i % 4]);
        // A later ping replaces the payload of one not yet answered, so only the latest gets its
        // pong.
        pingDue_ = true;
    }
}

void StallingConnection::writeFrame(char opcode, bool final, QByteArray const& payload)
{
    // The payloads here are a ledger close at most, well within a two-byte length.
    QByteArray header;
    header.append(static_cast<char>((final ? 0x80 : 0x00) | opcode));
    // Server frames go unmasked. A 300-byte payload, for example, gets 0x7E and then 0x01 0x2C as
    // its length.
    if (payload.size() <= longestControlPayload) {
        header.append(static_cast<char>(payload.size()));
    } else {
        header.append(static_cast<char>(126));
        header.append(static_cast<char>((payload.size() >> 8) & 0xFF));
        header.append(static_cast<char>(payload.size() & 0xFF));
    }
    socket_->write(header + payload);
}

void StallingConnection::answerPing()
{
    if (!std::exchange(pingDue_, false))
        return;
    writeFrame(pongOpcode, true, pingPayload_);
}

void StallingConnection::pump()
{
    if (attack_ != Attack::UnfinishedMessage || !upgraded_)
        return;
    // Writes 16 KiB pieces while less than 64 KiB waits: from an empty queue four pieces go out
    // and the loop stops at 65,536.
    while (socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < unfinishedMessageWindow) {
        answerPing();
        socket_->write(emptyContinuations());
    }
}

void StallingConnection::trickle()
{
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    answerPing();
    if (message_.isEmpty())
        return;
    // The message restarts once sent whole: for "abc" the frames are text 'a', continuation 'b',
    // continuation 'c' with FIN, then text 'a' again; a one-byte message is one final text frame
    // each time.
    int const at = trickled_ % message_.size();
    bool const first = at == 0;
    bool const last = at == message_.size() - 1;
    writeFrame(first ? textOpcode : continuationOpcode, last, message_.mid(at, 1));
    ++trickled_;
}

} // namespace ledger
