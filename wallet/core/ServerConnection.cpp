#include "wallet/core/ServerConnection.h"

#include "wallet/core/JsonRead.h"
#include "wallet/core/LogExcerpt.h"

#include <QDebug>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <random>

QUrl pickServer(QList<QUrl> const& servers)
{
    if (servers.isEmpty())
        return QUrl();
    int index = 0;
    try {
        std::random_device entropy;
        std::mt19937 engine(entropy());
        index = std::uniform_int_distribution<int>(0, servers.size() - 1)(engine);
    } catch (std::exception const& failure) {
        // Without a random source the first server is as good a choice as any.
        qWarning() << "No random source to pick a server:" << failure.what();
    }
    return servers.at(index);
}

// One connection attempt: a socket of its own under a watch of its own, from the open() that
// made it until the next one replaces it.
class ServerConnection::Attempt : public QObject {
public:
    Attempt(QObject& parent, std::function<void(Attempt&, ErrorReaction const&)> const& onGiveUp)
        : QObject(&parent),
          socket(QString(), QWebSocketProtocol::Version13),
          watch(socket, [this, onGiveUp](ErrorReaction const& reaction) { onGiveUp(*this, reaction); })
    {
    }

    QWebSocket socket;
    TransportWatch watch;
    // The handlers running for what it told, and whether a later open() replaced it.
    int handling = 0;
    bool replaced = false;
};

ServerConnection::ServerConnection() : attempt_(newAttempt())
{
    delayedReconnect_.setSingleShot(true);
    QObject::connect(&delayedReconnect_, &QTimer::timeout, [this] {
        // Taken first: the reconnection can end at once and wait here again.
        std::function<void()> const reconnect = std::exchange(reconnectWhenDue_, nullptr);
        if (reconnect)
            reconnect();
    });
    replyDeadline_.setSingleShot(true);
    replyDeadline_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&replyDeadline_, &QTimer::timeout, [this] { expireOverdueRequests(); });
}

ServerConnection::~ServerConnection()
{
    // The socket may report its end as it goes, when the members it would reach are gone.
    retire(*attempt_);
}

