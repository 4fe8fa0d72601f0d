#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace ledger {

class Relay;

// A WebSocket server's listener whose clients the server can stop reading. A QWebSocket reads
// whatever arrives and cannot be told to stop, so a connection that is to be paused is taken
// here as a TCP connection and carried to the WebSocket server over a second loopback connection
// of its own: while the carrying stops reading the client, what the client sends backs up in the
// client's own queue, as it would before a server that stopped reading. A connection accepted
// while nothing pauses goes to the WebSocket server as it is.
class PausableConnections : public QObject {
public:
    explicit PausableConnections(QWebSocketServer& server);
    ~PausableConnections() override;

    // Listens on 127.0.0.1 at that port (0: any free one).
    bool listen(quint16 port, QString& failure);
    QUrl url() const;
    // Stops listening and drops every carried connection at once.
    void close();

    // Connections accepted from now on are carried (true) or handed over as they are.
    void setCarrying(bool carrying) { carrying_ = carrying; }
    // When set, every connection accepted from now on goes here instead, neither carried nor
    // handed over: the socket is the callee's from then on.
    std::function<void(QTcpSocket*)> takeOver;
    // Stops or resumes reading what the client sends that is at the far end of the WebSocket
    // server's socket; a connection that is not carried is always read.
    void setReading(QWebSocket const& client, bool reading);

private:
    void accept();
    void handOver(QTcpSocket* socket);

    QWebSocketServer& server_;
    QTcpServer listener_;
    // Where the carried connections reach the WebSocket server.
    QTcpServer inner_;
    bool carrying_ = false;
    // One per carried client; each leaves when its connection ends.
    std::vector<Relay*> relays_;
};

} // namespace ledger
