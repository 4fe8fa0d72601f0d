/*
 * Tests how a single JSON value becomes one typed field of an object parsed under the root name
 * "tx". Most cases wrap one member in an object, parse it with ObjectFromJson, and compare one
 * string: the wire hex of the resulting field, or "!" followed by the parse's error message. The
 * cases cover integers of 8, 16, 32 and 64 bits, fixed-width bit strings, blobs, accounts,
 * amounts, path sets and vectors of 256-bit hashes. For each type they pin down which inputs give
 * "has bad type.", "has invalid data." or "is out of range.". The last tests refuse very long
 * account texts and sparse arrays, and call parseJsonLeaf directly.
 */
#include "foundation/Hex.h"
#include "protocol/JsonToObject.h"
#include "protocol/STObject.h"
#include "protocol/STPathSet.h"
#include "protocol/STVector256.h"
#include "protocol/Tokens.h"
#include "tests/support/JsonBuilders.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Json::Element;
using kox::test::jsonArray;
using kox::test::jsonObject;
using kox::test::parsedObject;
using kox::test::parseFailure;
using kox::test::wireHex;

namespace {

// Sets only the first and last bytes, so accounts from this helper differ only in their last byte.
// Because of this, aliceHex.substr(0, 38) plus two new digits is the hex of accountOf for that
// byte, which the path-set test relies on.
ondine::AccountIdentifier accountOf(std::uint8_t last)
{
    ondine::AccountIdentifier account;
    account[0] = 0xA0;
    account[19] = last;
    return account;
}

// The same account in two forms. Destination and path fields must accept both the hex form and the
// text form.
std::string const aliceHex = ondine::toHex(accountOf(1));
std::string const alice = ondine::accountToText(accountOf(1));
std::string const bob = ondine::accountToText(accountOf(2));
std::string const zeros64(64, '0');

// One expectation: a field name that FieldDef::lookupByName knows, the JSON value for it, and the
// expected outcome in the form outcomeOf returns.
struct LeafCase {
    char const* field;
    Element json;
    std::string wire; // the value's bytes, or the message of the failure ("!" prefix)
};

// One member {field: json} in an object named tx; the wire hex of the value it became, or
// "!" and the parse's error message.
std::string outcomeOf(char const* field, Element const& json)
{
    // The root is named "tx", so every error message reads "Field 'tx.<field>' ...". The bad
    // helper builds expectations in the same form.
    Element const document = jsonObject({{field, json}});
    ondine::ObjectFromJson const parsed("tx", document);
    // On failure, only error_message is compared, not the rest of the RPC error object.
    if (!parsed.object)
        return "!" + parsed.error["error_message"].toString();
    // The parsed object holds fields by their definition, so the name is looked up again to fetch
    // the field. This lookup happens only after a successful parse.
    ondine::FieldDef const& def = ondine::FieldDef::lookupByName(field);
    return wireHex(parsed.object->requireField(def));
}

void expectLeaves(std::vector<LeafCase> const& cases)
{
    // Streams the field name and the styled JSON, so a failing case can be told apart from the
    // rest in the list.
    for (auto const& c : cases)
        EXPECT_EQ(outcomeOf(c.field, c.json), c.wire) << c.field << " = " << c.json.toStyledText();
}

// Builds the failing outcome that outcomeOf returns. For example, bad("Sequence", "has invalid
// data.") gives "!Field 'tx.Sequence' has invalid data.".
std::string bad(char const* field, char const* complaint)
{
    return std::string("!Field 'tx.") + field + "' " + complaint;
}

} // namespace

