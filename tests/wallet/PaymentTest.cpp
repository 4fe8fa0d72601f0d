/*
 * Tests buildSignedPayment against golden transactions and against its refusals. goldenSender
 * builds the sender from the golden secret key, so a signed payment can match the expected blob
 * and JSON exactly. unlocked is the unlock step for a plain store and always succeeds. The refusal
 * cases check, for an encrypted store, the order's own fields first, then whether unlock is
 * called, and that the key ends up zeroed after signing or after a cancelled unlock.
 */
#include "tests/support/GoldenPayment.h"

#include "wallet/Payment.h"

#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <gtest/gtest.h>

namespace golden = kox::test::golden;

namespace {

AccountRecord goldenSender()
{
    auto const secret = ondine::secretKeyFromHex(golden::secretKeyHex);
    ondine::PublicKey const publicKey = ondine::derivePublicKey(*secret);
    // The third member is left default. The account id is derived from the same public key, so the
    // two agree.
    return {*secret, publicKey, {}, ondine::accountIdOf(publicKey)};
}

OperationResult unlocked()
{
    return OperationResult::none;
}

bool isZero(ondine::SecretKey const& key)
{
    // True only when every byte of the key is zero.
    return std::all_of(key.data(), key.data() + key.size(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

TEST(Payment, TheSignedBlobAndJsonAreTheGoldenTransactions)
{
    struct Case {
        qint64 tag;
        QString invoice;
        golden::Form const& form;
    };
    QString const invoice = golden::invoiceIdHex;
    // Tag 0 with an empty invoice must give the plain golden form, and a tag with an invoice the
    // tagged one.
    Case const cases[] = {
        {0, "", golden::plainPayment()},
        {golden::destinationTag, invoice, golden::taggedPayment()},
        // Either case of hex digits gives the same invoice bytes.
        {golden::destinationTag, invoice.toLower(), golden::taggedPayment()},
    };
    for (Case const& c : cases) {
        AccountRecord sender = goldenSender();
        QString json;
        QString hex;
        PaymentOrder const order{golden::destinationAddress, static_cast<qint64>(golden::amountDrops),
                                 static_cast<qint64>(golden::feeDrops), c.tag, c.invoice};
        // The fourth argument false is the plain store, where the refusal test passes true for an
        // encrypted one.
        ASSERT_EQ(buildSignedPayment(order, sender, golden::sequence, false, unlocked, json, hex), OperationResult::none);
        EXPECT_EQ(hex.toStdString(), c.form.hex) << c.tag;
        EXPECT_EQ(json.toStdString(), c.form.styledJson) << c.tag;
        // A plain store keeps its key.
        EXPECT_FALSE(isZero(sender.secretKey));
    }
}

TEST(Payment, RefusalsAndTheKeyOfAnEncryptedStore)
{
    QString const destination = golden::destinationAddress;
    QString badChecksum = destination;
    // Swapping 'a' and 'b' makes sure character 5 always changes, so the address keeps its form
    // but fails its checksum.
    badChecksum[5] = badChecksum[5] == 'a' ? 'b' : 'a';
    struct Case {
        char const* name;
        PaymentOrder order;
        bool cancelled;
        OperationResult outcome;
    };
    OperationResult const invalidReceiver{"Invalid receiver address", "Payment", OperationResult::Severity::critical};
    OperationResult const notPositive{"You can send only positive amounts.", "Payment", OperationResult::Severity::critical};
    // Every case but the cancelled one answers unlock with success, so only the order's own checks
    // can refuse them.
    Case const cases[] = {
        {"bad checksum", {badChecksum, 10, 10, 0, ""}, false, invalidReceiver},
        {"not an address", {"hello", 10, 10, 0, ""}, false, invalidReceiver},
        {"zero amount", {destination, 0, 10, 0, ""}, false, notPositive},
        {"negative amount", {destination, -5, 10, 0, ""}, false, notPositive},
        {"pass phrase cancelled", {destination, 10, 10, 0, ""}, true, OperationResult::password},
        {"signed", {destination, 10, 10, 0, ""}, false, OperationResult::none},
    };
    for (Case const& c : cases) {
        AccountRecord sender = goldenSender();
        QString json;
        QString hex;
        bool unlockAsked = false;
        // Records that the key was asked for, and answers password when the case cancels, as a
        // dismissed pass-phrase dialog would.
        auto unlock = [&] {
            unlockAsked = true;
            return c.cancelled ? OperationResult::password : OperationResult::none;
        };
        // true marks an encrypted store, whose key must be zeroed once signing is over.
        EXPECT_EQ(buildSignedPayment(c.order, sender, 1, true, unlock, json, hex), c.outcome) << c.name;
        // The checks of the order come before the key is asked for; the key of an encrypted
        // store never outlives the signing, whatever happened.
        EXPECT_EQ(unlockAsked, c.outcome == OperationResult::none || c.cancelled) << c.name;
        // The key is zero exactly when unlock was called, so a refused order never touches it.
        EXPECT_EQ(isZero(sender.secretKey), unlockAsked) << c.name;
        // hex is filled only on success, and every refusal must leave it empty.
        EXPECT_EQ(hex.isEmpty(), c.outcome != OperationResult::none) << c.name;
    }
}
