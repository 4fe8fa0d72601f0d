#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QTcpSocket;

namespace ledger {

// The most of a client's opening handshake the server reads where it answers it itself (an attack,
// a refusal): a request is a few hundred bytes, and one with no end within this much is dropped.
constexpr qint64 largestUpgradeRequest = 8 * 1024;

// The client's opening handshake, read off the socket once it is whole; none while it is not.
// A request that has no end within largestUpgradeRequest aborts the connection. The socket's
// read buffer should hold no more than that, so that what it keeps unread is bounded too.
std::optional<QByteArray> takeUpgradeRequest(QTcpSocket& socket);

// The answer that accepts the request as a WebSocket server does: "HTTP/1.1 101 Switching
// Protocols" with the Sec-WebSocket-Accept of the request's key.
QByteArray upgradeAccepted(QByteArray const& request);

} // namespace ledger
