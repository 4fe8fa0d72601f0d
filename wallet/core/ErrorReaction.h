#pragma once

#include <QAbstractSocket>
#include <QString>
#include <QWebSocketProtocol>

// What the end of a connection means for it: a socket error, a close with no error, or a
// connection given up on.
struct ErrorReaction {
    QString statusText;
    // False for errors that retrying at once cannot mend: a refused connection, an unknown host.
    bool reconnects = false;
    // The wallet ended the connection on a bound of its own: the server sent a message larger
    // than the wallet takes or did not finish one in time, answered the handshake at too great a
    // length or too slowly, stopped reading, or stopped answering; or the wallet's way through the
    // user's HTTP proxy failed (ProxyRelay: an answer too long, a refusal, a proxy not reached).
    // The same server or proxy would only meet the same end again at once.
    bool onOwnBound = false;
};

ErrorReaction errorReaction(QAbstractSocket::SocketError error, QString const& errorText);
// The same for a connection that ended with no socket error, by its close code: a server's
// closing handshake, or the socket's own end once the server sent more than a message may hold
// (largestServerMessage).
ErrorReaction closeReaction(QWebSocketProtocol::CloseCode code);
