// Peak memory of the wallet under a hostile server's attacks, each against an ordinary session of
// the same length, over a real WebSocket on loopback:
//   - names read as one: 60 ledgerClosed messages of 6 MB, each naming "\ud800" with a value of
//     150,000 small objects, then a raw U+FFFD; ordinary: the same with a plain first name;
//   - deep nesting: 20 ledgerClosed messages of 8 MiB less 1 KiB whose last member is '['
//     to the end; ordinary: a text member of the same length;
//   - a flood of 1,000,000 tiny transactions of the wallet's account that the network did not
//     apply, whose requests the server never answers, or whose requests it does not even read
//     until the flood is over; ordinary: the same flood with every request answered at once.
// After the messages the server closes a last ledger. "peak_MiB" is how far the process's peak
// resident size rose over the session, "online" whether the window stayed online throughout and
// ended showing that last ledger. The server runs in this process; its share is the same in an
// attack and its ordinary session: it sends a message once less than 64 KiB of the last waits in
// its queue, and a relay it reads the wallet through holds at most 64 KiB each way. The table at
// the end sets each attack beside its ordinary session; the goal is within 50 MB of it.
//
// Then a minute of the wallet against the ledger server program, run apart so that the figure is
// the wallet's alone, under each attack it can keep to (--attack), beside a minute against it
// behaving: a flooding handshake (the user presses Reconnect ten times, every five seconds, and
// so in its ordinary minute), drop after one message, a history past the bound and an index
// jump. "connections" counts those the wallet opened in the minute, "account_info" the balance
// questions it asked (after an index jump, more than one means a question left unanswered was
// asked again). The goals: within 50 MB of the ordinary minute; at most 30 connections against
// drop after one message, at most 10 against a history past the bound.
//
// And the ledger server's own peak under a client that sends and never reads what it is sent:
// 2,000 requests of 1 MB with a command the server does not know, or 5,000 account_tx requests
// of some 100 bytes for an account with a full page of history, whose replies take some 120 KB
// each. "dropped" says whether the server ended the client's connection.
//
//     tests/support/fresh-home build/bench/bench_wallet_hostile
//
// A case that runs after another reuses the heap the earlier one left to the process, and its
// peak rises less or not at all: for figures to set side by side, run one case a process
// (--benchmark_filter='^run/flood_unread/', '^runAttack/attack_index_jump/').
#include "bench/LoopbackServerList.h"
#include "bench/SmallObjects.h"
#include "bench/WalletHome.h"
#include "tests/support/qt/ProcessMemory.h"
#include "tests/support/qt/ServerProcess.h"
#include "tests/support/qt/SilentClient.h"

#include "Commands.h"
#include "Hostility.h"
#include "Ledger.h"
#include "LedgerServer.h"
#include "PausableConnections.h"

#include "wallet/WalletMain.h"

#include <QAction>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr qint64 queuedEnough = 64 * 1024;

// A session: how many messages the server sends after the wallet has subscribed, the k-th of
// them, and whether it answers and reads the wallet meanwhile.
struct Session {
    int messages;
    std::function<QString(int)> message;
    bool answers = true;
    bool reads = true;
};

// A ledger close, open for more members.
QString ledgerHead(int index, QChar hash)
{
    return QStringLiteral(R"({"type":"ledgerClosed","ledger_index":%1,"ledger_hash":"%2","fee_base":10,"fee_ref":10,)"
                          R"("reserve_base":20000000,"ledger_time":604303682,"txn_count":3,)")
        .arg(index)
        .arg(QString(64, hash));
}

QString ledgerHead(int k)
{
    return ledgerHead(2000 + k, QLatin1Char('A'));
}

QString const lastLedgerHash(64, QLatin1Char('F'));

Session namesSession(bool readAsOne)
{
    QString const first = readAsOne ? QStringLiteral("\\ud800") : QStringLiteral("padding");
    return {60, [first](int k) {
                return ledgerHead(k) +
                       QStringLiteral("\"%1\":%2,\"%3\":0}").arg(first, bench::sixMegabytesOfSmallObjects(), QChar(0xFFFD));
            }};
}

// Just under the wallet's largest message, so that it reaches the reader.
constexpr int nestedMessageSize = 8 * 1024 * 1024 - 1024;

