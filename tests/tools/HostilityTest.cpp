/*
 * Checks Hostility, which distorts each outgoing server message in one of several ways chosen from
 * a seed and counts each way in its Counts. distortMany feeds three sample messages to distort in
 * turn and finds which count each call raised by comparing Counts before and after through member
 * pointers. The tests check that every kind comes up, that no text grows past largestAddition, and
 * that merged names and deep nesting behave in Qt's reader as described. They also check that a
 * seed repeats its run and that flood messages are small failed transactions.
 */
#include "Hostility.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ledger::Hostility;

namespace {

// What the server sends: a ledger close, a reply and a transaction of an account it follows.
std::vector<QJsonObject> const& messages()
{
    // Built once on first call and shared by every test.
    static std::vector<QJsonObject> const all{
        {{"type", "ledgerClosed"}, {"fee_base", 10}, {"fee_ref", 10}, {"ledger_hash", QString(64, 'A')}, {"ledger_index", 1001},
         {"ledger_time", 604303682}, {"reserve_base", 20000000}, {"reserve_inc", 5000000}, {"txn_count", 0}},
        {{"id", 7}, {"status", "success"}, {"type", "response"},
         {"result", QJsonObject{{"account_data", QJsonObject{{"Account", "1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4"},
                                                              {"Balance", "1000000000"}, {"Sequence", 3}}}}}},
        {{"type", "transaction"}, {"engine_result", "tesSUCCESS"}, {"ledger_index", 1001}, {"validated", true},
         {"transaction", QJsonObject{{"Account", "1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4"}, {"Amount", "25000000"},
                                     {"TransactionType", "Payment"}}}},
    };
    return all;
}

int utf8Size(QString const& text)
{
    // Byte length of the UTF-8 encoding, the unit the size bounds are given in.
    return text.toUtf8().size();
}

// The name for failure messages, plus a pointer to the matching member of Counts, so one loop can
// read every count.
struct Kind {
    char const* name;
    int Hostility::Counts::*count;
};

// Every misbehaviour, and going out whole; a closing is one kind of disconnection.
std::vector<Kind> const kinds{
    {"whole", &Hostility::Counts::whole},
    {"malformed", &Hostility::Counts::malformed},
    {"truncated", &Hostility::Counts::truncated},
    {"oversized", &Hostility::Counts::oversized},
    {"duplicated", &Hostility::Counts::duplicated},
    {"reordered", &Hostility::Counts::reordered},
    {"wrongly typed", &Hostility::Counts::wronglyTyped},
    {"to ids never asked", &Hostility::Counts::unaskedIds},
    {"stalled", &Hostility::Counts::stalls},
    {"names read as one", &Hostility::Counts::mergedNames},
    {"nested too deep", &Hostility::Counts::deeplyNested},
    {"flood unanswered", &Hostility::Counts::unansweredFloods},
    {"flood unread", &Hostility::Counts::unreadFloods},
    {"disconnection", &Hostility::Counts::disconnections},
};

// Distorts the messages in turn, that many times, and hands each outcome on with the message and
// the kind whose count it raised.
void distortMany(Hostility& hostility, int times,
                 std::function<void(QJsonObject const&, Hostility::Outgoing const&, Kind const&)> const& seen)
{
    for (int n = 0; n < times; ++n) {
        // Cycles through the three messages, n modulo 3.
        QJsonObject const& message = messages()[static_cast<std::size_t>(n) % messages().size()];
        Hostility::Counts const before = hostility.counts();
        Hostility::Outgoing const out = hostility.distort(message);
        // Each count that rose is reported, so a call that raised two counts would be reported
        // twice.
        for (Kind const& kind : kinds)
            if (hostility.counts().*kind.count != before.*kind.count)
                seen(message, out, kind);
    }
}

} // namespace

