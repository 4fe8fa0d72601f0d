#include "SoakBounds.h"
#include "SoakPayments.h"
#include "TestServers.h"
#include "WindowProbe.h"
#include "support/MemoryBound.h"
#include "support/qt/EventWait.h"
#include "support/qt/ServerProcess.h"

#include "wallet/WalletMain.h"
#include "wallet/core/ServerConnection.h"

#include <QAction>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

using namespace kox::test;

namespace {

// The wallet against the ledger server under one attack, the server run as a program of its own
// so that the peak measured is the wallet's alone. The account has its balance on the server.
class SoakAttack : public OneAccountWalletTest {
protected:
    void SetUp() override
    {
        OneAccountWalletTest::SetUp();
        resetPeak();
        residentAtStart_ = statusKiB("VmRSS");
    }

    void startServer(char const* attack) { startServer(QStringList{"--attack", attack}); }

    // The server under these options, with the account's balance and closes ten a second.
    void startServer(QStringList const& options)
    {
        server = std::make_unique<ServerProcess>(
            KOX_LEDGER_SERVER_PROGRAM,
            options + QStringList{"--close-interval", "0.1", "--account", a.address + "=1234500000", "--account", receiver.address + "=100000000"});
        ASSERT_FALSE(server->url().isEmpty()) << server->failure().toStdString();
        useServer(server->url());
    }

    // The peak within the bound of an ordinary session, and the figures of the run.
    void expectPeakWithinItsBound(char const* attack, int seconds)
    {
        double const peak = peakMiBAbove(residentAtStart_);
        std::printf("%s for %d s: %d connections, peak rose %.0f MiB\n", attack, seconds, server->connections(), peak);
        if (residentSizeIsWhatIsHeld) {
            EXPECT_TRUE(withinBound("the wallet's peak resident size", peak, peakBoundMiB, "MiB")) << "under " << attack;
        }
    }

    // The most connections a run of that many seconds may see when the wallet opens at most that
    // many a minute. A run shorter than a minute may see the first connection and the four
    // reconnections in a row that the policy makes after errors; past them, the count a minute
    // holds the run to its share of a minute's.
    static int mostConnections(int perMinute, int seconds) { return std::max(5, perMinute * seconds / 60); }

    std::unique_ptr<ServerProcess> server;
    TestKey const receiver = testKey(2);
    qint64 residentAtStart_ = 0;
};

} // namespace

// The soak's seeded mix of misbehaviours, with payments going out as the user makes them: the
// wallet's peak over every seed stays within the bound of an ordinary session.
TEST_F(SoakAttack, TheHostileMixOfEachSeedLeavesThePeakWithinItsBound)
{
    int const seconds = soakSeconds(hostileMixSeconds);
    for (std::uint32_t const seed : soakSeeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        startServer(QStringList{"--hostile", QString::number(seed)});
        WalletMain window;
        SoakPayments payments(window, receiver.address, seed);
        runEventsFor(seconds * 1000);
        payments.stop();
        EXPECT_GE(server->connections(), 1);
    }
    expectPeakWithinItsBound("the hostile mix", seconds * static_cast<int>(soakSeeds().size()));
}

// Each attempt is given up, whole: after the first start and ten presses of Reconnect the wallet
// holds no more than an ordinary session does.
TEST_F(SoakAttack, AFloodingHandshakeLeavesNothingBehindAfterTenReconnects)
{
    startServer("flooding-handshake");
    WalletMain window;
    ASSERT_TRUE(waitUntil([&] { return server->connections() >= 1; }));
    // The user presses Reconnect every half second: each press starts a new attempt, which the
    // flood reaches at loopback speed.
    for (int press = 0; press < 10; ++press) {
        runEventsFor(500);
        child<QAction>(window, "actionReconnect")->trigger();
    }
    runEventsFor(500);
    EXPECT_GE(server->connections(), 11);
    expectPeakWithinItsBound("flooding-handshake", 6);
}

namespace {

// An attack that ends each connection the wallet opens, and the most connections a minute the
// wallet may open against it.
struct Reconnections {
    char const* attack;
    int perMinute;
    char const* name;
};

void PrintTo(Reconnections const& reconnections, std::ostream* out)
{
    *out << reconnections.attack;
}

class SoakReconnections : public SoakAttack, public ::testing::WithParamInterface<Reconnections> {};

} // namespace

TEST_P(SoakReconnections, TheWalletReconnectsAtMostItsBoundAMinute)
{
    int const seconds = soakSeconds(5);
    startServer(GetParam().attack);
    WalletMain window;
    runEventsFor(seconds * 1000);
    EXPECT_GE(server->connections(), 1);
    EXPECT_LE(server->connections(), mostConnections(GetParam().perMinute, seconds));
    expectPeakWithinItsBound(GetParam().attack, seconds);
}

// Against a server that drops each connection after one message, and against one whose history
// reply passes the largest message the wallet takes.
INSTANTIATE_TEST_SUITE_P(SoakAttack, SoakReconnections,
                         ::testing::Values(Reconnections{"drop-after-one-message", 30, "DropAfterOneMessage"},
                                           Reconnections{"history-past-the-bound", 10, "HistoryPastTheBound"}),
                         [](::testing::TestParamInfo<Reconnections> const& info) { return info.param.name; });

