#pragma once

#include "Commands.h"
#include "Hostility.h"
#include "Ledger.h"
#include "PausableConnections.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <map>
#include <memory>

namespace ledger {

// Serves one ledger to WebSocket clients on a loopback port: answers their requests, closes a
// ledger at every interval and pushes the "ledger" stream to those that follow it.
class LedgerServer : public QObject {
public:
    LedgerServer(std::unique_ptr<Ledger> ledger, int closeIntervalMs);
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

    // How many requests of that command the clients sent, answered or refused.
    int requestsReceived(QString const& command) const;
    // How many connections clients opened since the server started.
    int connectionsAccepted() const { return connectionsAccepted_; }

    // From now on every message goes out through the hostility, or, with none, as it is. Clients
    // that connect while there is one can be flooded and left unread.
    void setHostility(std::unique_ptr<Hostility> hostility);
    Hostility const* hostility() const { return hostility_.get(); }

private:
    // What the server knows of one client: what it follows, the flood it is being sent, and the
    // ledgers to close before it answers the client again (and reads it again, when unread).
    struct Client {
        Subscription subscription;
        int floodLeft = 0;
        int floodSent = 0;
        int quietLedgers = 0;
        bool unread = false;
    };

    void accept();
    void receive(QWebSocket* client, QString const& text);
    void send(QWebSocket* client, QJsonObject const& message);
    void flood(QWebSocket* client);
    void countQuietLedger(QWebSocket* client, Client& state);

    std::unique_ptr<Ledger> ledger_;
    QWebSocketServer server_;
    PausableConnections connections_;
    QTimer closing_;
    // One entry per open connection; it leaves when the connection ends.
    std::map<QWebSocket*, Client> clients_;
    // By command: the four the server knows, and "" for any other.
    std::map<QString, int> requestCounts_;
    int connectionsAccepted_ = 0;
    std::unique_ptr<Hostility> hostility_;
};

} // namespace ledger
