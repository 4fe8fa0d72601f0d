/*
 * Runs a WebSocket server over a Ledger: a timer closes a ledger every interval and sends each
 * client the transactions of the accounts it follows, then the ledger's close. Each connection's
 * requests queue and are answered in order while its unsent bytes stay under a bound. Each
 * bytesWritten resumes both the answers and any flood of failed transactions, so output goes only
 * as fast as the client reads. Most replies and stream messages pass through send, where a
 * Hostility, when set, may distort them, while setAttack changes how connections are taken over or
 * answered. Connections end by queued aborts, and a client leaves the table only on its
 * disconnected signal.
 */
#include "LedgerServer.h"

#include "HandshakeFlood.h"
#include "ReadGrants.h"
#include "StallingConnection.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

namespace ledger {

namespace {
// A flood goes out only as fast as the client takes it: no more of it than this waits in the
// server's queue, whatever the count.
constexpr qint64 floodQueue = 64 * 1024;
// The "ledger" stream's message of the last closed ledger.
QJsonObject ledgerClosed(Ledger const& ledger)
{
    QJsonObject message = ledger.ledgerFigures();
    message.insert(QStringLiteral("type"), QStringLiteral("ledgerClosed"));
    return message;
}

} // namespace

// closing_ starts here, so ledgers close from construction on, whether or not listen succeeds.
LedgerServer::LedgerServer(std::unique_ptr<Ledger> ledger, int closeIntervalMs, int clientBound)
    : ledger_(std::move(ledger)), server_(QStringLiteral("kox-ledger-server"), QWebSocketServer::NonSecureMode),
      connections_(server_, clientBound)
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
    connections_.close();
    qDeleteAll(floods_.children());
    // Aborting a client reports its disconnection, which would change the table under the loop.
    std::map<QWebSocket*, Client> clients;
    clients.swap(clients_);
    for (auto const& client : clients) {
        // Disconnecting from this first keeps the disconnected and bytesWritten handlers from
        // acting on a client being torn down.
        client.first->disconnect(this);
        client.first->abort();
        client.first->deleteLater();
    }
}

// A command never received counts 0.
int LedgerServer::requestsReceived(QString const& command) const
{
    auto const found = requestCounts_.find(command);
    return found == requestCounts_.end() ? 0 : found->second;
}

bool LedgerServer::listen(quint16 port, QString& failure)
{
    return connections_.listen(port, failure);
}

QUrl LedgerServer::url() const
{
    return connections_.url();
}

void LedgerServer::setHostility(std::unique_ptr<Hostility> hostility)
{
    hostility_ = std::move(hostility);
    connections_.setCarrying(hostility_ != nullptr);
}

void LedgerServer::setAttack(std::optional<Attack> attack)
{
    attack_ = attack;
    // Cleared first so that an attack without its own takeover leaves none installed from an
    // earlier call.
    connections_.takeOver = nullptr;
    if (attack_ == Attack::FloodingHandshake)
        connections_.takeOver = [this](QTcpSocket* socket) {
            opened();
            new HandshakeFlood(socket, &floods_);
        };
    // A stalling attack's handler, set second, would replace the handshake flood's if both
    // applied. The ledgerClosed text is taken as each socket is taken over, so it carries the
    // ledger of that moment.
    if (attack_ && stallsConnections(*attack_))
        connections_.takeOver = [this](QTcpSocket* socket) {
            opened();
            new StallingConnection(socket, *attack_, QJsonDocument(ledgerClosed(*ledger_)).toJson(QJsonDocument::Compact),
                                   &floods_);
        };
}

int LedgerServer::opened()
{
    // Numbers connections from 1 in order of acceptance, shared by takeovers and WebSocket
    // clients.
    ++connectionsAccepted_;
    if (trace)
        trace(QStringLiteral("connection %1 opened").arg(connectionsAccepted_));
    return connectionsAccepted_;
}

