#include "PausableConnections.h"

#include "Refusal.h"

#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <functional>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#include <sys/socket.h>
#endif

namespace ledger {

namespace {

// What a connection held is freed in many small blocks among those of the connections that stay,
// and the allocator keeps them for the process unless told: so what a client made the server hold
// would stay with the server after the client left.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The system keeps this much of what a client sent that the server has not read yet (and as much
// again for its bookkeeping), and the client waits to send more: so what a client's messages put
// in the server's memory before the server handles them comes a little at a time. The server's
// WebSocket reads what waits on each client's socket as it comes and handles the messages later;
// with the system's own buffers, which grow to megabytes on loopback, 300 clients that sent at
// once had some 70 MB read and waiting. A wallet's request is a few hundred bytes.
constexpr int unreadBytesKept = 16 * 1024;

// Set on a listener, the bound holds for every connection it accepts.
void limitUnreadBytes(QTcpServer const& listener)
{
#if defined(Q_OS_UNIX)
    int const size = unreadBytesKept;
    ::setsockopt(static_cast<int>(listener.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
#else
    Q_UNUSED(listener);
#endif
}

// Counts a connection as held for as long as its socket lives. A child of the socket goes with it;
// a signal of the socket would not do, as the WebSocket server disconnects them all when it
// takes the socket.
class Held : public QObject {
public:
    Held(QTcpSocket* socket, std::function<void()> gone) : QObject(socket), gone_(std::move(gone)) {}
    ~Held() override { gone_(); }

private:
    std::function<void()> gone_;
};

// The most each side of a relay holds of what it carries: it reads one side only as far as the
// other has written out, so a client that floods a paused server fills its own queue, not the
// server's memory.
constexpr qint64 relayWindow = 64 * 1024;

} // namespace

// Carries one client's connection to the WebSocket server's inner listener, and back.
class Relay : public QObject {
public:
    Relay(QTcpSocket* client, QTcpServer const& inner, QObject* parent, std::function<void(Relay*)> gone)
        : QObject(parent), client_(client), gone_(std::move(gone))
    {
        client_->setParent(this);
        client_->setReadBufferSize(relayWindow);
        link_.setReadBufferSize(relayWindow);
        connect(client_, &QTcpSocket::readyRead, this, [this] { carry(*client_, link_); });
        connect(&link_, &QTcpSocket::bytesWritten, this, [this] { carry(*client_, link_); });
        connect(&link_, &QTcpSocket::readyRead, this, [this] { carry(link_, *client_); });
        connect(client_, &QTcpSocket::bytesWritten, this, [this] { carry(link_, *client_); });
        connect(&link_, &QTcpSocket::connected, this, [this] {
            linked_ = true;
            carry(*client_, link_);
        });
        // Either end closing closes the other, once what came before the end is passed on.
        connect(client_, &QTcpSocket::disconnected, this, [this] {
            if (reading_ && client_->isReadable() && link_.state() == QAbstractSocket::ConnectedState)
                link_.write(client_->readAll());
            link_.disconnectFromHost();
            endIfClosed();
        });
        connect(&link_, &QTcpSocket::disconnected, this, [this] {
            if (link_.isReadable() && client_->state() == QAbstractSocket::ConnectedState)
                client_->write(link_.readAll());
            client_->disconnectFromHost();
            endIfClosed();
        });
        // The inner listener refused: the client has nowhere to go.
        connect(&link_, &QTcpSocket::errorOccurred, this, [this] {
            if (!linked_)
                abort();
        });
        link_.connectToHost(inner.serverAddress(), inner.serverPort());
    }

    ~Relay() override
    {
        // The sockets close as they go, and their ends must not come back to a relay half gone.
        link_.disconnect(this);
        client_->disconnect(this);
        gone_(this);
    }

    // The port of the relay's end of the inner connection: the peer port the server's socket sees.
    quint16 serverSidePort() const { return link_.localPort(); }

    void setReading(bool reading)
    {
        reading_ = reading;
        carry(*client_, link_);
    }

    void abort()
    {
        client_->abort();
        link_.abort();
        endIfClosed();
    }

private:
    void carry(QTcpSocket& from, QTcpSocket& to)
    {
        if ((&from == client_ && !reading_) || to.state() != QAbstractSocket::ConnectedState)
            return;
        while (from.bytesAvailable() > 0 && to.bytesToWrite() < relayWindow)
            to.write(from.read(relayWindow - to.bytesToWrite()));
    }

    void endIfClosed()
    {
        if (client_->state() == QAbstractSocket::UnconnectedState && link_.state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    }

    QTcpSocket* client_;
    QTcpSocket link_;
    bool linked_ = false;
    bool reading_ = true;
    std::function<void(Relay*)> gone_;
};

void makeRoomForConnections()
{
#if defined(Q_OS_UNIX)
    // The program's own: its listeners, its output, Qt's.
    rlim_t const needed = 3 * mostClients + mostRefusals + 64;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < needed) {
        files.rlim_cur = std::min(needed, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
}

PausableConnections::PausableConnections(QWebSocketServer& server, int mostConnections)
    : server_(server), mostConnections_(mostConnections)
{
    returningFreedMemory_.setSingleShot(true);
    returningFreedMemory_.setInterval(0);
    connect(&returningFreedMemory_, &QTimer::timeout, this, [] { returnFreedMemory(); });
    connect(&listener_, &QTcpServer::newConnection, this, &PausableConnections::accept);
    connect(&inner_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = inner_.nextPendingConnection())
            handOver(socket);
    });
}

PausableConnections::~PausableConnections()
{
    // Before the table goes: each relay takes itself out of it as it goes.
    for (Relay* relay : std::exchange(relays_, {}))
        delete relay;
}

bool PausableConnections::listen(quint16 port, QString& failure)
{
    if (!inner_.isListening()) {
        if (!inner_.listen(QHostAddress::LocalHost)) {
            failure = inner_.errorString();
            return false;
        }
        limitUnreadBytes(inner_);
    }
    if (!listener_.listen(QHostAddress::LocalHost, port)) {
        failure = listener_.errorString();
        return false;
    }
    limitUnreadBytes(listener_);
    return true;
}

QUrl PausableConnections::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(listener_.serverAddress().toString());
    url.setPort(listener_.serverPort());
    return url;
}

void PausableConnections::close()
{
    listener_.close();
    qDeleteAll(refusals_.children());
    for (Relay* relay : relays_)
        relay->abort();
}

void PausableConnections::setReading(QWebSocket const& client, bool reading)
{
    for (Relay* relay : relays_)
        if (relay->serverSidePort() == client.peerPort())
            relay->setReading(reading);
}

void PausableConnections::handOver(QTcpSocket* socket)
{
    // The WebSocket server owns it from here; the listener that made it may go first.
    socket->setParent(nullptr);
    readGrants_.watch(socket);
    // The first bytes the server writes answer the handshake, whichever way it went: a refused one
    // ends the connection from the server's side.
    auto* upgrade = new QTimer(socket);
    upgrade->setSingleShot(true);
    connect(upgrade, &QTimer::timeout, socket, &QAbstractSocket::abort);
    connect(socket, &QTcpSocket::bytesWritten, upgrade, &QObject::deleteLater);
    upgrade->start(longestUpgradeMs_);
    server_.handleConnection(socket);
}

void PausableConnections::gone()
{
    --held_;
    // Once the rest of the connection has gone too.
    if (!returningFreedMemory_.isActive())
        returningFreedMemory_.start();
}

void PausableConnections::refuse(QTcpSocket* socket)
{
    QObjectList const waiting = refusals_.children();
    if (waiting.size() >= mostRefusals)
        delete waiting.first();
    socket->setParent(nullptr);
    new Refusal(socket, QByteArrayLiteral("The server serves at most ") + QByteArray::number(mostConnections_)
                            + " clients at once; try again later",
                &refusals_);
}

void PausableConnections::accept()
{
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        if (held_ >= mostConnections_) {
            refuse(socket);
            continue;
        }
        ++held_;
        new Held(socket, [owner = QPointer<PausableConnections>(this)] {
            if (owner)
                owner->gone();
        });
        if (takeOver) {
            socket->setParent(nullptr);
            takeOver(socket);
            continue;
        }
        if (!carrying_) {
            handOver(socket);
            continue;
        }
        relays_.push_back(new Relay(socket, inner_, this, [this](Relay* relay) {
            relays_.erase(std::remove(relays_.begin(), relays_.end(), relay), relays_.end());
        }));
    }
}

} // namespace ledger