ServerConnection::Attempt* ServerConnection::newAttempt()
{
    auto* const attempt =
        new Attempt(attempts_, [this](Attempt& given, ErrorReaction const& reaction) { giveUp(given, reaction); });
    // Made after the watch's own connections, so these run after the watch has had its say.
    QWebSocket* const socket = &attempt->socket;
    QObject::connect(socket, &QWebSocket::connected, attempt, [this, attempt] {
        tell(*attempt, [this] {
            endAccountedFor_ = false;
            connectionToJudge_ = true;
            // No reply to a request of an earlier connection can come over this one. The
            // submissions among them were reported when that connection ended.
            pendingRequests.clear();
            if (onConnected)
                onConnected();
        });
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, attempt, [this, attempt](QString const& text) {
        tell(*attempt, [this, &text] {
            if (onTextMessage)
                onTextMessage(text);
        });
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), attempt,
                     [this, attempt](QAbstractSocket::SocketError error) {
                         tell(*attempt, [this, error] {
                             if (onError)
                                 onError(error);
                         });
                     });
    QObject::connect(socket, &QWebSocket::disconnected, attempt, [this, attempt] {
        tell(*attempt, [this] {
            if (onDisconnected)
                onDisconnected();
        });
    });
    return attempt;
}

template <typename Tell>
void ServerConnection::tell(Attempt& attempt, Tell const& handler)
{
    if (attempt.replaced)
        return;
    ++attempt.handling;
    handler();
    // Deleted from the event loop: this runs inside one of the socket's signals. A handler may
    // have run an event loop of its own (a message box) in which a later open() replaced it.
    if (--attempt.handling == 0 && attempt.replaced)
        attempt.deleteLater();
}

void ServerConnection::retire(Attempt& attempt)
{
    attempt.replaced = true;
    QObject::disconnect(&attempt.socket, nullptr, nullptr, nullptr);
    // What the socket still had to write (the closing handshake of a connection the window
    // closed) goes out as far as the system takes it at once; then the connection ends.
    attempt.socket.flush();
    attempt.socket.abort();
    if (attempt.handling == 0)
        attempt.deleteLater();
}

void ServerConnection::open(QUrl const& url)
{
    delayedReconnect_.stop();
    reconnectWhenDue_ = nullptr;
    connectionToJudge_ = false;
    retire(*attempt_);
    // The end of the attempt replaced is answered for here: its socket tells no one.
    endAccountedFor_ = true;
    attempt_ = newAttempt();
    attempt_->watch.progressWaits = progressWaits;
    attempt_->watch.open(url);
}

QWebSocket& ServerConnection::socket()
{
    return attempt_->socket;
}

QWebSocket const& ServerConnection::socket() const
{
    return attempt_->socket;
}

qint64 ServerConnection::sendQueueBytes() const
{
    return attempt_->watch.sendQueueBytes();
}

void ServerConnection::giveUp(Attempt& attempt, ErrorReaction const& reaction)
{
    tell(attempt, [this, &attempt, &reaction] {
        // The disconnection the abort reports is this end, answered for here.
        endAccountedFor_ = true;
        attempt.socket.abort();
        // Every bound the watch holds is the wallet's own, and so is the relay through the proxy.
        ErrorReaction ownEnd = reaction;
        ownEnd.onOwnBound = true;
        if (onGivenUp)
            onGivenUp(ownEnd);
    });
}

int ServerConnection::takeRequestId()
{
    auto const advance = [this] { nextRequestId = nextRequestId == INT_MAX ? 1 : nextRequestId + 1; };
    // The table holds far fewer entries than there are ids: this ends.
    while (pendingRequests.count(nextRequestId) > 0)
        advance();
    int const id = nextRequestId;
    advance();
    return id;
}

ServerConnection::Sent ServerConnection::send(RequestKind kind, QJsonObject const& members, QString const& subject)
{
    if (sendQueueBytes() > largestSendQueue)
        return {0, false};
    int const id = takeRequestId();
    pendingRequests[id] = {kind, subject, 0, QDeadlineTimer(requestReplyWait)};
    if (!replyDeadline_.isActive() || replyDeadline_.remainingTime() > requestReplyWait.count())
        replyDeadline_.start(requestReplyWait);
    return {id, socket().sendTextMessage(requestText(id, kind, members)) > 0};
}

void ServerConnection::requestAbout(RequestKind kind, QJsonArray const& addresses,
                                    QJsonObject (*members)(QString const&))
{
    QSet<QString> asked;
    for (auto const& entry : pendingRequests)
        if (entry.second.kind == kind)
            asked.insert(entry.second.subject);
    for (QJsonValue const value : addresses) {
        QString const address = value.toString();
        if (asked.contains(address))
            continue;
        if (send(kind, members(address), address).id != 0)
            asked.insert(address);
    }
}

void ServerConnection::requestAccountInfo(QJsonArray const& addresses)
{
    requestAbout(RequestKind::AccountInfo, addresses, accountInfoMembers);
}

void ServerConnection::requestAccountTx(QJsonArray const& addresses)
{
    requestAbout(RequestKind::AccountTx, addresses, accountTxMembers);
}

bool ServerConnection::submitTransaction(QString const& txBlobHex)
{
    if (!isConnected())
        return false;
    Sent const sent = send(RequestKind::Submit, submitMembers(txBlobHex));
    if (sent.id == 0)
        return false;
    if (!sent.transmitted)
        pendingRequests.erase(sent.id);
    return sent.transmitted;
}

void ServerConnection::subscribe(QJsonArray const& addresses)
{
    QStringList accounts;
    for (QJsonValue const address : addresses)
        accounts << address.toString();
    QString const subject = accounts.join(QLatin1Char(' '));
    auto const waiting = std::find_if(pendingRequests.begin(), pendingRequests.end(),
                                      [](auto const& entry) { return entry.second.kind == RequestKind::Subscribe; });
    if (waiting != pendingRequests.end() && waiting->second.subject == subject)
        return;
    if (send(RequestKind::Subscribe, subscribeMembers(addresses), subject).id != 0 && waiting != pendingRequests.end())
        pendingRequests.erase(waiting);
}

int ServerConnection::giveUpRequests(std::function<bool(PendingRequest&)> const& over)
{
    int submissions = 0;
    for (auto entry = pendingRequests.begin(); entry != pendingRequests.end();) {
        if (!over(entry->second)) {
            ++entry;
            continue;
        }
        submissions += entry->second.kind == RequestKind::Submit ? 1 : 0;
        entry = pendingRequests.erase(entry);
    }
    return submissions;
}

int ServerConnection::forgetUnansweredSubmissions()
{
    return giveUpRequests([](PendingRequest const& request) { return request.kind == RequestKind::Submit; });
}

int ServerConnection::expireUnansweredRequests()
{
    return giveUpRequests([](PendingRequest& request) { return ++request.closesSeen >= requestReplyLedgers; });
}

void ServerConnection::expireOverdueRequests()
{
    int const expiredSubmissions =
        giveUpRequests([](PendingRequest const& request) { return request.answerBy.hasExpired(); });
    startReplyDeadline();
    if (expiredSubmissions > 0 && onSubmissionsTimedOut)
        onSubmissionsTimedOut(expiredSubmissions);
}

void ServerConnection::startReplyDeadline()
{
    auto const earliest =
        std::min_element(pendingRequests.begin(), pendingRequests.end(), [](auto const& left, auto const& right) {
            return left.second.answerBy < right.second.answerBy;
        });
    if (earliest == pendingRequests.end() || earliest->second.answerBy.isForever())
        return;
    // Rounded up, so that it fires once the deadline has passed.
    qint64 const nanoseconds = std::max<qint64>(earliest->second.answerBy.remainingTimeNSecs(), 0);
    replyDeadline_.start(std::chrono::milliseconds((nanoseconds + 999999) / 1000000));
}

bool ServerConnection::isConnected() const
{
    return socket().state() == QAbstractSocket::ConnectedState;
}

void ServerConnection::closeIfConnected()
{
    if (!isConnected())
        return;
    endAccountedFor_ = true;
    socket().close(QWebSocketProtocol::CloseCodeNormal, QString());
}

MessageRoute ServerConnection::route(QJsonObject const& message, QString const& text)
{
    bool const hasId = message.contains(QStringLiteral("id"));
    bool const hasType = message.contains(QStringLiteral("type"));
    if (!hasId && !hasType) {
        logAboutServer(QStringLiteral("Malformed JSON message received: ") + logExcerpt(text));
        return {};
    }
    if (hasId) {
        int const id = int32Of(message.value(QStringLiteral("id")));
        auto const pending = pendingRequests.find(id);
        QJsonValue const error = message.value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull()) {
            bool const submit = pending != pendingRequests.end() && pending->second.kind == RequestKind::Submit;
            pendingRequests.erase(id);
            return {submit ? MessageRoute::SubmitError : MessageRoute::Nothing};
        }
        QJsonValue const result = message.value(QStringLiteral("result"));
        if (result.isUndefined() || result.isNull()) {
            logAboutServer(QStringLiteral("Something went wrong, NULL data received instead of proper response"));
            pendingRequests.erase(id);
            return {};
        }
        if (pending != pendingRequests.end()) {
            MessageRoute const reply{MessageRoute::Reply, pending->second.kind};
            pendingRequests.erase(pending);
            return reply;
        }
        logAboutServer(QStringLiteral("Unrequested message received: ") + logExcerpt(text));
    }
    QString const type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("transaction"))
        return {MessageRoute::Transaction};
    if (type == QLatin1String("ledgerClosed"))
        return {MessageRoute::LedgerClosed};
    return {};
}

