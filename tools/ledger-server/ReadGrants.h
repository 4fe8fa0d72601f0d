#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace ledger {

// Requests are a few hundred bytes; a signed transaction a few kilobytes.
constexpr qint64 largestRequest = 1 << 20;
// A WebSocket frame's header beside its payload: two bytes, eight of length and four of mask.
constexpr qint64 largestFrameHeader = 14;

// What a client's connection holds of what it sent before a grant: its socket's unread bytes and
// what Qt keeps of its message not yet whole (as UTF-16 for a text, two bytes a character). Qt takes
// a frame only once its payload is whole in the socket's read buffer, and adds it to the message
// until the message ends; the system's own buffers hold some kilobytes more (unreadBytesKept).
// Past this the connection reads further only under a grant, so one holds less than three times
// this (what it held, one read, and that read decoded): 300 clients sending at once hold at most
// some 28 MiB, some 10 MiB when each sends one frame. A wallet's request fits (a few hundred bytes,
// a submit of a payment with the largest memos some 20 KB), and so does a subscribe of some 800
// accounts; a larger one takes a grant for the moment it comes. Half this would have every
// subscribe of 500 accounts take one, and 300 clients sending 20 each wait twice as long.
constexpr qint64 usualReadBuffer = 32 * 1024;
// Room for the largest frame a client may send, which no client holds without a grant.
constexpr qint64 grantedReadBuffer = largestRequest + largestFrameHeader;
// The most grants at once. A grant holds the largest frame in its socket and, as it comes, the
// largest message Qt keeps (1 Mi characters, 2 MiB): at most 24 MiB of messages larger than usual
// at any time, however many clients send them at once. Several, so that a few clients slow to send
// theirs leave the others room; the rest wait their turn, their bytes backing up in their own queue.
constexpr int mostGrants = 8;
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

// Gives clients' connections room for a message larger than usual a few at a time, in the order
// they ask: a connection that holds usualReadBuffer of an unfinished frame or message asks, and
// gives the room back when what it holds is less again. The client waiting for a grant is read no
// further, and what it sends backs up in its own queue; the other clients are read meanwhile.
class ReadGrants : public QObject {
public:
    explicit ReadGrants(int most = mostGrants, int longestMs = longestGrantMs);

    // The socket, just accepted, reads at most usualReadBuffer ahead from now on, and asks for a
    // grant once its opening handshake is answered: the WebSocket server reads the request within
    // the usual buffer.
    void watch(QTcpSocket* socket);
    // The WebSocket that the server made of a watched socket, once its handshake is done: what Qt
    // keeps of its messages not yet whole counts from now on.
    void follow(QWebSocket& client);

    int granted() const { return granted_; }
    int waiting() const { return static_cast<int>(waiting_.size()); }

private:
    class Reader;
    friend class Reader;

    // After each read of the socket, once the WebSocket has taken what it could, and as it takes
    // each frame of a message.
    void look(Reader& reader);
    void ask(Reader& reader);
    void grantInTurn();
    void takeBack(Reader& reader);
    void leaveQueue(Reader& reader);
    void overdue(Reader& reader);
    // The reader's socket is going: it holds no grant and waits for none from here.
    void gone(Reader& reader);
    // A waiting reader's socket reads no further than what it holds.
    static void pause(Reader& reader);

    int most_;
    int longestMs_;
    int granted_ = 0;
    // The sockets waiting for a grant, first asked first: each at most once, so at most the
    // connections held.
    std::deque<Reader*> waiting_;
    // Every watched socket's, each once: at most the connections held.
    std::vector<Reader*> readers_;
    QTimer readingWaiting_;
};

} // namespace ledger
