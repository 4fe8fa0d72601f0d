#pragma once

#include "wallet/core/ErrorReaction.h"
#include "wallet/core/LogBudget.h"
#include "wallet/core/Requests.h"
#include "wallet/core/TransportWatch.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QtGlobal>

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

// One server of the list, each with the same chance, drawn afresh on every call.
QUrl pickServer(QList<QUrl> const& servers);

// Ledger closes the wallet takes on a connection after a request went out before its reply is
// given up: a server answers long before that. The closes are counted as they come, whatever
// ledger they name: the index is the server's word, and a wait counted in indexes ends never
// once a server has named one far ahead.
constexpr int requestReplyLedgers = 3;

// A request waiting for its reply.
struct PendingRequest {
    RequestKind kind = RequestKind::AccountInfo;
    // What it asks about, so that the same question is not asked twice while it waits: the
    // address of an account_info or account_tx request, the addresses of a subscription joined
    // by blanks; nothing for a submission, as no two are the same question.
    QString subject;
    // Ledger closes taken on this connection since it went out.
    int closesSeen = 0;
    // When its wait ends however few closes came (ServerConnection::requestReplyWait).
    QDeadlineTimer answerBy = QDeadlineTimer(QDeadlineTimer::Forever);
};

// The server connection's sockets and bookkeeping: request ids, the requests waiting for a reply
// and the count of reconnections since the last connection that proved itself.
class ServerConnection {
public:
    ServerConnection();
    ~ServerConnection();
    ServerConnection(ServerConnection const&) = delete;
    ServerConnection& operator=(ServerConnection const&) = delete;

    // Starts a connection attempt of its own: a new socket under a TransportWatch of its own,
    // opened. The attempt before is over: its socket is aborted, reaches none of the handlers
    // below any more, and is destroyed with all that Qt kept for it once none of its handlers
    // runs. So what one attempt holds never outlasts it, however it ended. A connection the
    // watch gives up on is aborted and onGivenUp told why, as one ended on the wallet's own
    // bound. A reconnection still waiting on its delay (afterError) is dropped: this attempt
    // takes its place.
    void open(QUrl const& url);

    // What the latest attempt's socket tells: its connection, each text message once, its errors
    // and its end. None is told from a socket that a later open() replaced.
    std::function<void()> onConnected;
    std::function<void(QString const&)> onTextMessage;
    std::function<void(QAbstractSocket::SocketError)> onError;
    std::function<void()> onDisconnected;
    // Handles a connection this object gave up as a lost one; it is called from the event loop,
    // never from inside the socket's handling of a read.
    std::function<void(ErrorReaction const&)> onGivenUp;

    // The latest attempt's socket; before the first open(), one that was never opened.
    QWebSocket& socket();
    QWebSocket const& socket() const;

    // Writes a line about what a server sent to the log (a warning, or else a debug line), when
    // the log budget has room for it: every such line goes through here, so that a flood of
    // messages writes at most what LogBudget allows.
    void logAboutServer(QString const& line, QtMsgType type = QtDebugMsg);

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
    // it.
    bool submitTransaction(QString const& txBlobHex);
    // Not sent again while a subscription to the same accounts waits; one to other accounts (a
    // new account's) takes the waiting one's place, so at most one waits.
    void subscribe(QJsonArray const& addresses);

    // What the latest attempt's socket still has to write (TransportWatch::sendQueueBytes).
    // Requests stop going out once it holds largestSendQueue bytes; past largestSendQueueKept,
    // with the pongs of one read at most, the connection is given up.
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
    // For each ledger close the wallet takes: every request still waiting once this is the
    // requestReplyLedgers-th close since it went out leaves the table, the others in silence, so
    // that a later message asks again, and the submissions counted in the answer, for the caller
    // to report.
    int expireUnansweredRequests();
    // A server that stops sending closes holds no request past this: it leaves the table as at
    // its last close, and the submissions among them are told to onSubmissionsTimedOut, so that
    // no payment waits for ever. A server answers in well under a second, and the network closes
    // a ledger every few: a wait this long ends by the closes unless the server stopped them.
    std::chrono::milliseconds requestReplyWait{60000};
    // Told, from the event loop, how many submissions were given up at requestReplyWait.
    std::function<void(int)> onSubmissionsTimedOut;

