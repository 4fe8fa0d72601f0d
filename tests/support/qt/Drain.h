#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslSocket>
#include <QTcpSocket>

namespace kox::test {

// A writer that writes as the socket drains makes more once fewer than queuedEnough bytes wait in
// the socket, and makes it fillerChunk bytes at a time: the window of a process's writers unless it
// sets another.
constexpr qint64 queuedEnough = 1 << 20;
constexpr qint64 fillerChunk = 256 * 1024;

struct WriteWindow {
    qint64 queued = queuedEnough;
    qint64 chunk = fillerChunk;
};

// The window this process's writers keep to. A double run apart may be given a wider one, so that
// a test shows what the wallet holds does not move with what the double holds.
WriteWindow& writeWindow();

// What the socket still holds to write. A TLS socket counts in bytesToWrite only what it has yet
// to encrypt; once encrypted, the bytes wait in a buffer of its own.
qint64 stillToWrite(QTcpSocket const& socket);

// Calls fill each time the socket has written some of what it holds; a TLS socket reports the
// bytes it encrypted and those it sent apart.
template <typename Fill>
void whenDrained(QTcpSocket* socket, QObject* context, Fill const& fill)
{
    QObject::connect(socket, &QTcpSocket::bytesWritten, context, fill);
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, context, fill);
}

// Writes head, then unit again and again as the socket drains, while it is connected and until
// written (shared by all the writes of one server) reaches most: an answer that never ends,
// costing the writer a megabyte or so however much of it goes out.
void writeWithoutEnd(QTcpSocket* socket, QObject* context, QByteArray const& head, QByteArray const& unit, qint64& written,
                     qint64 most);

} // namespace kox::test