TEST(JsonLeaf, eightBitIntegers)
{
    // TransactionResult accepts some result names, decimal text and integers from 0 to 255.
    // Unknown names and integers outside that range are "out of range". The text "256", empty text
    // and "7x" are "invalid data", and a double is "bad type". TickSize also accepts decimal text
    // and integers, but any non-numeric text, a boolean or null is "bad type" rather than "invalid
    // data".
    expectLeaves({
        {"TransactionResult", Element("tesSUCCESS"), "00"},
        {"TransactionResult", Element("tecCLAIM"), "64"},
        {"TransactionResult", Element("tecKILLED"), "96"},
        {"TransactionResult", Element("7"), "07"},
        {"TransactionResult", Element(255), "FF"},
        {"TransactionResult", Element(255u), "FF"},
        {"TransactionResult", Element("tefFAILURE"), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element("temMALFORMED"), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element("tesBOGUS"), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element("-1"), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element(256), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element(-1), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element(256u), bad("TransactionResult", "is out of range.")},
        {"TransactionResult", Element("256"), bad("TransactionResult", "has invalid data.")},
        {"TransactionResult", Element(""), bad("TransactionResult", "has invalid data.")},
        {"TransactionResult", Element("7x"), bad("TransactionResult", "has invalid data.")},
        {"TransactionResult", Element(1.0), bad("TransactionResult", "has bad type.")},
        {"TickSize", Element("5"), "05"},
        {"TickSize", Element(0), "00"},
        {"TickSize", Element("x7"), bad("TickSize", "has bad type.")},
        {"TickSize", Element("tesSUCCESS"), bad("TickSize", "has bad type.")},
        {"TickSize", Element(true), bad("TickSize", "has bad type.")},
        {"TickSize", Element(), bad("TickSize", "has bad type.")},
    });
}

TEST(JsonLeaf, sixteenBitIntegers)
{
    // TransactionType and LedgerEntryType accept names only from their own tables, and the match
    // is case-sensitive ("payment" and "AccountRoot" are refused). They also accept decimal text
    // and integers up to 65535. Past that range the error is "invalid data", not "out of range" as
    // with 8-bit fields. Values are written big-endian: "12" gives 000C. SignerWeight refuses both
    // a leading "+" and a name.
    expectLeaves({
        {"TransactionType", Element("Payment"), "0000"},
        {"TransactionType", Element("TrustSet"), "0014"},
        {"TransactionType", Element("SetFee"), "0065"},
        {"TransactionType", Element("12"), "000C"},
        {"TransactionType", Element(65535), "FFFF"},
        {"TransactionType", Element(65535u), "FFFF"},
        {"LedgerEntryType", Element("OndineState"), "0072"},
        {"LedgerEntryType", Element("AccountRoot"), "0061"},
        {"SignerWeight", Element("+3"), bad("SignerWeight", "has invalid data.")},
        {"SignerWeight", Element("3"), "0003"},
        {"TransactionType", Element("Paymant"), bad("TransactionType", "has invalid data.")},
        {"TransactionType", Element("payment"), bad("TransactionType", "has invalid data.")},
        {"TransactionType", Element("AccountRoot"), bad("TransactionType", "has invalid data.")},
        {"LedgerEntryType", Element("Payment"), bad("LedgerEntryType", "has invalid data.")},
        {"TransactionType", Element(70000), bad("TransactionType", "has invalid data.")},
        {"TransactionType", Element(65536u), bad("TransactionType", "has invalid data.")},
        {"TransactionType", Element(-1), bad("TransactionType", "has invalid data.")},
        {"TransactionType", Element("65536"), bad("TransactionType", "has invalid data.")},
        {"TransactionType", Element(""), bad("TransactionType", "has invalid data.")},
        {"SignerWeight", Element("Payment"), bad("SignerWeight", "has invalid data.")},
        {"TransactionType", Element(0.0), bad("TransactionType", "has bad type.")},
        {"TransactionType", jsonArray({}), bad("TransactionType", "has bad type.")},
    });
}

