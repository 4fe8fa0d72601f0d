/*
 * Checks STAmount, which holds either a native drop count or an issued value tied to a currency
 * and issuer. Canonical issued amounts keep a mantissa from 10^15 to 10^16-1 and an exponent from
 * -96 to 80, with zero held as mantissa 0 and exponent -100. Native amounts keep exponent 0 and at
 * most maxNative drops. The tests cover the wire format, canonical scaling, constructors, value
 * and labelled text, JSON output, parsing from text and JSON, comparison, in-place copying and the
 * exchangeRate encoding. Most cases compare an expected mantissa, exponent and sign, or the exact
 * message of the exception thrown.
 */
#include "foundation/Hex.h"
#include "foundation/LexicalCast.h"
#include "protocol/AmountArithmetic.h"
#include "protocol/STAmount.h"
#include "protocol/Serializer.h"
#include "tests/support/Amounts.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ondine;

// 10^15, the smallest mantissa a canonical non-zero issued amount keeps.
constexpr std::uint64_t e15 = 1000000000000000ULL;

// Hex of the currency followed by the issuer: the 40 bytes that follow the eight-byte value word
// of an issued amount on the wire.
std::string pairHex(CurrencyIssuer const& pair)
{
    return toHex(pair.currency) + toHex(pair.issuer);
}

using kox::test::accountEndingIn;
using kox::test::bytesOf;
using kox::test::errorOf;
using kox::test::expectMembers;
using kox::test::issued;
using kox::test::Members;
using kox::test::usd;
using kox::test::wireHex;

// Reads an amount as field fdAmount and also requires every byte to be consumed, so a reader that
// stops early fails even when the value matches.
STAmount readAmount(std::string const& hex)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    STAmount amount(iter, fdAmount);
    EXPECT_EQ(iter.remaining(), 0u) << hex;
    return amount;
}

// Native amounts are one 64-bit word with no currency or issuer.
TEST(STAmountWire, nativeAmounts)
{
    struct Case {
        STAmount amount;
        std::string hex;
    };
    Case const cases[] = {
        {STAmount(1000000, false), "40000000000F4240"},
        {STAmount(1, true), "0000000000000001"},
        {STAmount(0, false), "4000000000000000"},
        {STAmount(0, true), "4000000000000000"},
        {STAmount(1, false), "4000000000000001"},
        {STAmount(STAmount::maxNative, false), "416345785D8A0000"},
        {STAmount(STAmount::maxNative, true), "016345785D8A0000"},
    };
    // Both zero cases write the same word, so a negative zero never reaches the wire. The reader
    // refuses the word that would spell one (see readerErrors).
    for (auto const& c : cases) {
        EXPECT_EQ(wireHex(c.amount), c.hex);
        // Reading back must give an equal native value with exponent 0, tagged with the fdAmount
        // field passed to readAmount.
        STAmount const back = readAmount(c.hex);
        EXPECT_EQ(back, c.amount) << c.hex;
        EXPECT_TRUE(back.native());
        EXPECT_EQ(back.exponent(), 0);
        EXPECT_EQ(&back.fieldDef(), &fdAmount);
    }
}

// An issued amount writes its value word followed by currency and issuer.
TEST(STAmountWire, issuedAmounts)
{
    struct Case {
        Members members;
        std::string word;
    };
    Case const cases[] = {
        {{0, -100, false}, "8000000000000000"},
        {{e15, -15, false}, "D4838D7EA4C68000"},
        {{e15, -15, true}, "94838D7EA4C68000"},
        {{1500000000000000, -15, false}, "D485543DF729C000"},
        {{9999999999999999, 80, false}, "EC6386F26FC0FFFF"},
        {{e15, -96, false}, "C0438D7EA4C68000"},
    };
    // Members are checked after reading, not only equality, so a canonical zero must come back as
    // mantissa 0 with exponent -100.
    for (auto const& c : cases) {
        STAmount const amount(usd(), c.members.mantissa, c.members.exponent, c.members.negative);
        std::string const hex = c.word + pairHex(usd());
        EXPECT_EQ(wireHex(amount), hex);
        STAmount const back = readAmount(hex);
        EXPECT_FALSE(back.native());
        expectMembers(back, c.members, hex);
        EXPECT_EQ(back.issue().currency, usd().currency);
        EXPECT_EQ(back.issue().issuer, usd().issuer);
    }
}

