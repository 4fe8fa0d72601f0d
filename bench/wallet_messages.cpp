// The window's message handler on large replies and long streams, beside Qt's own parsing of the
// same texts. Run it through tests/support/fresh-home: the window reads and writes the key store
// of HOME.
#include "bench/AccountTxReply.h"
#include "tests/support/qt/ProcessMemory.h"
#include "bench/WalletHome.h"
#include "tests/support/CollidingHashes.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerList.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// This program's server list: a loopback port where nothing listens.
QList<QUrl> defaultServers()
{
    return {QUrl(QStringLiteral("ws://127.0.0.1:1/"))};
}

namespace {

QByteArray ledgerClosed(int n)
{
    return QJsonDocument(QJsonObject{{"type", "ledgerClosed"}, {"fee_base", 10}, {"fee_ref", 10},
                                     {"ledger_hash", QString("%1").arg(n, 64, 16, QLatin1Char('0')).toUpper()},
                                     {"ledger_index", 1000 + n}, {"ledger_time", 604303682 + n}, {"reserve_base", 20000000},
                                     {"reserve_inc", 5000000}, {"txn_count", 3}, {"validated_ledgers", "1000-2000"}})
        .toJson(QJsonDocument::Compact);
}

// The main account's n-th payment, under the hash hashOf(n) when it is given.
QByteArray transaction(int n, QString (*hashOf)(int) = nullptr)
{
    QJsonObject const fields{{"Account", bench::mainAccountAddress()}, {"Balance", QString::number(900000000 - n)}, {"Sequence", n + 2}};
    QJsonArray const nodes{QJsonObject{{"ModifiedNode", QJsonObject{{"LedgerEntryType", "AccountRoot"}, {"FinalFields", fields}}}}};
    QJsonObject payment = bench::accountPayment(n, true);
    if (hashOf)
        payment["hash"] = hashOf(n);
    return QJsonDocument(QJsonObject{{"type", "transaction"}, {"engine_result", "tesSUCCESS"}, {"ledger_index", 1000 + n},
                                     {"meta", QJsonObject{{"AffectedNodes", nodes}, {"TransactionResult", "tesSUCCESS"}}},
                                     {"transaction", payment}, {"validated", true}})
        .toJson(QJsonDocument::Compact);
}

QString collidingHash(int n)
{
    return QString::fromStdString(kox::test::qtCollidingHash(static_cast<std::uint32_t>(n)));
}

void feed(WalletMain& window, QString const& text)
{
    QMetaObject::invokeMethod(&window, "onTextMessageReceived", Qt::DirectConnection, Q_ARG(QString, text));
}

void BM_ParseAccountTx(benchmark::State& state)
{
    QByteArray const text = bench::accountTxReply(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    state.counters["per_row_ns"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reading the reply, making the rows and showing them in the table.
void BM_HandleAccountTx(benchmark::State& state)
{
    bench::writeStore();
    WalletMain window;
    QByteArray text = bench::accountTxReply(static_cast<int>(state.range(0)));
    int accountTxId = 2;
    for (auto _ : state) {
        state.PauseTiming();
        // A new session puts an account_tx request in the pending table (ids: info, tx, subscribe).
        QMetaObject::invokeMethod(&window, "onConnected", Qt::DirectConnection);
        bench::setAccountTxId(text, accountTxId);
        accountTxId += 3;
        QString const message = QString::fromUtf8(text);
        state.ResumeTiming();
        feed(window, message);
    }
    state.counters["per_row_ns"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseLedgerClosed(benchmark::State& state)
{
    QByteArray const text = ledgerClosed(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
}

void BM_HandleLedgerClosed(benchmark::State& state)
{
    bench::writeStore();
    WalletMain window;
    QString const text = QString::fromUtf8(ledgerClosed(1));
    for (auto _ : state)
        feed(window, text);
}

// Bytes the allocator hands out and has not had back: the heap the program's objects hold.
double heapInUse()
{
    struct mallinfo2 const info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The resident set; trimmed, after the allocator gave back what it could.
double residentBytes(bool trimmed)
{
    if (trimmed)
        malloc_trim(0);
    return static_cast<double>(kox::test::statusKiB("VmRSS")) * 1024.0;
}

// The memory 10,000 history rows add to a window, from one account_tx reply (0) or from as
// many streamed payments (1). The messages exist before the first measure and after the last.
void BM_HistoryMemory(benchmark::State& state)
{
    int const rows = 10000;
    bool const streamed = state.range(0) == 1;
    std::vector<QString> messages;
    if (streamed) {
        for (int n = 0; n < rows; ++n)
            messages.push_back(QString::fromUtf8(transaction(n)));
    } else {
        QByteArray text = bench::accountTxReply(rows);
        bench::setAccountTxId(text, 2);
        messages.push_back(QString::fromUtf8(text));
    }
    bench::writeStore();
    double heap = 0;
    double resident = 0;
    double untrimmed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<WalletMain>();
        QMetaObject::invokeMethod(window.get(), "onConnected", Qt::DirectConnection);
        double const heapBefore = heapInUse();
        double const residentBefore = residentBytes(true);
        state.ResumeTiming();
        for (QString const& message : messages)
            feed(*window, message);
        state.PauseTiming();
        heap += heapInUse() - heapBefore;
        untrimmed += residentBytes(false) - residentBefore;
        resident += residentBytes(true) - residentBefore;
        window.reset();
        state.ResumeTiming();
    }
    double const runs = static_cast<double>(state.iterations());
    state.counters["heap_MB"] = heap / runs / 1e6;
    state.counters["rss_MB"] = resident / runs / 1e6;
    state.counters["rss_untrimmed_MB"] = untrimmed / runs / 1e6;
    state.counters["heap_bytes_per_row"] = heap / runs / rows;
}

// A hostile server's stream: payments of the main account, each transaction padded with a
// member: 300 of 1 MB, far past what a row keeps, or 6,000 of 30 KB, each kept whole, until the
// history's budget of bytes drops the oldest. Each message is made just before it is handled and
// freed after, as a socket hands them over. "peak_MB" is how far the resident size rose above
// the window's at its start, "heap_MB" what the history holds at the end, "rows" the rows the
// table shows.
void BM_PaddedStreamPeak(benchmark::State& state)
{
    int const payments = static_cast<int>(state.range(0));
    QByteArray const padding = "\"Padding\":\"" + QByteArray(static_cast<int>(state.range(1)), 'x') + "\",";
    QByteArray const opening = "\"transaction\":{";
    bench::writeStore();
    for (auto _ : state) {
        auto window = std::make_unique<WalletMain>();
        QMetaObject::invokeMethod(window.get(), "onConnected", Qt::DirectConnection);
        malloc_trim(0);
        double const heapBefore = heapInUse();
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        for (int n = 0; n < payments; ++n) {
            QByteArray text = transaction(n);
            text.insert(text.indexOf(opening) + opening.size(), padding);
            feed(*window, QString::fromUtf8(text));
        }
        state.counters["peak_MB"] = static_cast<double>(kox::test::statusKiB("VmHWM") - before) * 1024.0 / 1e6;
        state.counters["heap_MB"] = (heapInUse() - heapBefore) / 1e6;
        state.counters["rows"] = window->findChild<QTableWidget*>(QStringLiteral("txView"))->rowCount();
    }
}

// Ledger closes and payments of the main account in turn.
void BM_HandleStream(benchmark::State& state)
{
    int const count = static_cast<int>(state.range(0));
    std::vector<QString> messages;
    for (int n = 0; n < count; ++n)
        messages.push_back(QString::fromUtf8(n % 2 == 0 ? ledgerClosed(n) : transaction(n)));
    bench::writeStore();
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<WalletMain>();
        state.ResumeTiming();
        for (QString const& message : messages)
            feed(*window, message);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["per_message_ns"] = benchmark::Counter(static_cast<double>(count),
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The goals compare two costs. On a shared machine the load changes between two benchmarks:
// these take the two in turn, each time, and report their ratio from the thread's CPU time.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Work>
double secondsOf(Work&& work)
{
    double const start = threadSeconds();
    work();
    return threadSeconds() - start;
}

void reportRatio(benchmark::State& state, char const* name, double cost, double base)
{
    state.counters[name] = cost / base;
}

// A 10,000-entry account_tx reply handled and shown, against its parse.
void BM_AccountTxAgainstParse(benchmark::State& state)
{
    bench::writeStore();
    WalletMain window;
    QByteArray text = bench::accountTxReply(10000);
    int accountTxId = 2;
    double parse = 0;
    double handle = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(&window, "onConnected", Qt::DirectConnection);
        bench::setAccountTxId(text, accountTxId);
        accountTxId += 3;
        QString const message = QString::fromUtf8(text);
        parse += secondsOf([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(text)); });
        handle += secondsOf([&] { feed(window, message); });
    }
    reportRatio(state, "handle_per_parse", handle, parse);
}

// A ledgerClosed message handled, against its parse: a thousand of each in turn.
void BM_LedgerClosedAgainstParse(benchmark::State& state)
{
    bench::writeStore();
    WalletMain window;
    QByteArray const bytes = ledgerClosed(1);
    QString const text = QString::fromUtf8(bytes);
    double parse = 0;
    double handle = 0;
    for (auto _ : state) {
        parse += secondsOf([&] {
            for (int n = 0; n < 1000; ++n)
                benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
        });
        handle += secondsOf([&] {
            for (int n = 0; n < 1000; ++n)
                feed(window, text);
        });
    }
    reportRatio(state, "handle_per_parse", handle, parse);
}

// A stream of 20,000 messages against one of 10,000, each into a new window.
void BM_LongStreamAgainstShort(benchmark::State& state)
{
    std::vector<QString> messages;
    for (int n = 0; n < 20000; ++n)
        messages.push_back(QString::fromUtf8(n % 2 == 0 ? ledgerClosed(n) : transaction(n)));
    bench::writeStore();
    auto run = [&](std::size_t count) {
        auto window = std::make_unique<WalletMain>();
        double const seconds = secondsOf([&] {
            for (std::size_t n = 0; n < count; ++n)
                feed(*window, messages[n]);
        });
        return seconds;
    };
    double shortStreams = 0;
    double longStreams = 0;
    for (auto _ : state) {
        shortStreams += run(10000);
        longStreams += run(20000);
    }
    reportRatio(state, "long_per_short", longStreams, shortStreams);
}

// A hostile server's flood: a history of 10,000 rows whose hashes Qt's string hash sends to one
// value, then 500 payments of such hashes streamed onto it, against the same with ordinary
// hashes; each into a new window, the stream alone timed.
void BM_CollidingStreamAgainstOrdinary(benchmark::State& state)
{
    int const refilled = 10000;
    int const streamed = 500;
    bench::writeStore();
    auto run = [&](QString (*hashOf)(int)) {
        QByteArray reply = bench::accountTxReply(refilled, hashOf);
        bench::setAccountTxId(reply, 2);
        std::vector<QString> messages;
        for (int n = refilled; n < refilled + streamed; ++n)
            messages.push_back(QString::fromUtf8(transaction(n, hashOf)));
        auto window = std::make_unique<WalletMain>();
        QMetaObject::invokeMethod(window.get(), "onConnected", Qt::DirectConnection);
        feed(*window, QString::fromUtf8(reply));
        return secondsOf([&] {
            for (QString const& message : messages)
                feed(*window, message);
        });
    };
    double ordinary = 0;
    double colliding = 0;
    for (auto _ : state) {
        ordinary += run(nullptr);
        colliding += run(collidingHash);
    }
    reportRatio(state, "colliding_per_ordinary", colliding, ordinary);
}

BENCHMARK(BM_ParseAccountTx)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandleAccountTx)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLedgerClosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleLedgerClosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleStream)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HistoryMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaddedStreamPeak)->Args({300, 1 << 20})->Args({6000, 30000})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AccountTxAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LedgerClosedAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LongStreamAgainstShort)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CollidingStreamAgainstOrdinary)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
