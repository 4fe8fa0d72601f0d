/*
 * Reads a WebSocket client's opening handshake off a socket within a bounded size and builds the
 * server's 101 answer to it.
 */
#include "UpgradeRequest.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace ledger {

std::optional<QByteArray> takeUpgradeRequest(QTcpSocket& socket)
{
    QByteArray const request = socket.peek(largestUpgradeRequest);
    if (!request.contains("\r\n\r\n")) {
        if (request.size() >= largestUpgradeRequest)
            socket.abort();
        return std::nullopt;
    }
    socket.read(socket.bytesAvailable());
    return request;
}

QByteArray upgradeAccepted(QByteArray const& request)
{
    QByteArray key;
    for (QByteArray const& line : request.split('\n')) {
        int const colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "sec-websocket-key")
            key = line.mid(colon + 1).trimmed();
    }
    // The key from the last Sec-WebSocket-Key line, matched in any letter case, is joined to the
    // protocol's fixed GUID, hashed with SHA-1 and base64 encoded, which is what the client
    // checks.
    QByteArray const accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept
           + "\r\n\r\n";
}

} // namespace ledger
