/*
 * Writes endless filler into a socket without letting it queue without bound: the pump writes more
 * only while the socket's held bytes, TLS buffer included, stay under the shared window, and it
 * runs again each time the socket drains.
 */
#include "support/qt/Drain.h"

#include <algorithm>

namespace kox::test {

WriteWindow& writeWindow()
{
    static WriteWindow window;
    return window;
}

qint64 stillToWrite(QTcpSocket const& socket)
{
    auto const* tls = qobject_cast<QSslSocket const*>(&socket);
    return socket.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void writeWithoutEnd(QTcpSocket* socket, QObject* context, QByteArray const& head, QByteArray const& unit, qint64& written,
                     qint64 most)
{
    // The chunk repeats the unit at least once. A 262144-byte chunk with a 5-byte unit repeats it
    // 52428 times, and a unit larger than the chunk still goes out whole.
    QByteArray const chunk = unit.repeated(std::max(1, static_cast<int>(writeWindow().chunk / unit.size())));
    auto const pump = [socket, chunk, &written, most] {
        while (socket->state() == QAbstractSocket::ConnectedState && stillToWrite(*socket) < writeWindow().queued && written < most) {
            socket->write(chunk);
            written += chunk.size();
        }
    };
    whenDrained(socket, context, pump);
    socket->write(head);
    pump();
}

} // namespace kox::test
