#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class QTcpSocket;

namespace ledger {

// Requests are a few hundred bytes; a signed transaction a few kilobytes.
constexpr qint64 largestRequest = 1 << 20;
// A WebSocket frame's header beside its payload: two bytes, eight of length and four of mask.
constexpr qint64 largestFrameHeader = 14;

// What a client's socket reads ahead of the server's WebSocket. Qt takes a frame only once it is
// whole in the socket's read buffer, and keeps what came of one until it is; the system's own
// buffers hold some kilobytes more (unreadBytesKept). So the most a client's unfinished frame
// takes is this, unless the client holds a grant. A wallet's request fits whole, a submit of its
// largest payment (some 20 KB) among them, and so does a subscribe of the most accounts a client
// may follow (some 37 KB): 300 clients sending at once hold some 19 MiB here.
constexpr qint64 usualReadBuffer = 64 * 1024;
// Room for the largest frame a client may send, which no client holds without a grant.
constexpr qint64 grantedReadBuffer = largestRequest + largestFrameHeader;
// The most grants at once: at most 16 MiB of frames larger than usual are held at any time, on top
// of usualReadBuffer for each connection (some 31 MiB at the bound of connections), however many
// clients send large frames at once. Several, so that a few clients slow to send theirs leave the
// others room; the rest wait their turn, their bytes backing up in their own queue.
constexpr int mostGrants = 16;
// A grant ends the connection that holds it this long: a request of a megabyte crosses loopback in
// milliseconds, and this leaves room for a loaded machine, but a client that sends one slowly
// must not keep the grant, and the clients waiting behind it, for ever. So a client waits at most
// this long for each round of mostGrants grants ahead of it.
constexpr int longestGrantMs = 30000;
// Qt gives up a frame when nothing more of it has come for 5 s, and a client waiting for a grant
// has its socket read nothing: each waiting socket reads one byte more at this interval, a byte of
// what the client goes on sending, so a client still sending is not given up while it waits, and
// one that stopped is.
constexpr int waitingReadIntervalMs = 1000;

// Gives clients' sockets room for a frame larger than usual a few at a time, in the order they ask:
// a socket whose read buffer is full of an unfinished frame asks, and gets the room back when what
// it holds fits the usual buffer again. The client waiting for a grant is read no further, and what
// it sends backs up in its own queue; the other clients are read meanwhile.
class ReadGrants : public QObject {
public:
    explicit ReadGrants(int most = mostGrants, int longestMs = longestGrantMs);

    // The socket, just accepted, reads at most usualReadBuffer ahead from now on, and asks for a
    // grant once its opening handshake is answered: the WebSocket server reads the request within
    // the usual buffer.
    void watch(QTcpSocket* socket);

    int granted() const { return granted_; }
    int waiting() const { return static_cast<int>(waiting_.size()); }

private:
    class Reader;
    friend class Reader;

    // After each read of the socket, once the WebSocket has taken what it could.
    void look(Reader& reader);
    void ask(Reader& reader);
    void grantInTurn();
    void takeBack(Reader& reader);
    void leaveQueue(Reader& reader);
    void overdue(Reader& reader);
    // The reader's socket is going: it holds no grant and waits for none from here.
    void gone(Reader& reader);

    int most_;
    int longestMs_;
    int granted_ = 0;
    // The sockets waiting for a grant, first asked first: each at most once, so at most the
    // connections held.
    std::deque<Reader*> waiting_;
    QTimer readingWaiting_;
};

} // namespace ledger
