#pragma once

#include "wallet/core/LogBudget.h"
#include "wallet/core/Requests.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

// Where a message from the server goes, once the pending table has been consulted.
struct MessageRoute {
    enum Action {
        Nothing,       // logged or dropped
        Reply,         // to the handler of kind
        SubmitError,   // an error reply to a pending submit
        LedgerClosed,  // ledger stream
        Transaction,   // transaction stream
    };
    Action action = Nothing;
    RequestKind kind = RequestKind::AccountInfo;
};

// What a socket error means for the connection.
struct ErrorReaction {
    QString statusText;
    // False for errors that retrying at once cannot mend: a refused connection, an unknown host.
    bool reconnects = false;
};

ErrorReaction errorReaction(QAbstractSocket::SocketError error, QString const& errorText);
// The same for a connection that ended with no socket error, by its close code: a server's
// closing handshake, or the socket's own end once the server sent more than the limits below.
ErrorReaction closeReaction(QWebSocketProtocol::CloseCode code);

// The largest message the wallet takes from a server, and so the largest frame: anything larger
// ends the connection before it is held whole. Qt's own limits are about 2 GB a message, which
// a server fills in seconds over a fast link while the socket holds the message three times
// over (its frames, its UTF-16 text, then the JSON tree).
// Qt counts a frame in bytes but a message in the UTF-16 units it has decoded so far (it refuses
// a frame when those units and the frame's bytes pass the limit): a message of three-byte
// characters sent in small frames is taken up to 8 Mi such characters, 24 MiB of UTF-8 (16 MiB
// as the socket's text). So a message holds at most 8 Mi UTF-16 units and 24 MiB of UTF-8.
// The largest reply an account brings is its account_tx reply, its whole history. The local
// ledger server writes about 940 bytes an entry (a native payment with its metadata, measured
// over a history of 2,000 payments: a reply of 1.9 MB). Eight MiB holds a reply of some 8,900
// such payments, years of a person's use, and is a small part of what the wallet may use.
constexpr qint64 largestServerMessage = 8 * 1024 * 1024;

// One server of the list, each with the same chance, drawn afresh on every call.
QUrl pickServer(QList<QUrl> const& servers);

// Ledgers closed after the one a request was counted from before its reply is given up: a
// server answers long before that.
constexpr qint64 requestReplyLedgers = 3;

// The most the socket may still have to write when a request is to go out. A request is a few
// hundred bytes and a submission's blob a few KB; the largest burst a session makes, the
// requests of a new connection (two an account and the subscription) with a payment besides, is
// some 30 KB for a hundred accounts. A server that reads keeps the queue far below this; past it
// the server is not reading, and what went out would only wait in memory.
constexpr qint64 largestSendQueue = 1024 * 1024;

// Past this much still to write the connection is given up: the server has stopped reading. The
// socket also writes what no request of the wallet's sends, unseen by the check in send(): a pong
// for each ping, six bytes for a server's two. The margin above largestSendQueue leaves room for
// the one request send() lets past it and for the pongs of a well-behaved server. The check runs
// after Qt has handled each read, so the queue passes this by at most the pongs of one read:
// three bytes for every byte read, and a read holds at most largestServerFrame bytes. So the
// queue holds at most some 25 MiB; reads of at most 128 KiB were measured over loopback, so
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
// 1 MiB of it reaches Qt), and one not whole within ServerConnection::handshakeWait is given up.
constexpr qint64 handshakeReadBuffer = 16 * 1024;
constexpr int handshakeReads = 64;

// A request waiting for its reply.
struct PendingRequest {
    RequestKind kind = RequestKind::AccountInfo;
    // What it asks about, so that the same question is not asked twice while it waits: the
    // address of an account_info or account_tx request, the addresses of a subscription joined
    // by blanks; nothing for a submission, as no two are the same question.
    QString subject;
    // The last closed ledger when it went out (-1 for none known): its wait counts from there.
    qint64 sinceLedger = -1;
};

// The server connection's socket and bookkeeping: request ids, the requests waiting for a reply
// and the count of reconnections since the window was last online.
class ServerConnection {
public:
    ServerConnection();
    ~ServerConnection();
    ServerConnection(ServerConnection const&) = delete;
    ServerConnection& operator=(ServerConnection const&) = delete;

    // Opens the socket and watches its transport (a TCP socket, or a TLS one for wss) for what a
    // server can grow beneath the messages: the reply to the opening handshake, and what the
    // socket has yet to write. A connection that grows past the bounds above is given up: the
    // socket is aborted and onGivenUp told why.
    void open(QUrl const& url);
    // Handles a connection this object gave up as a lost one; it is called from the event loop,
    // never from inside the socket's handling of a read.
    std::function<void(ErrorReaction const&)> onGivenUp;
    // A handshake not finished this long after open() is given up: a server answers it in well
    // under a second, and the system's own connect time-out is minutes.
    std::chrono::milliseconds handshakeWait{15000};

