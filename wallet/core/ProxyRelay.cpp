/*
 * Lets Qt's socket reach a host through an HTTP proxy. The relay listens on a loopback port and
 * accepts one connection whose CONNECT carries a random token header. It then opens its own
 * connection to the proxy and asks it for the target fixed at construction. After a 2xx status it
 * answers the local side with 200 and copies bytes both ways, holding at most relayBuffer. The
 * calls run in order: accept, readRequest, the proxy's connected, readAnswer, startPassing. Before
 * passing starts, each failure calls close and then onFailure, once.
 */
#include "wallet/core/ProxyRelay.h"

#include "wallet/core/LogExcerpt.h"
#include "wallet/core/ServerMessages.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

// entry() puts this header on the proxy Qt uses, so Qt's CONNECT carries the token and the relay
// can tell its own client from other local programs.
QByteArray const tokenHeader = "X-Kox-Relay";
QByteArray const endOfHead = "\r\n\r\n";

QByteArray newToken()
{
    // 16 random bytes are filled as four 32-bit words, which gives 32 hex characters.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

// host:port as a CONNECT names it, an IPv6 address in brackets.
QByteArray authority(QString const& host, quint16 port)
{
    // A host that contains a colon is taken as IPv6 and bracketed, so "::1" with port 443 gives
    // "[::1]:443".
    QByteArray const name = host.contains(QLatin1Char(':')) ? '[' + host.toLatin1() + ']' : host.toLatin1();
    return name + ':' + QByteArray::number(port);
}

// Whether a request's head (its lines, without the blank one that ends it) is a CONNECT that
// carries the token.
bool carriesToken(QByteArray const& head, QByteArray const& token)
{
    // Lines split on \n keep their \r, and trimmed removes it. The header name is compared without
    // case and the value exactly.
    QList<QByteArray> const lines = head.split('\n');
    if (!lines.first().startsWith("CONNECT "))
        return false;
    for (QByteArray const& line : lines) {
        int const colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == tokenHeader.toLower() && line.mid(colon + 1).trimmed() == token)
            return true;
    }
    return false;
}

} // namespace

ProxyRelay::ProxyRelay(QNetworkProxy const& proxy, QString const& host, quint16 port,
                       std::function<void(ErrorReaction const&)> onFailure)
    : proxy_(proxy), target_(authority(host, port)), token_(newToken()), onFailure_(std::move(onFailure))
{
    // The relay's own way to the proxy goes through no proxy, least of all itself.
    proxySocket_.setProxy(QNetworkProxy::NoProxy);
    // This caps what the handshake can buffer, so readAnswer's peek sees at most
    // largestProxyAnswer.
    proxySocket_.setReadBufferSize(largestProxyAnswer);
    connect(&listener_, &QTcpServer::newConnection, this, &ProxyRelay::accept);
    // Port 0 lets the system choose a free port, which entry() then reports.
    if (listener_.listen(QHostAddress::LocalHost, 0))
        return;
    QString const why = listener_.errorString();
    // A failure to listen is reported on a later turn of the event loop, not from inside the
    // constructor.
    QTimer::singleShot(0, this, [this, why] {
        fail({QStringLiteral("The wallet could not open its way to the proxy: %1.").arg(why), true});
    });
}

ProxyRelay::~ProxyRelay()
{
    // After close, the sockets are aborted and detached from this relay, so their signals no
    // longer reach it.
    close();
}

QNetworkProxy ProxyRelay::entry() const
{
    QNetworkProxy entry(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), listener_.serverPort());
    entry.setRawHeader(tokenHeader, token_);
    return entry;
}

std::optional<QNetworkProxy> ProxyRelay::httpProxyFor(QUrl const& url)
{
    // Asks the system's proxy settings about a TCP connection to the URL's host. Only an HTTP
    // proxy as the first choice is answered; any other type, or none, answers nothing.
    QNetworkProxyQuery const query(url.host(), portOf(url), QString(), QNetworkProxyQuery::TcpSocket);
    QList<QNetworkProxy> const proxies = QNetworkProxyFactory::proxyForQuery(query);
    if (proxies.isEmpty() || proxies.first().type() != QNetworkProxy::HttpProxy)
        return std::nullopt;
    return proxies.first();
}

