#include "ModalScript.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "Hostility.h"
#include "LedgerServer.h"
#include "wallet/WalletMain.h"

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kox::test;

namespace {

class Soak : public WalletTest {
protected:
    void TearDown() override { useServer(noServer()); }
};

} // namespace

TEST_F(Soak, WalletOutlastsAHostileServerAndThenShowsItsLastLedger)
{
    // A few seconds in the suite; KOX_SOAK_SECONDS asks for a longer run by hand.
    char const* const asked = std::getenv("KOX_SOAK_SECONDS");
    int const seconds = asked ? std::atoi(asked) : 8;
    TestKey const account = testKey(1);
    writeStore(plainStore({account}, 0));
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    ASSERT_TRUE(ledger->addAccount(account.address, 1234500000, 4, failure)) << failure.toStdString();
    ledger::LedgerServer server(std::move(ledger), 25);
    server.setHostility(std::make_unique<ledger::Hostility>(19));
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    useServer(server.url());

    // No reply to a request of the wallet's opens a box: none may appear.
    ModalScript script;
    WalletMain window;
    // Throughout, the window shows only figures of well-formed messages: the fees of the server
    // (or the defaults before the first), and ledgers the server closed.
    auto* const ledgerNumber = child<QLabel>(window, "latestLedgerNum");
    auto* const referenceFee = child<QLabel>(window, "feeRefValue");
    auto* const baseFee = child<QLabel>(window, "baseFeeValue");
    QStringList wrongFigures;
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, [&] {
        qint64 const shown = ledgerNumber->text().toLongLong();
        if (shown != -1 && (shown < server.ledger().firstIndex() || shown > server.ledger().closedIndex()))
            wrongFigures << "ledger " + ledgerNumber->text();
        for (QLabel const* fee : {referenceFee, baseFee})
            if (fee->text() != "0.000010 KOX" && fee->text() != "0.000001 KOX")
                wrongFigures << fee->objectName() + " " + fee->text();
    });
    sampling.start(5);
    runEventsFor(seconds * 1000);
    sampling.stop();
    EXPECT_EQ(wrongFigures.mid(0, 5), QStringList());
    ledger::Hostility::Counts const counts = server.hostility()->counts();
    std::printf("soak of %d s: %d messages, %d whole, %d malformed, %d truncated, %d oversized, %d duplicated, %d reordered, "
                "%d wrongly typed, %d to ids never asked, %d stalled, %d disconnections\n",
                seconds, counts.messages, counts.whole, counts.malformed, counts.truncated, counts.oversized, counts.duplicated,
                counts.reordered, counts.wronglyTyped, counts.unaskedIds, counts.stalls, counts.disconnections);
    EXPECT_GT(counts.disconnections, 0);
    EXPECT_TRUE(script.seen().empty());

    // Once the server behaves, the wallet is back online and shows the ledgers it closes.
    server.setHostility(nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return child<QLabel>(window, "latestLedgerHash")->text() == server.ledger().closedHash() &&
               child<QLabel>(window, "latestLedgerNum")->text() == QString::number(server.ledger().closedIndex());
    }, 30000)) << child<QLabel>(window, "latestLedgerHash")->text().toStdString();
    EXPECT_EQ(child<QLabel>(window, "feeRefValue")->text(), "0.000010 KOX");
    EXPECT_EQ(child<QLabel>(window, "baseFeeValue")->text(), "0.000010 KOX");
    // The balance comes with the account_info reply, which may follow the ledger figures.
    EXPECT_TRUE(waitUntil([&] { return statusTexts(window).value(0) == "Balance: 1234.500000 KOX"; }, 30000))
        << statusTexts(window).value(0).toStdString();
    EXPECT_TRUE(script.seen().empty());
}
