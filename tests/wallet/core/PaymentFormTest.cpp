// The send form read and checked without a window: which order a form makes, and which refusal
// stops one, against the sender's standing.

#include "wallet/core/PaymentForm.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using Severity = OperationResult::Severity;

// The form's receiver is compared as text with this value to find a payment to oneself.
QString const sender = QStringLiteral("rSenderAddressIsComparedAsText");
QString const receiver = QStringLiteral("rReceiverAddressIsCheckedWhenBuilt");
// Sixty-four hex digits in mixed case; the same text cut to 63 is refused.
QString const invoice = QStringLiteral("0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123");

// Balance 1,000 KOX, reserve 20 KOX, reference fee 10 drops.
PaymentStanding standing(qint64 balance = 1000000000, qint64 feeRef = 10)
{
    // The fields are sender, balance, reserve and reference fee, all in drops, where 1 KOX is
    // 1,000,000 drops. So 1,000,000,000 less the 20,000,000 reserve leaves 980,000,000 to spend on
    // amount and fee together.
    return {sender, balance, 20000000, feeRef};
}

// The same before the network has given a usable reference fee.
PaymentStanding beforeTheNetworksFee()
{
    // An empty reference fee, the state before the network has given one.
    return {sender, 1000000000, 20000000, {}};
}

PaymentForm form(QString amount, QString fee = QString(), QString destinationTag = QString(), QString invoiceId = QString())
{
    // The aggregate's order is receiver, invoice, amount, tag, fee, which is not the order of this
    // helper's parameters.
    return {receiver, invoiceId, amount, destinationTag, fee};
}

} // namespace

// "The funds to the drop" spends everything: 979.99999 KOX is 979,999,990 drops, and with the
// 10-drop fee that makes exactly 980,000,000. A typed fee of 0 counts as no fee typed. A typed fee
// equal to the network's still counts as typed. With no reference fee, the wallet starts at 1
// drop.
TEST(PaymentForm, AFormThatPassesEveryCheckMakesTheOrderItShows)
{
    struct Case {
        char const* name;
        PaymentForm form;
        PaymentStanding standing;
        QLocale locale;
        PaymentOrder order;
    };
    // Used as a balance, so that the funds never limit the fees being tested.
    qint64 const most = std::numeric_limits<qint64>::max();
    Case const cases[] = {
        {"an empty fee is the network's", form("1.5"), standing(), QLocale::c(),
         {receiver, 1500000, 10, 0, "", FeeSource::network}},
        {"a typed fee is paid as typed", form("1.5", "0.000012"), standing(), QLocale::c(),
         {receiver, 1500000, 12, 0, "", FeeSource::typed}},
        {"a typed zero fee is the network's", form("1", "0"), standing(), QLocale::c(),
         {receiver, 1000000, 10, 0, "", FeeSource::network}},
        {"a typed fee equal to the network's is the user's", form("1", "0.00001"), standing(), QLocale::c(),
         {receiver, 1000000, 10, 0, "", FeeSource::typed}},
        {"the funds to the drop", form("979.99999"), standing(), QLocale::c(),
         {receiver, 979999990, 10, 0, "", FeeSource::network}},
        {"a decimal comma and the tag", form("2,25", "", "42"), standing(), QLocale(QLocale::German),
         {receiver, 2250000, 10, 42, "", FeeSource::network}},
        {"the highest tag", form("1", "", "2147483647"), standing(), QLocale::c(),
         {receiver, 1000000, 10, 2147483647, "", FeeSource::network}},
        {"a tag of 0 is no tag", form("1", "", "0"), standing(), QLocale::c(),
         {receiver, 1000000, 10, 0, "", FeeSource::network}},
        {"the invoice ID in either case", form("1", "", "", invoice), standing(), QLocale::c(),
         {receiver, 1000000, 10, 0, invoice, FeeSource::network}},
        {"the highest fee paid untyped", form("1"), standing(most, 1000000), QLocale::c(),
         {receiver, 1000000, 1000000, 0, "", FeeSource::network}},
        {"a fee typed over the highest untyped", form("1", "5"), standing(most, 2000000), QLocale::c(),
         {receiver, 1000000, 5000000, 0, "", FeeSource::typed}},
        {"an empty fee before the network's is the wallet's starting drop", form("1.5"), beforeTheNetworksFee(),
         QLocale::c(), {receiver, 1500000, 1, 0, "", FeeSource::walletStart}},
        {"a typed fee before the network's is the user's", form("1.5", "0.000001"), beforeTheNetworksFee(), QLocale::c(),
         {receiver, 1500000, 1, 0, "", FeeSource::typed}},
        {"the network's fee of a drop is the network's", form("1.5"), standing(1000000000, 1), QLocale::c(),
         {receiver, 1500000, 1, 0, "", FeeSource::network}},
    };
    for (Case const& c : cases) {
        PaymentOrder order;
        // On success the order is compared field by field; a refusal stops the case before those
        // checks.
        ASSERT_EQ(readPaymentOrder(c.form, c.standing, c.locale, order), OperationResult::none) << c.name;
        EXPECT_EQ(order.receiver, c.order.receiver) << c.name;
        EXPECT_EQ(order.amount, c.order.amount) << c.name;
        EXPECT_EQ(order.fee, c.order.fee) << c.name;
        EXPECT_EQ(order.destinationTag, c.order.destinationTag) << c.name;
        EXPECT_EQ(order.invoiceId, c.order.invoiceId) << c.name;
        EXPECT_EQ(order.feeSource, c.order.feeSource) << c.name;
    }
}