quint16 ProxyRelay::portOf(QUrl const& url)
{
    // When the URL has no port, wss uses 443 and every other scheme uses 80.
    return static_cast<quint16>(url.port(url.scheme() == QLatin1String("wss") ? 443 : 80));
}

void ProxyRelay::close()
{
    // ended_ makes fail do nothing from now on and makes accept refuse late connections.
    ended_ = true;
    listener_.close();
    // Either pointer may be null, while proxySocket_ is a member.
    for (QTcpSocket* socket : {candidate_.data(), wallet_.data(), &proxySocket_}) {
        if (!socket)
            continue;
        // Detaching first keeps abort's disconnected signal from reaching drop or the passing
        // handlers.
        socket->disconnect(this);
        socket->abort();
    }
}

void ProxyRelay::accept()
{
    // Takes every pending connection in one call.
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        // Only Qt's socket, from this machine, and only one connection at a time: while one is
        // judged, the next waits in the system.
        if (ended_ || wallet_ || candidate_ || !socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        candidate_ = socket;
        // Accepting pauses until drop resumes it. Once a client is chosen, readRequest closes the
        // listener instead.
        listener_.pauseAccepting();
        // This bounds how much a client that has not yet shown the token can make the relay hold.
        socket->setReadBufferSize(largestProxyAnswer);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void ProxyRelay::readRequest(QTcpSocket* candidate)
{
    // peek leaves the bytes in place, so a head that arrives over several readyRead signals is
    // read whole on a later one.
    QByteArray const request = candidate->peek(largestProxyAnswer);
    int const end = request.indexOf(endOfHead);
    if (end < 0) {
        // A full buffer with no end of head cannot grow, so the client is dropped.
        if (request.size() >= largestProxyAnswer)
            drop(candidate);
        return;
    }
    if (!carriesToken(request.left(end), token_)) {
        drop(candidate);
        return;
    }
    // Detaching readRequest and drop before the roles change leaves only the handlers below on
    // this socket.
    candidate->disconnect(this);
    // Consumes exactly Qt's CONNECT head. Anything sent after it stays buffered for pass.
    candidate->read(end + endOfHead.size());
    candidate_ = nullptr;
    wallet_ = candidate;
    // This relay accepts no further local connections.
    listener_.close();
    // Qt's socket ends it: the attempt has ended, and its socket tells how.
    connect(wallet_.data(), &QTcpSocket::disconnected, this, [this] {
        // Before passing starts, Qt's side closing ends the relay without calling onFailure.
        if (!passing_)
            close();
    });
    connect(&proxySocket_, &QTcpSocket::connected, this, [this] {
        // The proxy gets the relay's own request for target_, without the token. Qt's head is
        // never passed on.
        proxySocket_.write("CONNECT " + target_ + " HTTP/1.1\r\nHost: " + target_ + endOfHead);
    });
    connect(&proxySocket_, &QTcpSocket::readyRead, this, &ProxyRelay::readAnswer);
    connect(&proxySocket_, &QTcpSocket::errorOccurred, this, [this] {
        if (!passing_)
            fail({QStringLiteral("The proxy could not be reached: %1.")
                      .arg(shortenedText(proxySocket_.errorString(), longestShownServerText)),
                  true});
    });
    // The proxy is contacted only after a client has shown the token.
    proxySocket_.connectToHost(proxy_.hostName(), proxy_.port());
}

void ProxyRelay::drop(QTcpSocket* candidate)
{
    // Only the current candidate is dropped. After readRequest promotes it, candidate_ is null and
    // this does nothing.
    if (candidate != candidate_)
        return;
    candidate->disconnect(this);
    candidate->abort();
    // deleteLater rather than delete, since drop can run inside a signal of this same socket.
    candidate->deleteLater();
    candidate_ = nullptr;
    // Lets the next connection waiting in the system be judged.
    listener_.resumeAccepting();
}

void ProxyRelay::readAnswer()
{
    if (passing_)
        return;
    QByteArray const answer = proxySocket_.peek(largestProxyAnswer);
    int const end = answer.indexOf(endOfHead);
    if (end < 0) {
        // A buffer full of an answer that has not ended: the proxy's answer never ends, or ends
        // too late to be a proxy's.
        if (answer.size() >= largestProxyAnswer)
            fail({QStringLiteral("The proxy's answer to the connection request was too long."), true});
        return;
    }
    // A status such as "HTTP/1.1 200 Connection established" passes, because its version starts
    // with HTTP/1. and its three-character code starts with 2. "HTTP/1.0 407 ..." fails.
    int const lineEnd = answer.indexOf("\r\n");
    QByteArray const status = answer.left(lineEnd);
    QList<QByteArray> const words = status.split(' ');
    bool const through = words.size() >= 2 && words[0].startsWith("HTTP/1.") && words[1].size() == 3 && words[1].startsWith('2');
    if (!through) {
        fail({QStringLiteral("The proxy refused the connection: %1.")
                  .arg(shortenedText(QString::fromLatin1(status), longestShownServerText)),
              true});
        return;
    }
    // Consumes only the head. Bytes the proxy sent after it belong to the tunnel.
    proxySocket_.read(end + endOfHead.size());
    startPassing();
}

void ProxyRelay::startPassing()
{
    // passing_ turns the handshake handlers into no-ops for any signal already on its way.
    passing_ = true;
    proxySocket_.disconnect(this);
    wallet_->disconnect(this);
    // Both buffers are bounded, so data cannot pile up when one side drains more slowly than the
    // other side sends.
    wallet_->setReadBufferSize(relayBuffer);
    proxySocket_.setReadBufferSize(relayBuffer);
    QTcpSocket& wallet = *wallet_;
    // Each direction moves on two signals: data arriving at its source, and bytes written at its
    // destination, which frees room under relayBuffer.
    connect(&wallet, &QTcpSocket::readyRead, this, [this, &wallet] { pass(wallet, proxySocket_); });
    connect(&proxySocket_, &QTcpSocket::bytesWritten, this, [this, &wallet] { pass(wallet, proxySocket_); });
    connect(&proxySocket_, &QTcpSocket::readyRead, this, [this, &wallet] { pass(proxySocket_, wallet); });
    connect(&wallet, &QTcpSocket::bytesWritten, this, [this, &wallet] { pass(proxySocket_, wallet); });
    connect(&wallet, &QTcpSocket::disconnected, this, [this, &wallet] { endPassing(wallet, proxySocket_); });
    connect(&proxySocket_, &QTcpSocket::disconnected, this, [this, &wallet] { endPassing(proxySocket_, wallet); });
    // Qt's socket now gets the answer it expects from a proxy.
    wallet.write("HTTP/1.1 200 Connection established" + endOfHead);
    // What the proxy sent right after its answer.
    pass(proxySocket_, wallet);
}

void ProxyRelay::pass(QTcpSocket& from, QTcpSocket& to)
{
    // Reads only what fits: if to already holds relayBuffer minus 100 unwritten bytes, at most 100
    // are read. When to is full, the data waits in from until to's bytesWritten calls pass again.
    while (from.bytesAvailable() > 0 && to.bytesToWrite() < relayBuffer) {
        QByteArray const bytes = from.read(relayBuffer - to.bytesToWrite());
        // An empty read ends the loop even when bytes were reported available.
        if (bytes.isEmpty())
            return;
        to.write(bytes);
    }
}

void ProxyRelay::endPassing(QTcpSocket& closed, QTcpSocket& other)
{
    // What the closed side sent last still goes to the other, which then closes once it has
    // written it: at most what the relay held.
    if (closed.bytesAvailable() > 0)
        other.write(closed.readAll());
    // Detaching both sides stops further relaying, and keeps the other side's own disconnected
    // signal from calling endPassing back.
    closed.disconnect(this);
    other.disconnect(this);
    other.disconnectFromHost();
}

void ProxyRelay::fail(ErrorReaction const& reaction)
{
    // Only the first failure is reported.
    if (ended_)
        return;
    close();
    // The callback is the last thing fail does, after everything is closed.
    onFailure_(reaction);
}
