/*
 * Tests the wire, JSON and comparison behaviour of the list values STVector256 and STPathSet, and
 * of the PathElement steps that make up paths. readBack decodes hex through SerialIter and checks
 * how many bytes are left, while readError returns the message thrown by readValue. A Vector256 is
 * written as a byte count followed by 32-byte values. A path set is written as steps, each led by
 * a type byte whose bits say which of account (01), currency (10) and issuer (20) follow, with FF
 * between paths and 00 at the end.
 */
#include "foundation/Hex.h"
#include "protocol/STPathSet.h"
#include "protocol/STVector256.h"
#include "protocol/Serializer.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/ReadCases.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace ondine;

using kox::test::bytesOf;
using kox::test::wireHex;

// Reading must stop exactly expectRemaining bytes before the end, which catches readers that stop
// early or read too far.
template <typename T>
T readBack(std::string const& hex, std::size_t expectRemaining = 0)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    T value(iter, fdGeneric);
    EXPECT_EQ(iter.remaining(), expectRemaining) << hex;
    return value;
}

// Only constructs the value, so any throw reaches the caller.
template <typename T>
void readValue(std::string const& hex)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    T const value(iter, fdPaths);
}

template <typename T>
std::string readError(std::string const& hex)
{
    // errorOf runs the read and returns the message it throws, for comparing with the expected
    // text.
    return kox::test::errorOf([&] { readValue<T>(hex); });
}

Bits256 filled(std::uint8_t b)
{
    Bits256 value;
    std::fill(value.begin(), value.end(), b);
    return value;
}

// Setting the first and the last byte keeps the account non-zero, and the last byte tells accounts
// apart; account(1) ends in 01.
AccountIdentifier account(std::uint8_t last)
{
    AccountIdentifier id;
    id[0] = 0xA0;
    id[19] = last;
    return id;
}

std::string hex20(AccountIdentifier const& id) { return toHex(id); }

TEST(STVector256, wireJsonAndComparison)
{
    STVector256 const empty(fdHashes);
    // An empty vector writes only its zero count byte.
    EXPECT_EQ(wireHex(empty), "00");
    EXPECT_EQ(empty.toJson(0), Json::Element(Json::typeArray));
    EXPECT_TRUE(empty.holdsDefault());
    // The label is the field name followed by an empty value.
    EXPECT_EQ(empty.labeledText(), "Hashes = ");
    EXPECT_EQ(empty.typeId(), SerialTypeId::Vector256);

    STVector256 const two(fdAmendments, {filled(0x11), filled(0x22)});
    // The count 0x40 is 64 bytes, that is two 32-byte values, and the raw values follow it.
    std::string const wire = "40" + std::string(64, '1') + std::string(64, '2');
    EXPECT_EQ(wireHex(two), wire);
    Json::Element const json = two.toJson(0);
    ASSERT_EQ(json.count(), 2u);
    EXPECT_EQ(json[0u], Json::Element(std::string(64, '1')));
    EXPECT_EQ(json[1u], Json::Element(std::string(64, '2')));
    EXPECT_FALSE(two.holdsDefault());

    STVector256 const back = readBack<STVector256>(wire);
    EXPECT_TRUE(back.sameValue(two));
    // sameValue is sensitive to order and to length.
    EXPECT_FALSE(back.sameValue(STVector256(fdAmendments, {filled(0x22), filled(0x11)})));
    EXPECT_FALSE(back.sameValue(STVector256(fdAmendments, {filled(0x11)})));
    // A plain STBase with the field is not the same value as an empty vector.
    EXPECT_FALSE(empty.sameValue(STBase(fdHashes)));
}

TEST(STVector256, readerKeepsWholeValuesAndRefusesMissingBytes)
{
    // 33 bytes announced: one value, and the 33rd byte is consumed with it.
    STVector256 const one = readBack<STVector256>("21" + std::string(64, 'A') + "FF" + "77", 1);
    // The 77 after the announced bytes is the one byte expected to remain, and only the whole
    // 32-byte value is kept.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], filled(0xAA));

    // A count of 64 with only 32 bytes present fails in the raw read.
    EXPECT_EQ(readError<STVector256>("40" + std::string(64, 'A')), "invalid SerialIter getRaw");
    // With empty input, even the count byte cannot be read.
    EXPECT_EQ(readError<STVector256>(""), "invalid SerialIter get8");
}

TEST(STVector256, copyAndMovePlacement)
{
    STVector256 source(fdIndexes, {filled(1), filled(2)});
    alignas(std::max_align_t) unsigned char buffer[72];
    // With enough room, copyInto builds the copy inside the buffer, so it is destroyed by an
    // explicit destructor call rather than delete.
    STBase* copy = source.copyInto(sizeof buffer, buffer);
    EXPECT_EQ(static_cast<void*>(copy), static_cast<void*>(buffer));
    EXPECT_TRUE(copy->sameValue(source));
    copy->~STBase();

    // Given only 8 bytes, moveInto places the value elsewhere and it must be deleted; the source
    // is left empty.
    STBase* moved = source.moveInto(8, buffer);
    EXPECT_NE(static_cast<void*>(moved), static_cast<void*>(buffer));
    EXPECT_EQ(static_cast<STVector256*>(moved)->size(), 2u);
    EXPECT_EQ(source.size(), 0u);
    delete moved;
}

