#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QUrl>

namespace kox::test {

// A WebSocket client that sends and never reads: once the server has answered its opening
// handshake it sends the same text message that many times, as fast as its socket takes them,
// and reads nothing of what the server sends back. The buffers between the two fill, and then
// whatever the server still writes to it waits in the server.
class SilentClient : public QObject {
public:
    SilentClient(QUrl const& url, QByteArray message, int count);

    // Messages written so far; the last of them may still wait in its socket.
    int sent() const { return sent_; }
    bool done() const { return sent_ == count_; }
    // The connection ended (the server dropped it) before or after all were sent.
    bool ended() const { return ended_; }

private:
    void readHandshakeReply();
    void pump();

    QTcpSocket socket_;
    QByteArray frame_;
    int count_;
    int sent_ = 0;
    bool upgraded_ = false;
    bool ended_ = false;
    QByteArray reply_;
};

} // namespace kox::test
