#pragma once

#include "Commands.h"
#include "Hostility.h"
#include "Ledger.h"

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

    // From now on every message goes out through the hostility, or, with none, as it is.
    void setHostility(std::unique_ptr<Hostility> hostility) { hostility_ = std::move(hostility); }
    Hostility const* hostility() const { return hostility_.get(); }

private:
    void accept();
    void receive(QWebSocket* client, QString const& text);
    void send(QWebSocket* client, QJsonObject const& message);

    std::unique_ptr<Ledger> ledger_;
    QWebSocketServer server_;
    QTimer closing_;
    std::map<QWebSocket*, Subscription> clients_;
    std::map<QString, int> requestCounts_;
    std::unique_ptr<Hostility> hostility_;
};

} // namespace ledger
