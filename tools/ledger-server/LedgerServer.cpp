#include "LedgerServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>

namespace ledger {

namespace {
// Requests are a few hundred bytes; a signed transaction a few kilobytes.
constexpr qint64 largestRequest = 1 << 20;
} // namespace

LedgerServer::LedgerServer(std::unique_ptr<Ledger> ledger, int closeIntervalMs)
    : ledger_(std::move(ledger)), server_(QStringLiteral("kox-ledger-server"), QWebSocketServer::NonSecureMode)
{
    connect(&server_, &QWebSocketServer::newConnection, this, &LedgerServer::accept);
    connect(&closing_, &QTimer::timeout, this, &LedgerServer::closeLedger);
    closing_.start(closeIntervalMs);
}

LedgerServer::~LedgerServer()
{
    dropOffNetwork();
}

void LedgerServer::dropOffNetwork()
{
    server_.close();
    // Aborting a client reports its disconnection, which would change the table under the loop.
    std::map<QWebSocket*, Subscription> clients;
    clients.swap(clients_);
    for (auto const& client : clients) {
        client.first->disconnect(this);
        client.first->abort();
        client.first->deleteLater();
    }
}

int LedgerServer::requestsReceived(QString const& command) const
{
    auto const found = requestCounts_.find(command);
    return found == requestCounts_.end() ? 0 : found->second;
}

bool LedgerServer::listen(quint16 port, QString& failure)
{
    if (server_.listen(QHostAddress::LocalHost, port))
        return true;
    failure = server_.errorString();
    return false;
}

QUrl LedgerServer::url() const
{
    return server_.serverUrl();
}

void LedgerServer::accept()
{
    while (QWebSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        client->setMaxAllowedIncomingMessageSize(largestRequest);
        clients_[client] = Subscription();
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](QString const& text) { receive(client, text); });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            clients_.erase(client);
            client->deleteLater();
        });
    }
}

void LedgerServer::receive(QWebSocket* client, QString const& text)
{
    auto const found = clients_.find(client);
    if (found == clients_.end())
        return;
    QString command;
    QJsonObject const reply = answer(text, *ledger_, found->second, &command);
    ++requestCounts_[command];
    send(client, reply);
}

void LedgerServer::send(QWebSocket* client, QJsonObject const& message)
{
    if (!hostility_) {
        client->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return;
    }
    Hostility::Outgoing const out = hostility_->distort(message);
    QPointer<QWebSocket> const target(client);
    for (Hostility::Outgoing::Text const& piece : out.texts) {
        if (piece.delayMs == 0)
            client->sendTextMessage(piece.text);
        else
            QTimer::singleShot(piece.delayMs, this, [target, text = piece.text] {
                if (target)
                    target->sendTextMessage(text);
            });
    }
    // Later, from the event loop: the client may be in the middle of the list being sent to.
    if (out.disconnect && out.closes)
        QMetaObject::invokeMethod(client, [client] { client->close(QWebSocketProtocol::CloseCodeGoingAway); },
                                  Qt::QueuedConnection);
    else if (out.disconnect)
        QMetaObject::invokeMethod(client, &QWebSocket::abort, Qt::QueuedConnection);
}

void LedgerServer::closeLedger()
{
    std::vector<QJsonObject> const transactions = ledger_->close(ledgerTimeNow());
    // Each client hears of the transactions of the accounts it follows, then of the ledger.
    for (auto const& [client, subscription] : clients_) {
        for (QJsonObject const& message : transactions) {
            QJsonObject const tx = message.value(QLatin1String("transaction")).toObject();
            if (subscription.accounts.count(tx.value(QLatin1String("Account")).toString()) != 0
                || subscription.accounts.count(tx.value(QLatin1String("Destination")).toString()) != 0)
                send(client, message);
        }
    }
    QJsonObject message = ledger_->ledgerFigures();
    message.insert(QStringLiteral("type"), QStringLiteral("ledgerClosed"));
    for (auto const& [client, subscription] : clients_)
        if (subscription.ledger)
            send(client, message);
}

} // namespace ledger