// Each malformed input must throw with exactly this message. The cases cover a negative-zero
// native word, an issued word paired with a zero currency or zero issuer, and issued values
// outside the canonical ranges. They also cover input that ends before the value word or before
// currency and issuer are complete.
TEST(STAmountWire, readerErrors)
{
    std::string const zeroPair(80, '0');
    // A real currency followed by forty zero hex digits, so only the issuer is zero.
    std::string const zeroIssuer = toHex(usd().currency) + std::string(40, '0');
    std::string const goodPair = pairHex(usd());
    struct Case {
        std::string hex;
        std::string error;
    };
    Case const cases[] = {
        {"0000000000000000", "negative zero is not canonical"},
        {"8000000000000000" + zeroPair, "invalid native currency"},
        {"D4838D7EA4C68000" + zeroPair, "invalid native currency"},
        {"8000000000000000" + zeroIssuer, "invalid native account"},
        {"8040000000000000" + goodPair, "invalid currency value"},      // offset 513, mantissa 0
        {"C000000000000000" + goodPair, "invalid currency value"},      // positive zero
        {"D4838D7EA4C67FFF" + goodPair, "invalid currency value"},      // mantissa below 10^15
        {"D4A386F26FC10000" + goodPair, "invalid currency value"},      // mantissa 10^16
        {"C0038D7EA4C68000" + goodPair, "invalid currency value"},      // exponent -97
        {"EC838D7EA4C68000" + goodPair, "invalid currency value"},      // exponent 81
        {"40000000000F42", "invalid SerialIter get64"},
        {"D4838D7EA4C68000" + toHex(usd().currency), "invalid SerialIter getBitString"},
        {"D4838D7EA4C68000", "invalid SerialIter getBitString"},
    };
    for (auto const& c : cases) {
        Blob const bytes = bytesOf(c.hex);
        // The amount is built inside the lambda, so the exception checked is the one the reading
        // constructor throws.
        EXPECT_EQ(errorOf([&] {
                      SerialIter iter(bytes.data(), bytes.size());
                      STAmount const amount(iter, fdAmount);
                  }),
                  c.error)
            << c.hex;
    }
}

// makeFromSerial reads the same encoding but returns an owning pointer, tagged here with fdFee
// rather than fdAmount.
TEST(STAmountWire, makeFromSerialReadsOntoTheHeap)
{
    Blob const bytes = bytesOf("40000000000F4240");
    SerialIter iter(bytes.data(), bytes.size());
    auto const amount = STAmount::makeFromSerial(iter, fdFee);
    EXPECT_EQ(*amount, STAmount(1000000, false));
    EXPECT_EQ(&amount->fieldDef(), &fdFee);
}

// Input for the checked constructor, plus either the members it must normalise to or the exception
// text it must throw. An empty error means the build must succeed.
struct CanonicalCase {
    std::uint64_t mantissa;
    int exponent;
    bool negative;
    Members expected;
    std::string error;
};

// Besides the members, native() must follow whether the pair's currency is zero.
void expectCanonical(CurrencyIssuer const& pair, CanonicalCase const& c)
{
    std::string const context = std::to_string(c.mantissa) + "e" + std::to_string(c.exponent);
    if (!c.error.empty()) {
        EXPECT_EQ(errorOf([&] { STAmount(fdAmount, pair, c.mantissa, c.exponent, c.negative); }), c.error) << context;
        return;
    }
    STAmount const amount(fdAmount, pair, c.mantissa, c.exponent, c.negative);
    expectMembers(amount, c.expected, context);
    EXPECT_EQ(amount.native(), pair.currency.isZero()) << context;
}

// Native values are scaled to exponent 0 by dividing or multiplying by ten, with truncation:
// 123e-1 becomes 12, and 5e-1 becomes 0 and loses its sign. Exactly 1e17 is maxNative. UINT64_MAX
// divided by 100 is 184467440737095516, still above maxNative and refused, while dividing by 1000
// gives 18446744073709551, which fits.
TEST(STAmountCanonical, nativeRange)
{
    CanonicalCase const cases[] = {
        {123, -1, true, {12, 0, true}, ""},
        {5, -1, true, {0, 0, false}, ""},  // nothing left: zero, never negative zero
        {5, INT_MIN, false, {0, 0, false}, ""},
        {7, 0, true, {7, 0, true}, ""},
        {0, 5, true, {0, 0, false}, ""},
        {1, 17, false, {STAmount::maxNative, 0, false}, ""},
        {10000000000000000ULL, 1, false, {STAmount::maxNative, 0, false}, ""},
        {10000000000000001ULL, 1, false, {}, "Native currency amount out of range"},
        {1, 18, false, {}, "Native currency amount out of range"},
        {203, 18, false, {}, "Native currency amount out of range"},
        {1, 64, false, {}, "Native currency amount out of range"},
        {1, INT_MAX, false, {}, "Native currency amount out of range"},
        {STAmount::maxNative + 1, 0, false, {}, "Native currency amount out of range"},
        {UINT64_MAX, 0, false, {}, "Native currency amount out of range"},
        {UINT64_MAX, -2, false, {}, "Native currency amount out of range"},
        {UINT64_MAX, -3, false, {18446744073709551ULL, 0, false}, ""},
    };
    for (auto const& c : cases)
        expectCanonical(nativeCurrencyIssuer(), c);
}

// Issued values are scaled until the mantissa has 16 digits. For example, 1e0 becomes 10^15 e-15,
// and UINT64_MAX, with 20 digits, drops four to 1844674407370955 e4. An exponent above 80 after
// scaling throws "value overflow", while below -96 the amount becomes canonical positive zero.
TEST(STAmountCanonical, issuedRange)
{
    CanonicalCase const cases[] = {
        {1, 0, false, {e15, -15, false}, ""},
        {0, 7, true, {0, -100, false}, ""},
        {UINT64_MAX, 0, true, {1844674407370955, 4, true}, ""},
        {9999999999999999, 80, false, {9999999999999999, 80, false}, ""},
        {1, 95, false, {e15, 80, false}, ""},
        {1, 96, false, {}, "value overflow"},
        {10000000000000000ULL, 80, false, {}, "value overflow"},
        {1, INT_MAX, false, {}, "value overflow"},
        {e15, -96, true, {e15, -96, true}, ""},
        {1, -81, false, {e15, -96, false}, ""},
        {1, -82, true, {0, -100, false}, ""},  // too small: zero, not negative
        {UINT64_MAX, INT_MIN, false, {0, -100, false}, ""},
        {99999999999999999ULL, -97, false, {9999999999999999, -96, false}, ""},  // truncates, no rounding
    };
    for (auto const& c : cases)
        expectCanonical(usd(), c);
}

