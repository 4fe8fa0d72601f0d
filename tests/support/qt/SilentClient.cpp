#include "support/qt/SilentClient.h"

#include "support/qt/FrameHeader.h"
#include "support/qt/ClientUpgradeRequest.h"

namespace kox::test {

namespace {

// What the client keeps queued at most; it makes no more frames until the socket drains below.
constexpr qint64 queuedEnough = 1 << 20;
// What it reads of the reply to its handshake: a status line and a few headers.
constexpr qint64 handshakeReplyBuffer = 4096;

} // namespace

SilentClient::SilentClient(QUrl const& url, QByteArray message, int count)
    : frame_(frameHeader(true, false, message.size(), true) + message), count_(count)
{
    // Once this much is unread the socket takes nothing more from the system.
    socket_.setReadBufferSize(handshakeReplyBuffer);
    connect(&socket_, &QTcpSocket::connected, this, [this, url] {
        socket_.write(clientUpgradeRequest(url.host().toLatin1() + ":" + QByteArray::number(url.port()),
                                     url.path().isEmpty() ? QByteArray("/") : url.path(QUrl::FullyEncoded).toLatin1()));
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &SilentClient::readHandshakeReply);
    connect(&socket_, &QTcpSocket::bytesWritten, this, &SilentClient::pump);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { ended_ = true; });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this] { ended_ = true; });
    socket_.connectToHost(url.host(), static_cast<quint16>(url.port()));
}

void SilentClient::readHandshakeReply()
{
    if (upgraded_)
        return;
    reply_ += socket_.read(handshakeReplyBuffer - reply_.size());
    if (!reply_.contains("\r\n\r\n"))
        return;
    upgraded_ = true;
    pump();
}

void SilentClient::pump()
{
    while (upgraded_ && !ended_ && sent_ < count_ && socket_.bytesToWrite() < queuedEnough) {
        socket_.write(frame_);
        ++sent_;
    }
}

} // namespace kox::test