void LedgerServer::accept()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QWebSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        // A frame's header says how long it is: one past the bound ends the connection there,
        // before its payload is read and kept.
        client->setMaxAllowedIncomingFrameSize(largestRequest);
        client->setMaxAllowedIncomingMessageSize(largestRequest);
        connections_.follow(*client);
        Client& state = clients_[client] = Client();
        state.number = opened();
        if (attack_ == Attack::DropAfterOneMessage) {
            client->sendTextMessage(QString::fromUtf8(QJsonDocument(ledgerClosed(*ledger_)).toJson(QJsonDocument::Compact)));
            // ended makes receive ignore whatever the client sends; the close is queued, so it
            // runs after accept returns and the handlers below are connected.
            state.ended = true;
            QMetaObject::invokeMethod(client, [client] { client->close(QWebSocketProtocol::CloseCodeGoingAway); },
                                      Qt::QueuedConnection);
        }
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](QString const& text) { receive(client, text); });
        // This handler resumes a flood and the answers held back by largestUnsentReplies once the
        // client has read some output.
        connect(client, &QWebSocket::bytesWritten, this, [this, client] {
            flood(client);
            answerWaiting(client);
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            clients_.erase(client);
            client->deleteLater();
        });
    }
}

void LedgerServer::receive(QWebSocket* client, QString const& text)
{
    auto const found = clients_.find(client);
    if (found == clients_.end() || found->second.ended)
        return;
    Client& state = found->second;
    state.waiting.push_back(text);
    // Counted as UTF-16 bytes, two per QChar, so a 1,000-character request adds 2,000. A client
    // whose queue passes largestWaitingRequests is dropped rather than answered.
    state.waitingBytes += text.size() * static_cast<qint64>(sizeof(QChar));
    if (state.waitingBytes > largestWaitingRequests)
        drop(client, state);
    else
        answerWaiting(client);
}

void LedgerServer::answerWaiting(QWebSocket* client)
{
    for (;;) {
        // Looked up anew each time: sending may end the connection.
        auto const found = clients_.find(client);
        // Answering pauses while largestUnsentReplies bytes or more wait to be written, and the
        // bytesWritten handler calls back here.
        if (found == clients_.end() || found->second.ended || found->second.waiting.empty()
            || client->bytesToWrite() >= largestUnsentReplies)
            return;
        Client& state = found->second;
        QString const text = std::move(state.waiting.front());
        state.waiting.pop_front();
        state.waitingBytes -= text.size() * static_cast<qint64>(sizeof(QChar));
        QString command;
        // Taken as a server takes it, even when the reply never goes out.
        QJsonObject const reply = answer(text, *ledger_, state.subscription, &command);
        ++requestCounts_[command];
        if (trace)
            trace(QStringLiteral("connection %1: %2").arg(state.number).arg(command.isEmpty() ? QStringLiteral("other") : command));
        // Under IndexJump the first account_info on each connection is counted but never answered.
        if (attack_ == Attack::IndexJump && command == QLatin1String("account_info") && !state.leftUnanswered) {
            state.leftUnanswered = true;
            continue;
        }
        // These history replies go out raw, past send, so neither Hostility nor keepsUp touches
        // them.
        if (attack_ == Attack::HistoryPastTheBound && command == QLatin1String("account_tx")) {
            client->sendTextMessage(historyPastTheBound(reply));
            continue;
        }
        // During quiet ledgers the request is taken and discarded without a reply; it does not
        // wait for the quiet to end.
        if (state.quietLedgers == 0)
            send(client, reply);
    }
}

void LedgerServer::drop(QWebSocket* client, Client& state)
{
    ++clientsDropped_;
    state.ended = true;
    state.waiting.clear();
    state.waitingBytes = 0;
    state.floodLeft = 0;
    // Queued so that callers walking clients_ never see an entry erased under them: the entry goes
    // only on the disconnected signal, and ended keeps the connection silent until then.
    QMetaObject::invokeMethod(client, &QWebSocket::abort, Qt::QueuedConnection);
}

bool LedgerServer::keepsUp(QWebSocket* client, Client& state)
{
    // More than largestUnsentMessages bytes left unwritten means the client is not keeping up and
    // is dropped; an ended client stays ended.
    if (!state.ended && client->bytesToWrite() > largestUnsentMessages)
        drop(client, state);
    return !state.ended;
}

void LedgerServer::send(QWebSocket* client, QJsonObject const& message)
{
    auto const found = clients_.find(client);
    if (found == clients_.end() || !keepsUp(client, found->second))
        return;
    if (!hostility_) {
        client->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return;
    }
    Hostility::Outgoing const out = hostility_->distort(message);
    // A delayed piece may outlive its socket, and QPointer turns null once the socket is deleted.
    // A delayed piece can also arrive after messages sent later without delay.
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
    if (out.failedTransactions > 0) {
        Client& state = found->second;
        // Floods add up, while quiet ledgers take the longer spell, so a second flood extends the
        // quiet only if it asks for more.
        state.floodLeft += out.failedTransactions;
        state.quietLedgers = std::max(state.quietLedgers, out.quietLedgers);
        if (out.unread && !state.unread) {
            state.unread = true;
            connections_.setReading(*client, false);
        }
        flood(client);
    }
    // Later, from the event loop: the client may be in the middle of the list being sent to.
    if (out.disconnect && out.closes)
        QMetaObject::invokeMethod(client, [client] { client->close(QWebSocketProtocol::CloseCodeGoingAway); },
                                  Qt::QueuedConnection);
    else if (out.disconnect)
        QMetaObject::invokeMethod(client, &QWebSocket::abort, Qt::QueuedConnection);
}

