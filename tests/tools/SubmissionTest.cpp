/*
 * Runs ledger::submitTransaction against small in-memory ledgers that ledgerOf builds from a
 * LedgerSetup, and checks the engine's result token, the sender's balance and sequence, and what
 * Ledger::close streams and records in each account's history. Every test decodes the same golden
 * payment blob, so the expected figures follow from its 25 KOX amount (the "25000000" drops
 * checked below), its 12-drop fee and its sequence 7. A table-driven test varies one setup field
 * per case. The close tests then read the message's transaction, meta and AffectedNodes, and the
 * last test feeds blobs that are not signed transactions and expects an error reply with the
 * sender left as it was.
 */
#include "tests/support/GoldenPayment.h"

#include "Ledger.h"
#include "Submission.h"

#include "foundation/Hex.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace golden = kox::test::golden;

namespace {

// Takes the first member of what fromHex returns as the blob; each call returns a fresh copy by
// value, so the tampered case can flip a byte without affecting any other case.
ondine::Blob goldenBlob()
{
    return ondine::fromHex(golden::plainPayment().hex).first;
}

// The defaults describe a ledger the golden payment succeeds in: a funded sender at the payment's
// own sequence, an existing destination, a fee reference of 10 under the payment's 12, and a
// reserve of 20000000. Cases override it by aggregate initialisation in field order, so
// {1000000000, 8} changes only the balance and the sequence.
struct LedgerSetup {
    qint64 senderBalance = 1000000000;
    std::uint32_t senderSequence = golden::sequence;
    bool destinationExists = true;
    qint64 feeRef = 10;
    qint64 reserveBase = 20000000;
};

// Builds a ledger with the setup's fee reference and reserve, then adds the sender (unless
// withSender is false) and a destination with 5000000 at sequence 1. A failed addAccount is
// reported as a test failure, but the ledger is still returned.
std::unique_ptr<ledger::Ledger> ledgerOf(LedgerSetup const& setup, bool withSender = true)
{
    ledger::LedgerSettings settings;
    settings.feeRef = setup.feeRef;
    settings.reserveBase = setup.reserveBase;
    auto ledger = std::make_unique<ledger::Ledger>(settings);
    QString failure;
    if (withSender) {
        EXPECT_TRUE(ledger->addAccount(golden::senderAddress, setup.senderBalance, setup.senderSequence, failure));
    }
    if (setup.destinationExists) {
        EXPECT_TRUE(ledger->addAccount(golden::destinationAddress, 5000000, 1, failure));
    }
    return ledger;
}

} // namespace

TEST(Submission, TheEngineChecksAPaymentAsALedgerWould)
{
    // Each case names one change to the setup and the token and sender state it must produce; in
    // the case without a sender, the balance and sequence columns go unread.
    struct Case {
        char const* name;
        LedgerSetup setup;
        bool withSender;
        char const* result;
        qint64 senderBalanceAfter;
        std::uint32_t senderSequenceAfter;
    };
    // The golden payment: 25 KOX and a fee of 12 drops, sequence 7.
    Case const cases[] = {
        {"applied", {}, true, "tesSUCCESS", 1000000000 - 25000000 - 12, 8},
        {"sequence passed", {1000000000, 8}, true, "tefPAST_SEQ", 1000000000, 8},
        {"sequence ahead", {1000000000, 6}, true, "terPRE_SEQ", 1000000000, 6},
        {"no such sender", {}, false, "terNO_ACCOUNT", 0, 0},
        {"fee below the reference", {1000000000, 7, true, 20}, true, "telINSUF_FEE_P", 1000000000, 7},
        {"cannot pay the fee", {11, 7}, true, "terINSUF_FEE_B", 11, 7},
        {"unfunded: the fee is claimed", {30000000, 7}, true, "tecUNFUNDED_PAYMENT", 30000000 - 12, 8},
        {"new account below the reserve", {1000000000, 7, false, 10, 30000000}, true, "tecNO_DST_INSUF_QIV",
         1000000000 - 12, 8},
        {"new account", {1000000000, 7, false}, true, "tesSUCCESS", 1000000000 - 25000000 - 12, 8},
    };
    // For example, in "cannot pay the fee" a balance of 11 is below the 12-drop fee, so nothing
    // changes and the sequence stays at 7. In "unfunded" the payment fails, but the fee is still
    // charged: 30000000 - 12 is kept and the sequence moves to 8.
    for (Case const& c : cases) {
        auto ledger = ledgerOf(c.setup, c.withSender);
        ledger::Submission const submission = ledger::submitTransaction(*ledger, goldenBlob());
        // The error field is empty even for refused payments: a refusal comes back as a result
        // token, not as an error reply.
        EXPECT_TRUE(submission.error.isEmpty()) << c.name;
        EXPECT_EQ(submission.result.token, c.result) << c.name;
        if (c.withSender) {
            EXPECT_EQ(ledger->account(golden::senderAddress)->balance, c.senderBalanceAfter) << c.name;
            EXPECT_EQ(ledger->account(golden::senderAddress)->sequence, c.senderSequenceAfter) << c.name;
        }
    }
}

