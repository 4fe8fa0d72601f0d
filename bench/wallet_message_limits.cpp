// Peak memory of the process while a server sends a message, or one frame, far over the wallet's
// limit: through the wallet's server connection, and through a socket with Qt's own limits (the
// peer) that handles what it receives as the wallet would, parsing it and routing it. The
// server streams its payload as the socket drains, so the figures are the client's. Each case
// runs once; "peak_MiB" is how far the process's peak resident size rose above where it stood
// before the connection was opened, "sent_MiB" how much of the payload the server got out.
//
//     build/bench/bench_wallet_message_limits
#include "tests/support/qt/ProcessMemory.h"
#include "support/qt/RawFrameServer.h"

#include "wallet/core/ServerConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QByteArray const head = R"({"type": "ledgerClosed", "ledger_index": 9999, "padding": ")";

void receive(benchmark::State& state, bool walletLimits, qint64 length, qint64 frameLength)
{
    for (auto _ : state) {
        kox::test::RawFrameServer server;
        kox::test::RawFrameConnection* sending = nullptr;
        server.onConnection = [&](kox::test::RawFrameConnection& connection, int) {
            sending = &connection;
            connection.sendText(head, length, frameLength);
        };
        ServerConnection wallet;
        QWebSocket peer;
        QEventLoop loop;
        auto const received = [&](QString const& text) {
            QJsonObject const message = QJsonDocument::fromJson(text.toUtf8()).object();
            benchmark::DoNotOptimize(wallet.route(message, text));
            loop.quit();
        };
        wallet.onDisconnected = [&] { loop.quit(); };
        wallet.onTextMessage = received;
        QObject::connect(&peer, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&peer, &QWebSocket::textMessageReceived, &loop, received);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);

        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        if (walletLimits)
            wallet.open(server.url());
        else
            peer.open(server.url());
        loop.exec();
        state.counters["peak_MiB"] = static_cast<double>(kox::test::statusKiB("VmHWM") - before) / 1024.0;
        state.counters["sent_MiB"] = sending ? static_cast<double>(sending->payloadWritten()) / (1 << 20) : 0.0;
        wallet.socket().abort();
        peer.abort();
    }
}

constexpr qint64 MiB = 1 << 20;

} // namespace

BENCHMARK_CAPTURE(receive, wallet_256MiB_in_1MiB_frames, true, 256 * MiB, MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receive, qt_limits_256MiB_in_1MiB_frames, false, 256 * MiB, MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receive, wallet_256MiB_in_16MiB_frames, true, 256 * MiB, 16 * MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receive, qt_limits_256MiB_in_16MiB_frames, false, 256 * MiB, 16 * MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receive, wallet_256MiB_one_frame, true, 256 * MiB, 256 * MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receive, qt_limits_256MiB_one_frame, false, 256 * MiB, 256 * MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
// Qt's socket cannot hold these (a text of 2^30 characters or more ends it with bad_alloc): the
// peer is left out.
BENCHMARK_CAPTURE(receive, wallet_1GiB_one_frame, true, 1024 * MiB, 1024 * MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(receive, wallet_1100MB_in_16MiB_frames, true, 1100000000, 16 * MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