TEST(Hostility, EveryMisbehaviourComesUpAndNoneAddsMoreThanItsBoundToTheMessage)
{
    // A fixed seed keeps the run the same every time.
    Hostility hostility(7);
    int kindsSeen = 0;
    distortMany(hostility, 1500, [&](QJsonObject const& message, Hostility::Outgoing const& out, Kind const& kind) {
        ++kindsSeen;
        // The compact size of the undistorted message is the base that each text is measured
        // against.
        int const whole = utf8Size(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        for (Hostility::Outgoing::Text const& text : out.texts)
            EXPECT_LE(utf8Size(text.text), whole + Hostility::largestAddition) << kind.name;
        // Only flood kinds come with failed transactions and quiet ledgers, and only unread floods
        // set unread.
        bool const flood = kind.count == &Hostility::Counts::unansweredFloods || kind.count == &Hostility::Counts::unreadFloods;
        EXPECT_EQ(out.failedTransactions > 0, flood) << kind.name;
        EXPECT_EQ(out.quietLedgers > 0, flood) << kind.name;
        EXPECT_EQ(out.unread, kind.count == &Hostility::Counts::unreadFloods) << kind.name;
    });
    Hostility::Counts const& counts = hostility.counts();
    for (Kind const& kind : kinds)
        EXPECT_GT(counts.*kind.count, 0) << kind.name;
    EXPECT_GT(counts.closings, 0);
    // Some disconnections are not closings.
    EXPECT_LT(counts.closings, counts.disconnections);
    // One kind for each message.
    EXPECT_EQ(kindsSeen, counts.messages);
}

// The text of a message with names read as one: the first name, its value, the second name (with
// a value of 0) and the message's own members.
struct MergedNames {
    QString first;
    QString value;
    QString second;
    QString rest;
};

// Splits text shaped {"first":[...}],"second":0,rest}. For {"a":[{}],"b":0,"x":1} it gives first
// a, value [{}], second b and rest {"x":1}. The value must end in }] followed by a comma and a
// quote.
MergedNames mergedNamesOf(QString const& text)
{
    int const valueStart = text.indexOf(QStringLiteral("\":["));
    int const valueEnd = text.indexOf(QStringLiteral("}],\""), valueStart) + 2;
    int const secondEnd = text.indexOf(QStringLiteral("\":0"), valueEnd);
    return {text.mid(2, valueStart - 2), text.mid(valueStart + 2, valueEnd - valueStart - 2),
            text.mid(valueEnd + 2, secondEnd - valueEnd - 2), QLatin1Char('{') + text.mid(secondEnd + 4)};
}

// object() of text that is not an object is empty, and error says why.
QJsonObject readByQt(QString const& text, QJsonParseError& error)
{
    return QJsonDocument::fromJson(text.toUtf8(), &error).object();
}

TEST(Hostility, NamesItWritesTwiceAreOneMemberToQtAndWhatItNestsIsDeeperThanQtReads)
{
    // A seed of its own, so this test does not depend on the other's run.
    Hostility hostility(3);
    int merged = 0;
    int refused = 0;
    int deep = 0;
    distortMany(hostility, 1500, [&](QJsonObject const& message, Hostility::Outgoing const& out, Kind const& kind) {
        if (kind.count != &Hostility::Counts::mergedNames && kind.count != &Hostility::Counts::deeplyNested)
            return;
        // A message held back before may follow it.
        ASSERT_FALSE(out.texts.empty());
        // The first text is the distorted message itself.
        QString const& text = out.texts.front().text;
        QJsonParseError error{};
        if (kind.count == &Hostility::Counts::deeplyNested) {
            ++deep;
            readByQt(text, error);
            // Qt stops reading at its nesting limit instead of returning a document.
            EXPECT_EQ(error.error, QJsonParseError::DeepNesting);
            return;
        }
        // Read apart, as Qt's reader would leak the large value it drops.
        MergedNames const parts = mergedNamesOf(text);
        // With the merged pair removed, the rest reads as the original message.
        EXPECT_EQ(readByQt(parts.rest, error), message);
        // The dropped value is an array of more than 10000 elements.
        EXPECT_GT(QJsonDocument::fromJson(parts.value.toUtf8()).array().size(), 10000);
        // Rebuilds an object holding only the two names, to ask Qt whether it reads them as one.
        QJsonObject const names = readByQt("{\"" + parts.first + "\":1,\"" + parts.second + "\":0}", error);
        // A backslash before a character past ASCII Qt refuses; the other forms it reads as one name.
        if (parts.first == QStringLiteral("\\") + QChar(0x80)) {
            ++refused;
            EXPECT_NE(error.error, QJsonParseError::NoError);
            return;
        }
        ++merged;
        EXPECT_EQ(error.error, QJsonParseError::NoError) << parts.first.toStdString();
        // Read as one name, the two members become a single member.
        EXPECT_EQ(names.size(), 1) << parts.first.toStdString();
    });
    EXPECT_GT(merged, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(deep, 0);
}

TEST(Hostility, TheSameSeedMisbehavesAlikeAndAnotherSeedOtherwise)
{
    // Each outcome is flattened to a string holding the flags, the counts, and each text's delay
    // and content, so whole runs can be compared.
    auto const run = [](std::uint32_t seed) {
        Hostility hostility(seed);
        std::vector<std::string> outcomes;
        for (int n = 0; n < 300; ++n) {
            Hostility::Outgoing const out = hostility.distort(messages()[static_cast<std::size_t>(n) % messages().size()]);
            std::string outcome = std::to_string(out.disconnect) + std::to_string(out.closes) + " " +
                                  std::to_string(out.failedTransactions) + " " + std::to_string(out.quietLedgers) +
                                  std::to_string(out.unread);
            for (Hostility::Outgoing::Text const& text : out.texts)
                outcome += " " + std::to_string(text.delayMs) + ":" + text.text.toStdString();
            outcomes.push_back(outcome);
        }
        return outcomes;
    };
    std::vector<std::string> const first = run(5);
    // The same seed gives the same outcome at every step.
    EXPECT_EQ(run(5), first);
    // Another seed differs somewhere in the 300 steps.
    EXPECT_NE(run(6), first);
}

TEST(Hostility, AFloodMessageIsATinyTransactionOfTheAccountThatTheNetworkDidNotApply)
{
    QString const account = "1Hb9fJwWyBN1j9sVRW59hDkukGNbAdtyT4";
    for (int n = 0; n < 10; ++n) {
        // The same account and ledger index with ten different counters.
        QString const text = Hostility::failedTransaction(account, 1234, n);
        // Each flood message stays under 256 bytes.
        EXPECT_LT(utf8Size(text), 256);
        QJsonObject const message = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(message.value("type"), "transaction");
        EXPECT_TRUE(message.value("engine_result").isString());
        // The engine result is a string but not tesSUCCESS, so the message reports a transaction
        // that was not applied.
        EXPECT_NE(message.value("engine_result"), "tesSUCCESS");
        EXPECT_EQ(message.value("ledger_index"), 1234);
        EXPECT_EQ(message.value("transaction").toObject().value("Account"), account);
    }
}
