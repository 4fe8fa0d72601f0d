#include "SoakBounds.h"
#include "SoakPayments.h"
#include "TestServers.h"
#include "WalletFixture.h"
#include "WindowProbe.h"
#include "support/qt/EventWait.h"

#include "Commands.h"
#include "Hostility.h"
#include "LedgerServer.h"
#include "wallet/WalletMain.h"
#include "wallet/core/DisplayText.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

using namespace kox::test;

namespace {

class Soak : public WalletTest {
protected:
    void TearDown() override { useServer(noServer()); }

    void soak(std::uint32_t seed, int seconds);
};

// How often the ledger holds the successful payment of that hash from the account.
int timesApplied(ledger::Ledger const& ledger, QString const& account, QString const& hash)
{
    int times = 0;
    for (QJsonObject const& entry : ledger.account(account)->history)
        times += !hash.isEmpty() && entry.value("tx").toObject().value("hash").toString() == hash
                 && entry.value("meta").toObject().value("TransactionResult").toString() == "tesSUCCESS";
    return times;
}

// The balance texts the window may show for the account: none known (offline, or before the
// first reply), the balance it started with, and each balance a transaction in its history left.
std::set<QString> balancesItHad(ledger::Ledger const& ledger, QString const& account, qint64 initial)
{
    auto const text = [](qint64 drops) { return "Balance: " + amountText(drops, false, "KOX"); };
    std::set<QString> balances{text(0), text(initial)};
    for (QJsonObject const& entry : ledger.account(account)->history)
        for (QJsonValue const node : entry.value("meta").toObject().value("AffectedNodes").toArray()) {
            QJsonObject const fields = node.toObject().value("ModifiedNode").toObject().value("FinalFields").toObject();
            if (fields.value("Account").toString() == account)
                balances.insert(text(fields.value("Balance").toString().toLongLong()));
        }
    return balances;
}

// The hashes of the account's successful payments in the newest page of its history: what the
// window shows of it once it has read the history again.
std::set<QString> newestPageHashes(ledger::Ledger const& ledger, QString const& account)
{
    std::vector<QJsonObject> const& history = ledger.account(account)->history;
    std::set<QString> hashes;
    for (std::size_t n = history.size() - std::min(history.size(), static_cast<std::size_t>(ledger::accountTxPageLimit));
         n < history.size(); ++n)
        if (history[n].value("meta").toObject().value("TransactionResult").toString() == "tesSUCCESS")
            hashes.insert(history[n].value("tx").toObject().value("hash").toString());
    return hashes;
}

int historyRowsWith(QTableWidget const& table, QString const& hash)
{
    int rows = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        rows += table.item(row, 2) && table.item(row, 2)->text() == hash;
    return rows;
}

void Soak::soak(std::uint32_t seed, int seconds)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    WalletTest::SetUp();
    TestKey const account = testKey(1);
    TestKey const receiver = testKey(2);
    writeStore(plainStore({account}, 0));
    auto ledger = std::make_unique<ledger::Ledger>();
    QString failure;
    qint64 const initialBalance = 1234500000;
    ASSERT_TRUE(ledger->addAccount(account.address, initialBalance, 4, failure)) << failure.toStdString();
    ASSERT_TRUE(ledger->addAccount(receiver.address, 100000000, 1, failure)) << failure.toStdString();
    ledger::LedgerServer server(std::move(ledger), 25);
    server.setHostility(std::make_unique<ledger::Hostility>(seed));
    ASSERT_TRUE(server.listen(0, failure)) << failure.toStdString();
    useServer(server.url());

