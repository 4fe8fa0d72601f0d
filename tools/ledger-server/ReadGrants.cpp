#include "ReadGrants.h"

#include <QTcpSocket>
#include <QWebSocket>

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
    // Whether the socket is the one under the WebSocket.
    bool carries(QWebSocket const& client) const
    {
        return socket_.peerPort() == client.peerPort() && socket_.localPort() == client.localPort()
               && socket_.peerAddress() == client.peerAddress();
    }
    // Told of each frame of the client's messages as Qt takes it, what Qt keeps of the message until
    // it ends. Looked at there and then: the socket may read again before a queued look, and Qt
    // take more frames.
    void tookFrame(qint64 bytes, bool last)
    {
        unfinished = last ? 0 : unfinished + bytes;
        look();
    }
    void startGrant(int ms) { grantEnd_.start(ms); }
    void endGrant() { grantEnd_.stop(); }

    bool answered = false;
    qint64 unfinished = 0;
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
    readers_.push_back(new Reader(*socket, *this));
}

void ReadGrants::follow(QWebSocket& client)
{
    auto const found = std::find_if(readers_.begin(), readers_.end(), [&](Reader* reader) { return reader->carries(client); });
    if (found == readers_.end())
        return;
    Reader* reader = *found;
    connect(&client, &QWebSocket::textFrameReceived, reader, [reader](QString const& frame, bool last) {
        reader->tookFrame(frame.size() * static_cast<qint64>(sizeof(QChar)), last);
    });
    connect(&client, &QWebSocket::binaryFrameReceived, reader,
            [reader](QByteArray const& frame, bool last) { reader->tookFrame(frame.size(), last); });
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
    bool const holdsMoreThanUsual = socket.bytesAvailable() + reader.unfinished >= usualReadBuffer;
    if (reader.granted && !holdsMoreThanUsual)
        takeBack(reader);
    // What it held may have ended in a frame while it waited.
    if (reader.waiting && !holdsMoreThanUsual) {
        leaveQueue(reader);
        socket.setReadBufferSize(usualReadBuffer);
    }
    if (!reader.granted && !reader.waiting && holdsMoreThanUsual && reader.answered)
        ask(reader);
    if (reader.waiting)
        pause(reader);
}

void ReadGrants::pause(Reader& reader)
{
    // A size of 0 would be no bound: an empty socket reads a byte.
    reader.socket().setReadBufferSize(std::max<qint64>(reader.socket().bytesAvailable(), 1));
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
    readers_.erase(std::remove(readers_.begin(), readers_.end(), &reader), readers_.end());
    if (reader.granted) {
        reader.granted = false;
        --granted_;
        grantInTurn();
    }
}

} // namespace ledger