TEST(JsonLeaf, thirtyTwoAndSixtyFourBitIntegers)
{
    // Sequence accepts "+12", unlike SignerWeight's "+3" above. It refuses negatives, a hex
    // prefix, a leading space and 4294967296. IndexNext reads text as up to 16 hex digits: ""
    // gives zero, "ff" gives 255, and seventeen digits are refused. Integers are taken as numbers:
    // 4294967295u gives 00000000FFFFFFFF. Doubles are "bad type" for both fields, even 2.0.
    expectLeaves({
        {"Sequence", Element("12"), "0000000C"},
        {"Sequence", Element(12), "0000000C"},
        {"Sequence", Element("+12"), "0000000C"},
        {"Sequence", Element(4294967295u), "FFFFFFFF"},
        {"Sequence", Element("4294967295"), "FFFFFFFF"},
        {"Sequence", Element(-1), bad("Sequence", "has invalid data.")},
        {"Sequence", Element("-1"), bad("Sequence", "has invalid data.")},
        {"Sequence", Element("0x10"), bad("Sequence", "has invalid data.")},
        {"Sequence", Element("4294967296"), bad("Sequence", "has invalid data.")},
        {"Sequence", Element(" 12"), bad("Sequence", "has invalid data.")},
        {"Sequence", Element(1.5), bad("Sequence", "has bad type.")},
        {"Sequence", Element(true), bad("Sequence", "has bad type.")},
        {"Sequence", Element(Json::typeObject), bad("Sequence", "has bad type.")},
        {"IndexNext", Element(""), "0000000000000000"},
        {"IndexNext", Element("ff"), "00000000000000FF"},
        {"IndexNext", Element("FFFFFFFFFFFFFFFF"), "FFFFFFFFFFFFFFFF"},
        {"IndexNext", Element(5), "0000000000000005"},
        {"IndexNext", Element(4294967295u), "00000000FFFFFFFF"},
        {"IndexNext", Element("10000000000000000"), bad("IndexNext", "has invalid data.")},
        {"IndexNext", Element("fg"), bad("IndexNext", "has invalid data.")},
        {"IndexNext", Element(-1), bad("IndexNext", "has invalid data.")},
        {"IndexNext", Element(2.0), bad("IndexNext", "has bad type.")},
    });
}

TEST(JsonLeaf, bitStringsAreReadLeniently)
{
    std::string const full = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // Text that cannot be read gives all zeros ("zz", ""). Leading spaces and a 0x prefix are
    // skipped. Digits stop at the first non-hex character, so "ABCzz" keeps only ABC. Short values
    // are right-aligned with zeros in front. Text that is too long keeps its last digits: "FF" +
    // full gives full. EmailHash holds 32 digits and TakerPaysCurrency 40. Only strings are
    // accepted.
    expectLeaves({
        {"InvoiceID", Element(full), full},
        {"InvoiceID", Element("zz"), zeros64},
        {"InvoiceID", Element(""), zeros64},
        {"InvoiceID", Element("  0x1f"), zeros64.substr(0, 62) + "1F"},
        {"InvoiceID", Element("ABCzz"), zeros64.substr(0, 61) + "ABC"},
        {"InvoiceID", Element("FF" + full), full},
        {"EmailHash", Element("1"), std::string(31, '0') + "1"},
        {"TakerPaysCurrency", Element("abc"), std::string(37, '0') + "ABC"},
        {"InvoiceID", Element(1), bad("InvoiceID", "has bad type.")},
        {"EmailHash", Element(), bad("EmailHash", "has bad type.")},
        {"TakerPaysCurrency", jsonArray({Element("00")}), bad("TakerPaysCurrency", "has bad type.")},
    });
}

TEST(JsonLeaf, blobsAccountsAndAmounts)
{
    // MemoData is hex text written with a one-byte length prefix: "DEADbeef" gives 04 DEADBEEF.
    // Odd-length "ABC" gets a leading zero nibble, giving 02 0ABC. Non-hex text is refused. A
    // Destination is written as 14 followed by its 40 hex digits, whichever form it came in. An
    // Amount takes an integer or integer text, and "1.5" and null are refused. Issued-amount
    // objects need a currency and an issuer that is a valid account.
    expectLeaves({
        {"MemoData", Element("DEADbeef"), "04DEADBEEF"},
        {"MemoData", Element(""), "00"},
        {"MemoData", Element("ABC"), "020ABC"},
        {"MemoData", Element("xyz"), bad("MemoData", "has invalid data.")},
        {"MemoData", Element(12), bad("MemoData", "has bad type.")},
        {"Destination", Element(alice), "14" + aliceHex},
        {"Destination", Element(aliceHex), "14" + aliceHex},
        {"Destination", Element(aliceHex.substr(2) + "zz"), bad("Destination", "has invalid data.")},
        {"Destination", Element(alice + "x"), bad("Destination", "has invalid data.")},
        {"Destination", Element(""), bad("Destination", "has invalid data.")},
        {"Destination", Element(5), bad("Destination", "has bad type.")},
        {"Amount", Element("1000"), "40000000000003E8"},
        {"Amount", Element(1000), "40000000000003E8"},
        {"Amount", Element("1.5"), bad("Amount", "has invalid data.")},
        {"Amount", Element(), bad("Amount", "has invalid data.")},
        {"Amount", jsonObject({{"value", Element("1")}}), bad("Amount", "has invalid data.")},
        {"Amount", jsonObject({{"currency", Element("USD")}, {"issuer", Element("rBad")}, {"value", Element("1")}}),
         bad("Amount", "has invalid data.")},
        {"Amount", jsonObject({{"currency", Element("USD")}, {"issuer", Element(std::string(40, '0'))}, {"value", Element("1")}}),
         bad("Amount", "has invalid data.")},
    });
}