    // The reconnection policy after an error: a run of errors reconnects at most four times,
    // and an error that does not reconnect stops automatic reconnection until the counter is
    // reset. Only the user resets it (Reconnect), or a connection that proved itself, whose end
    // then starts a new run. A connection ended on the wallet's own bound is reopened from the
    // event loop after ownBoundReconnectDelay, twice as long with each further attempt of the
    // run; any other at once. The reconnection can itself fail at once and come back here from
    // inside.
    void afterError(ErrorReaction const& reaction, std::function<void()> const& reconnect);
    // The wait before a reopening after the wallet's own bound, once the run has made attempt
    // reconnections: ownBoundReconnectDelay, doubled attempt times.
    std::chrono::milliseconds reconnectDelay(int attempt) const;

    // A connection has proved itself once it has gone on answering this long: from its opening
    // to its last answer (TransportWatch::answeredFor), a whole message or a pong. Whatever ends
    // it then starts a new run of reconnections. The closes of ledgers or the replies it brought
    // prove nothing: a server sends as many as it likes the moment the connection opens, and
    // if they counted, one that answers once and drops would be reconnected without end (some
    // 5,000 times a minute over loopback). Time is the wallet's own measure: a server that
    // holds each connection this long and drops it gets one connection a minute, and an
    // honest connection, which lasts hours, soon proves itself. Time connected alone proves
    // nothing either: a server that answers each new connection and then freezes holds it for
    // as long as the wallet takes to find out, which would start a new run at each end.
    std::chrono::milliseconds provedAfter{60000};
    // Given to each attempt's watch.
    ProgressWaits progressWaits;
    // Before the first reopening of a run after the wallet's own bound: with the doublings, a
    // run of four reopenings waits 2, 4, 8 and 16 s, and such a server gets at most five
    // connections until the user asks for more or one proves itself.
    std::chrono::milliseconds ownBoundReconnectDelay{2000};

    int reconnectCount = 0;
    // Counts up from 1 across connections; past INT_MAX it starts at 1 again, skipping the ids
    // that still wait, so that no reply is taken for another request's.
    int nextRequestId = 1;
    // By id. A new connection starts it empty, and nothing that waits is asked again, so it
    // holds at most two entries an account (account_info and account_tx), one subscription and
    // the user's submissions still within their wait of requestReplyLedgers closes or
    // requestReplyWait.
    std::map<int, PendingRequest> pendingRequests;

private:
    class Attempt;
    Attempt* newAttempt();
    // Runs one of the handlers above for what the attempt told, unless a later open() replaced
    // it; an attempt replaced meanwhile goes once the last of its handlers is done.
    template <typename Tell>
    void tell(Attempt& attempt, Tell const& handler);
    void retire(Attempt& attempt);
    int takeRequestId();
    void giveUp(Attempt& attempt, ErrorReaction const& reaction);
    void requestAbout(RequestKind kind, QJsonArray const& addresses, QJsonObject (*members)(QString const&));

    // Takes the requests that are over out of the table; answers how many were submissions.
    int giveUpRequests(std::function<bool(PendingRequest&)> const& over);
    // Gives up the requests whose requestReplyWait is over.
    void expireOverdueRequests();
    void startReplyDeadline();

    // False while a connection is open and nothing has yet answered for its end.
    bool endAccountedFor_ = true;
    // From the latest connection's opening until its end is handled: whether that end may start
    // a new run, when the connection proved itself.
    bool connectionToJudge_ = false;
    // A reconnection waiting on its delay, and what it does when due.
    QTimer delayedReconnect_;
    std::function<void()> reconnectWhenDue_;
    // Runs while a request waits, until the earliest requestReplyWait ends.
    QTimer replyDeadline_;
    LogBudget logBudget_;
    // The parent of every attempt, the latest and those replaced but not yet gone, so that none
    // outlives this object.
    QObject attempts_;
    Attempt* attempt_;
};
