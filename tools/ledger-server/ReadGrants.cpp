#include "ReadGrants.h"

#include <QTcpSocket>

#include <algorithm>

namespace ledger {

// What the grants know of one socket. A child of the socket, it goes with it; the socket's own
// signals would not do, as the socket may outlive the grants.
class ReadGrants::Reader : public QObject {
public:
    Reader(QTcpSocket& socket, ReadGrants& grants) : QObject(&socket), socket_(socket), grants_(&grants)
    {
        grantEnd_.setSingleShot(true);
        connect(&grantEnd_, &QTimer::timeout, this, [this] {
            if (grants_)
                grants_->overdue(*this);
        });
        // The WebSocket takes the whole frames of a read in a call it queues as the read is told:
        // a look queued from a call queued then comes after it, and sees what it left.
        connect(
            &socket, &QTcpSocket::readyRead, this, [this] { QMetaObject::invokeMethod(this, &Reader::look, Qt::QueuedConnection); },
            Qt::QueuedConnection);
        connect(&socket, &QTcpSocket::disconnected, this, &Reader::look);
        // The first bytes the server writes answer the opening handshake.
        connect(&socket, &QTcpSocket::bytesWritten, this, [this] { answered = true; });
    }
    ~Reader() override
    {
        if (grants_)
            grants_->gone(*this);
    }

    QTcpSocket& socket() { return socket_; }
    void startGrant(int ms) { grantEnd_.start(ms); }
    void endGrant() { grantEnd_.stop(); }

    bool answered = false;
    bool granted = false;
    bool waiting = false;

private:
    void look()
    {
        if (grants_)
            grants_->look(*this);
    }

    QTcpSocket& socket_;
    QPointer<ReadGrants> grants_;
    QTimer grantEnd_;
};

ReadGrants::ReadGrants(int most, int longestMs) : most_(most), longestMs_(longestMs)
{
    readingWaiting_.setInterval(waitingReadIntervalMs);
    connect(&readingWaiting_, &QTimer::timeout, this, [this] {
        for (Reader* reader : waiting_)
            reader->socket().setReadBufferSize(reader->socket().readBufferSize() + 1);
    });
}

void ReadGrants::watch(QTcpSocket* socket)
{
    socket->setReadBufferSize(usualReadBuffer);
    new Reader(*socket, *this);
}

void ReadGrants::look(Reader& reader)
{
    QTcpSocket& socket = reader.socket();
    if (socket.state() != QAbstractSocket::ConnectedState) {
        if (reader.granted)
            takeBack(reader);
        leaveQueue(reader);
        return;
    }
    bool const holdsMoreThanUsual = socket.bytesAvailable() >= usualReadBuffer;
    if (reader.granted && !holdsMoreThanUsual)
        takeBack(reader);
    // What it held may have ended in a frame while it waited.
    if (reader.waiting && !holdsMoreThanUsual) {
        leaveQueue(reader);
        socket.setReadBufferSize(usualReadBuffer);
    }
    if (!reader.granted && !reader.waiting && holdsMoreThanUsual && reader.answered)
        ask(reader);
}

void ReadGrants::ask(Reader& reader)
{
    reader.waiting = true;
    waiting_.push_back(&reader);
    grantInTurn();
}

void ReadGrants::grantInTurn()
{
    while (granted_ < most_ && !waiting_.empty()) {
        Reader& reader = *waiting_.front();
        waiting_.pop_front();
        reader.waiting = false;
        reader.granted = true;
        ++granted_;
        reader.socket().setReadBufferSize(grantedReadBuffer);
        reader.startGrant(longestMs_);
    }
    if (waiting_.empty())
        readingWaiting_.stop();
    else if (!readingWaiting_.isActive())
        readingWaiting_.start();
}

void ReadGrants::takeBack(Reader& reader)
{
    reader.granted = false;
    reader.endGrant();
    --granted_;
    reader.socket().setReadBufferSize(usualReadBuffer);
    grantInTurn();
}

void ReadGrants::leaveQueue(Reader& reader)
{
    if (!reader.waiting)
        return;
    reader.waiting = false;
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), &reader), waiting_.end());
    if (waiting_.empty())
        readingWaiting_.stop();
}

void ReadGrants::overdue(Reader& reader)
{
    takeBack(reader);
    reader.socket().abort();
}

void ReadGrants::gone(Reader& reader)
{
    leaveQueue(reader);
    if (reader.granted) {
        reader.granted = false;
        --granted_;
        grantInTurn();
    }
}

} // namespace ledger