TEST(STAmountCanonical, nativeFollowsTheCurrency)
{
    // Whatever the trailing flags say, native() follows the pair. USD gives an issued 5 * 10^15
    // e-15, and the native pair gives 5 plain drops.
    STAmount const claimedNative(fdAmount, usd(), 5, 0, true, false);
    EXPECT_FALSE(claimedNative.native());
    expectMembers(claimedNative, {5 * e15, -15, false}, "issued");
    STAmount const claimedIssued(fdAmount, nativeCurrencyIssuer(), 5, 0, false, false);
    EXPECT_TRUE(claimedIssued.native());
    EXPECT_EQ(claimedIssued.mantissa(), 5u);

    // Unchecked stores the members exactly as given, and native() reports true even for a USD
    // pair. makeCanonical then rescales 5e3 to 5 * 10^15 e-12 and re-derives native from the
    // currency.
    STAmount unchecked(fdAmount, usd(), 5, 3, true, true, STAmount::Unchecked());
    expectMembers(unchecked, {5, 3, true}, "unchecked");
    EXPECT_TRUE(unchecked.native());
    unchecked.makeCanonical();
    expectMembers(unchecked, {5 * e15, -12, true}, "made canonical");
    EXPECT_FALSE(unchecked.native());
    // A constructor without a field argument tags the amount with fdGeneric.
    EXPECT_EQ(&STAmount(usd(), 1, 1, false, false, STAmount::Unchecked()).fieldDef(), &fdGeneric);
}

// Signed drop counts are stored as magnitude plus sign. The magnitude of INT64_MIN, 2^63, does not
// fit int64 but fits the uint64 mantissa, and signedDrops maps it back exactly.
TEST(STAmountConstructors, signedInputs)
{
    STAmount const fee(fdFee, std::int64_t{-5});
    EXPECT_TRUE(fee.native());
    expectMembers(fee, {5, 0, true}, "fee");
    EXPECT_EQ(&fee.fieldDef(), &fdFee);

    STAmount const most(fdFee, std::numeric_limits<std::int64_t>::min());
    expectMembers(most, {9223372036854775808ULL, 0, true}, "most negative drops");
    EXPECT_EQ(signedDrops(most), std::numeric_limits<std::int64_t>::min());

    expectMembers(STAmount(fdFee, std::uint64_t{9}, true), {9, 0, true}, "drops and sign");
    // The field-plus-uint64 constructor keeps a negative zero as given, whereas the wallet form
    // STAmount(0, true) gives a positive zero.
    expectMembers(STAmount(fdFee, std::uint64_t{0}, true), {0, 0, true}, "taken as given");
    expectMembers(STAmount(0, true), {0, 0, false}, "wallet zero");
    expectMembers(STAmount(5, true), {5, 0, true}, "wallet negative");
    EXPECT_EQ(&STAmount(5, true).fieldDef(), &fdGeneric);

    // Signed issued mantissas: INT64_MIN, 19 digits, is cut to 16 digits with exponent 3, while
    // INT_MIN, 10 digits, is padded by six zeros to exponent -6.
    expectMembers(STAmount(usd(), std::numeric_limits<std::int64_t>::min(), 0), {9223372036854775, 3, true},
                  "most negative mantissa");
    expectMembers(STAmount(usd(), std::int64_t{-2}, 0), {2 * e15, -15, true}, "int64 mantissa");
    expectMembers(STAmount(usd(), INT_MIN, 0), {2147483648000000, -6, true}, "most negative int");
    expectMembers(STAmount(usd(), -7, 1), {7 * e15, -14, true}, "int");
    expectMembers(issued(usd(), std::uint32_t{4000000000u}, 0, false), {4 * e15, -6, false}, "uint32");
    expectMembers(STAmount(fdLimitAmount, usd(), 3, 0, true), {3 * e15, -15, true}, "field and pair");
    EXPECT_EQ(&STAmount(fdLimitAmount, usd(), 3, 0, true).fieldDef(), &fdLimitAmount);
}

// IOUAmount and QIVAmount convert into STAmount, and asIOUAmount and asQIVAmount convert back.
// Each as-conversion throws when the amount is of the other kind.
TEST(STAmountConstructors, fromLightValues)
{
    STAmount const fromIou(IOUAmount(std::numeric_limits<std::int64_t>::min(), 0), usd());
    expectMembers(fromIou, {9223372036854775, 3, true}, "IOU");
    EXPECT_FALSE(fromIou.native());
    expectMembers(STAmount(IOUAmount(0, 0), usd()), {0, -100, false}, "IOU zero");

    STAmount const drops(QIVAmount(-3));
    EXPECT_TRUE(drops.native());
    expectMembers(drops, {3, 0, true}, "QIV");
    // The 2^63 drops of INT64_MIN exceed maxNative, so the conversion throws the native range
    // error.
    EXPECT_EQ(errorOf([] { STAmount(QIVAmount(std::numeric_limits<std::int64_t>::min())); }),
              "Native currency amount out of range");

    EXPECT_EQ(STAmount(42, true).asQIVAmount().drops(), -42);
    // asIOUAmount folds the sign into the mantissa: negative 15e-1 becomes -1500000000000000 e-15.
    IOUAmount const back = issued(usd(), 15, -1, true).asIOUAmount();
    EXPECT_EQ(back.mantissa(), -1500000000000000);
    EXPECT_EQ(back.exponent(), -15);

    EXPECT_EQ(errorOf([] { (void)issued(usd(), 1, 0, false).asQIVAmount(); }),
              "Cannot return non-native STAmount as QIVAmount");
    EXPECT_EQ(errorOf([] { (void)STAmount(1, false).asIOUAmount(); }), "Cannot return native STAmount as IOUAmount");
    EXPECT_EQ(errorOf([] { (void)signedDrops(issued(usd(), 1, 0, false)); }), "amount is not native!");
    EXPECT_EQ(signedDrops(STAmount(7, true)), -7);
}

