#include "support/qt/EventWait.h"
#include "support/qt/FrameHeader.h"
#include "support/qt/ProcessMemory.h"
#include "support/qt/ServerProcess.h"

#include <QTcpSocket>

#include <cstdio>

#include <gtest/gtest.h>

using namespace kox::test;

// A frame's header says how long its payload is: one longer than a request may be ends the
// connection there, before the server holds any of it, however much the client goes on sending.
TEST(ServerMemory, AFrameAnnouncedLongerThanARequestEndsTheConnectionBeforeItsPayloadIsHeld)
{
    ServerProcess server(KOX_LEDGER_SERVER_PROGRAM, {"--close-interval", "3600"});
    ASSERT_FALSE(server.url().isEmpty()) << server.failure().toStdString();
    QString const pid = server.processId();
    qint64 const before = statusKiB("VmRSS", pid);

    QTcpSocket client;
    QByteArray reply;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { reply += client.readAll(); });
    client.connectToHost(server.url().host(), static_cast<quint16>(server.url().port()));
    ASSERT_TRUE(client.waitForConnected(15000));
    client.write("GET / HTTP/1.1\r\nHost: " + server.url().host().toLatin1()
                 + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return reply.contains("\r\n\r\n"); }));
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 101"));
    // 500 MB announced, and 64 MiB of it sent while the connection lasts.
    client.write(frameHeader(true, false, 500000000, true));
    QByteArray const piece(1 << 20, 'x');
    for (int sent = 0; sent < 64 && client.state() == QAbstractSocket::ConnectedState; ++sent) {
        client.write(piece);
        waitUntil([&] { return client.bytesToWrite() < (4 << 20) || client.state() != QAbstractSocket::ConnectedState; });
    }
    EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 30000));
    double const peakMiB = static_cast<double>(statusKiB("VmHWM", pid) - before) / 1024;
    std::printf("a frame of 500 MB announced: the server's peak rose %.0f MiB\n", peakMiB);
    if (residentSizeIsWhatIsHeld) {
        EXPECT_LT(peakMiB, 16);
    }
}
