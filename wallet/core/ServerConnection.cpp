#include "wallet/core/ServerConnection.h"

#include "wallet/core/JsonRead.h"
#include "wallet/core/LogExcerpt.h"
#include "wallet/core/ServerMessages.h"

#include <QDebug>
#include <QSet>
#include <QSslSocket>
#include <QStringList>

#include <algorithm>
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
        // The text can be the server's own, a reason phrase of its reply to the handshake.
        return {QStringLiteral("The following error occurred: %1.").arg(shortenedText(errorText, longestShownServerText)),
                true};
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
    handshakeTimer_.setSingleShot(true);
    QObject::connect(&handshakeTimer_, &QTimer::timeout, [this] {
        if (handshaking_)
            giveUp({QStringLiteral("The server did not answer the connection request in time."), true});
    });
    QObject::connect(&socket, &QWebSocket::connected, [this] {
        endHandshake();
        if (transport_)
            transport_->setReadBufferSize(largestServerFrame);
        endAccountedFor_ = false;
        // No reply to a request of an earlier connection can come over this one. The
        // submissions among them were reported when that connection ended.
        pendingRequests.clear();
        latestClosedLedger_ = -1;
    });
    // Connected before the window's handler, so this runs first.
    QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), [this] {
        if (!handshaking_)
            return;
        endHandshake();
        // A server's refusal of the handshake, a 404 say: Qt goes on reading the connection as
        // replies to it, and with each reply it finds in what follows reports the error again,
        // hundreds of times a read. Aborted, the socket reads no more; the error text stays.
        if (transport_ && transport_->state() == QAbstractSocket::ConnectedState)
            transport_->abort();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { endHandshake(); });
}

ServerConnection::~ServerConnection()
{
    // The socket outlives the members below, and may report its end as it goes.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
}

void ServerConnection::open(QUrl const& url)
{
    QPointer<QAbstractSocket> const previous = transport_;
    socket.open(url);
    transport_ = nullptr;
    // A URL the socket cannot open fails at once, its error already reported: nothing to watch.
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return;
    for (QAbstractSocket* child : socket.findChildren<QAbstractSocket*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != previous)
            transport_ = child;
    handshaking_ = true;
    handshakeReadsTaken_ = 0;
    handshakeTimer_.start(handshakeWait);
    // Without its transport (a Qt that makes it elsewhere) the socket goes unwatched but for the
    // handshake's time.
    if (!transport_)
        return;
    transport_->setReadBufferSize(handshakeReadBuffer);
    // Qt handles a read in a slot queued on the transport's readyRead (seen here: at the signal
    // the read bytes are still all in the buffer, and handled only once the event loop runs).
    // Queued as well, and connected after Qt's, this one runs right after Qt's for the same read,
    // when the pongs Qt wrote for the read's pings are in the queue and the handshake has taken
    // what it could of the buffer.
    QAbstractSocket* const transport = transport_;
    QObject::connect(transport, &QAbstractSocket::readyRead, transport, [this, transport] { afterRead(transport); },
                     Qt::QueuedConnection);
}

void ServerConnection::afterRead(QAbstractSocket* transport)
{
    if (transport != transport_)
        return;
    if (handshaking_) {
        // A buffer still full once Qt had its turn holds no whole line Qt could take: a line
        // longer than a reply's whole, which would never end. Each read adds at most a buffer's
        // worth to what Qt holds of the headers.
        if (transport->bytesAvailable() >= handshakeReadBuffer || ++handshakeReadsTaken_ > handshakeReads)
            giveUp({QStringLiteral("The server's answer to the connection request was too long."), true});
        return;
    }
    if (sendQueueBytes() > largestSendQueueKept)
        giveUp({QStringLiteral("The server stopped reading what the wallet sends."), true});
}

void ServerConnection::endHandshake()
{
    handshaking_ = false;
    handshakeTimer_.stop();
}

void ServerConnection::giveUp(ErrorReaction const& reaction)
{
    endHandshake();
    // The disconnection the abort reports is this end, answered for here.
    endAccountedFor_ = true;
    socket.abort();
    if (onGivenUp)
        onGivenUp(reaction);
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
    pendingRequests[id] = {kind, subject, latestClosedLedger_};
    return {id, socket.sendTextMessage(requestText(id, kind, members)) > 0};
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

bool ServerConnection::submitTransaction(QString const& txBlobHex, qint64 lastClosedLedger)
{
    if (!isConnected())
        return false;
    Sent const sent = send(RequestKind::Submit, submitMembers(txBlobHex));
    if (sent.id == 0)
        return false;
    if (!sent.transmitted)
        pendingRequests.erase(sent.id);
    else
        pendingRequests[sent.id].sinceLedger = lastClosedLedger;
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

int ServerConnection::forgetUnansweredSubmissions()
{
    int forgotten = 0;
    for (auto entry = pendingRequests.begin(); entry != pendingRequests.end();) {
        if (entry->second.kind == RequestKind::Submit) {
            entry = pendingRequests.erase(entry);
            ++forgotten;
        } else {
            ++entry;
        }
    }
    return forgotten;
}

int ServerConnection::expireUnansweredRequests(qint64 closedLedger)
{
    // No ledger has a negative index: a message that names one counts for nothing.
    if (closedLedger < 0)
        return 0;
    latestClosedLedger_ = std::max(latestClosedLedger_, closedLedger);
    int expiredSubmissions = 0;
    for (auto entry = pendingRequests.begin(); entry != pendingRequests.end();) {
        PendingRequest& request = entry->second;
        // Sent before any ledger was known: the wait starts with the first that closes.
        if (request.sinceLedger < 0)
            request.sinceLedger = closedLedger;
        // A close the server repeats, or one from before, counts no further.
        if (closedLedger - request.sinceLedger < requestReplyLedgers) {
            ++entry;
            continue;
        }
        expiredSubmissions += request.kind == RequestKind::Submit ? 1 : 0;
        entry = pendingRequests.erase(entry);
    }
    return expiredSubmissions;
}

qint64 ServerConnection::sendQueueBytes() const
{
    auto const* tls = qobject_cast<QSslSocket const*>(transport_.data());
    return socket.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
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
        if (admitLogLine())
            qDebug().noquote() << "Malformed JSON message received:" << logExcerpt(text);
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
            if (admitLogLine())
                qDebug() << "Something went wrong, NULL data received instead of proper response";
            pendingRequests.erase(id);
            return {};
        }
        if (pending != pendingRequests.end()) {
            MessageRoute const reply{MessageRoute::Reply, pending->second.kind};
            pendingRequests.erase(pending);
            return reply;
        }
        if (admitLogLine())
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