// Both conversion failures are std::logic_error or a type derived from it.
TEST(STAmountConstructors, asLogicErrors)
{
    EXPECT_THROW((void)issued(usd(), 1, 0, false).asQIVAmount(), std::logic_error);
    EXPECT_THROW((void)STAmount(1, false).asIOUAmount(), std::logic_error);
}

// valueText writes native amounts as plain signed integers. Issued amounts are written plainly at
// exponent 0 and from -25 to -5, with trailing fraction zeros dropped, so 1500000000000000e-15
// gives "1.5". Any other exponent gives mantissa, "e" and exponent, as with e-4, e-26 and e1.
// labeledText appends the currency and then the issuer, or only the currency for a native amount;
// the placeholder issuer and the unset currency print as "1".
TEST(STAmountText, valueAndLabeledText)
{
    CurrencyIssuer const placeholderUsd(usd().currency, placeholderAccount());
    struct Case {
        STAmount amount;
        std::string text;
        std::string labeled;
    };
    Case const cases[] = {
        {STAmount(1000000, false), "1000000", "1000000/KOX"},
        {STAmount(5, true), "-5", "-5/KOX"},
        {STAmount(0, false), "0", "0/KOX"},
        {issued(placeholderUsd, 1500000000000000, -15, false), "1.5", "1.5/USD/1"},
        {issued(placeholderUsd, 1500000000000000, -15, true), "-1.5", "-1.5/USD/1"},
        {issued(placeholderUsd, 0, 0, false), "0", "0/USD/1"},
        {issued(placeholderUsd, 1234567890123456, -4, false), "1234567890123456e-4", "1234567890123456e-4/USD/1"},
        {issued(placeholderUsd, 1234567890123456, -20, false), "0.00001234567890123456",
         "0.00001234567890123456/USD/1"},
        {issued(placeholderUsd, 9999999999999999, -20, true), "-0.00009999999999999999",
         "-0.00009999999999999999/USD/1"},
        {issued(placeholderUsd, e15, -25, false), "0.0000000001", "0.0000000001/USD/1"},
        {issued(placeholderUsd, e15, -26, false), "1000000000000000e-26", "1000000000000000e-26/USD/1"},
        {issued(placeholderUsd, e15, -5, false), "10000000000", "10000000000/USD/1"},
        {issued(placeholderUsd, e15, 0, false), "1000000000000000", "1000000000000000/USD/1"},
        {issued(placeholderUsd, e15, 1, false), "1000000000000000e1", "1000000000000000e1/USD/1"},
        {issued(placeholderUsd, 1234567890123456, -10, false), "123456.7890123456", "123456.7890123456/USD/1"},
        {issued(usd(), e15, -15, false), "1", "1/USD/" + accountToText(usd().issuer)},
        {issued(unsetCurrencyIssuer(), e15, -15, false), "1", "1/1/1"},
        {STAmount(fdAmount, nativeCurrencyIssuer(), 25, -1, false, false, STAmount::Unchecked()), "25e-1",
         "25e-1/KOX/0"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.amount.valueText(), c.text);
        EXPECT_EQ(c.amount.labeledText(), c.labeled);
    }
}

// Mantissas outside 16 digits still print. A 20-digit mantissa at exponent 0 prints in full, and
// 15e-5 falls in the plain range and prints as 0.00015.
TEST(STAmountText, uncheckedMantissasStillPrintTheirDigits)
{
    STAmount const wide(usd(), 12345678901234567890ULL, 0, false, false, STAmount::Unchecked());
    EXPECT_EQ(wide.valueText(), "12345678901234567890");
    STAmount const narrow(usd(), 15, -5, false, false, STAmount::Unchecked());
    EXPECT_EQ(narrow.valueText(), "0.00015");
}

TEST(STAmountJson, rendering)
{
    // Native JSON is a string of the signed drop count, not a number.
    EXPECT_EQ(STAmount(1000000, false).toJson(0), Json::Element("1000000"));
    EXPECT_EQ(STAmount(1, true).toJson(0), Json::Element("-1"));

    // Issued JSON is an object with exactly the members value, currency and issuer.
    Json::Element const json = issued(usd(), 1500000000000000, -15, true).toJson(0);
    ASSERT_TRUE(json.holdsObject());
    EXPECT_EQ(json.count(), 3u);
    EXPECT_EQ(json["value"], Json::Element("-1.5"));
    EXPECT_EQ(json["currency"], Json::Element("USD"));
    EXPECT_EQ(json["issuer"], Json::Element(accountToText(usd().issuer)));

    // writeJson fills the given element with the same rendering as toJson.
    Json::Element target;
    STAmount(7, false).writeJson(target);
    EXPECT_EQ(target, Json::Element("7"));
}