Session nestingSession(bool deep)
{
    return {20, [deep](int k) {
                QString const head = ledgerHead(k) + QStringLiteral("\"padding\":");
                int const rest = nestedMessageSize - head.size();
                if (deep)
                    return head + QString(rest, QLatin1Char('['));
                return head + QLatin1Char('"') + QString(rest - 3, QLatin1Char('x')) + QStringLiteral("\"}");
            }};
}

Session floodSession(bool answers, bool reads)
{
    return {1000000, [](int k) { return ledger::Hostility::failedTransaction(bench::mainAccountAddress(), 1000, k); }, answers,
            reads};
}

// Serves one wallet: answers its session's requests as the ledger server would, then sends the
// session's messages, each once the last has nearly gone out, then a last ledger close.
class Server {
public:
    explicit Server(Session session) : session_(std::move(session))
    {
        QString failure;
        ledger_.addAccount(bench::mainAccountAddress(), 1000000000, 1, failure);
        connections_.setCarrying(true);
        connections_.listen(0, failure);
        bench::serverPort = static_cast<quint16>(connections_.url().port());
        QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* client = server_.nextPendingConnection()) {
                ++connections;
                client_.reset(client);
                QObject::connect(client, &QWebSocket::textMessageReceived, [this](QString const& text) { onRequest(text); });
                QObject::connect(client, &QWebSocket::bytesWritten, [this] { pump(); });
            }
        });
    }

    bool done() const { return sent_ > session_.messages; }
    int connections = 0;

private:
    void onRequest(QString const& text)
    {
        QString command;
        QJsonObject const reply = ledger::answer(text, ledger_, subscription_, &command);
        if (!sending_ || session_.answers)
            client_->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        if (!sending_ && command == QLatin1String("subscribe")) {
            sending_ = true;
            if (!session_.reads)
                connections_.setReading(*client_, false);
            pump();
        }
    }

    void pump()
    {
        while (sending_ && sent_ < session_.messages && client_->bytesToWrite() < queuedEnough)
            client_->sendTextMessage(session_.message(sent_++));
        if (sent_ != session_.messages)
            return;
        connections_.setReading(*client_, true);
        client_->sendTextMessage(ledgerHead(5000, QLatin1Char('F')) + QStringLiteral("\"reserve_inc\":5000000}"));
        ++sent_;
    }

    Session session_;
    ledger::Ledger ledger_;
    ledger::Subscription subscription_;
    QWebSocketServer server_{QStringLiteral("hostile"), QWebSocketServer::NonSecureMode};
    ledger::PausableConnections connections_{server_};
    std::unique_ptr<QWebSocket> client_;
    bool sending_ = false;
    int sent_ = 0;
};

struct Outcome {
    double peakMiB;
    bool online;
};

std::map<std::string, Outcome> outcomes;

void run(benchmark::State& state, std::string const& name, Session const& session)
{
    for (auto _ : state) {
        bench::writeStore();
        Server server(session);
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        WalletMain window;
        bool wasOnline = false;
        bool wentOffline = false;
        auto showsLastLedger = [&] {
            return window.findChild<QLabel*>(QStringLiteral("latestLedgerHash"))->text() == lastLedgerHash;
        };
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            bool const online = !window.windowTitle().contains(QLatin1String("offline"));
            wentOffline = wentOffline || (wasOnline && !online);
            wasOnline = wasOnline || online;
            if (server.done() && showsLastLedger())
                loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(900000, &loop, &QEventLoop::quit);
        loop.exec();
        Outcome const outcome{static_cast<double>(kox::test::statusKiB("VmHWM") - before) / 1024.0,
                              server.done() && showsLastLedger() && !wentOffline && server.connections == 1};
        outcomes[name] = outcome;
        state.counters["peak_MiB"] = outcome.peakMiB;
        state.counters["online"] = outcome.online ? 1 : 0;
    }
}

// The ledger server's peak under a client that sends that many copies of a request and never
// reads what it is answered; the server has one account with a full page of history.
struct SilentSession {
    QByteArray request;
    int count;
};

SilentSession silentSession(bool history)
{
    QJsonObject request{{"id", 1}, {"command", history ? "account_tx" : "ledger_accept"}, {"account", bench::mainAccountAddress()}};
    if (history)
        return {QJsonDocument(request).toJson(QJsonDocument::Compact), 5000};
    request.insert("padding", QString((1 << 20) - 100, QLatin1Char('p')));
    return {QJsonDocument(request).toJson(QJsonDocument::Compact), 2000};
}

struct ServerOutcome {
    double peakMiB;
    int sent;
    bool dropped;
};

