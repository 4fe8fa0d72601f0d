#include "wallet/core/TransportWatch.h"

#include <QAbstractSocket>
#include <QSslSocket>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <utility>

TransportWatch::TransportWatch(QWebSocket& socket, std::function<void(ErrorReaction const&)> onGiveUp)
    : socket_(socket), onGiveUp_(std::move(onGiveUp))
{
    // Past these the socket ends the connection itself, before the message is whole: a frame
    // over the limit as soon as its header claims it, a message once its frames pass it.
    socket_.setMaxAllowedIncomingFrameSize(largestServerMessage);
    socket_.setMaxAllowedIncomingMessageSize(largestServerMessage);
    handshakeTimer_.setSingleShot(true);
    // Every end of the handshake stops the timer: when it fires, the handshake still runs.
    QObject::connect(&handshakeTimer_, &QTimer::timeout, [this] {
        giveUp({QStringLiteral("The server did not answer the connection request in time."), true});
    });
    QObject::connect(&socket_, &QWebSocket::connected, &handshakeTimer_, [this] {
        endHandshake();
        if (transport_)
            transport_->setReadBufferSize(largestServerFrame);
        startProgressWatch();
    });
    // Made before the socket's owner connects its own handlers, so this runs first.
    QObject::connect(&socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &handshakeTimer_, [this] {
        if (!handshaking())
            return;
        endHandshake();
        endRelay();
        // A server's refusal of the handshake, a 404 say: Qt goes on reading the connection as
        // replies to it, and with each reply it finds in what follows reports the error again,
        // hundreds of times a read. Aborted, the socket reads no more; the error text stays.
        if (transport_ && transport_->state() == QAbstractSocket::ConnectedState)
            transport_->abort();
    });
    QObject::connect(&socket_, &QWebSocket::disconnected, &handshakeTimer_, [this] {
        if (handshaking())
            endRelay();
        endHandshake();
        progressTimer_.stop();
    });
    progressTimer_.setSingleShot(true);
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] { checkProgress(); });
    QObject::connect(&socket_, &QWebSocket::pong, &handshakeTimer_, [this] { pongCame(); });
    QObject::connect(&socket_, &QWebSocket::textFrameReceived, &handshakeTimer_,
                     [this](QString const&, bool lastFrame) { frameCame(lastFrame); });
    QObject::connect(&socket_, &QWebSocket::binaryFrameReceived, &handshakeTimer_,
                     [this](QByteArray const&, bool lastFrame) { frameCame(lastFrame); });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &handshakeTimer_, [this] { messageCame(); });
    QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, &handshakeTimer_, [this] { messageCame(); });
}

void TransportWatch::open(QUrl const& url)
{
    if (std::optional<QNetworkProxy> const proxy = ProxyRelay::httpProxyFor(url)) {
        relay_ = std::make_unique<ProxyRelay>(*proxy, url.host(QUrl::EncodeUnicode), ProxyRelay::portOf(url),
                                              [this](ErrorReaction const& reaction) { giveUp(reaction); });
        socket_.setProxy(relay_->entry());
    }
    socket_.open(url);
    // A URL the socket cannot open fails at once, its error already reported: nothing to watch.
    if (socket_.state() == QAbstractSocket::UnconnectedState) {
        endRelay();
        return;
    }
    // The open made the socket its transport, its one child of the kind.
    transport_ = socket_.findChild<QAbstractSocket*>(QString(), Qt::FindDirectChildrenOnly);
    handshakeTimer_.start(handshakeWait);
    // Without a transport of its own (a Qt that makes it elsewhere) the socket goes unwatched but
    // for the handshake's time.
    if (!transport_)
        return;
    transport_->setReadBufferSize(handshakeReadBuffer);
    // Qt handles a read in a slot queued on the transport's readyRead (seen here: at the signal
    // the read bytes are still all in the buffer, and handled only once the event loop runs).
    // Queued as well, and connected after Qt's, this one runs right after Qt's for the same read,
    // when the pongs Qt wrote for the read's pings are in the queue and the handshake has taken
    // what it could of the buffer.
    QObject::connect(transport_, &QAbstractSocket::readyRead, &handshakeTimer_, [this] { afterRead(); }, Qt::QueuedConnection);
}