// amountFromText normalises like the checked constructor. A sign, a fraction and an e or E
// exponent are accepted, and every zero comes out as positive canonical zero. Exponents too small
// to represent, even past the int range, give zero rather than an error.
TEST(STAmountParse, issuedText)
{
    struct Case {
        std::string text;
        Members expected;
    };
    Case const cases[] = {
        {"1.5", {1500000000000000, -15, false}},
        {"-1.5", {1500000000000000, -15, true}},
        {"+7", {7 * e15, -15, false}},
        {"0", {0, -100, false}},
        {"-0", {0, -100, false}},
        {"0.000", {0, -100, false}},
        {"1e3", {e15, -12, false}},
        {"1E-3", {e15, -18, false}},
        {"1e+3", {e15, -12, false}},
        {"2.5e-3", {2500000000000000, -18, false}},
        {"0.0000000000000000000000000000001", {e15, -46, false}},
        {"12345678901234567890", {1234567890123456, 4, false}},
        {"1e95", {e15, 80, false}},
        {"9999999999999999e80", {9999999999999999, 80, false}},
        {"1e-81", {e15, -96, false}},
        {"1e-82", {0, -100, false}},
        {"-1e-2147483649", {0, -100, false}},
        {"1e-99999999999999999999999999", {0, -100, false}},
        {"5e-1000000000000000000000000000000000000000", {0, -100, false}},
    };
    for (auto const& c : cases) {
        STAmount const amount = amountFromText(usd(), c.text);
        expectMembers(amount, c.expected, c.text);
        EXPECT_FALSE(amount.native()) << c.text;
        EXPECT_EQ(amount.issue().issuer, usd().issuer);
        EXPECT_EQ(&amount.fieldDef(), &fdGeneric);
    }
    // Text round trip: 1.5 parses and prints back unchanged.
    EXPECT_EQ(amountFromText(usd(), "1.5").valueText(), "1.5");
}

// Native text is scaled to whole drops the same way. Both 10e16 and 1e17 reach maxNative,
// 123456789e-3 truncates to 123456, and -5e-1 becomes positive zero.
TEST(STAmountParse, nativeText)
{
    struct Case {
        std::string text;
        Members expected;
    };
    Case const cases[] = {
        {"1e6", {1000000, 0, false}},
        {"-25", {25, 0, true}},
        {"-0", {0, 0, false}},
        {"100000000000000000", {STAmount::maxNative, 0, false}},
        {"1e17", {STAmount::maxNative, 0, false}},
        {"10e16", {STAmount::maxNative, 0, false}},
        {"123456789e-3", {123456, 0, false}},
        {"-5e-1", {0, 0, false}},
        {"7e-99999999999999999999", {0, 0, false}},
    };
    for (auto const& c : cases) {
        STAmount const amount = amountFromText(nativeCurrencyIssuer(), c.text);
        expectMembers(amount, c.expected, c.text);
        EXPECT_TRUE(amount.native()) << c.text;
    }
}