    WalletMain window;
    // Payments go out whenever the window lets one go; every box that opens is one of theirs.
    SoakPayments payments(window, receiver.address, seed);
    // Throughout, the window shows only figures of well-formed messages: the fees of the server
    // (or the defaults before the first), ledgers the server closed, and balances the account had
    // (checked at the end, once the ledger holding the last payment has closed).
    auto* const ledgerNumber = child<QLabel>(window, "latestLedgerNum");
    auto* const referenceFee = child<QLabel>(window, "feeRefValue");
    auto* const baseFee = child<QLabel>(window, "baseFeeValue");
    QStringList wrongFigures;
    std::set<QString> shownBalances;
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, [&] {
        shownBalances.insert(statusTexts(window).value(0));
        qint64 const shown = ledgerNumber->text().toLongLong();
        if (shown != -1 && (shown < server.ledger().firstIndex() || shown > server.ledger().closedIndex()))
            wrongFigures << "ledger " + ledgerNumber->text();
        for (QLabel const* fee : {referenceFee, baseFee})
            if (fee->text() != "0.000010 KOX" && fee->text() != "0.000001 KOX")
                wrongFigures << fee->objectName() + " " + fee->text();
    });
    sampling.start(5);
    runEventsFor(seconds * 1000);
    payments.stop();
    sampling.stop();
    EXPECT_EQ(wrongFigures.mid(0, 5), QStringList());
    ledger::Hostility::Counts const counts = server.hostility()->counts();
    EXPECT_GT(counts.disconnections, 0);

    // Once the server behaves, the last payment is answered one way or another; the user
    // reconnects, and the wallet shows the ledger as the server has it.
    server.setHostility(nullptr);
    EXPECT_TRUE(waitUntil([&] { return payments.lastAnswered(); }, 30000));
    // A payment the server took counts against the balance and the sequence at once, but is in
    // the histories only once the ledger it went into has closed.
    std::uint32_t const closedWhenAnswered = server.ledger().closedIndex();
    child<QAction>(window, "actionReconnect")->trigger();
    // Read at each look: a submission the server got just before it closed the connection may be
    // taken after the wallet counted that payment as answered.
    QString balance;
    ASSERT_TRUE(waitUntil([&] {
        balance = "Balance: " + amountText(server.ledger().account(account.address)->balance, false, "KOX");
        return server.ledger().closedIndex() > closedWhenAnswered &&
               child<QLabel>(window, "latestLedgerHash")->text() == server.ledger().closedHash() &&
               child<QLabel>(window, "latestLedgerNum")->text() == QString::number(server.ledger().closedIndex()) &&
               statusTexts(window).value(0) == balance;
    }, 30000)) << statusTexts(window).value(0).toStdString() << " for " << balance.toStdString();
    std::set<QString> const had = balancesItHad(server.ledger(), account.address, initialBalance);
    QStringList balancesNeverHad;
    for (QString const& shown : shownBalances)
        if (had.count(shown) == 0)
            balancesNeverHad << shown;
    EXPECT_EQ(balancesNeverHad.mid(0, 5), QStringList());
    EXPECT_EQ(child<QLabel>(window, "feeRefValue")->text(), "0.000010 KOX");
    EXPECT_EQ(child<QLabel>(window, "baseFeeValue")->text(), "0.000010 KOX");
    // The history comes with its own reply, its newest page.
    auto* const table = child<QTableWidget>(window, "txView");
    std::vector<SoakPayment> const sent = payments.payments();
    int applied = 0;
    for (SoakPayment const& payment : sent)
        applied += timesApplied(server.ledger(), account.address, payment.hash) == 1;
    std::set<QString> const shownHashes = newestPageHashes(server.ledger(), account.address);
    EXPECT_TRUE(waitUntil([&] { return table->rowCount() == static_cast<int>(shownHashes.size()); }, 30000))
        << table->rowCount() << " rows";

    // Each payment: applied once and shown, or reported as not sent; never both, never nothing.
    EXPECT_TRUE(payments.boxesBeforeTheFirst().empty());
    std::map<Told, int> told;
    std::map<Told, int> toldOfApplied;
    for (SoakPayment const& payment : sent) {
        SCOPED_TRACE("payment of " + payment.amount.toStdString() + " KOX, " + payment.hash.toStdString());
        int const times = timesApplied(server.ledger(), account.address, payment.hash);
        Told const outcome = payment.told();
        ++told[outcome];
        toldOfApplied[outcome] += times;
        EXPECT_LE(times, 1);
        EXPECT_EQ(payment.boxes.size(), 1u);
        EXPECT_NE(outcome, Told::Nothing);
        EXPECT_NE(outcome, Told::Several);
        if (outcome == Told::Applied) {
            EXPECT_EQ(times, 1);
        }
        if (outcome == Told::NotSent || outcome == Told::Refused) {
            EXPECT_EQ(times, 0);
        }
        EXPECT_EQ(historyRowsWith(*table, payment.hash), shownHashes.count(payment.hash) != 0 ? times : 0);
    }
    EXPECT_EQ(server.ledger().account(account.address)->sequence, 4u + static_cast<unsigned>(applied));

    std::printf("soak of %d s, seed %u: %d messages, %d whole, %d malformed, %d truncated, %d oversized, %d duplicated, "
                "%d reordered, %d wrongly typed, %d to ids never asked, %d stalled, %d with names read as one, %d nested too deep, "
                "%d floods unanswered, %d floods unread, %d disconnections (%d with a closing handshake); "
                "%zu payments: "
                "%d applied (%d told applied, %d told not known), %d not sent, %d refused, %d not known and not applied\n",
                seconds, seed, counts.messages, counts.whole, counts.malformed, counts.truncated, counts.oversized,
                counts.duplicated, counts.reordered, counts.wronglyTyped, counts.unaskedIds, counts.stalls, counts.mergedNames,
                counts.deeplyNested, counts.unansweredFloods, counts.unreadFloods,
                counts.disconnections, counts.closings, sent.size(), applied, toldOfApplied[Told::Applied], toldOfApplied[Told::Unknown],
                told[Told::NotSent], told[Told::Refused], told[Told::Unknown] - toldOfApplied[Told::Unknown]);
}

} // namespace

TEST_F(Soak, WalletOutlastsAHostileServerAndItsPaymentsAreAppliedOnceOrReportedNotSent)
{
    // The server runs in this process, for the checks that read its ledger: the wallet's peak
    // over the same mix is measured with the server apart (SoakAttack.TheHostileMix...).
    int const seconds = soakSeconds(hostileMixSeconds);
    for (std::uint32_t const seed : soakSeeds())
        soak(seed, seconds);
}