TEST(JsonLeaf, issuedAmountsKeepTheirIssuer)
{
    // An issued amount must come back unchanged through toJson, issuer included, and must carry
    // the SendMax definition instead of a generic one.
    Element const amount =
        jsonObject({{"currency", Element("USD")}, {"issuer", Element(bob)}, {"value", Element("1.5")}});
    auto const object = parsedObject(jsonObject({{"SendMax", amount}}));
    EXPECT_EQ(object.getAmount(ondine::fdSendMax).toJson(0), amount);
    EXPECT_TRUE(object.getAmount(ondine::fdSendMax).fieldDef() == ondine::fdSendMax);
}

TEST(JsonLeaf, accountTextsOfAnyLengthAreRefusedQuickly)
{
    // The base58 decoder's work grows with the square of the length; it refuses long texts.
    std::string const huge(1 << 16, 'r');
    // Checks all three places where account text is read: a plain account field, a path step's
    // issuer and an amount's issuer. Each gets 65536 characters and must report "invalid data".
    EXPECT_EQ(outcomeOf("Account", Element(huge)), bad("Account", "has invalid data."));
    EXPECT_EQ(parseFailure(jsonObject({{"Paths", jsonArray({jsonArray({jsonObject({{"issuer", Element(huge)}})})})}})),
              "Field 'tx.Paths[0][0].issuer' has invalid data.");
    EXPECT_EQ(outcomeOf("Amount", jsonObject({{"currency", Element("USD")}, {"issuer", Element(huge)},
                                               {"value", Element("1")}})),
              bad("Amount", "has invalid data."));
}

TEST(JsonLeaf, fieldsOfOtherTypesAreRefused)
{
    // Metadata is refused as "bad type" whether it is given an empty object or null.
    expectLeaves({
        {"Metadata", jsonObject({}), bad("Metadata", "has bad type.")},
        {"Metadata", Element(), bad("Metadata", "has bad type.")},
    });
}

