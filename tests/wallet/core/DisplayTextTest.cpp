/*
 * Checks the wallet's text forms. amountText writes a drop count as whole units with six decimals,
 * a minus for the negative flag and the currency after a blank. ledgerTimeText writes seconds
 * counted from 1 January 2000 as day/month/year and time. unitsText is held against the double
 * quotient's fixed six-decimal text. The LedgerTime fixture sets TZ to UTC around each of its
 * tests and puts the caller's zone back afterwards.
 */
#include "wallet/core/DisplayText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <cstdint>
#include <ctime>
#include <vector>

TEST(DisplayText, AmountTextHasSignSixDecimalsAndCurrency)
{
    struct Case {
        qint64 drops;
        bool negative;
        char const* expected;
    };
    // The negative flag adds its own minus in front of whatever sign the count already has, so
    // -1500000 with the flag gives two. The 1500000 drops split into 1 whole unit and 500000
    // millionths, shown as 1.500000.
    Case const cases[] = {
        {0, false, "0.000000 KOX"},
        {1, false, "0.000001 KOX"},
        {1500000, true, "-1.500000 KOX"},
        {10, false, "0.000010 KOX"},
        {100000000000000000, false, "100000000000.000000 KOX"},
        {0, true, "-0.000000 KOX"},
        {-1, false, "-0.000001 KOX"},
        {-1500000, true, "--1.500000 KOX"},
        // Past 2^53 drops a double has lost the last digits; integer arithmetic keeps them.
        {9007199254740993, false, "9007199254.740993 KOX"},
        {9223372036854775807, false, "9223372036854.775807 KOX"},
        {std::numeric_limits<qint64>::min(), false, "-9223372036854.775808 KOX"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(amountText(c.drops, c.negative, "KOX").toStdString(), c.expected) << c.drops;
}

TEST(DisplayText, AmountTextTakesNoPlaceholdersFromTheCurrency)
{
    EXPECT_EQ(amountText(1, false, "%1%2").toStdString(), "0.000001 %1%2");
}

class LedgerTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* zone = std::getenv("TZ");
        // hadZone_ tells an unset TZ from one set to an empty text, so TearDown can bring back
        // either.
        savedZone_ = zone ? zone : "";
        hadZone_ = zone != nullptr;
        setenv("TZ", "UTC", 1);
        // tzset makes the C library reread TZ; without it, local-time conversions could keep the
        // zone they had before.
        tzset();
    }
    void TearDown() override
    {
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string savedZone_;
    bool hadZone_ = false;
};

TEST_F(LedgerTime, CountsFromTheLedgerEpoch)
{
    struct Case {
        int seconds;
        char const* expected;
    };
    Case const cases[] = {
        {0, "01/01/2000 00:00:00"},
        {86399, "01/01/2000 23:59:59"},
        {604303682, "24/02/2019 06:08:02"},
        {2147483647, "19/01/2068 03:14:07"},
        // The sum is taken as an unsigned 32-bit count: it wraps instead of overflowing.
        {-946684800, "01/01/1970 00:00:00"},
        {-1, "31/12/1999 23:59:59"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ledgerTimeText(c.seconds).toStdString(), c.expected) << c.seconds;
}

TEST(DisplayText, UnitsTextIsTheDoubleQuotientsTextForEveryCount)
{
    std::vector<qint64> counts{0,    1,    -1,   10,   15,        999999,           1000000,          -1500000,
                               3999999999999999, -3999999999999999, 4000000000000000, 9007199254740993,
                               std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    // And a spread over every magnitude below the largest counts.
    std::uint64_t state = 12345;
    // Each round takes a 64-bit linear congruential step. Its top 63 bits, at most 19 digits, are
    // cut down by dividing by ten once for each digit past the kept count, so a kept count of 1
    // leaves 0 to 9. Odd rounds flip the sign.
    for (int n = 0; n < 20000; ++n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        int const digits = 1 + n % 16;
        qint64 count = static_cast<qint64>(state >> 1);
        for (int d = digits; d < 19; ++d)
            count /= 10;
        counts.push_back(n % 2 == 0 ? count : -count);
    }
    for (qint64 const count : counts)
        ASSERT_EQ(unitsText(count).toStdString(), QString::number(static_cast<double>(count) / 1e6, 'f', 6).toStdString()) << count;
}