// Each form fails more than one check, so the refusal shown gives their order: sending to self,
// then amount, fee and tag as typed, then the invoice ID, then an untyped fee above 1,000,000
// drops, then the funds.
TEST(PaymentForm, TheFirstCheckThatFailsIsTheRefusalShown)
{
    // Only the start of each refusal's text is compared.
    QString const funds = "Transaction amount is greater than amount of available funds. This could happen if your available "
                          "balance doesn't comply with either fee or reserve requirements.";
    // Used as a balance, the lowest value would wrap if the reserve were subtracted from it; the
    // case expects the funds refusal instead.
    qint64 const least = std::numeric_limits<qint64>::min();
    qint64 const most = std::numeric_limits<qint64>::max();
    struct Case {
        char const* name;
        PaymentForm form;
        PaymentStanding standing;
        char const* title;
        Severity severity;
        QString textStart;
    };
    // The amount and the invoice ID are also bad here, so the refusal for sending to self must
    // come before their checks.
    PaymentForm toSelf = form("abc", "", "", "xyz");
    toSelf.receiver = sender;
    Case const cases[] = {
        {"to self before all else", toSelf, standing(), "Error", Severity::critical, "Sending to self"},
        {"the amount as typed before the invoice", form("+5", "", "", "xyz"), standing(), "Payment", Severity::warning,
         "Amount to send: \"+5\" is not an amount."},
        {"the fee as typed before the invoice", form("5", "1.2.3", "", "xyz"), standing(), "Payment", Severity::warning,
         "Transaction fee: \"1.2.3\" is not an amount."},
        // A tag that does not read would be signed as no tag at all.
        {"a tag that does not read, before the invoice", form("5", "", "+", "xyz"), standing(), "Payment", Severity::warning,
         "Destination tag: \"+\" is not a tag."},
        {"a tag beyond the highest", form("5", "", "4294967296"), standing(), "Payment", Severity::warning,
         "Destination tag: \"4294967296\" is not a tag."},
        {"the invoice before the funds", form("5000", "", "", "xyz"), standing(), "Warning", Severity::warning, "Invoice ID"},
        {"an invoice one digit short", form("1", "", "", invoice.left(63)), standing(), "Warning", Severity::warning,
         "Invoice ID"},
        {"an untyped fee over the highest", form("1"), standing(most, 1000001), "Payment", Severity::warning,
         "The network's reference fee is unusually high"},
        {"one drop beyond the funds", form("979.999991"), standing(), "Warning", Severity::warning, funds},
        {"the fee counts in the funds", form("979.99999", "0.000011"), standing(), "Warning", Severity::warning, funds},
        {"an amount beyond the native range", form("100000000001"), standing(most), "Warning", Severity::warning, funds},
        {"a fee beyond the native range", form("1", "100000000001"), standing(most), "Warning", Severity::warning, funds},
        // A server's balance may be anything: the sum must not wrap round to a large number.
        {"the lowest balance there is", form("1"), standing(least), "Warning", Severity::warning, funds},
    };
    // One drop over the funds, 979,999,991 + 10 against 980,000,000, is refused, and so is
    // 979,999,990 + 11. Amounts or fees of 100,000,000,001 KOX are refused as funds even against
    // the highest balance.
    for (Case const& c : cases) {
        PaymentOrder order;
        OperationResult const refused = readPaymentOrder(c.form, c.standing, QLocale::c(), order);
        EXPECT_EQ(refused.title, c.title) << c.name;
        EXPECT_EQ(refused.severity, c.severity) << c.name;
        EXPECT_TRUE(refused.text.startsWith(c.textStart)) << c.name << ": " << refused.text.toStdString();
        // A refused form leaves the order as it was default-built: amount 0 and no receiver.
        EXPECT_EQ(order.amount, 0) << c.name;
        EXPECT_TRUE(order.receiver.isEmpty()) << c.name;
    }
}