TEST(PathElement, bitsFollowTheValues)
{
    struct Case {
        AccountIdentifier account;
        CurrencyCode currency;
        AccountIdentifier issuer;
        bool force;
        int type;
    };
    CurrencyCode const usd = currencyFromText("USD");
    // Bits follow the values: an account gives 01, a currency or a forced native currency gives
    // 10, an issuer gives 20, so account, USD and issuer together give 31.
    Case const cases[] = {
        {account(1), {}, {}, false, 0x01},
        {{}, {}, {}, true, 0x10},
        {{}, usd, {}, false, 0x10},
        {{}, {}, account(2), false, 0x20},
        {account(1), usd, account(2), false, 0x31},
        {account(1), {}, {}, true, 0x11},
    };
    for (auto const& c : cases) {
        PathElement const step(c.account, c.currency, c.issuer, c.force);
        EXPECT_EQ(step.type(), c.type);
        EXPECT_EQ(step.accountIsZero(), c.account.isZero());
    }
}

TEST(PathElement, aStepNamingNothingIsRefused)
{
    // Error-level diagnostics raised during the call are captured.
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    EXPECT_THROW(PathElement(AccountIdentifier(), CurrencyCode(), AccountIdentifier(), false), std::runtime_error);
}

TEST(PathElement, hashAndEquality)
{
    // h starts at 0x9E3779B1 and takes h + ((h * m) ^ b) per byte: for 20 zero bytes and m = 257
    // that is h * 258^20 modulo 2^64.
    std::uint64_t zeroHash257 = 0x9E3779B1u;
    std::uint64_t zeroHash509 = 0x9E3779B1u;
    std::uint64_t zeroHash911 = 0x9E3779B1u;
    // With b = 0 the step h + ((h * m) ^ b) is h + h * m, and unsigned overflow wraps modulo 2^64.
    for (int i = 0; i < 20; ++i) {
        zeroHash257 += zeroHash257 * 257;
        zeroHash509 += zeroHash509 * 509;
        zeroHash911 += zeroHash911 * 911;
    }
    PathElement const native(AccountIdentifier(), CurrencyCode(), AccountIdentifier(), true);
    // The expected hash XORs the three per-multiplier results.
    EXPECT_EQ(native.hash(), zeroHash257 ^ zeroHash509 ^ zeroHash911);

    PathElement const a(account(1), CurrencyCode(), AccountIdentifier(), false);
    EXPECT_EQ(a, PathElement(account(1), CurrencyCode(), AccountIdentifier(), false));
    EXPECT_NE(a, PathElement(account(2), CurrencyCode(), AccountIdentifier(), false));
    // The account step and the native step differ.
    EXPECT_NE(a, native);
    // The currency bit is not compared, the values are: forcing the native currency names the
    // same values as not naming it.
    EXPECT_EQ(a, PathElement(account(1), CurrencyCode(), AccountIdentifier(), true));
}

TEST(STPathSet, nativeStepWireAndJson)
{
    STPathSet set(fdPaths);
    EXPECT_EQ(wireHex(set), "00");
    EXPECT_EQ(set.toJson(0), Json::Element(Json::typeArray));
    EXPECT_TRUE(set.holdsDefault());

    // With an empty base, addIfNew appends a one-step path holding the forced native step.
    EXPECT_TRUE(set.addIfNew(PaymentPath(), PathElement(AccountIdentifier(), CurrencyCode(), AccountIdentifier(), true)));
    // Type 10, then 20 zero bytes for the native currency, then the end byte.
    EXPECT_EQ(wireHex(set), "10" + std::string(40, '0') + "00");
    Json::Element const step = set.toJson(0)[0u][0u];
    // The type is a JSON unsigned integer and type_hex is the same number as sixteen hex digits.
    EXPECT_EQ(step["type"], Json::Element(16u));
    EXPECT_EQ(step["type"].elementType(), Json::typeUInt);
    EXPECT_EQ(step["type_hex"], Json::Element("0000000000000010"));
    EXPECT_EQ(step["currency"], Json::Element("KOX"));
    // Zero account and issuer are left out of the JSON.
    EXPECT_FALSE(step.hasMember("account"));
    EXPECT_FALSE(step.hasMember("issuer"));
    EXPECT_EQ(set.labeledText(), "Paths = ");
}