TEST(Submission, AClosedLedgerRecordsThePaymentAndStreamsIt)
{
    auto ledger = ledgerOf({});
    ASSERT_EQ(ledger::submitTransaction(*ledger, goldenBlob()).result.token, "tesSUCCESS");
    // Closing turns the one applied payment into one stream message, and the close time given here
    // becomes the transaction's date, as checked below.
    std::vector<QJsonObject> const messages = ledger->close(604303682);
    ASSERT_EQ(messages.size(), 1u);
    QJsonObject const& message = messages[0];
    EXPECT_EQ(message.value("type"), "transaction");
    EXPECT_EQ(message.value("engine_result"), "tesSUCCESS");
    EXPECT_EQ(message.value("ledger_index").toInt(), static_cast<int>(ledger->closedIndex()));
    QJsonObject const tx = message.value("transaction").toObject();
    EXPECT_EQ(tx.value("hash"), QString::fromStdString(golden::plainPayment().id));
    EXPECT_EQ(tx.value("date"), 604303682);
    EXPECT_EQ(tx.value("Amount"), "25000000");
    QJsonArray const nodes = message.value("meta").toObject().value("AffectedNodes").toArray();
    ASSERT_EQ(nodes.size(), 2);
    // The sender comes first: 1000000000 - 25000000 - 12 = 974999988 and sequence 8. The receiver
    // follows with 5000000 + 25000000 = 30000000.
    QJsonObject const senderFields = nodes[0].toObject().value("ModifiedNode").toObject().value("FinalFields").toObject();
    EXPECT_EQ(senderFields.value("Account"), golden::senderAddress);
    EXPECT_EQ(senderFields.value("Balance"), "974999988");
    EXPECT_EQ(senderFields.value("Sequence"), 8);
    QJsonObject const receiverFields = nodes[1].toObject().value("ModifiedNode").toObject().value("FinalFields").toObject();
    EXPECT_EQ(receiverFields.value("Balance"), "30000000");
    // The closed ledger counts the transaction once and puts it into both accounts' histories.
    EXPECT_EQ(ledger->closedTxnCount(), 1);
    EXPECT_EQ(ledger->account(golden::senderAddress)->history.size(), 1u);
    EXPECT_EQ(ledger->account(golden::destinationAddress)->history.size(), 1u);
    // Submitted again, the same payment has a used sequence number.
    EXPECT_EQ(ledger::submitTransaction(*ledger, goldenBlob()).result.token, "tefPAST_SEQ");
    // The refused resubmission leaves nothing for the next close, so that close streams no
    // message.
    EXPECT_TRUE(ledger->close(604303685).empty());
}