// Text must match the number grammar exactly: no leading zero before another digit, no bare or
// trailing dot, no dangling exponent, whitespace, hex, comma or word. Thirty-three digits are
// refused as overlong. A 20-digit mantissa above UINT64_MAX fails in the lexical cast, whereas
// 12345678901234567890, below it, parses in issuedText. Native text may not contain a point even
// when the value is whole, as in 1.5e6.
TEST(STAmountParse, refusedText)
{
    struct Case {
        CurrencyIssuer pair;
        std::string text;
        std::string error;
    };
    std::string const thirtyThree = "1." + std::string(32, '0');
    // A real currency with the zero account as issuer, refused even for the value 0.
    CurrencyIssuer const noIssuer(usd().currency, zeroAccount());
    Case const cases[] = {
        {usd(), "01", "Number '01' is not valid"},
        {usd(), "00", "Number '00' is not valid"},
        {usd(), "1.", "Number '1.' is not valid"},
        {usd(), ".5", "Number '.5' is not valid"},
        {usd(), "1e", "Number '1e' is not valid"},
        {usd(), "1e-", "Number '1e-' is not valid"},
        {usd(), "", "Number '' is not valid"},
        {usd(), "-", "Number '-' is not valid"},
        {usd(), "--1", "Number '--1' is not valid"},
        {usd(), " 1", "Number ' 1' is not valid"},
        {usd(), "1 ", "Number '1 ' is not valid"},
        {usd(), "5\n", "Number '5\n' is not valid"},
        {usd(), "\n5", "Number '\n5' is not valid"},
        {usd(), "5\r", "Number '5\r' is not valid"},
        {usd(), "1\n2", "Number '1\n2' is not valid"},
        {usd(), "1e1.5", "Number '1e1.5' is not valid"},
        {usd(), "0x10", "Number '0x10' is not valid"},
        {usd(), "1,5", "Number '1,5' is not valid"},
        {usd(), "e5", "Number 'e5' is not valid"},
        {usd(), "inf", "Number 'inf' is not valid"},
        {usd(), thirtyThree, "Number '" + thirtyThree + "' is overlong"},
        {usd(), std::string(33, '9'), "Number '" + std::string(33, '9') + "' is overlong"},
        {usd(), "99999999999999999999", "bad cast"},
        {usd(), "1e96", "value overflow"},
        {usd(), "10000000000000000e80", "value overflow"},
        {usd(), "1e2147483648", "value overflow"},
        {usd(), "1e99999999999999999999999999", "value overflow"},
        {noIssuer, "1", "invalid issuer"},
        {noIssuer, "0", "invalid issuer"},
        {nativeCurrencyIssuer(), "1.0", "KOX must be specified in integral drops."},
        {nativeCurrencyIssuer(), "1.5e6", "KOX must be specified in integral drops."},
        {nativeCurrencyIssuer(), "100000000000000001", "Native currency amount out of range"},
        {nativeCurrencyIssuer(), "1e18", "Native currency amount out of range"},
        {nativeCurrencyIssuer(), "203e18", "Native currency amount out of range"},
        {nativeCurrencyIssuer(), "1e64", "Native currency amount out of range"},
        {nativeCurrencyIssuer(), "1e99999999999999999999", "Native currency amount out of range"},
        {nativeCurrencyIssuer(), "18446744073709551616", "bad cast"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(errorOf([&] { amountFromText(c.pair, c.text); }), c.error) << c.text;
    // The cast failure has the type gorm::BadLexicalCast, and other refusals are
    // std::runtime_error or a type derived from it.
    EXPECT_THROW(amountFromText(usd(), "99999999999999999999"), gorm::BadLexicalCast);
    EXPECT_THROW(amountFromText(usd(), "x"), std::runtime_error);
}

// Builds the value, currency and issuer object form. Value and issuer are taken as elements so
// tests can supply wrong types.
Json::Element issuedObject(Json::Element value, std::string const& currency, Json::Element issuer)
{
    Json::Element object(Json::typeObject);
    object["value"] = value;
    object["currency"] = Json::Element(currency);
    object["issuer"] = issuer;
    return object;
}

// Builds a JSON array of the given elements in order. An empty vector gives an empty array, not
// null.
Json::Element arrayOf(std::vector<Json::Element> const& elements)
{
    Json::Element array(Json::typeArray);
    for (auto const& element : elements)
        array.pushBack(element);
    return array;
}

// All six spellings must give the same 1.5 USD: strings separated by slashes, spaces, or a comma
// and a tab with the currency in lower case, the object form, the three-element array, and an
// object with the issuer as hex instead of account text. The field passed in is kept.
TEST(STAmountParse, jsonFormsAgree)
{
    std::string const issuer = accountToText(usd().issuer);
    STAmount const expected = issued(usd(), 1500000000000000, -15, false);
    std::vector<Json::Element> const forms = {
        Json::Element("1.5/USD/" + issuer),
        Json::Element("1.5 USD " + issuer),
        Json::Element("1.5,usd\t" + issuer),
        issuedObject(Json::Element("1.5"), "USD", Json::Element(issuer)),
        arrayOf({Json::Element("1.5"), Json::Element("USD"), Json::Element(issuer)}),
        issuedObject(Json::Element("1.5"), "USD", Json::Element(toHex(usd().issuer))),
    };
    for (auto const& form : forms) {
        STAmount const amount = amountFromJsonElement(fdSendMax, form);
        EXPECT_EQ(amount, expected) << form.toStyledText();
        EXPECT_EQ(amount.issue().issuer, usd().issuer) << form.toStyledText();
        EXPECT_EQ(&amount.fieldDef(), &fdSendMax);
    }
}

// A string or integer with no currency gives native drops. A native string may name KOX, leave the
// currency empty or even carry an issuer. An array takes its first element as the value, giving
// zero drops when empty and 9 for the pair 9 and 3. Object values may be signed or unsigned
// integers, and a lower-case currency is accepted.
TEST(STAmountParse, jsonValues)
{
    std::string const issuer = accountToText(usd().issuer);
    struct Case {
        Json::Element json;
        bool native;
        Members expected;
    };
    Case const cases[] = {
        {Json::Element("1000000"), true, {1000000, 0, false}},
        {Json::Element("-3"), true, {3, 0, true}},
        {Json::Element(5), true, {5, 0, false}},
        {Json::Element(-5), true, {5, 0, true}},
        {Json::Element(INT_MIN), true, {2147483648u, 0, true}},
        {Json::Element(4000000000u), true, {4000000000u, 0, false}},
        {Json::Element("1e6"), true, {1000000, 0, false}},
        {Json::Element("7/KOX"), true, {7, 0, false}},
        {Json::Element("7//"), true, {7, 0, false}},
        {Json::Element("7/KOX/" + issuer), true, {7, 0, false}},
        {arrayOf({}), true, {0, 0, false}},
        {arrayOf({Json::Element("9")}), true, {9, 0, false}},
        {arrayOf({Json::Element(9), Json::Element(3)}), true, {9, 0, false}},
        {issuedObject(Json::Element(5), "USD", Json::Element(issuer)), false, {5 * e15, -15, false}},
        {issuedObject(Json::Element(-5), "USD", Json::Element(issuer)), false, {5 * e15, -15, true}},
        {issuedObject(Json::Element(5u), "usd", Json::Element(issuer)), false, {5 * e15, -15, false}},
        {issuedObject(Json::Element("-0"), "USD", Json::Element(issuer)), false, {0, -100, false}},
    };
    for (auto const& c : cases) {
        STAmount const amount = amountFromJsonElement(fdGeneric, c.json);
        EXPECT_EQ(amount.native(), c.native) << c.json.toStyledText();
        expectMembers(amount, c.expected, c.json.toStyledText());
    }
}

// Null, and any object naming no currency or the native one, are refused. A string of more than
// three parts, a bad currency, or an issuer that is missing, malformed, zero or not a string each
// have their own message. Floating-point, boolean, null and object values are an invalid amount
// type. The comma in "1,5" is a separator, so 5 is read as the currency and refused.
TEST(STAmountParse, jsonErrors)
{
    std::string const issuer = accountToText(usd().issuer);
    // An object with a value but no currency counts as native and is therefore refused as an
    // object.
    Json::Element nativeObject(Json::typeObject);
    nativeObject["value"] = Json::Element("5");
    struct Case {
        Json::Element json;
        std::string error;
    };
    Case const cases[] = {
        {Json::Element(), "KOX may not be specified with a null Json value"},
        {nativeObject, "KOX may not be specified as an object"},
        {issuedObject(Json::Element("1"), "KOX", Json::Element(issuer)), "KOX may not be specified as an object"},
        {issuedObject(Json::Element("1"), "", Json::Element(issuer)), "KOX may not be specified as an object"},
        {Json::Element("1 2 3 4"), "invalid amount string"},
        {Json::Element("1/USD/" + issuer + "/"), "invalid amount string"},
        {Json::Element("1,,,"), "invalid amount string"},
        {Json::Element(""), "Number '' is not valid"},
        {Json::Element("1.5"), "KOX must be specified in integral drops."},
        {Json::Element("1,5"), "invalid currency"},
        {Json::Element("1/USDX/" + issuer), "invalid currency"},
        {Json::Element("1.5/USD"), "invalid issuer"},
        {Json::Element("1.5/USD/"), "invalid issuer"},
        {Json::Element("1.5/USD/junk"), "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element(7)), "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element()), "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element(std::string(40, 'G'))), "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element("0x" + std::string(37, '0') + "1")),
         "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element(" " + std::string(38, '0') + "1")), "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element(std::string(40, '0'))), "invalid issuer"},
        {issuedObject(Json::Element("1"), "USD", Json::Element(accountToText(zeroAccount()))), "invalid issuer"},
        {issuedObject(Json::Element("1"), std::string(40, '0'), Json::Element(issuer)), "invalid issuer"},
        {issuedObject(Json::Element(1.5), "USD", Json::Element(issuer)), "invalid amount type"},
        {issuedObject(Json::Element(true), "USD", Json::Element(issuer)), "invalid amount type"},
        {issuedObject(Json::Element(), "USD", Json::Element(issuer)), "invalid amount type"},
        {issuedObject(Json::Element(Json::typeObject), "USD", Json::Element(issuer)), "invalid amount type"},
        {Json::Element(1.5), "invalid amount type"},
        {Json::Element(true), "invalid amount type"},
        {issuedObject(Json::Element("1.5.5"), "USD", Json::Element(issuer)), "Number '1.5.5' is not valid"},
        {issuedObject(Json::Element("1e96"), "USD", Json::Element(issuer)), "value overflow"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(errorOf([&] { amountFromJsonElement(fdGeneric, c.json); }), c.error) << c.json.toStyledText();
}

// On success the target takes the parsed value but keeps its own field. On failure it is left as
// it was, false is returned, and two warnings are logged: one for the throw and one for the catch.
TEST(STAmountParse, tryParseKeepsTheFieldAndLogsFailures)
{
    STAmount target(fdAmount, std::int64_t{1});
    EXPECT_TRUE(tryAmountFromJsonElement(target, Json::Element("42")));
    EXPECT_EQ(target, STAmount(42, false));
    EXPECT_EQ(&target.fieldDef(), &fdAmount);

    kox::test::ScopedDiagnosticCapture capture(gorm::warning);
    EXPECT_FALSE(tryAmountFromJsonElement(target, Json::Element("1 2 3 4")));
    EXPECT_EQ(target, STAmount(42, false));
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{
                                   "Throwing exception of type std::runtime_error: invalid amount string",
                                   "amountFromJsonNoThrow: caught: invalid amount string",
                               }));

    // A target built without a field stays fdGeneric after parsing. The lexical-cast failure also
    // returns false instead of escaping.
    STAmount loose(0, false);
    EXPECT_TRUE(tryAmountFromJsonElement(loose, Json::Element("3")));
    EXPECT_EQ(&loose.fieldDef(), &fdGeneric);
    EXPECT_FALSE(tryAmountFromJsonElement(loose, Json::Element("99999999999999999999")));
}