void LedgerServer::flood(QWebSocket* client)
{
    auto const found = clients_.find(client);
    if (found == clients_.end() || found->second.floodLeft == 0)
        return;
    Client& state = found->second;
    std::vector<ondine::AccountIdentifier> const& accounts = state.subscription.accounts;
    // Sends until the flood is done or floodQueue bytes wait, and the rest follows on
    // bytesWritten. With three followed accounts and floodSent at 7, the message names
    // accounts[1]. floodSent keeps counting across floods and picks the result token too. A client
    // following no account gets an empty account.
    while (state.floodLeft > 0 && client->bytesToWrite() < floodQueue) {
        // The client's accounts in turn, so that each one's state is in doubt.
        QString const account =
            accounts.empty() ? QString() : addressText(accounts[static_cast<std::size_t>(state.floodSent) % accounts.size()]);
        client->sendTextMessage(Hostility::failedTransaction(account, ledger_->closedIndex(), state.floodSent));
        ++state.floodSent;
        --state.floodLeft;
    }
}

void LedgerServer::countQuietLedger(QWebSocket* client, Client& state)
{
    // Takes one close off the quiet spell; reading resumes, if it had stopped, at the close that
    // brings the count from 1 to 0.
    if (state.quietLedgers == 0 || --state.quietLedgers > 0)
        return;
    if (state.unread) {
        state.unread = false;
        connections_.setReading(*client, true);
    }
}

void LedgerServer::closeLedger()
{
    std::vector<QJsonObject> const transactions = ledger_->close(ledgerTimeNow());
    // The accounts each transaction touches, read once for all the clients.
    std::vector<std::vector<ondine::AccountIdentifier>> touched;
    for (QJsonObject const& message : transactions) {
        QJsonObject const tx = message.value(QLatin1String("transaction")).toObject();
        std::vector<ondine::AccountIdentifier>& accounts = touched.emplace_back();
        for (char const* member : {"Account", "Destination"})
            if (auto const account = ondine::accountFromText(tx.value(QLatin1String(member)).toString().toStdString()))
                accounts.push_back(*account);
    }
    // Each client hears of the transactions of the accounts it follows, then of the ledger.
    for (auto const& [client, state] : clients_) {
        Subscription const& subscription = state.subscription;
        for (std::size_t n = 0; n < transactions.size(); ++n)
            if (std::any_of(touched[n].begin(), touched[n].end(),
                            [&](ondine::AccountIdentifier const& account) { return subscription.follows(account); }))
                send(client, transactions[n]);
    }
    QJsonObject const message = ledgerClosed(*ledger_);
    // Transactions for a client went out above, so its ledgerClosed always follows them. Under
    // IndexJump the first ledgerClosed a ledger subscriber hears carries jumpedLedgerIndex in
    // place of the real index.
    for (auto& [client, state] : clients_) {
        if (attack_ == Attack::IndexJump)
            sendIndexJumpNews(client, state);
        if (state.subscription.ledger) {
            QJsonObject jumped = message;
            if (attack_ == Attack::IndexJump && !state.heardClose)
                jumped.insert(QStringLiteral("ledger_index"), jumpedLedgerIndex);
            state.heardClose = true;
            send(client, jumped);
        }
        // Every client counts the close toward its quiet spell, whether or not it follows the
        // ledger stream.
        countQuietLedger(client, state);
    }
}

void LedgerServer::sendIndexJumpNews(QWebSocket* client, Client& state)
{
    // One failed transaction per followed account, sent raw past Hostility. keepsUp is checked
    // before each, and indexJumpNews_ numbers them across all clients.
    for (ondine::AccountIdentifier const& account : state.subscription.accounts)
        if (keepsUp(client, state))
            client->sendTextMessage(Hostility::failedTransaction(addressText(account), ledger_->closedIndex(), indexJumpNews_++));
}

} // namespace ledger
