/*
 * Checks the library's product and quotient helpers against exact rational arithmetic. resultsOf
 * runs one operation three ways: plain, rounded up and rounded down. exactResult computes the same
 * operation with Exact, so each test can set the library's answer beside the true value.
 * workedValues pins a hand-checked table and also checks that table against sixteenDigits of the
 * exact value. roundedResultsBracketTheExactValue draws operands from a fixed seed and checks that
 * up and down bracket the exact value and land on its nearest neighbours in the result's currency.
 * Addition appears only in the table, with all three results equal.
 */
#include "protocol/AmountArithmetic.h"
#include "protocol/STAmount.h"
#include "tests/support/Amounts.h"
#include "tests/support/ExactAmount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <random>
#include <string>

// Products and quotients checked against exact rational arithmetic.

namespace {

using namespace ondine;
using kox::test::exactOf;
using kox::test::Exact;
using kox::test::expectMembers;
using kox::test::issued;
using kox::test::Members;
using kox::test::sixteenDigits;
using kox::test::SixteenDigits;
using kox::test::usd;
using kox::test::wholeUnits;

// add is handled after each switch below, where a + b fills every slot, so only the worked table
// exercises it.
enum class Operation { multiply, divide, add };

// One operation's three answers: plain comes from the unrounded function, while up and down come
// from the rounded one called with true and with false.
struct Results {
    STAmount plain;
    STAmount up;
    STAmount down;
};

// The pair names the currency and issuer the result is expressed in. For multiply and divide, the
// rounded variant gets true for up and false for down. Any of the three calls may throw; the
// random test catches the exception and skips that operation.
Results resultsOf(Operation operation, STAmount const& a, STAmount const& b, CurrencyIssuer const& pair)
{
    switch (operation) {
    case Operation::multiply:
        return {multiplyAmounts(a, b, pair), multiplyAmountsRounded(a, b, pair, true),
                multiplyAmountsRounded(a, b, pair, false)};
    case Operation::divide:
        return {divideAmounts(a, b, pair), divideAmountsRounded(a, b, pair, true),
                divideAmountsRounded(a, b, pair, false)};
    case Operation::add:
        break;
    }
    // An amount sum has no rounding direction to choose, so the one value fills plain, up and down
    // alike.
    STAmount const sum = a + b;
    return {sum, sum, sum};
}

// Exact keeps the full rational value, so this is the reference that every rounded result is
// measured against. Addition again falls through to the single return after the switch.
Exact exactResult(Operation operation, STAmount const& a, STAmount const& b)
{
    switch (operation) {
    case Operation::multiply:
        return exactOf(a) * exactOf(b);
    case Operation::divide:
        return exactOf(a) / exactOf(b);
    case Operation::add:
        break;
    }
    return exactOf(a) + exactOf(b);
}

// Compares member by member, not by numeric value, so the amount must carry the model's normalised
// mantissa and exponent and the same sign. A numerically equal amount in another normalisation
// would count as different.
bool sameNumber(STAmount const& amount, SixteenDigits const& model)
{
    return amount.mantissa() == model.mantissa && amount.exponent() == model.exponent &&
           amount.negative() == model.negative;
}

// Builds the failure context from the two labelled amounts joined by the operator sign, e.g. " / "
// for a division.
std::string describe(Operation operation, STAmount const& a, STAmount const& b)
{
    char const* const sign = operation == Operation::multiply ? " * " : operation == Operation::divide ? " / " : " + ";
    return a.labeledText() + sign + b.labeledText();
}

// Negative rows show that the direction is about value, not magnitude. For -1/3, rounding up moves
// toward zero and keeps 3333333333333333, while rounding down moves away to ...334. For 2/3 the
// plain result already rounds to ...667, so plain and up coincide.
TEST(AmountRounding, workedValues)
{
    STAmount const one = issued(usd(), 1, 0, false);
    STAmount const two = issued(usd(), 2, 0, false);
    STAmount const three = issued(usd(), 3, 0, false);
    // a and b are sixteen-digit mantissas at exponent -15, about 1.2346 and 9.8765. Their product,
    // about 12.193, needs more than sixteen digits, so it has to be cut at exponent -14, and up
    // and down then differ in the last digit.
    STAmount const a = issued(usd(), 1234567890123456, -15, false);
    STAmount const b = issued(usd(), 9876543210987654, -15, false);
    struct Case {
        Operation operation;
        STAmount a;
        STAmount b;
        Members plain;
        Members up;
        Members down;
    };
    // Each Members entry is mantissa, exponent and negative. The add row computes 1.5 + (-0.25) =
    // 1.25, which is exact and is written normalised as 1250000000000000e-15.
    Case const cases[] = {
        {Operation::divide, one, three, {3333333333333333, -16, false}, {3333333333333334, -16, false},
         {3333333333333333, -16, false}},
        {Operation::divide, two, three, {6666666666666667, -16, false}, {6666666666666667, -16, false},
         {6666666666666666, -16, false}},
        {Operation::divide, -one, three, {3333333333333333, -16, true}, {3333333333333333, -16, true},
         {3333333333333334, -16, true}},
        {Operation::divide, two, -three, {6666666666666667, -16, true}, {6666666666666666, -16, true},
         {6666666666666667, -16, true}},
        {Operation::multiply, a, b, {1219326311370217, -14, false}, {1219326311370218, -14, false},
         {1219326311370217, -14, false}},
        {Operation::multiply, -a, b, {1219326311370217, -14, true}, {1219326311370217, -14, true},
         {1219326311370218, -14, true}},
        {Operation::multiply, a, -b, {1219326311370217, -14, true}, {1219326311370217, -14, true},
         {1219326311370218, -14, true}},
        {Operation::add, issued(usd(), 15, -1, false), issued(usd(), 25, -2, true), {1250000000000000, -15, false},
         {1250000000000000, -15, false}, {1250000000000000, -15, false}},
    };
    for (auto const& c : cases) {
        std::string const context = describe(c.operation, c.a, c.b);
        // The pair is always usd() here, so every worked case is an issued-currency result.
        Results const results = resultsOf(c.operation, c.a, c.b, usd());
        expectMembers(results.plain, c.plain, context + " plain");
        expectMembers(results.up, c.up, context + " up");
        expectMembers(results.down, c.down, context + " down");

        // The table itself, against the exact value.
        Exact const exact = exactResult(c.operation, c.a, c.b);
        // sixteenDigits gives the exact value cut to sixteen significant digits, upward with true
        // and downward with false. Matching it checks the hand-written table against arithmetic
        // and not only against the library.
        SixteenDigits const up = sixteenDigits(exact, true);
        SixteenDigits const down = sixteenDigits(exact, false);
        EXPECT_EQ(c.up.mantissa, up.mantissa) << context;
        EXPECT_EQ(c.up.exponent, up.exponent) << context;
        EXPECT_EQ(c.down.mantissa, down.mantissa) << context;
        EXPECT_EQ(c.down.exponent, down.exponent) << context;
        // The table does not say which way the unrounded functions round, so plain is only
        // required to lie between down and up.
        Exact const plain = exactOf(c.plain.mantissa, c.plain.exponent, c.plain.negative);
        EXPECT_LE(exactOf(c.down.mantissa, c.down.exponent, c.down.negative), plain) << context;
        EXPECT_LE(plain, exactOf(c.up.mantissa, c.up.exponent, c.up.negative)) << context;
        // Only addition is exact at sixteen digits in these rows; the other operations' plain
        // results are rounded.
        if (c.operation == Operation::add) {
            EXPECT_EQ(plain, exact) << context;
        }
    }
}

// Native drops from 1 to 10^17 spread over their digit counts, or issued amounts of 16 digits
// within twenty powers of ten of 1; either sign.
STAmount randomAmount(std::mt19937_64& random)
{
    // Sign and kind each come from one coin flip of the shared generator, so the order of draws
    // fixes the whole sequence for a given seed.
    bool const negative = random() % 2 == 0;
    if (random() % 2 == 0) {
        // digits runs from 0 to 17, so bound runs from 10^0 to 10^17 and the drop count from 1 to
        // bound. For example, digits 3 gives bound 1000 and a value in 1..1000. Choosing the digit
        // count first spreads values over magnitudes instead of clustering near the top.
        std::uint64_t bound = 1;
        for (auto digits = random() % 18; digits > 0; --digits)
            bound *= 10;
        return STAmount(1 + random() % bound, negative);
    }
    // The mantissa stays in [minMantissa, maxMantissa), so every issued operand is already
    // normalised.
    std::uint64_t const mantissa = STAmount::minMantissa + random() % (STAmount::maxMantissa - STAmount::minMantissa);
    // random() % 41 is 0..40, so the exponent runs from -35 to 5. With a sixteen-digit mantissa,
    // that puts the value between about 10^-20 and 10^20.
    int const exponent = static_cast<int>(random() % 41) - 20 - 15;
    return issued(usd(), mantissa, exponent, negative);
}

// Rounding up never gives less than the exact value and rounding down never more: both are the
// nearest amounts of the pair on their side, and the plain result lies between them.
TEST(AmountRounding, roundedResultsBracketTheExactValue)
{
    // A fixed seed draws the same 1500 operand pairs on every run, so a failure reproduces.
    std::mt19937_64 random(0x5EED);
    int checked = 0;
    for (int i = 0; i < 1500; ++i) {
        STAmount const a = randomAmount(random);
        STAmount const b = randomAmount(random);
        // The result pair is drawn independently of the operands, so issued operands can produce a
        // native result and native operands an issued one.
        bool const nativePair = random() % 2 == 0;
        CurrencyIssuer const& pair = nativePair ? nativeCurrencyIssuer() : usd();
        for (Operation const operation : {Operation::multiply, Operation::divide}) {
            std::string const context = describe(operation, a, b) + (nativePair ? " in drops" : " in USD");
            Exact const exact = exactResult(operation, a, b);
            // Beyond the native range, or past 64 bits on the way: these throw.
            Results results{STAmount(0, false), STAmount(0, false), STAmount(0, false)};
            // A throw skips just that operation and leaves checked unchanged. The final count
            // check guards against every draw ending here.
            try {
                results = resultsOf(operation, a, b, pair);
            } catch (std::exception const&) {
                continue;
            }
            // Converting the returned amounts to Exact lets the comparisons below run without any
            // further rounding.
            Exact const up = exactOf(results.up);
            Exact const down = exactOf(results.down);
            Exact const plain = exactOf(results.plain);
            EXPECT_LE(down, plain) << context;
            EXPECT_LE(plain, up) << context;
            if (nativePair) {
                // Below a tenth of a drop, whether rounding gives a drop is the switches' business.
                if (abs(exact) < Exact(1, 10))
                    continue;
                // For native results, up and down must each equal wholeUnits of the exact value in
                // the same direction.
                EXPECT_EQ(up, wholeUnits(exact, true)) << context;
                EXPECT_EQ(down, wholeUnits(exact, false)) << context;
            } else {
                // Issued results must match sixteenDigits member by member, so a right value in
                // the wrong normalisation fails too.
                EXPECT_TRUE(sameNumber(results.up, sixteenDigits(exact, true))) << context << " up " << results.up;
                EXPECT_TRUE(sameNumber(results.down, sixteenDigits(exact, false)))
                    << context << " down " << results.down;
            }
            // 1500 draws give at most 3000 checks. The expectation that more than 2000 survive
            // keeps exceptions and small native results from hiding the rounding paths.
            ++checked;
        }
    }
    // The draw has to reach the rounding code, not only the errors.
    EXPECT_GT(checked, 2000);
}

} // namespace