std::map<std::string, ServerOutcome> serverOutcomes;

void serverUnderSilentClient(benchmark::State& state, std::string const& name, SilentSession const& session)
{
    for (auto _ : state) {
        auto ledger = std::make_unique<ledger::Ledger>();
        QString failure;
        ledger->addAccount(bench::mainAccountAddress(), 1000000000, 1, failure);
        for (int n = 0; n < ledger::accountTxPageLimit; ++n)
            ledger->account(bench::mainAccountAddress())
                ->history.push_back({{"meta", QJsonObject{{"TransactionResult", "tesSUCCESS"}, {"TransactionIndex", 0}}},
                                     {"tx", bench::accountPayment(n, false)},
                                     {"validated", true}});
        ledger::LedgerServer server(std::move(ledger), 3600000);
        server.listen(0, failure);
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        kox::test::SilentClient client(server.url(), session.request, session.count);
        QEventLoop loop;
        QTimer poll;
        // Done once the server has answered every request, or once every request went out (or
        // the server dropped the client) and the server has answered none for five seconds: it
        // has taken all it will.
        int answered = 0;
        qint64 lastAnswer = QDateTime::currentMSecsSinceEpoch();
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            int const now = server.requestsReceived("account_tx") + server.requestsReceived("");
            if (now != answered) {
                answered = now;
                lastAnswer = QDateTime::currentMSecsSinceEpoch();
            }
            if (answered == session.count
                || ((client.done() || client.ended()) && QDateTime::currentMSecsSinceEpoch() - lastAnswer > 5000))
                loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(900000, &loop, &QEventLoop::quit);
        loop.exec();
        ServerOutcome const outcome{static_cast<double>(kox::test::statusKiB("VmHWM") - before) / 1024.0, client.sent(),
                                    server.clientsDropped() > 0};
        serverOutcomes[name] = outcome;
        state.counters["peak_MiB"] = outcome.peakMiB;
        state.counters["sent"] = outcome.sent;
        state.counters["dropped"] = outcome.dropped ? 1 : 0;
    }
}

// A minute of the wallet against the ledger server program under an attack (none: it behaves),
// with the user pressing Reconnect that many times, every five seconds from the fifth.
struct AttackSession {
    char const* attack;
    int presses = 0;
};

struct AttackOutcome {
    double peakMiB;
    int connections;
    int accountInfos;
};

std::map<std::string, AttackOutcome> attackOutcomes;

constexpr int attackSessionMs = 60000;

void runAttack(benchmark::State& state, std::string const& name, AttackSession const& session)
{
    for (auto _ : state) {
        bench::writeStore();
        QStringList arguments{"--close-interval", "1", "--account", bench::mainAccountAddress() + "=1000000000"};
        if (session.attack)
            arguments << "--attack" << session.attack;
        kox::test::ServerProcess server(KOX_LEDGER_SERVER_PROGRAM, arguments);
        if (server.url().isEmpty()) {
            state.SkipWithError(server.failure().toStdString().c_str());
            return;
        }
        bench::serverPort = static_cast<quint16>(server.url().port());
        kox::test::resetPeak();
        qint64 const before = kox::test::statusKiB("VmRSS");
        WalletMain window;
        QEventLoop loop;
        for (int press = 1; press <= session.presses; ++press)
            QTimer::singleShot(press * 5000, &window, [&window] {
                window.findChild<QAction*>(QStringLiteral("actionReconnect"))->trigger();
            });
        QTimer::singleShot(attackSessionMs, &loop, &QEventLoop::quit);
        loop.exec();
        AttackOutcome const outcome{static_cast<double>(kox::test::statusKiB("VmHWM") - before) / 1024.0, server.connections(),
                                    server.requests("account_info")};
        attackOutcomes[name] = outcome;
        state.counters["peak_MiB"] = outcome.peakMiB;
        state.counters["connections"] = outcome.connections;
        state.counters["account_info"] = outcome.accountInfos;
    }
}