TEST(STPathSet, twoPathsRoundTrip)
{
    CurrencyCode const usd = currencyFromText("USD");
    STPathSet set(fdPaths);
    PaymentPath first;
    first.push_back(PathElement(account(1), CurrencyCode(), AccountIdentifier(), false));
    EXPECT_TRUE(set.addIfNew(first, PathElement(AccountIdentifier(), usd, account(2), false)));
    EXPECT_TRUE(set.addIfNew(PaymentPath(), PathElement(AccountIdentifier(), CurrencyCode(), account(3), false)));

    // First path: the account step 01, then step 30 carrying currency and issuer, then FF. Second
    // path: the issuer-only step 20, then 00 closes the set.
    std::string const wire = "01" + hex20(account(1)) + "30" + toHex(usd) + hex20(account(2)) + "FF" + "20" +
                             hex20(account(3)) + "00";
    EXPECT_EQ(wireHex(set), wire);
    STPathSet const back = readBack<STPathSet>(wire);
    EXPECT_TRUE(back.sameValue(set));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].size(), 2u);
    // hasSeen matches a step on all three of its values.
    EXPECT_TRUE(back[0].hasSeen(AccountIdentifier(), usd, account(2)));
    EXPECT_FALSE(back[0].hasSeen(AccountIdentifier(), usd, account(3)));
    // An empty path has seen nothing, even all-zero values.
    EXPECT_FALSE(PaymentPath().hasSeen(AccountIdentifier(), CurrencyCode(), AccountIdentifier()));

    Json::Element const json = back.toJson(0);
    EXPECT_EQ(json[0u][0u]["account"], Json::Element(accountToText(account(1))));
    EXPECT_EQ(json[0u][1u]["issuer"], Json::Element(accountToText(account(2))));
    EXPECT_EQ(json[0u][1u]["currency"], Json::Element("USD"));
    EXPECT_EQ(json[1u][0u]["type_hex"], Json::Element("0000000000000020"));
}

TEST(STPathSet, addIfNewRefusesADuplicate)
{
    STPathSet set(fdPaths);
    PaymentPath base;
    base.push_back(PathElement(account(1), CurrencyCode(), AccountIdentifier(), false));
    PathElement const tail(account(2), CurrencyCode(), AccountIdentifier(), false);
    EXPECT_TRUE(set.addIfNew(base, tail));
    EXPECT_TRUE(set.addIfNew(PaymentPath(), tail));
    std::string const before = wireHex(set);
    // Base plus the same tail repeats an existing path, so it is refused and the wire stays as
    // before.
    EXPECT_FALSE(set.addIfNew(base, tail));
    EXPECT_EQ(wireHex(set), before);
    // A new tail on the same base is accepted.
    EXPECT_TRUE(set.addIfNew(base, PathElement(account(3), CurrencyCode(), AccountIdentifier(), false)));
    EXPECT_EQ(set.size(), 3u);
}

TEST(STPathSet, malformedWireIsRefused)
{
    // An account step with no byte after it; on its own it lacks the end byte, and before FFFF it
    // leaves an empty second path.
    std::string const accountStep = "01" + hex20(account(1));
    // A path with no steps is refused wherever it appears. Type bytes carrying unknown bits are
    // refused by number, as 0x71 shows with 113. Truncated data fails inside the iterator.
    kox::test::expectReadCases({
        {"00", "empty path", "Empty path in pathset"},
        {"FF00", "empty path", "Empty path in pathset"},
        {accountStep + "FFFF", "empty path", "Empty path in pathset"},
        {"02", "bad path element", "Bad path element 2 in pathset"},
        {"71" + std::string(120, '1'), "bad path element", "Bad path element 113 in pathset"},
        {"01" + std::string(38, 'A'), "invalid SerialIter getBitString", ""},
        {accountStep, "invalid SerialIter get8", ""},
        {"", "invalid SerialIter get8", ""},
        // A step whose named values are all zero would be written as the end byte.
        {"01" + std::string(40, '0') + "00", "bad path element", "Bad path element 1 in pathset"},
        {"21" + std::string(80, '0') + "00", "bad path element", "Bad path element 33 in pathset"},
    }, readValue<STPathSet>);
}

TEST(STPathSet, zeroAccountWithCurrencyKeepsOnlyTheNamedValues)
{
    // The account bit set over an all-zero account names no account; the step survives as a
    // currency step.
    STPathSet const set = readBack<STPathSet>("11" + std::string(40, '0') + toHex(currencyFromText("USD")) + "00");
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(set[0].size(), 1u);
    // After reading, only the currency bit is left in the type.
    EXPECT_EQ(set[0][0].type(), PathElement::CurrencyBit);
    EXPECT_TRUE(set[0][0].accountIsZero());
    // Writing and reading again gives the same value, so the dropped bit does not come back.
    STPathSet const again = readBack<STPathSet>(wireHex(set));
    EXPECT_TRUE(again.sameValue(set));
}

} // namespace