// With capture at gorm::error, a failed parse records nothing, so its messages are below error
// level.
TEST(STAmountParse, tryParseIsQuietAboveWarning)
{
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    STAmount target(0, false);
    EXPECT_FALSE(tryAmountFromJsonElement(target, Json::Element()));
    EXPECT_TRUE(capture.texts().empty());
}

// Equality compares value and currency but not issuer, so the same value under another issuer is
// equal. Native and issued amounts are unequal even at zero, and comparing with a plain STBase is
// never the same value.
TEST(STAmountCompare, equalityAndNegation)
{
    STAmount const a = issued(usd(), 15, -1, false);
    STAmount const otherIssuer = issued(CurrencyIssuer(usd().currency, accountEndingIn(2)), 15, -1, false);
    STAmount const eur = issued(CurrencyIssuer(currencyFromText("EUR"), accountEndingIn(1)), 15, -1, false);
    EXPECT_EQ(a, otherIssuer);
    EXPECT_TRUE(a.sameValue(otherIssuer));
    EXPECT_NE(a, eur);
    EXPECT_NE(a, -a);
    EXPECT_NE(issued(usd(), 1, 0, false), STAmount(1, false));
    EXPECT_NE(issued(usd(), 0, 0, false), STAmount(0, false));
    EXPECT_FALSE(STAmount(1, false).sameValue(STBase(fdAmount)));

    // Negation flips the sign, except that zero stays non-negative, and it keeps the field.
    EXPECT_TRUE((-a).negative());
    EXPECT_EQ(-(-a), a);
    EXPECT_FALSE((-STAmount(0, false)).negative());
    EXPECT_FALSE((-issued(usd(), 0, 0, false)).negative());
    EXPECT_EQ(&(-STAmount(fdFee, std::int64_t{3})).fieldDef(), &fdFee);
}