void printTable()
{
    struct Row {
        char const* attack;
        char const* messages;
        std::string name;
        std::string ordinary;
    };
    Row const rows[] = {
        {"names read as one (\\ud800, raw U+FFFD)", "60 x 6 MB", "names_read_as_one", "names_ordinary"},
        {"nesting past 1024 levels", "20 x 8 MiB", "nesting_deep", "nesting_ordinary"},
        {"failed transactions, never answered", "1,000,000", "flood_unanswered", "flood_answered"},
        {"failed transactions, server not reading", "1,000,000", "flood_unread", "flood_answered"},
    };
    if (!outcomes.empty())
        std::printf("\n%-42s %-11s %13s %11s %15s %7s\n", "attack", "messages", "ordinary MiB", "attack MiB", "over ordinary",
                    "online");
    for (Row const& row : rows) {
        auto const attack = outcomes.find(row.name);
        auto const ordinary = outcomes.find(row.ordinary);
        if (attack == outcomes.end() || ordinary == outcomes.end())
            continue;
        double const overMB = (attack->second.peakMiB - ordinary->second.peakMiB) * 1.048576;
        std::printf("%-42s %-11s %13.0f %11.0f %12.0f MB %7s\n", row.attack, row.messages, ordinary->second.peakMiB,
                    attack->second.peakMiB, overMB, attack->second.online ? "yes" : "no");
    }
    struct AttackRow {
        char const* attack;
        std::string name;
        std::string ordinary;
    };
    AttackRow const attackRows[] = {
        {"flooding handshake, 10 x Reconnect", "attack_flooding_handshake", "attack_ordinary_reconnects"},
        {"drop after one message", "attack_drop_after_one_message", "attack_ordinary"},
        {"history past the bound", "attack_history_past_the_bound", "attack_ordinary"},
        {"index jump", "attack_index_jump", "attack_ordinary"},
    };
    if (!attackOutcomes.empty())
        std::printf("\n%-42s %13s %11s %15s %12s %13s\n", "attack, a minute", "ordinary MiB", "attack MiB", "over ordinary",
                    "connections", "account_info");
    for (AttackRow const& row : attackRows) {
        auto const attack = attackOutcomes.find(row.name);
        auto const ordinary = attackOutcomes.find(row.ordinary);
        if (attack == attackOutcomes.end() || ordinary == attackOutcomes.end())
            continue;
        double const overMB = (attack->second.peakMiB - ordinary->second.peakMiB) * 1.048576;
        std::printf("%-42s %13.0f %11.0f %12.0f MB %12d %13d\n", row.attack, ordinary->second.peakMiB, attack->second.peakMiB,
                    overMB, attack->second.connections, attack->second.accountInfos);
    }
    struct ServerRow {
        char const* client;
        std::string name;
    };
    ServerRow const serverRows[] = {
        {"unknown commands of 1 MB, 2,000", "server_unread_unknown_commands"},
        {"account_tx of a full page, 5,000", "server_unread_history"},
    };
    if (!serverOutcomes.empty())
        std::printf("\n%-42s %13s %11s %8s\n", "client that never reads: it sends", "server MiB", "sent", "dropped");
    for (ServerRow const& row : serverRows) {
        auto const outcome = serverOutcomes.find(row.name);
        if (outcome != serverOutcomes.end())
            std::printf("%-42s %13.0f %11d %8s\n", row.client, outcome->second.peakMiB, outcome->second.sent,
                        outcome->second.dropped ? "yes" : "no");
    }
}

} // namespace

BENCHMARK_CAPTURE(run, names_ordinary, "names_ordinary", namesSession(false))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, names_read_as_one, "names_read_as_one", namesSession(true))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, nesting_ordinary, "nesting_ordinary", nestingSession(false))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, nesting_deep, "nesting_deep", nestingSession(true))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, flood_answered, "flood_answered", floodSession(true, true))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, flood_unanswered, "flood_unanswered", floodSession(false, true))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, flood_unread, "flood_unread", floodSession(false, false))->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(serverUnderSilentClient, server_unread_unknown_commands, "server_unread_unknown_commands", silentSession(false))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(serverUnderSilentClient, server_unread_history, "server_unread_history", silentSession(true))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(runAttack, attack_ordinary, "attack_ordinary", AttackSession{nullptr})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runAttack, attack_ordinary_reconnects, "attack_ordinary_reconnects", AttackSession{nullptr, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runAttack, attack_flooding_handshake, "attack_flooding_handshake", AttackSession{"flooding-handshake", 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runAttack, attack_drop_after_one_message, "attack_drop_after_one_message", AttackSession{"drop-after-one-message"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runAttack, attack_history_past_the_bound, "attack_history_past_the_bound", AttackSession{"history-past-the-bound"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runAttack, attack_index_jump, "attack_index_jump", AttackSession{"index-jump"})->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    int const status = bench::runWindowBenchmarks(argc, argv);
    printTable();
    return status;
}