void TransportWatch::afterRead()
{
    if (!transport_)
        return;
    if (handshaking()) {
        // A buffer still full once Qt had its turn holds no whole line Qt could take: a line
        // longer than a reply's whole, which would never end. Each read adds at most a buffer's
        // worth to what Qt holds of the headers, and Qt has had its turn at this read: a reply
        // not whole after handshakeReads of them is given up before Qt takes another.
        if (transport_->bytesAvailable() >= handshakeReadBuffer || ++handshakeReadsTaken_ >= handshakeReads)
            giveUp({QStringLiteral("The server's answer to the connection request was too long."), true});
        return;
    }
    if (sendQueueBytes() > largestSendQueueKept) {
        giveUp({QStringLiteral("The server stopped reading what the wallet sends."), true});
        return;
    }
    // Qt takes a frame's header as soon as it is there, but its payload only once whole: bytes
    // left in the buffer are a frame on its way.
    if (transport_->bytesAvailable() > 0)
        messageMayHaveBegun();
    else if (!fragmentsOpen_)
        endMessageUnderWay();
}

void TransportWatch::endHandshake()
{
    handshakeTimer_.stop();
}

void TransportWatch::endRelay()
{
    if (relay_)
        relay_->close();
}

void TransportWatch::giveUp(ErrorReaction const& reaction)
{
    if (handshaking())
        endRelay();
    endHandshake();
    progressTimer_.stop();
    onGiveUp_(reaction);
}

void TransportWatch::startProgressWatch()
{
    connected_.start();
    lastAnswerAt_ = 0;
    pingSentAt_ = -1;
    messageSince_ = -1;
    fragmentsOpen_ = false;
    checkProgressIn(progressWaits.quietBeforePing.count());
}

void TransportWatch::heard()
{
    if (!connected_.isValid())
        return;
    lastAnswerAt_ = connected_.elapsed();
    pingSentAt_ = -1;
}

void TransportWatch::pongCame()
{
    // The check was set for the ping's wait: the next ping is due a quiet spell after this
    // answer. Once a ping, however many pongs a server sends unasked; and a message on its way
    // keeps the check set for its own end.
    bool const answersPing = pingSentAt_ >= 0;
    heard();
    if (answersPing && messageSince_ < 0)
        checkProgressIn(progressWaits.quietBeforePing.count());
}

void TransportWatch::frameCame(bool lastFrame)
{
    // The final frame is followed by its message, which ends what is arriving.
    if (lastFrame)
        return;
    fragmentsOpen_ = true;
    messageMayHaveBegun();
}

void TransportWatch::messageCame()
{
    fragmentsOpen_ = false;
    heard();
    endMessageUnderWay();
}

void TransportWatch::endMessageUnderWay()
{
    // The check was set for the message's end, which may be long after the next ping is due.
    if (std::exchange(messageSince_, -1) >= 0)
        checkProgressIn(0);
}

void TransportWatch::messageMayHaveBegun()
{
    if (messageSince_ >= 0 || !connected_.isValid())
        return;
    messageSince_ = connected_.elapsed();
    // Once a message, not every frame: the check may be due sooner than it was set for.
    qint64 const wait = progressWaits.messageWait.count();
    if (!progressTimer_.isActive() || progressTimer_.remainingTime() > wait)
        checkProgressIn(wait);
}

void TransportWatch::checkProgress()
{
    if (!connected_.isValid() || socket_.state() != QAbstractSocket::ConnectedState)
        return;
    qint64 const now = connected_.elapsed();
    // While a message arrives, what is before it waits with it, a pong included.
    if (messageSince_ >= 0) {
        giveUpOnceDue(now, messageSince_ + progressWaits.messageWait.count(),
                      {QStringLiteral("The server did not finish sending a message in time."), true});
        return;
    }
    if (pingSentAt_ >= 0) {
        giveUpOnceDue(now, pingSentAt_ + progressWaits.pongWait.count(), {QStringLiteral("The server stopped answering."), true});
        return;
    }
    qint64 const due = lastAnswerAt_ + progressWaits.quietBeforePing.count();
    if (now < due) {
        checkProgressIn(due - now);
        return;
    }
    pingSentAt_ = now;
    socket_.ping();
    checkProgressIn(progressWaits.pongWait.count());
}

void TransportWatch::giveUpOnceDue(qint64 now, qint64 due, ErrorReaction const& reaction)
{
    if (now >= due)
        giveUp(reaction);
    else
        checkProgressIn(due - now);
}

void TransportWatch::checkProgressIn(qint64 milliseconds)
{
    progressTimer_.start(std::chrono::milliseconds(std::max<qint64>(milliseconds, 0)));
}

qint64 TransportWatch::sendQueueBytes() const
{
    auto const* tls = qobject_cast<QSslSocket const*>(transport_.data());
    return socket_.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}
