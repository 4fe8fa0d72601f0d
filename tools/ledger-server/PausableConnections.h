#pragma once

#include "ReadGrants.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace ledger {

class Relay;

// The most connections the server holds at once, those still in their opening handshake among
// them: one more is refused at its handshake (HTTP 503, with the reason). A wallet opens one and
// a test a few; this is room for hundreds of wallets on one machine, and each connection costs
// the server some 20 KB when idle and at most some 20 KB of accounts it follows, with its bounded
// queues on top. A plain connection takes one file descriptor, a carried one three
// (makeRoomForConnections).
constexpr int mostClients = 500;
// The most refused connections waiting for their upgrade request, to be answered: one more
// drops the one that waited longest, so connections past the bound hold at most this many
// sockets, however many come and however long each stays silent.
constexpr int mostRefusals = 16;
// A connection handed to the WebSocket server whose opening handshake the server has not answered
// this long after it was handed over is ended. Qt's own time-out for a handshake does not cover a
// socket handed to it, so a connection that never sends its request would hold its place under
// mostClients for ever, and a few hundred of them would keep every wallet out. A client sends its
// request as soon as it is connected; this leaves room for a loaded machine.
constexpr int longestUpgradeMs = 10000;

// Raises the process's limit of open files, within what the system allows it, to what the bound of
// connections takes when each is carried (three descriptors: the client's, the carrying's and the
// WebSocket server's), with the refused ones and the server's own: the usual limit of 1024 would
// otherwise run out first, and a listener that runs out of descriptors stops taking connections
// for good. For the program that serves, before it listens.
void makeRoomForConnections();

// A WebSocket server's listener that holds at most a bound of connections at once, and whose
// clients the server can stop reading. A QWebSocket reads whatever arrives and cannot be told to
// stop, so a connection that is to be paused is taken here as a TCP connection and carried to the
// WebSocket server over a second loopback connection of its own: while the carrying stops reading
// the client, what the client sends backs up in the client's own queue, as it would before a
// server that stopped reading. A connection accepted while nothing pauses goes to the WebSocket
// server as it is.
class PausableConnections : public QObject {
public:
    explicit PausableConnections(QWebSocketServer& server, int mostConnections = mostClients);
    ~PausableConnections() override;

    // Listens on 127.0.0.1 at that port (0: any free one).
    bool listen(quint16 port, QString& failure);
    QUrl url() const;
    // Stops listening and drops every carried connection at once.
    void close();

    // Connections accepted from now on are carried (true) or handed over as they are.
    void setCarrying(bool carrying) { carrying_ = carrying; }
    // How long a connection handed over from now on may take to be answered its handshake.
    void setLongestUpgrade(int ms) { longestUpgradeMs_ = ms; }
    // When set, every connection accepted from now on goes here instead, neither carried nor
    // handed over: the socket is the callee's from then on.
    std::function<void(QTcpSocket*)> takeOver;
    // Stops or resumes reading what the client sends that is at the far end of the WebSocket
    // server's socket; a connection that is not carried is always read.
    void setReading(QWebSocket const& client, bool reading);
    // The WebSocket server made this client of a connection handed over: what Qt keeps of its
    // messages not yet whole counts against the usual read buffer from now on.
    void follow(QWebSocket& client) { readGrants_.follow(client); }

    // Connections held now: from their acceptance until their socket goes, whoever owns it then.
    int held() const { return held_; }

private:
    void accept();
    void handOver(QTcpSocket* socket);
    void refuse(QTcpSocket* socket);
    // A held connection's socket has gone.
    void gone();

    QWebSocketServer& server_;
    QTcpServer listener_;
    // Where the carried connections reach the WebSocket server.
    QTcpServer inner_;
    bool carrying_ = false;
    int longestUpgradeMs_ = longestUpgradeMs;
    int mostConnections_;
    int held_ = 0;
    // The refusals still waiting for their request, oldest first: at most mostRefusals.
    QObject refusals_;
    // Room for the messages larger than usual that the WebSocket server's sockets read, the
    // carried ones' too.
    ReadGrants readGrants_;
    // Started as a connection's socket goes; several that go at once share one.
    QTimer returningFreedMemory_;
    // One per carried client; each leaves when its connection ends.
    std::vector<Relay*> relays_;
};

} // namespace ledger
