// Peak memory of the wallet while a loopback server sends it hundreds of messages of several MB,
// each naming a member twice with a large nested value first (Qt's JSON reader never frees such a
// value), beside the same messages with the second name changed (the peer: what the wallet holds
// for messages it reads). The messages come in turn as a reply to a request, as a ledger close
// and as an unrequested reply. The server sends the next one only when the wallet has handled
// the last: it asks the wallet for a request after each. "peak_MiB" is how far the process's
// peak resident size rose over the run, "online" whether the wallet ended online and took the
// server's last ledger.
//
//     tests/support/fresh-home build/bench/bench_wallet_repeated_names
#include "bench/LoopbackServerList.h"
#include "tests/support/qt/ProcessMemory.h"
#include "bench/SmallObjects.h"
#include "bench/WalletHome.h"

#include "wallet/WalletMain.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString const& nested = bench::sixMegabytesOfSmallObjects();

QString const ledgerFigures = QStringLiteral(R"("fee_base": 10, "fee_ref": 10, "reserve_base": 20000000, "ledger_time": 604303682, "txn_count": 3)");

// The k-th large message; its second name repeats the first when repeated, and differs otherwise.
QString largeMessage(int k, int pendingId, bool repeated)
{
    QString const second = repeated ? QString() : QStringLiteral("_2");
    switch (k % 3) {
    case 0:
        return QStringLiteral(R"({"id": %1, "result": {"account_data": {"Account": "%2", "Balance": "1000000000", "Sequence": 1}, "padding": %3}, "result%4": {"account_data": {}}})")
            .arg(pendingId).arg(bench::mainAccountAddress(), nested, second);
    case 1:
        return QStringLiteral(R"({"type": "ledgerClosed", "ledger_index": %1, "ledger_hash": "%2", %3, "padding": %4, "padding%5": 0})")
            .arg(2000 + k).arg(QString(64, QLatin1Char('A')), ledgerFigures, nested, second);
    default:
        return QStringLiteral(R"({"id": %1, "result": %2, "result%3": {}})").arg(900000 + k).arg(nested, second);
    }
}

// A transaction the network did not apply: the wallet asks for every account's state.
QString const unapplied = QStringLiteral(R"({"type": "transaction", "engine_result": "tecUNFUNDED_PAYMENT", "ledger_index": 1, "transaction": {}})");

QString lastLedger()
{
    return QStringLiteral(R"({"type": "ledgerClosed", "ledger_index": 5000, "ledger_hash": "%1", %2})")
        .arg(QString(64, QLatin1Char('F')), ledgerFigures);
}

QString answer(QJsonObject const& request)
{
    int const id = request.value(QStringLiteral("id")).toInt();
    QString const command = request.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("account_info"))
        return QStringLiteral(R"({"id": %1, "result": {"account_data": {"Account": "%2", "Balance": "1000000000", "Sequence": 1}}})")
            .arg(id)
            .arg(bench::mainAccountAddress());
    if (command == QLatin1String("account_tx"))
        return QStringLiteral(R"({"id": %1, "result": {"account": "%2", "transactions": []}})").arg(id).arg(bench::mainAccountAddress());
    return QStringLiteral(R"({"id": %1, "result": {%2, "ledger_index": 1000}})").arg(id).arg(ledgerFigures);
}

// Serves one wallet: its session's requests, then the large messages one by one, then a last
// ledger close.
class FloodingServer {
public:
    FloodingServer(int messages, bool repeated) : messages_(messages), repeated_(repeated)
    {
        server_.listen(QHostAddress::LocalHost);
        bench::serverPort = server_.serverPort();
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            client_.reset(server_.nextPendingConnection());
            QObject::connect(client_.get(), &QWebSocket::textMessageReceived, [this](QString const& text) { onRequest(text); });
        });
    }

    bool done() const { return sent_ > messages_; }

private:
    void onRequest(QString const& text)
    {
        QJsonObject const request = QJsonDocument::fromJson(text.toUtf8()).object();
        bool const subscribe = request.value(QStringLiteral("command")).toString() == QLatin1String("subscribe");
        if (!flooding_) {
            client_->sendTextMessage(answer(request));
            flooding_ = subscribe;
            if (flooding_)
                client_->sendTextMessage(unapplied);
            return;
        }
        // Each unapplied transaction brings one account_info request once the last is answered:
        // the wallet has read all that came before it.
        if (sent_ == messages_) {
            client_->sendTextMessage(answer(request));
            client_->sendTextMessage(lastLedger());
            ++sent_;
            return;
        }
        // A large message that is the request's reply is followed by an ordinary one, so that the
        // request is answered even when the wallet refuses the large one (it takes the ordinary
        // one for unrequested when it read the large one).
        bool const reply = sent_ % 3 == 0;
        if (!reply)
            client_->sendTextMessage(answer(request));
        client_->sendTextMessage(largeMessage(sent_, request.value(QStringLiteral("id")).toInt(), repeated_));
        if (reply)
            client_->sendTextMessage(answer(request));
        ++sent_;
        client_->sendTextMessage(unapplied);
    }

    QWebSocketServer server_{QStringLiteral("flood"), QWebSocketServer::NonSecureMode};
    std::unique_ptr<QWebSocket> client_;
    int const messages_;
    bool const repeated_;
    bool flooding_ = false;
    int sent_ = 0;
};

void flood(benchmark::State& state, bool repeated)
{
    int const messages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::writeStore();
        FloodingServer server(messages, repeated);
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        WalletMain window;
        // Online, with the server's last ledger.
        auto tookLastLedger = [&] {
            for (QLabel const* label : window.statusBar()->findChildren<QLabel*>())
                if (label->text() == QLatin1String("Network status: ledger FFFFFF closed"))
                    return !window.windowTitle().contains(QLatin1String("offline"));
            return false;
        };
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (server.done() && tookLastLedger())
                loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["peak_MiB"] = static_cast<double>(kox::test::statusKiB("VmHWM") - before) / 1024.0;
        state.counters["message_MiB"] = static_cast<double>(largeMessage(0, 1, repeated).toUtf8().size()) / (1 << 20);
        state.counters["online"] = server.done() && tookLastLedger() ? 1 : 0;
    }
}

} // namespace

BENCHMARK_CAPTURE(flood, repeated_names, true)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flood, distinct_names, false)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