TEST(Submission, APaymentWhoseFeeIsClaimedIsRecordedAndStreamedWithItsResult)
{
    struct Case {
        char const* name;
        LedgerSetup setup;
        char const* result;
        // The receiver is in the ledger and so has a history.
        bool receiverHistory;
    };
    // Both payments fail, but the 12-drop fee is taken and the sequence advances. In the second
    // case the 25000000 payment cannot open an account under a 30000000 reserve.
    Case const cases[] = {
        {"unfunded", {30000000, 7}, "tecUNFUNDED_PAYMENT", true},
        {"new account below the reserve", {1000000000, 7, false, 10, 30000000}, "tecNO_DST_INSUF_QIV", false},
    };
    for (Case const& c : cases) {
        auto ledger = ledgerOf(c.setup);
        ASSERT_EQ(ledger::submitTransaction(*ledger, goldenBlob()).result.token, c.result) << c.name;
        std::vector<QJsonObject> const messages = ledger->close(604303682);
        ASSERT_EQ(messages.size(), 1u) << c.name;
        QJsonObject const& message = messages[0];
        EXPECT_EQ(message.value("type"), "transaction") << c.name;
        EXPECT_EQ(message.value("engine_result"), c.result) << c.name;
        EXPECT_EQ(message.value("transaction").toObject().value("hash"), QString::fromStdString(golden::plainPayment().id)) << c.name;
        QJsonObject const meta = message.value("meta").toObject();
        EXPECT_EQ(meta.value("TransactionResult"), c.result) << c.name;
        // Only the sender's root changed: the fee and the sequence number.
        QJsonArray const nodes = meta.value("AffectedNodes").toArray();
        ASSERT_EQ(nodes.size(), 1) << c.name;
        QJsonObject const senderFields = nodes[0].toObject().value("ModifiedNode").toObject().value("FinalFields").toObject();
        EXPECT_EQ(senderFields.value("Account"), golden::senderAddress) << c.name;
        // The fee alone leaves the balance: 30000000 becomes 29999988, and 1000000000 becomes
        // 999999988.
        EXPECT_EQ(senderFields.value("Balance"), QString::number(c.setup.senderBalance - 12)) << c.name;
        EXPECT_EQ(senderFields.value("Sequence"), 8) << c.name;
        EXPECT_EQ(ledger->closedTxnCount(), 1) << c.name;

        // A history entry carries the transaction under tx rather than under the stream message's
        // transaction key, and it is marked validated.
        std::vector<QJsonObject> const& sent = ledger->account(golden::senderAddress)->history;
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].value("meta").toObject().value("TransactionResult"), c.result) << c.name;
        EXPECT_EQ(sent[0].value("tx").toObject().value("hash"), QString::fromStdString(golden::plainPayment().id)) << c.name;
        EXPECT_EQ(sent[0].value("validated"), true) << c.name;
        ledger::Account const* receiver = ledger->account(golden::destinationAddress);
        if (c.receiverHistory) {
            ASSERT_NE(receiver, nullptr) << c.name;
            ASSERT_EQ(receiver->history.size(), 1u) << c.name;
            // The receiver holds the same entry as the sender, and its balance stays at 5000000
            // because the amount never moved.
            EXPECT_EQ(receiver->history[0], sent[0]) << c.name;
            EXPECT_EQ(receiver->balance, 5000000) << c.name;
        } else {
            // No account is created for a destination the failed payment could not fund.
            EXPECT_EQ(receiver, nullptr) << c.name;
        }
    }
}

TEST(Submission, BlobsThatAreNoSignedTransactionGetAnErrorReply)
{
    ondine::Blob tampered = goldenBlob();
    // A byte of the amount: the signature no longer covers what the blob says.
    tampered[20] ^= 0x01;
    ondine::Blob truncated = goldenBlob();
    truncated.resize(truncated.size() / 2);
    struct Case {
        char const* name;
        ondine::Blob blob;
    };
    // Besides the tampered and truncated golden blob, a three-byte blob and 64 bytes of 0xFF cover
    // input that is far too short and input that is not a transaction at all.
    Case const cases[] = {
        {"tampered", tampered},
        {"truncated", truncated},
        {"short", ondine::Blob{0x12, 0x00, 0x00}},
        {"noise", ondine::Blob(64, 0xFF)},
    };
    for (Case const& c : cases) {
        auto ledger = ledgerOf({});
        ledger::Submission const submission = ledger::submitTransaction(*ledger, c.blob);
        // These come back as an error name with a message, not as a result token.
        EXPECT_EQ(submission.error, "invalidTransaction") << c.name;
        EXPECT_FALSE(submission.errorMessage.isEmpty()) << c.name;
        // Each case starts from a fresh ledger and must leave the sender's sequence at
        // golden::sequence, so a blob that fails to parse consumes nothing.
        EXPECT_EQ(ledger->account(golden::senderAddress)->sequence, golden::sequence) << c.name;
    }
}
