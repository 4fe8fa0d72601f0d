#pragma once

#include "Attack.h"
#include "Commands.h"
#include "Hostility.h"
#include "Ledger.h"
#include "PausableConnections.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ledger {

// No reply is begun to a client whose socket has this much still to write: its requests wait, in
// order, and are answered as it takes what it was sent. So what is queued for a client is this
// and one message at most (a page of history is at most some 2 MB).
constexpr qint64 largestUnsentReplies = 4 << 20;
// The most a client's waiting requests may take, as the server holds their text (two bytes a
// character): a client that sends more while it does not read what it is sent has its
// connection dropped. A wallet sends a few kilobytes at once.
constexpr qint64 largestWaitingRequests = 4 << 20;
// A stream message (a ledger closed, a transaction) is not queued behind this much: a client
// that lets so much pile up has stopped reading, and its connection is dropped.
constexpr qint64 largestUnsentMessages = 16 << 20;

// Serves one ledger to WebSocket clients on a loopback port: answers their requests, closes a
// ledger at every interval and pushes the "ledger" stream to those that follow it.
class LedgerServer : public QObject {
public:
    // It holds at most clientBound connections at once.
    LedgerServer(std::unique_ptr<Ledger> ledger, int closeIntervalMs, int clientBound = mostClients);
    ~LedgerServer() override;

    // Listens on 127.0.0.1 at that port (0: any free one).
    bool listen(quint16 port, QString& failure);
    QUrl url() const;

    Ledger& ledger() { return *ledger_; }
    // Closes the open ledger now and tells the clients.
    void closeLedger();

    // Drops every client's connection and stops listening, as a server cut off the network
    // would; the ledger is kept and goes on closing. listen takes clients again.
    void dropOffNetwork();

    // How many requests of that command the server took from its clients, answered or refused;
    // those still waiting for room to answer them are not counted yet.
    int requestsReceived(QString const& command) const;
    // How many connections clients opened since the server started, and how many of them the
    // server dropped for not reading what it sent.
    int connectionsAccepted() const { return connectionsAccepted_; }
    int clientsDropped() const { return clientsDropped_; }
    // Connections held now, those in their opening handshake among them: at most the bound.
    int connectionsHeld() const { return connections_.held(); }
    // How long a connection accepted from now on may take to send its opening handshake.
    void setLongestUpgrade(int ms) { connections_.setLongestUpgrade(ms); }

    // From now on every message goes out through the hostility, or, with none, as it is. Clients
    // that connect while there is one can be flooded and left unread.
    void setHostility(std::unique_ptr<Hostility> hostility);
    Hostility const* hostility() const { return hostility_.get(); }

    // From now on the server keeps to that attack with every client that connects (none: it
    // behaves). Not to be joined with a hostility.
    void setAttack(std::optional<Attack> attack);

    // When set, told a line for each connection a client opens ("connection 3 opened") and each
    // request the server takes ("connection 3: account_info", "other" for a command it does not
    // know), for the one who runs an attack to watch.
    std::function<void(QString const&)> trace;

private:
    // What the server knows of one client: what it follows, the requests it has not answered
    // yet, the flood it is being sent, and the ledgers to close before it answers the client
    // again (and reads it again, when unread). Once dropped it is neither answered nor sent to.
    struct Client {
        Subscription subscription;
        // At most largestWaitingRequests of text, counted in waitingBytes: past it the client is
        // dropped.
        std::deque<QString> waiting;
        qint64 waitingBytes = 0;
        int floodLeft = 0;
        int floodSent = 0;
        int quietLedgers = 0;
        bool unread = false;
        // Dropped for not reading, or ending on the server's own accord: neither answered nor
        // sent to again.
        bool ended = false;
        // Its number among the connections, counted from 1.
        int number = 0;
        // For the index jump: whether it heard a ledger close, and whether its first account_info
        // was left unanswered.
        bool heardClose = false;
        bool leftUnanswered = false;
    };

    void accept();
    void receive(QWebSocket* client, QString const& text);
    // Answers the client's waiting requests while its socket has room for them.
    void answerWaiting(QWebSocket* client);
    // Whether the client is still sent to: one that has let largestUnsentMessages pile up is
    // dropped here.
    bool keepsUp(QWebSocket* client, Client& state);
    void send(QWebSocket* client, QJsonObject const& message);
    // Ends the connection from the event loop: the client may be in the middle of a loop here.
    void drop(QWebSocket* client, Client& state);
    void flood(QWebSocket* client);
    void countQuietLedger(QWebSocket* client, Client& state);
    // The index jump's part of a close, before the close itself is sent: news of a failed
    // transaction of each account the client follows.
    void sendIndexJumpNews(QWebSocket* client, Client& state);
    int opened();

    std::unique_ptr<Ledger> ledger_;
    QWebSocketServer server_;
    PausableConnections connections_;
    QTimer closing_;
    // One entry per open connection; it leaves when the connection ends.
    std::map<QWebSocket*, Client> clients_;
    // By command: the four the server knows, and "" for any other.
    std::map<QString, int> requestCounts_;
    int connectionsAccepted_ = 0;
    int clientsDropped_ = 0;
    std::unique_ptr<Hostility> hostility_;
    std::optional<Attack> attack_;
    // The connections an attack took over from their first byte, each of which goes with its
    // connection.
    QObject floods_;
    int indexJumpNews_ = 0;
};

} // namespace ledger
