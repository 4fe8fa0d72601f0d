#pragma once

#include "wallet/core/ErrorReaction.h"
#include "wallet/core/ProxyRelay.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class QAbstractSocket;
class QUrl;
class QWebSocket;

// The largest message the wallet takes from a server, and so the largest frame: anything larger
// ends the connection before it is held whole. Qt's own limits are about 2 GB a message, which
// a server fills in seconds over a fast link while the socket holds the message three times
// over (its frames, its UTF-16 text, then the JSON tree).
// Qt counts a frame in bytes but a message in the UTF-16 units it has decoded so far (it refuses
// a frame when those units and the frame's bytes pass the limit): a message of three-byte
// characters sent in small frames is taken up to 8 Mi such characters, 24 MiB of UTF-8 (16 MiB
// as the socket's text). So a message holds at most 8 Mi UTF-16 units and 24 MiB of UTF-8.
// The largest reply an account brings is its account_tx reply, the newest page of its history,
// as ledger servers page it. The local ledger server's page holds at most 200 entries and 2 MiB
// of them; an entry is about 940 bytes (a native payment with its metadata), so a page is some
// 190 KB. Eight MiB holds such a page many times over, and is a small part of what the wallet
// may use.
constexpr qint64 largestServerMessage = 8 * 1024 * 1024;

// The most the socket may still have to write when a request is to go out. A request is a few
// hundred bytes and a submission's blob a few KB; the largest burst a session makes, the
// requests of a new connection (two an account and the subscription) with a payment besides, is
// some 30 KB for a hundred accounts. A server that reads keeps the queue far below this; past it
// the server is not reading, and what went out would only wait in memory.
constexpr qint64 largestSendQueue = 1024 * 1024;

// Past this much still to write the connection is given up: the server has stopped reading. The
// socket also writes what no request of the wallet's sends, unseen by the check before a request
// goes out: a pong for each ping, six bytes for a server's two. The margin above largestSendQueue
// leaves room for the one request let past it and for the pongs of a well-behaved server. The
// check runs after Qt has handled each read, so the queue passes this by at most the pongs of one
// read: three bytes for every byte read, and a read holds at most largestServerFrame bytes. So
// the queue holds at most some 25 MiB; reads of at most 128 KiB were measured over loopback, so
// some 1.5 MiB in practice.
constexpr qint64 largestSendQueueKept = largestSendQueue + 64 * 1024;

// The socket's read buffer once connected. Qt takes a frame only once it is whole in the
// buffer, so the buffer must hold the largest frame: its payload and a header of at most 14
// bytes. Bounded so, what the socket keeps unread is a frame at most, however fast a server
// sends and whatever the system's buffers.
constexpr qint64 largestServerFrame = largestServerMessage + 14;

// The server's reply to the opening handshake is a status line and a few headers, a few hundred
// bytes. Until it is whole, Qt reads it without a bound of its own: a status line without end
// fills its read buffer, headers without end the table it keeps them in, and a reason phrase of
// any length stays in the socket's error text. While the handshake runs, the socket's read
// buffer holds handshakeReadBuffer bytes, a reply may take handshakeReads reads (so at most
// 16 KiB of it reaches Qt, a line at most 4 KiB), and one not whole within
// TransportWatch::handshakeWait is given up.
constexpr qint64 handshakeReadBuffer = 4 * 1024;
constexpr int handshakeReads = 4;

// Qt keeps every header line of the reply in a table of the socket's until the socket is
// destroyed, whatever becomes of the connection, at up to some 31 times the line's bytes (a line
// "a:b" of five bytes, the costliest for its size, takes some 150). Held against Qt in a test.
// So an attempt's socket keeps at most this much of a reply, which goes with the socket.
constexpr qint64 qtHeaderBytesPerByteRead = 32;
constexpr qint64 largestHandshakeKept = handshakeReads * handshakeReadBuffer * qtHeaderBytesPerByteRead;

// How long an open connection may go without showing that it still moves. A server frozen, a
// laptop back from sleep, a connection a NAT or a firewall dropped without a word: each leaves the
// socket open, and nothing ends it but a peer that fails to answer. An answer is a whole message
// or a pong; the bytes and frames of a message not yet whole are not, or a server could hold the
// connection for ever with a message it never ends, and only the message's own wait bounds them.
// An honest server answers a ping in well under a second, however rarely it has news (the local
// ledger server may close a ledger only once an hour), so a quiet connection is never given up
// while its server answers; what an honest server may take long over is a large message on a slow
// link or proxy, and while one arrives the ping's wait is not judged, as its pong comes behind it.
struct ProgressWaits {
    // Quiet this long since the last answer (or since the connection opened), the wallet pings.
    std::chrono::milliseconds quietBeforePing{30000};
    // A ping answered by nothing for this long gives the connection up as lost ("The server
    // stopped answering."): so a server that stops answering is given up a minute after its last
    // answer at most, a connection silent from its handshake on a minute after it.
    std::chrono::milliseconds pongWait{30000};
    // A message whose first bytes have come must be whole within this, or the connection is given
    // up ("The server did not finish sending a message in time."); its frames and the pongs
    // between them do not hold it longer. The largest message (largestServerMessage) in this long
    // asks some 750 kbit/s of the link, a reply of an ordinary page of history (some 190 KB) less
    // than 20 kbit/s; and a message that never ends is found out a minute and a half after it
    // began, near the minute a server that stopped takes.
    std::chrono::milliseconds messageWait{90000};
};

