#pragma once

#include <QByteArray>

namespace kox::test {

// The opening handshake's request of a client that writes its frames as bytes: host as the Host
// header names it (with its port when it has one), path as the request line does.
inline QByteArray clientUpgradeRequest(QByteArray const& host, QByteArray const& path = "/")
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + host
           + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n";
}

} // namespace kox::test
