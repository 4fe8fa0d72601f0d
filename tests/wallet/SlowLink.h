#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QTcpSocket;

namespace kox::test {

// A slow link or proxy between the wallet and a server: a relay on a free loopback port to the
// server's, which carries what the client sends at once and what the server sends at a steady
// pace, a piece at each tick. What the server writes later (a pong) comes after what it wrote
// before, as over any slow link.
class SlowLink : public QObject {
public:
    SlowLink(QUrl const& server, qint64 bytesATick, std::chrono::milliseconds tick);

    // The server's URL, with the link's port in place of the server's.
    QUrl url() const;

private:
    void accept();

    QUrl const server_;
    qint64 const bytesATick_;
    std::chrono::milliseconds const tick_;
    QTcpServer listener_;
};

} // namespace kox::test
