#pragma once

#include "wallet/core/Requests.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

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
// The largest reply an account brings is its account_tx reply, its whole history. The local
// ledger server writes about 940 bytes an entry (a native payment with its metadata, measured
// over a history of 2,000 payments: a reply of 1.9 MB). Eight MiB holds a reply of some 8,900
// such payments, years of a person's use, and is a small part of what the wallet may use.
constexpr qint64 largestServerMessage = 8 * 1024 * 1024;

// One server of the list, each with the same chance, drawn afresh on every call.
QUrl pickServer(QList<QUrl> const& servers);

// The server connection's socket and bookkeeping: request ids, the requests waiting for a reply
// and the count of reconnections since the window was last online.
class ServerConnection {
public:
    ServerConnection();
    ServerConnection(ServerConnection const&) = delete;
    ServerConnection& operator=(ServerConnection const&) = delete;

    // Records the request under the next id and sends it; the id stays pending even when the
    // socket is not connected and nothing goes out.
    struct Sent {
        int id;
        bool transmitted;
    };
    Sent send(RequestKind kind, QJsonObject const& members);

    // One request per address, in order.
    void requestAccountInfo(QJsonArray const& addresses);
    void requestAccountTx(QJsonArray const& addresses);
    // A payment must never wait for a reply that cannot come: it is sent only over a connected
    // socket, and when the text does not go out nothing stays pending for it. The ledger is the
    // last one closed (-1 for none known): the reply's wait is counted in ledgers from there.
    bool submitTransaction(QString const& txBlobHex, qint64 lastClosedLedger);
    void subscribe(QJsonArray const& addresses);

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
    // The same for submissions still waiting when the ledger that closed is the third after the
    // one they were counted from: a server answers a submission long before that.
    int expireUnansweredSubmissions(qint64 closedLedger);

    // The reconnection policy after an error: a run of errors reconnects at most four times,
    // and an error that does not reconnect stops automatic reconnection until the counter is
    // reset. The reconnection can itself fail at once and come back here from inside.
    void afterError(ErrorReaction const& reaction, std::function<void()> const& reconnect);

    QWebSocket socket;
    int reconnectCount = 0;
    int nextRequestId = 1;
    std::map<int, RequestKind> pendingRequests;

private:
    // The ledger each submission's wait is counted from, by id, while it may still be pending.
    std::map<int, qint64> submissionLedgers_;
    // False while a connection is open and nothing has yet answered for its end.
    bool endAccountedFor_ = true;
};

// Ledgers closed after a submission's before its reply is given up.
constexpr qint64 submissionReplyLedgers = 3;
