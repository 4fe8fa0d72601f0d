// Peak memory of the wallet against answers to its connection requests that never end, each
// beside an ordinary session of the same kind, over real sockets on loopback:
//   - handshake: the server answers the opening handshake with "HTTP/1.1 101" and then header
//     lines "a:b" without end. The window starts and the user presses Reconnect 10 times, each
//     time once the window has given the server up; ordinary: a server that accepts and sends a
//     ledger close, Reconnect pressed 10 times, each time once the window is online again.
//   - proxy: the user's HTTP proxy answers CONNECT with a status line and then a header line
//     that never ends. The server is named by a host that is not loopback, as Qt sends such a
//     server through the proxy; the proxy looks up no name. For a minute, the user presses
//     Reconnect whenever the window has given up; ordinary: the same minute through a proxy that
//     passes the connection to a server that accepts and sends a ledger close.
// "peak_MiB" is how far the process's peak resident size rose over the session, "attempts" the
// connection requests the server or proxy saw. The servers run in this process and write their
// endless answers as the socket drains, a megabyte or so at a time. The table at the end sets
// each attack beside its ordinary session; the goal is within 50 MB of it. Run one case a process
// for figures to set side by side (a case reuses the heap an earlier one left):
//
//     tests/support/fresh-home build/bench/bench_wallet_handshake_floods --benchmark_filter='^run/proxy_flood/'
#include "bench/WalletHome.h"
#include "support/qt/ProxyDouble.h"
#include "support/qt/RawFrameServer.h"
#include "tests/support/qt/ProcessMemory.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerList.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkProxy>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

QUrl server;

QByteArray const ledgerClose = QJsonDocument(QJsonObject{{"type", "ledgerClosed"}, {"ledger_index", 4321},
                                                         {"ledger_hash", "ABCDEF0123"}, {"fee_base", 10},
                                                         {"fee_ref", 10}, {"reserve_base", 20000000},
                                                         {"ledger_time", 604303682}, {"txn_count", 12}})
                                   .toJson(QJsonDocument::Compact);

QString statusOf(WalletMain const& window)
{
    for (QLabel const* label : window.findChildren<QLabel*>())
        if (label->text().startsWith(QLatin1String("Network status: ")))
            return label->text().mid(16);
    return QString();
}

bool isOnline(WalletMain const& window)
{
    return !window.windowTitle().contains(QLatin1String("offline"));
}

// Runs the event loop until done answers true or the time is over.
void runUntil(std::function<bool()> const& done, qint64 milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && !clock.hasExpired(milliseconds)) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The window has settled: online, or offline with no attempt started for a second and a half.
bool settled(WalletMain const& window, std::function<int()> const& attempts)
{
    if (isOnline(window))
        return true;
    int const before = attempts();
    QString const status = statusOf(window);
    runUntil([] { return false; }, 1500);
    return attempts() == before && statusOf(window) == status && status != QLatin1String("Reconnecting");
}

void pressReconnect(WalletMain& window)
{
    window.findChild<QAction*>(QStringLiteral("actionReconnect"))->trigger();
}

struct Outcome {
    double peakMiB;
    int attempts;
};

std::map<std::string, Outcome> outcomes;

void record(benchmark::State& state, std::string const& name, qint64 beforeKiB, int attempts)
{
    Outcome const outcome{static_cast<double>(kox::test::statusKiB("VmHWM") - beforeKiB) / 1024.0, attempts};
    outcomes[name] = outcome;
    state.counters["peak_MiB"] = outcome.peakMiB;
    state.counters["attempts"] = outcome.attempts;
}

void handshake(benchmark::State& state, std::string const& name, bool flood)
{
    for (auto _ : state) {
        bench::writeStore();
        kox::test::RawFrameServer ledger;
        ledger.handshakeReply = [flood](int) {
            return flood ? kox::test::HandshakeReply::EndlessHeaders : kox::test::HandshakeReply::Accept;
        };
        ledger.onConnection = [](kox::test::RawFrameConnection& connection, int) { connection.sendText(ledgerClose); };
        server = ledger.url();
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        WalletMain window;
        auto const attempts = [&] { return ledger.handshakes(); };
        for (int press = 0; press <= 10; ++press) {
            if (press > 0)
                pressReconnect(window);
            int const started = attempts();
            runUntil([&] { return attempts() > started && (isOnline(window) || settled(window, attempts)); }, 120000);
        }
        record(state, name, before, attempts());
    }
}

void proxy(benchmark::State& state, std::string const& name, bool flood)
{
    for (auto _ : state) {
        bench::writeStore();
        kox::test::RawFrameServer ledger;
        ledger.onConnection = [](kox::test::RawFrameConnection& connection, int) { connection.sendText(ledgerClose); };
        kox::test::ProxyDouble proxy(static_cast<quint16>(ledger.url().port()));
        proxy.answer = [flood](int) {
            return flood ? kox::test::ConnectAnswer::HeaderLineWithoutEnd : kox::test::ConnectAnswer::Pass;
        };
        proxy.mostEndless = qint64(64) << 30;
        QNetworkProxy::setApplicationProxy(proxy.proxy());
        server = QUrl(QStringLiteral("ws://kox-ledger.example/"));
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        {
            WalletMain window;
            auto const attempts = [&] { return proxy.requests().size(); };
            QElapsedTimer minute;
            minute.start();
            while (!minute.hasExpired(60000)) {
                runUntil([&] { return minute.hasExpired(60000); }, 500);
                if (!isOnline(window) && attempts() > 0 && settled(window, attempts))
                    pressReconnect(window);
            }
            record(state, name, before, attempts());
        }
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }
}

void run(benchmark::State& state, std::string const& name)
{
    if (name == "handshake_ordinary" || name == "handshake_flood")
        handshake(state, name, name == "handshake_flood");
    else
        proxy(state, name, name == "proxy_flood");
}

// Each attack beside its ordinary session, for those of the two that ran.
void printTable()
{
    std::printf("\n%-18s %13s %11s %15s %9s\n", "attack", "ordinary MiB", "attack MiB", "over ordinary", "attempts");
    for (std::string const kind : {"handshake", "proxy"}) {
        auto const attack = outcomes.find(kind + "_flood");
        auto const ordinary = outcomes.find(kind + "_ordinary");
        if (attack != outcomes.end() && ordinary != outcomes.end())
            std::printf("%-18s %13.0f %11.0f %12.0f MB %9d\n", (kind + "_flood").c_str(), ordinary->second.peakMiB,
                        attack->second.peakMiB, (attack->second.peakMiB - ordinary->second.peakMiB) * 1.048576,
                        attack->second.attempts);
    }
}

} // namespace

// The server this program's window connects to, set by each case.
QList<QUrl> defaultServers()
{
    return {server};
}

BENCHMARK_CAPTURE(run, handshake_ordinary, "handshake_ordinary")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, handshake_flood, "handshake_flood")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, proxy_ordinary, "proxy_ordinary")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, proxy_flood, "proxy_flood")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    int const status = bench::runWindowBenchmarks(argc, argv);
    printTable();
    return status;
}