// holdsDefault is true for native zero but not for issued zero. setCurrencyIssuer swaps the pair,
// and native() with it, without rescaling: 7 e0 stays 7 e0 under USD.
TEST(STAmountCompare, defaultsAndPairChanges)
{
    EXPECT_TRUE(STAmount(0, false).holdsDefault());
    EXPECT_FALSE(STAmount(1, false).holdsDefault());
    EXPECT_FALSE(issued(usd(), 0, 0, false).holdsDefault());
    EXPECT_EQ(STAmount(0, false).typeId(), SerialTypeId::Amount);

    STAmount amount(7, false);
    amount.setCurrencyIssuer(usd());
    EXPECT_FALSE(amount.native());
    EXPECT_EQ(amount.mantissa(), 7u);
    EXPECT_EQ(amount.exponent(), 0);
    amount.setCurrencyIssuer(nativeCurrencyIssuer());
    EXPECT_TRUE(amount.native());
}

// copyInto builds the copy inside the buffer when the given size suffices, and the caller then
// ends it with an explicit destructor call. When the size is too small it returns a separate copy
// that the caller deletes.
TEST(STAmountCompare, copiesFitTheInPlaceBuffer)
{
    // 72 aligned bytes are enough for an in-place copy.
    alignas(std::max_align_t) unsigned char buffer[72];
    STAmount const amount = issued(usd(), 15, -1, true);
    STBase* copy = amount.copyInto(sizeof buffer, buffer);
    EXPECT_EQ(static_cast<void*>(copy), static_cast<void*>(buffer));
    EXPECT_EQ(*copy, amount);
    copy->~STBase();
    // One byte less than sizeof(STAmount) forces the separate copy even though the buffer itself
    // would fit.
    STBase* heap = amount.copyInto(sizeof(STAmount) - 1, buffer);
    EXPECT_NE(static_cast<void*>(heap), static_cast<void*>(buffer));
    EXPECT_EQ(*heap, amount);
    delete heap;
}

// A rate packs an issued quotient into 64 bits, with the top byte holding the exponent plus 100
// and the low bits the mantissa. Equal amounts give rateOne, and zero in either argument gives 0.
TEST(ExchangeRate, encoding)
{
    EXPECT_EQ(STAmount::rateOne, 0x55038D7EA4C68000ULL);
    EXPECT_EQ(exchangeRate(STAmount(1, false), STAmount(1, false)), STAmount::rateOne);
    EXPECT_EQ(exchangeRate(STAmount(250, false), STAmount(250, false)), STAmount::rateOne);
    EXPECT_EQ(exchangeRate(STAmount(0, false), STAmount(1, false)), 0u);
    EXPECT_EQ(exchangeRate(STAmount(1, false), STAmount(0, false)), 0u);
    // in / out = 1 / 2
    EXPECT_EQ(exchangeRate(issued(usd(), 2, 0, false), issued(usd(), 1, 0, false)),
              (std::uint64_t{84} << 56) | 5000000000000000ULL);
    // A quotient beyond the issued range has no rate.
    EXPECT_EQ(exchangeRate(issued(usd(), e15, -96, false), issued(usd(), e15, 80, false)), 0u);

    // amountFromRate unpacks a rate into an issued amount with the unset currency and the
    // placeholder issuer.
    STAmount const one = amountFromRate(STAmount::rateOne);
    expectMembers(one, {e15, -15, false}, "rate one");
    EXPECT_EQ(one.issue().currency, unsetCurrency());
    EXPECT_EQ(one.issue().issuer, placeholderAccount());
    // Rate 0 becomes canonical issued zero, never native.
    STAmount const none = amountFromRate(0);
    expectMembers(none, {0, -100, false}, "rate zero");
    EXPECT_FALSE(none.native());
    EXPECT_EQ(none.issue().currency, unsetCurrency());
    // Top byte 84 means exponent -16, so the mantissa 5 * 10^15 stands for one half.
    STAmount const half = amountFromRate((std::uint64_t{84} << 56) | 5000000000000000ULL);
    expectMembers(half, {5000000000000000ULL, -16, false}, "half");
}

} // namespace