// The first account_info goes unanswered and the ledger index leaps far ahead: the question is
// given up once closes enough have come, asked again, and its answer shows.
TEST_F(SoakAttack, AfterAnIndexJumpAnUnansweredQuestionIsAskedAgain)
{
    int const seconds = soakSeconds(5);
    startServer("index-jump");
    WalletMain window;
    // Ten closes a second: the question is given up in well under one.
    EXPECT_TRUE(waitUntil([&] { return server->requests("account_info") >= 2; }, 15000))
        << server->requests("account_info") << " account_info requests";
    EXPECT_TRUE(waitUntil([&] { return statusTexts(window).value(0) == "Balance: 1234.500000 KOX"; }))
        << statusTexts(window).join(" | ").toStdString();
    runEventsFor(seconds * 1000);
    EXPECT_EQ(server->connections(), 1);
    expectPeakWithinItsBound("index-jump", seconds);
}

namespace {

// An attack that stops making progress, and what the window says once it has given the
// connection up.
struct Stall {
    char const* attack;
    char const* status;
    char const* name;
};

void PrintTo(Stall const& stall, std::ostream* out)
{
    *out << stall.attack;
}

class SoakStalls : public SoakAttack, public ::testing::WithParamInterface<Stall> {};

// Run for this long or longer, the stall soak keeps the wallet's own times and holds it to them.
constexpr int ownTimesSeconds = 150;
// In a shorter run, every time of the connection's is cut this many times, in proportion: the
// watch's waits, the proof of a connection and the delays before reopening.
constexpr int timesCut = 120;

} // namespace

// Given up on each connection, the window says why and reconnects as the policy has it, however
// long each connection stays open: the server answers every new connection and then stalls.
TEST_P(SoakStalls, TheWindowGoesOfflineSayingWhyAndReconnectsAsThePolicySays)
{
    int const seconds = soakSeconds(5);
    bool const ownTimes = seconds >= ownTimesSeconds;
    int const cut = ownTimes ? 1 : timesCut;
    startServer(GetParam().attack);
    WalletMain window;
    ServerConnection& connection = window.serverConnection();
    ProgressWaits const own;
    connection.progressWaits = {own.quietBeforePing / cut, own.pongWait / cut, own.messageWait / cut};
    connection.provedAfter /= cut;
    connection.ownBoundReconnectDelay /= cut;
    ASSERT_TRUE(waitUntil([&] { return server->connections() >= 1; }, 30000));
    QElapsedTimer sinceStall;
    sinceStall.start();
    QString const shown = QStringLiteral("Network status: ") + GetParam().status;
    QString const offline = "KOX Wallet [" + a.address + ", offline]";
    if (ownTimes) {
        // Each stall begins as its connection opens: the window must be offline within 120 s of
        // it, and reconnect at least once with at most ten connections in the first 150 s.
        ASSERT_TRUE(waitUntil([&] { return statusTexts(window).value(2) == shown && window.windowTitle() == offline; }, 130000))
            << statusTexts(window).join(" | ").toStdString();
        qint64 const offlineAfter = sinceStall.elapsed();
        std::printf("%s: offline %.1f s after the stall\n", GetParam().attack, offlineAfter / 1000.0);
        EXPECT_LE(offlineAfter, 120000);
        runEventsFor(static_cast<int>(std::max<qint64>(0, 150000 - sinceStall.elapsed())));
        EXPECT_GE(server->connections(), 2);
        EXPECT_LE(server->connections(), 10);
        runEventsFor(std::max(0, seconds - ownTimesSeconds) * 1000);
    } else {
        // The whole run: the first connection and four reconnections, then the window stays
        // offline saying why.
        ASSERT_TRUE(waitUntil([&] { return server->connections() == 5 && statusTexts(window).value(2) == shown; }, 30000))
            << server->connections() << " connections, " << statusTexts(window).join(" | ").toStdString();
        runEventsFor(seconds * 1000);
        EXPECT_EQ(server->connections(), 5);
        EXPECT_EQ(statusTexts(window).value(2).toStdString(), shown.toStdString());
        EXPECT_EQ(window.windowTitle().toStdString(), offline.toStdString());
    }
    expectPeakWithinItsBound(GetParam().attack, seconds);
}

INSTANTIATE_TEST_SUITE_P(
    SoakAttack, SoakStalls,
    ::testing::Values(Stall{"freeze-after-one-message", "The server stopped answering.", "FreezeAfterOneMessage"},
                      Stall{"silent-after-handshake", "The server stopped answering.", "SilentAfterHandshake"},
                      Stall{"unfinished-message", "The server did not finish sending a message in time.", "UnfinishedMessage"},
                      Stall{"byte-a-second", "The server did not finish sending a message in time.", "ByteASecond"}),
    [](::testing::TestParamInfo<Stall> const& info) { return info.param.name; });
