// Payments built and signed, and the question they are agreed to by, without a window.

#include "tests/support/GoldenPayment.h"

#include "wallet/core/Payment.h"
#include "wallet/core/PaymentConfirmation.h"

#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace golden = kox::test::golden;

namespace {

// The golden secret key, its derived public key and account ID, and an empty third field.
AccountRecord goldenSender()
{
    auto const secret = ondine::secretKeyFromHex(golden::secretKeyHex);
    ondine::PublicKey const publicKey = ondine::derivePublicKey(*secret);
    return {*secret, publicKey, {}, ondine::accountIdOf(publicKey)};
}

// An unlock step that succeeds without asking, for signing from a plain store.
OperationResult unlocked()
{
    return OperationResult::none;
}

bool isZero(ondine::SecretKey const& key)
{
    // True only when every byte of the key is zero, which shows whether signing wiped it.
    return std::all_of(key.data(), key.data() + key.size(), [](std::uint8_t b) { return b == 0; });
}

// The value after "label: " on a line of the text; empty when no line has the label.
QString lineValue(QString const& text, QString const& label)
{
    // The label is escaped, so its spaces and letters match literally. MultilineOption makes ^ and
    // $ match at each line, so any line of the text may carry the label.
    QRegularExpressionMatch const match =
        QRegularExpression("^" + QRegularExpression::escape(label) + ": (.*)$", QRegularExpression::MultilineOption).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

// The signed hex and styled JSON must match the golden forms byte for byte. A lower-case invoice
// ID must give the same bytes as the golden upper form.
TEST(Payment, TheSignedBlobAndJsonAreTheGoldenTransactions)
{
    struct Case {
        qint64 tag;
        QString invoice;
        golden::Form const& form;
    };
    QString const invoice = golden::invoiceIdHex;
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
        // The flag is false, so the store is plain, its key is used as it stands, and unlocked is
        // never asked to unlock.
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
    // Changes one character of the address, picking 'b' when it is 'a', so the text always differs
    // from the valid one.
    badChecksum[5] = badChecksum[5] == 'a' ? 'b' : 'a';
    struct Case {
        char const* name;
        PaymentOrder order;
        bool cancelled;
        OperationResult outcome;
    };
    // The fields are text, title and severity; equality of whole results is what each case checks.
    OperationResult const invalidReceiver{"Invalid receiver address", "Payment", OperationResult::Severity::critical};
    OperationResult const notPositive{"You can send only positive amounts.", "Payment", OperationResult::Severity::critical};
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
        auto unlock = [&] {
            unlockAsked = true;
            return c.cancelled ? OperationResult::password : OperationResult::none;
        };
        // Here the store is encrypted, so the key must come from unlock, which reports a cancel as
        // OperationResult::password.
        EXPECT_EQ(buildSignedPayment(c.order, sender, 1, true, unlock, json, hex), c.outcome) << c.name;
        // The checks of the order come before the key is asked for; the key of an encrypted
        // store never outlives the signing, whatever happened.
        EXPECT_EQ(unlockAsked, c.outcome == OperationResult::none || c.cancelled) << c.name;
        // The key is zero after the call exactly when unlock was asked, so a refusal before
        // unlocking leaves the key untouched.
        EXPECT_EQ(isZero(sender.secretKey), unlockAsked) << c.name;
        // The hex is written only when signing succeeds.
        EXPECT_EQ(hex.isEmpty(), c.outcome != OperationResult::none) << c.name;
    }
}

// The amount text is shown exactly as given ("1,5"). The fee line shows drops divided by 1e6 to
// six decimals, with a note for the network's fee and for the wallet's starting fee but none for a
// typed fee. A tag of 2^32 + 5 is named as 5, its low 32 bits.
TEST(Payment, TheConfirmationNamesTheFeeAndEachOptionalFieldTheSignedPaymentCarries)
{
    QString const receiver = golden::destinationAddress;
    QString const sentence = "I'm about to send 1,5 KOX to " + receiver + ". Do you agree?\n\n";
    QString const lowerInvoice = QString(golden::invoiceIdHex).toLower();
    struct Case {
        char const* name;
        PaymentOrder order;
        QString lines;
    };
    Case const cases[] = {
        {"the network's fee and nothing optional", {receiver, 1500000, 10, 0, "", FeeSource::network},
         "Fee: 0.000010 KOX (the network's fee)"},
        {"a typed fee", {receiver, 1500000, 12, 0, "", FeeSource::typed}, "Fee: 0.000012 KOX"},
        {"the wallet's starting fee, before the network gave one", {receiver, 1500000, 1, 0, "", FeeSource::walletStart},
         "Fee: 0.000001 KOX (the wallet's starting fee: the network has not given its fee yet)"},
        {"a fee of thousands kept from an earlier payment", {receiver, 1500000, 5000000000, 0, "", FeeSource::typed},
         "Fee: 5000.000000 KOX"},
        {"the highest tag the field takes", {receiver, 1500000, 10, 2147483647, "", FeeSource::network},
         "Fee: 0.000010 KOX (the network's fee)\nDestination tag: 2147483647"},
        // What is signed is the tag's low 32 bits, and that is what is named.
        {"a tag wider than the field", {receiver, 1500000, 10, 4294967296LL + 5, "", FeeSource::network},
         "Fee: 0.000010 KOX (the network's fee)\nDestination tag: 5"},
        {"an invoice ID typed in lower case, named as its signed bytes", {receiver, 1500000, 12, 0, lowerInvoice, FeeSource::typed},
         "Fee: 0.000012 KOX\nInvoice ID: " + QString(golden::invoiceIdHex)},
        {"all of them", {receiver, 1500000, 12, 1234567, golden::invoiceIdHex, FeeSource::typed},
         "Fee: 0.000012 KOX\nDestination tag: 1234567\nInvoice ID: " + QString(golden::invoiceIdHex)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each expected text is the fixed sentence followed by the lines that case names.
        QString const text = paymentConfirmationText(c.order, "1,5");
        EXPECT_EQ(text.toStdString(), (sentence + c.lines).toStdString());

        // Each line names what the signed transaction carries, and a field left out has none.
        AccountRecord sender = goldenSender();
        QString json;
        QString hex;
        ASSERT_EQ(buildSignedPayment(c.order, sender, golden::sequence, false, unlocked, json, hex),
                  OperationResult::none);
        QJsonObject const tx = QJsonDocument::fromJson(json.toUtf8()).object();
        // The first two words of the fee line are compared with the signed JSON's Fee string in
        // drops, so 10 drops gives "0.000010 KOX".
        EXPECT_EQ(lineValue(text, "Fee").section(' ', 0, 1),
                  QString::number(tx.value("Fee").toString().toLongLong() / 1e6, 'f', 6) + " KOX");
        // The tag is printed with no decimals; when the JSON has no DestinationTag, both sides are
        // empty, because lineValue returns empty when no line has the label.
        EXPECT_EQ(lineValue(text, "Destination tag"),
                  tx.contains("DestinationTag") ? QString::number(tx.value("DestinationTag").toDouble(), 'f', 0) : QString());
        // A missing InvoiceID key gives an empty string, which matches a text with no invoice
        // line.
        EXPECT_EQ(lineValue(text, "Invoice ID"), tx.value("InvoiceID").toString());
    }
}