TEST(JsonLeaf, pathSets)
{
    std::string const usdHex = "0000000000000000000000005553440000000000";
    // Path 0 has an account-only step and a currency-plus-issuer step. Path 1 names "KOX". Path 2
    // gives its currency as 40 hex digits and its account as hex ending in "fe". It also gives an
    // empty issuer and a "type" member. The checks below show that the step type comes only from
    // the members present: the empty issuer and the type 99 leave no trace.
    Element const paths = jsonArray({
        jsonArray({jsonObject({{"account", Element(alice)}}),
                   jsonObject({{"currency", Element("USD")}, {"issuer", Element(bob)}})}),
        jsonArray({jsonObject({{"currency", Element("KOX")}})}),
        jsonArray({jsonObject({{"currency", Element(usdHex)}, {"account", Element(aliceHex.substr(0, 38) + "fe")},
                               {"issuer", Element("")}, {"type", Element(99)}})}),
    });
    auto const object = parsedObject(jsonObject({{"Paths", paths}}));
    ondine::STPathSet const& set = object.getPathSet(ondine::fdPaths);
    ASSERT_EQ(set.size(), 3u);
    ASSERT_EQ(set[0].size(), 2u);
    EXPECT_EQ(set[0][0].type(), ondine::PathElement::AccountBit);
    EXPECT_EQ(set[0][0].account(), accountOf(1));
    EXPECT_EQ(set[0][1].type(), ondine::PathElement::CurrencyBit | ondine::PathElement::IssuerBit);
    EXPECT_EQ(ondine::toHex(set[0][1].currency()), usdHex);
    EXPECT_EQ(set[0][1].issuer(), accountOf(2));
    // A currency that is named counts even when it is the native one, all zero.
    ASSERT_EQ(set[1].size(), 1u);
    EXPECT_EQ(set[1][0].type(), ondine::PathElement::CurrencyBit);
    EXPECT_TRUE(set[1][0].currency().isZero());
    // Forty hex digits are read as the bytes themselves, in either case.
    ASSERT_EQ(set[2].size(), 1u);
    EXPECT_EQ(set[2][0].type(), ondine::PathElement::AccountBit | ondine::PathElement::CurrencyBit);
    EXPECT_EQ(set[2][0].account(), accountOf(0xFE));
    EXPECT_EQ(ondine::toHex(set[2][0].currency()), usdHex);

    // Null Paths gives an empty set. A null path inside the array is kept as an empty path, so
    // [null, []] yields two paths.
    EXPECT_TRUE(parsedObject(jsonObject({{"Paths", Element()}})).getPathSet(ondine::fdPaths).empty());
    EXPECT_EQ(parsedObject(jsonObject({{"Paths", jsonArray({Element(), jsonArray({})})}}))
                  .getPathSet(ondine::fdPaths)
                  .size(),
              2u);
}

TEST(JsonLeaf, pathSetFailuresNameTheStep)
{
    // Wraps one step as the only step of the only path, so its messages name tx.Paths[0][0].
    auto const pathsOf = [](Element const& step) { return jsonObject({{"Paths", jsonArray({jsonArray({step})})}}); };
    struct Case {
        Element json;
        char const* message;
    };
    // Messages name the exact step and member. Non-string members fail "must be a string" before
    // any content check. When both issuer and account are bad, account is reported, so it is
    // checked first.
    std::vector<Case> const cases = {
        {jsonObject({{"Paths", Element(5)}}), "Field 'tx.Paths' must be a JSON array."},
        {jsonObject({{"Paths", jsonObject({})}}), "Field 'tx.Paths' must be a JSON array."},
        {jsonObject({{"Paths", jsonArray({jsonArray({}), Element("x")})}}), "Field 'tx.Paths[1]' must be a JSON array."},
        {pathsOf(Element(5)), "Field 'tx.Paths[0][0]' is not a JSON object."},
        {pathsOf(Element()), "Field 'tx.Paths[0][0]' is not a JSON object."},
        {pathsOf(jsonObject({{"account", Element(5)}})), "Field 'tx.Paths[0][0].account' must be a string."},
        {pathsOf(jsonObject({{"account", Element(false)}})), "Field 'tx.Paths[0][0].account' must be a string."},
        {pathsOf(jsonObject({{"currency", jsonArray({Element(1)})}})),
         "Field 'tx.Paths[0][0].currency' must be a string."},
        {pathsOf(jsonObject({{"account", Element("rNotAnAccount")}})),
         "Field 'tx.Paths[0][0].account' has invalid data."},
        {pathsOf(jsonObject({{"account", Element(aliceHex + " ")}})),
         "Field 'tx.Paths[0][0].account' has invalid data."},
        {pathsOf(jsonObject({{"currency", Element("DOLLAR")}})), "Field 'tx.Paths[0][0].currency' has invalid data."},
        {pathsOf(jsonObject({{"issuer", Element(5)}, {"account", Element("x")}})),
         "Field 'tx.Paths[0][0].account' has invalid data."},
        {pathsOf(jsonObject({{"issuer", Element("x")}})), "Field 'tx.Paths[0][0].issuer' has invalid data."},
        // A step that names nothing would be written as the end of the set.
        {pathsOf(jsonObject({})), "Field 'tx.Paths' has invalid data."},
        {pathsOf(jsonObject({{"account", Element()}, {"issuer", Element("")}})), "Field 'tx.Paths' has invalid data."},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parseFailure(c.json), c.message) << c.json.toStyledText();
}

