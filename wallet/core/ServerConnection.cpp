#include "wallet/core/ServerConnection.h"

#include "wallet/core/JsonRead.h"
#include "wallet/core/LogExcerpt.h"

#include <QDebug>

#include <climits>
#include <random>

ErrorReaction errorReaction(QAbstractSocket::SocketError error, QString const& errorText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {QStringLiteral("The connection was refused by the peer. Please try again later. "), false};
    case QAbstractSocket::HostNotFoundError:
        return {QStringLiteral("The host was not found. Please check your internet connection settings."), false};
    case QAbstractSocket::RemoteHostClosedError:
        return {QStringLiteral("Connection was closed by remote host."), true};
    default:
        return {QStringLiteral("The following error occurred: %1.").arg(errorText), true};
    }
}

ErrorReaction closeReaction(QWebSocketProtocol::CloseCode code)
{
    if (code == QWebSocketProtocol::CloseCodeTooMuchData)
        return {QStringLiteral("The server sent a message larger than the wallet takes."), true};
    return errorReaction(QAbstractSocket::RemoteHostClosedError, QString());
}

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

ServerConnection::ServerConnection() : socket(QString(), QWebSocketProtocol::Version13)
{
    // Past these the socket ends the connection itself, before the message is whole: a frame
    // over the limit as soon as its header claims it, a message once its frames pass it.
    socket.setMaxAllowedIncomingFrameSize(largestServerMessage);
    socket.setMaxAllowedIncomingMessageSize(largestServerMessage);
    QObject::connect(&socket, &QWebSocket::connected, [this] { endAccountedFor_ = false; });
}

ServerConnection::Sent ServerConnection::send(RequestKind kind, QJsonObject const& members)
{
    int const id = nextRequestId;
    pendingRequests[id] = kind;
    ++nextRequestId;
    return {id, socket.sendTextMessage(requestText(id, kind, members)) > 0};
}

void ServerConnection::requestAccountInfo(QJsonArray const& addresses)
{
    for (QJsonValue const address : addresses)
        send(RequestKind::AccountInfo, accountInfoMembers(address.toString()));
}

void ServerConnection::requestAccountTx(QJsonArray const& addresses)
{
    for (QJsonValue const address : addresses)
        send(RequestKind::AccountTx, accountTxMembers(address.toString()));
}

bool ServerConnection::submitTransaction(QString const& txBlobHex, qint64 lastClosedLedger)
{
    if (!isConnected())
        return false;
    Sent const sent = send(RequestKind::Submit, submitMembers(txBlobHex));
    if (!sent.transmitted)
        pendingRequests.erase(sent.id);
    else
        submissionLedgers_[sent.id] = lastClosedLedger;
    return sent.transmitted;
}

int ServerConnection::forgetUnansweredSubmissions()
{
    return expireUnansweredSubmissions(-1);
}

int ServerConnection::expireUnansweredSubmissions(qint64 closedLedger)
{
    // -1 gives up every submission, whatever its ledger.
    int expired = 0;
    for (auto entry = submissionLedgers_.begin(); entry != submissionLedgers_.end();) {
        auto const pending = pendingRequests.find(entry->first);
        if (pending == pendingRequests.end() || pending->second != RequestKind::Submit) {
            entry = submissionLedgers_.erase(entry);
            continue;
        }
        // Sent before any ledger was known: the wait starts with the first that closes.
        if (entry->second < 0 && closedLedger >= 0)
            entry->second = closedLedger;
        if (closedLedger >= 0 && closedLedger - entry->second < submissionReplyLedgers) {
            ++entry;
            continue;
        }
        pendingRequests.erase(pending);
        entry = submissionLedgers_.erase(entry);
        ++expired;
    }
    return expired;
}

void ServerConnection::subscribe(QJsonArray const& addresses)
{
    send(RequestKind::Subscribe, subscribeMembers(addresses));
}

bool ServerConnection::isConnected() const
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

void ServerConnection::closeIfConnected()
{
    if (!isConnected())
        return;
    endAccountedFor_ = true;
    socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
}

MessageRoute ServerConnection::route(QJsonObject const& message, QString const& text)
{
    bool const hasId = message.contains(QStringLiteral("id"));
    bool const hasType = message.contains(QStringLiteral("type"));
    if (!hasId && !hasType) {
        qDebug().noquote() << "Malformed JSON message received:" << logExcerpt(text);
        return {};
    }
    if (hasId) {
        int const id = int32Of(message.value(QStringLiteral("id")));
        auto const pending = pendingRequests.find(id);
        QJsonValue const error = message.value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull()) {
            bool const submit = pending != pendingRequests.end() && pending->second == RequestKind::Submit;
            pendingRequests.erase(id);
            return {submit ? MessageRoute::SubmitError : MessageRoute::Nothing};
        }
        QJsonValue const result = message.value(QStringLiteral("result"));
        if (result.isUndefined() || result.isNull()) {
            qDebug() << "Something went wrong, NULL data received instead of proper response";
            pendingRequests.erase(id);
            return {};
        }
        if (pending != pendingRequests.end()) {
            MessageRoute const reply{MessageRoute::Reply, pending->second};
            pendingRequests.erase(pending);
            return reply;
        }
        qDebug().noquote().nospace() << "Unrequested message received: " << logExcerpt(text);
    }
    QString const type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("transaction"))
        return {MessageRoute::Transaction};
    if (type == QLatin1String("ledgerClosed"))
        return {MessageRoute::LedgerClosed};
    return {};
}

void ServerConnection::afterError(ErrorReaction const& reaction, std::function<void()> const& reconnect)
{
    endAccountedFor_ = true;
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
    if (before <= 3)
        reconnect();
}