// Holds one connection attempt's WebSocket to what a server can grow beneath the messages it
// sends: the messages and frames the socket takes, the reply to the opening handshake, and what
// the socket has yet to write over its transport (a TCP socket, or a TLS one for wss); and, once
// connected, to answering within its ProgressWaits. A connection that grows past the bounds above
// or stops answering is given up on. The socket must outlive the watch, and both go once the
// attempt is over: what Qt keeps of a handshake goes only with its socket.
class TransportWatch {
public:
    // onGiveUp is told why a connection is given up on, from the event loop (never from inside the
    // socket's handling of a read), while the socket is still open: it must end the connection.
    TransportWatch(QWebSocket& socket, std::function<void(ErrorReaction const&)> onGiveUp);
    TransportWatch(TransportWatch const&) = delete;
    TransportWatch& operator=(TransportWatch const&) = delete;

    // Opens the socket and watches the connection it makes; once for a watch. Through an HTTP
    // proxy (ProxyRelay::httpProxyFor), the socket goes through a ProxyRelay of the watch's
    // own, which ends with the handshake when that fails and with the watch otherwise.
    void open(QUrl const& url);

    // A handshake not finished this long after open() is given up, the way through a proxy
    // included: a server answers it in well under a second, a SOCKS proxy such as Tor may take a
    // few seconds to build its way there, and the system's own connect time-out is minutes.
    std::chrono::milliseconds handshakeWait{10000};
    // How long the connection, once open, may go without showing that it still moves.
    ProgressWaits progressWaits;

    // From the connection's opening to the last answer it brought: how long it went on answering
    // (zero before it connects, and for one that never answered).
    std::chrono::milliseconds answeredFor() const { return std::chrono::milliseconds(lastAnswerAt_); }

    // What the socket still has to write, the queue that largestSendQueue and largestSendQueueKept
    // hold. Over wss the socket's own count (bytesToWrite()) is only what its TLS transport has
    // yet to encrypt, what was written since the event loop last ran: once encrypted, the bytes
    // wait in that transport's buffer of its own, which a server that stops reading grows without
    // end unless it counts too. Measured over loopback with such a server: 670 MB waiting after
    // three seconds of 1 KB messages while the socket counted 100 KB, and pongs piling up to 46 MB.
    qint64 sendQueueBytes() const;

private:
    // From open() until the socket connects, fails or is given up on: the timer runs for exactly
    // as long, as every one of those ends stops it.
    bool handshaking() const { return handshakeTimer_.isActive(); }
    // After Qt has handled each read of the transport.
    void afterRead();
    void endHandshake();
    // The attempt is over before it was through: a relay still waiting for the proxy ends.
    void endRelay();
    void giveUp(ErrorReaction const& reaction);

    // Once connected: the answers, the frames and the reads that tell whether the connection
    // still moves, and the check of the waits, at the earliest time one of them can end.
    void startProgressWatch();
    void heard();
    void pongCame();
    void frameCame(bool lastFrame);
    void messageCame();
    void messageMayHaveBegun();
    void endMessageUnderWay();
    void checkProgress();
    void checkProgressIn(qint64 milliseconds);
    void giveUpOnceDue(qint64 now, qint64 due, ErrorReaction const& reaction);

    QWebSocket& socket_;
    std::function<void(ErrorReaction const&)> onGiveUp_;
    // The socket's transport, once open() has made it.
    QPointer<QAbstractSocket> transport_;
    int handshakeReadsTaken_ = 0;
    std::unique_ptr<ProxyRelay> relay_;
    // Also the context of the watch's connections to the socket and its transports, so that they
    // end with the watch.
    QTimer handshakeTimer_;

    // Since the socket connected; invalid before. The times below are milliseconds of it.
    QElapsedTimer connected_;
    qint64 lastAnswerAt_ = 0;
    // The latest ping sent, or -1 for none since the last answer.
    qint64 pingSentAt_ = -1;
    // When the message that is arriving began, or -1 while none is: a data frame without FIN has
    // come and no final one since, or a frame is still partly in the transport's buffer.
    qint64 messageSince_ = -1;
    bool fragmentsOpen_ = false;
    QTimer progressTimer_;
};
