#include "wallet/core/TypedAmount.h"

#include <gtest/gtest.h>

namespace {

using Reading = TypedAmount::Reading;

QChar const point = QLatin1Char('.');
QChar const comma = QLatin1Char(',');
QChar const arabicPoint(0x066B);

std::string shown(QString const& text)
{
    return '"' + text.toStdString() + '"';
}

} // namespace

TEST(TypedAmount, OnlyAsciiDigitsAndTheLocalesSeparatorReadAsDrops)
{
    struct Case {
        QString text;
        QChar separator;
        Reading reading;
        qint64 drops;
    };
    Case const cases[] = {
        {"1.5", point, Reading::drops, 1500000},
        {"1,5", comma, Reading::drops, 1500000},
        {"1" + QString(arabicPoint) + "5", arabicPoint, Reading::drops, 1500000},
        {"0,00001", comma, Reading::drops, 10},
        // Read with integers: no binary fraction turns 0.000249 into 248 drops.
        {"0.000249", point, Reading::drops, 249},
        {"10757000.000001", point, Reading::drops, 10757000000001},
        {".5", point, Reading::drops, 500000},
        {"5.", point, Reading::drops, 5000000},
        {"0", point, Reading::drops, 0},
        {"007", point, Reading::drops, 7000000},
        {"", point, Reading::empty, 0},

        // The other decimal mark, a group separator, a second separator: each could stand for
        // another number than the one the user meant, so none is guessed at.
        {"1,5", point, Reading::notANumber, 0},
        {"12,5", point, Reading::notANumber, 0},
        {"1.5", comma, Reading::notANumber, 0},
        {"1,000.5", point, Reading::notANumber, 0},
        {"1.000,5", comma, Reading::notANumber, 0},
        {"1.2.3", point, Reading::notANumber, 0},
        {"1'000", point, Reading::notANumber, 0},
        {".", point, Reading::notANumber, 0},
        // Signs, blanks, exponents and letters.
        {"+5", point, Reading::notANumber, 0},
        {"-5", point, Reading::notANumber, 0},
        {" 5", point, Reading::notANumber, 0},
        {"5 ", point, Reading::notANumber, 0},
        {"5\t", point, Reading::notANumber, 0},
        {"1e3", point, Reading::notANumber, 0},
        {"abc", point, Reading::notANumber, 0},
        // Digits of other scripts, whatever they stand for there.
        {"1" + QString(QChar(0x0665)), point, Reading::notANumber, 0},
        {QString(QChar(0x0660)) + QString(arabicPoint) + QString(QChar(0x0665)), arabicPoint, Reading::notANumber, 0},
        {QString(QChar(0xFF15)), point, Reading::notANumber, 0},
        {"1" + QString(QChar(0x0967)), point, Reading::notANumber, 0},

        // Finer than a drop: refused, not cut to what would then be signed.
        {"0.0000019", point, Reading::tooManyDecimals, 0},
        {"1.1234567", point, Reading::tooManyDecimals, 0},
        {"1.5000000", point, Reading::tooManyDecimals, 0},
    };
    for (Case const& c : cases) {
        TypedAmount const typed = readTypedAmount(c.text, c.separator);
        EXPECT_EQ(typed.reading, c.reading) << shown(c.text) << " with " << shown(c.separator);
        EXPECT_EQ(typed.drops, c.drops) << shown(c.text) << " with " << shown(c.separator);
    }
}

TEST(TypedAmount, TheWholeDigitsStopAtTheNativeRangeWithoutOverflow)
{
    struct Case {
        char const* text;
        Reading reading;
        qint64 drops;
    };
    Case const cases[] = {
        // Twelve whole digits, the most the range has.
        {"100000000000", Reading::drops, maxDrops},
        {"99999999999.999999", Reading::drops, maxDrops - 1},
        {"000000000000000012", Reading::drops, 12000000},
        {"0000000000000100000000000", Reading::drops, maxDrops},
        {"100000000000.000001", Reading::beyondRange, 0},
        {"100000000001", Reading::beyondRange, 0},
        {"999999999999", Reading::beyondRange, 0},
        // Thirteen digits and more: times a million, these pass 64 bits. The first would turn
        // negative, the second wrap round to 0.448384 KOX, if they were multiplied.
        {"9999999999999", Reading::beyondRange, 0},
        {"18446744073710", Reading::beyondRange, 0},
        {"1000000000000", Reading::beyondRange, 0},
        {"99999999999999999999999", Reading::beyondRange, 0},
    };
    for (Case const& c : cases) {
        TypedAmount const typed = readTypedAmount(c.text, point);
        EXPECT_EQ(typed.reading, c.reading) << c.text;
        EXPECT_EQ(typed.drops, c.drops) << c.text;
    }
}

TEST(TypedAmount, TheRefusalNamesTheFieldAndTheSeparatorToUse)
{
    EXPECT_EQ(typedAmountRefusal(AmountField::amount, "12,5", Reading::notANumber, point),
              "Amount to send: \"12,5\" is not an amount. Type the digits 0 to 9 with at most one \".\" as the decimal "
              "separator, and nothing else: no sign, space or group separator.");
    EXPECT_EQ(typedAmountRefusal(AmountField::fee, "+1.5", Reading::notANumber, comma),
              "Transaction fee: \"+1.5\" is not an amount. Type the digits 0 to 9 with at most one \",\" as the decimal "
              "separator, and nothing else: no sign, space or group separator. Leave the fee empty to pay the "
              "network's fee.");
    EXPECT_EQ(typedAmountRefusal(AmountField::amount, "0,0000001", Reading::tooManyDecimals, comma),
              "Amount to send: \"0,0000001\" has more than 6 decimals; the smallest amount is 0,000001 KOX.");
    // A typed "%1" is shown as typed, not taken for a place of the message.
    EXPECT_EQ(typedAmountRefusal(AmountField::amount, "%1%2", Reading::notANumber, point).left(30),
              "Amount to send: \"%1%2\" is not ");
}