TEST(JsonLeaf, vectorsOfHashes)
{
    std::string const one = zeros64.substr(0, 63) + "1";
    // Each element is read as leniently as a bit string. One gives 0...01, the integer 5 gives low
    // digit 5, and null, "zz" and true all give zero. Only an element that is itself an array or
    // object fails the vector.
    auto const object = parsedObject(
        jsonObject({{"Indexes", jsonArray({Element(one), Element(5), Element(), Element("zz"), Element(true)})}}));
    std::vector<ondine::Bits256> const& values = object.getVector256(ondine::fdIndexes).value();
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].toText(), one);
    EXPECT_EQ(values[1].toText(), zeros64.substr(0, 63) + "5");
    EXPECT_TRUE(values[2].isZero());
    EXPECT_TRUE(values[3].isZero());
    EXPECT_TRUE(values[4].isZero());

    // A null Hashes gives an empty vector. An empty Amendments array is written as the single
    // length byte 00.
    EXPECT_TRUE(parsedObject(jsonObject({{"Hashes", Element()}})).getVector256(ondine::fdHashes).empty());
    EXPECT_EQ(outcomeOf("Amendments", jsonArray({})), "00");
    expectLeaves({
        {"Indexes", Element(one), bad("Indexes", "must be a JSON array.")},
        {"Indexes", jsonObject({}), bad("Indexes", "must be a JSON array.")},
        {"Indexes", jsonArray({Element(one), jsonArray({})}), bad("Indexes", "has invalid data.")},
        {"Indexes", jsonArray({jsonObject({})}), bad("Indexes", "has invalid data.")},
    });
}

TEST(JsonLeaf, gapsOfSparseArraysAreRefused)
{
    // Only a tree built in code has gaps; one element at a huge index must not make billions.
    Element sparse(Json::typeArray);
    // The array's size becomes 2147483647, with every earlier slot null. Indexes and Paths refuse
    // it as "invalid data". Memos fails already at index 0, because that null gap is not a
    // single-key object.
    sparse[2147483646u] = Element("00");
    EXPECT_EQ(outcomeOf("Indexes", sparse), bad("Indexes", "has invalid data."));
    EXPECT_EQ(outcomeOf("Paths", sparse), bad("Paths", "has invalid data."));
    EXPECT_EQ(parseFailure(jsonObject({{"Memos", sparse}})),
              "Field 'tx.Memos[0]' must be an object with a single key/object value.");
}

TEST(JsonLeaf, leavesParseOnTheirOwn)
{
    // Reused for both failing calls; each failure fills error_message, which is then compared.
    Element error;
    EXPECT_FALSE(ondine::parseJsonLeaf("tx", "Bogus", nullptr, Element(1), error).has_value());
    EXPECT_EQ(error["error_message"], Element("Field 'tx.Bogus' is unknown."));

    // The enclosing object's field changes nothing.
    for (ondine::FieldDef const* inName : {static_cast<ondine::FieldDef const*>(nullptr), &ondine::fdMemo,
                                           static_cast<ondine::FieldDef const*>(&ondine::fdTransaction)}) {
        Element none;
        // Whether the enclosing field is null, Memo or Transaction, "77" becomes DestinationTag
        // 0x4D (77) with the right definition, and none stays null.
        auto const value = ondine::parseJsonLeaf("tx", "DestinationTag", inName, Element("77"), none);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(none.holdsNull());
        EXPECT_TRUE(value->value().fieldDef() == ondine::fdDestinationTag);
        EXPECT_EQ(wireHex(value->value()), "0000004D");
    }
    // Memo is an object-typed field, which the leaf parser refuses as "bad type".
    EXPECT_FALSE(ondine::parseJsonLeaf("tx", "Memo", nullptr, jsonObject({}), error).has_value());
    EXPECT_EQ(error["error_message"], Element("Field 'tx.Memo' has bad type."));
}