    // Whether one more line about a server's message may go to the log: every such line asks,
    // so that a flood of messages writes at most what LogBudget allows.
    bool admitLogLine() { return logBudget_.admit(); }

    // Records the request under the next free id and sends it. A request the socket's queue has
    // no room for is neither sent nor recorded (id 0); one given to an unconnected socket goes
    // nowhere but stays pending until the next connection starts.
    struct Sent {
        int id;
        bool transmitted;
    };
    Sent send(RequestKind kind, QJsonObject const& members, QString const& subject = QString());

    // One request per address, in order, but for the addresses whose request of that command
    // still waits: the server answers it from a state at least as new as every message that
    // came before its reply, so its answer serves both.
    void requestAccountInfo(QJsonArray const& addresses);
    void requestAccountTx(QJsonArray const& addresses);
    // A payment must never wait for a reply that cannot come: it is sent only over a connected
    // socket with room in its queue, and when the text does not go out nothing stays pending for
    // it. The ledger is the last one closed (-1 for none known): the reply's wait is counted in
    // ledgers from there.
    bool submitTransaction(QString const& txBlobHex, qint64 lastClosedLedger);
    // Not sent again while a subscription to the same accounts waits; one to other accounts (a
    // new account's) takes the waiting one's place, so at most one waits.
    void subscribe(QJsonArray const& addresses);

    // What the socket still has to write, the queue that both bounds above hold. Over wss the
    // socket's own count (bytesToWrite()) is only what its TLS transport has yet to encrypt,
    // what was written since the event loop last ran: once encrypted, the bytes wait in that
    // transport's buffer of its own, which a server that stops reading grows without end unless
    // it counts too. Measured over loopback with such a server: 670 MB waiting after three
    // seconds of 1 KB messages while the socket counted 100 KB, and pongs piling up to 46 MB.
    qint64 sendQueueBytes() const;

    bool isConnected() const;
    void closeIfConnected();
    // A server that ends the connection with a closing handshake (going away, say) is reported
    // by the socket as a disconnection alone, with no error. Unless that end is handled like a
    // connection closed by the remote host, the window stays online for ever, never reconnects,
    // and a payment's reply is awaited in silence. This tells such an end from the wallet's own
    // close and from the disconnection that follows an error, both already handled; a server's
    // close is answered true once, for the caller to handle.
    bool claimServerClose() { return !std::exchange(endAccountedFor_, true); }

    // Finds where a message goes and takes its id out of the pending table; writes the
    // diagnostics of messages that go nowhere.
    MessageRoute route(QJsonObject const& message, QString const& text);

    // A payment whose reply does not come is never forgotten in silence. Once the connection it
    // went out on is lost, its reply cannot come any more: every submission still waiting leaves
    // the pending table, so a reply that comes later anyway is unrequested, and the number of
    // them is answered for the caller to report.
    int forgetUnansweredSubmissions();
    // Every request still waiting when the ledger that closed is the third after the one it was
    // counted from leaves the table: the others in silence, so that a later message asks again,
    // and the submissions counted in the answer, for the caller to report.
    int expireUnansweredRequests(qint64 closedLedger);

    // The reconnection policy after an error: a run of errors reconnects at most four times,
    // and an error that does not reconnect stops automatic reconnection until the counter is
    // reset. The reconnection can itself fail at once and come back here from inside.
    void afterError(ErrorReaction const& reaction, std::function<void()> const& reconnect);

    // Requests stop going out once its queue of what is still to be written (sendQueueBytes())
    // holds largestSendQueue bytes; past largestSendQueueKept, with the pongs of one read at most,
    // the connection is given up.
    QWebSocket socket;
    int reconnectCount = 0;
    // Counts up from 1 across connections; past INT_MAX it starts at 1 again, skipping the ids
    // that still wait, so that no reply is taken for another request's.
    int nextRequestId = 1;
    // By id. A new connection starts it empty, and nothing that waits is asked again, so it
    // holds at most two entries an account (account_info and account_tx), one subscription and
    // the user's submissions still within their wait of requestReplyLedgers ledgers.
    std::map<int, PendingRequest> pendingRequests;

private:
    int takeRequestId();
    // After Qt has handled each read of the transport.
    void afterRead(QAbstractSocket* transport);
    void giveUp(ErrorReaction const& reaction);
    void endHandshake();
    void requestAbout(RequestKind kind, QJsonArray const& addresses, QJsonObject (*members)(QString const&));

    // The highest ledger heard closing on this connection (-1 before the first): the wait of a
    // request sent now counts from there.
    qint64 latestClosedLedger_ = -1;
    // False while a connection is open and nothing has yet answered for its end.
    bool endAccountedFor_ = true;

    // The transport of the latest open(); an earlier one lingers as the socket's child until
    // the event loop deletes it.
    QPointer<QAbstractSocket> transport_;
    // From open() until the socket connects, fails or is given up.
    bool handshaking_ = false;
    int handshakeReadsTaken_ = 0;
    QTimer handshakeTimer_;
    LogBudget logBudget_;
};