void ServerConnection::logAboutServer(QString const& line, QtMsgType type)
{
    if (!logBudget_.admit())
        return;
    if (type == QtWarningMsg)
        qWarning().noquote() << line;
    else
        qDebug().noquote() << line;
}

std::chrono::milliseconds ServerConnection::reconnectDelay(int attempt) const
{
    return ownBoundReconnectDelay * (1 << std::clamp(attempt, 0, 16));
}

void ServerConnection::afterError(ErrorReaction const& reaction, std::function<void()> const& reconnect)
{
    endAccountedFor_ = true;
    if (std::exchange(connectionToJudge_, false) && attempt_->watch.answeredFor() >= provedAfter)
        reconnectCount = 0;
    if (!reaction.reconnects) {
        reconnectCount = reconnectCount > INT_MAX - 4 ? INT_MAX : reconnectCount + 4;
        return;
    }
    // Counted before reconnecting: an error that the reopening call reports from inside then
    // sees this attempt, so a run of such errors ends after four reconnections instead of
    // nesting without end. The sum comes out as if the inner error had been counted first.
    int const before = reconnectCount;
    if (before < INT_MAX)
        reconnectCount = before + 1;
    if (before > 3)
        return;
    if (!reaction.onOwnBound) {
        reconnect();
        return;
    }
    reconnectWhenDue_ = reconnect;
    delayedReconnect_.start(reconnectDelay(before));
}
