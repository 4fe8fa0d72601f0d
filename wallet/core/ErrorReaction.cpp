/*
 * Turns a socket error or a close code into a status text and tells whether to reconnect. A
 * refused connection or an unknown host does not reconnect. Any other socket error does reconnect.
 */
#include "wallet/core/ErrorReaction.h"

#include "wallet/core/LogExcerpt.h"
#include "wallet/core/ServerMessages.h"

ErrorReaction errorReaction(QAbstractSocket::SocketError error, QString const& errorText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {QStringLiteral("The connection was refused by the peer. Please try again later. "), false};
    case QAbstractSocket::HostNotFoundError:
        return {QStringLiteral("The host was not found. Please check your internet connection settings."), false};
    case QAbstractSocket::RemoteHostClosedError:
        return {QStringLiteral("Connection was closed by remote host."), true};
    default:
        // The text can be the server's own, a reason phrase of its reply to the handshake.
        return {QStringLiteral("The following error occurred: %1.").arg(shortenedText(errorText, longestShownServerText)),
                true};
    }
}

ErrorReaction closeReaction(QWebSocketProtocol::CloseCode code)
{
    if (code == QWebSocketProtocol::CloseCodeTooMuchData)
        return {QStringLiteral("The server sent a message larger than the wallet takes."), true, true};
    // Any close code other than too much data reads as a remote close: it reconnects, and
    // onOwnBound stays false.
    return errorReaction(QAbstractSocket::RemoteHostClosedError, QString());
}
