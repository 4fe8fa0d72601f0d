/*
 * Tests ObjectFromJson and ArrayFromJson on whole JSON trees. Failures name the value by its path,
 * and each array element's inner object wraps an inner error with "Error at '<path>'." per array
 * level. Inner objects must meet their templates. Null stands for an empty container, and nesting
 * may go 64 levels deep. A built payment and signed golden payments must come back with the same
 * bytes. A final sweep tries many values on every known field and requires that no parse throws
 * and that exactly one of result and error is set.
 */
#include "foundation/Hex.h"
#include "protocol/Fields.h"
#include "protocol/JsonToObject.h"
#include "protocol/RpcErrors.h"
#include "protocol/STArray.h"
#include "protocol/STPathSet.h"
#include "protocol/STTx.h"
#include "protocol/Tokens.h"
#include "protocol/TxFormats.h"
#include "tests/support/GoldenPayment.h"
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

namespace {

// An account with only byte 3 set, in text form; used as a valid account string.
std::string const alice = [] {
    ondine::AccountIdentifier account;
    account[3] = 0x11;
    return ondine::accountToText(account);
}();

// Puts one element as the only item of a Memos array.
Element memosOf(Element const& element)
{
    return jsonObject({{"Memos", jsonArray({element})}});
}

// n levels below the root, alternating an array of Memos and the Memo object inside it when
// arrays is set, else n Memo objects one inside the other.
Element nested(int n, bool arrays)
{
    // The innermost value is an empty container. It is an array when arrays are wanted and n is
    // odd, so the alternation ends right. Trace for n = 3 with arrays: {"Memos": [{"Memo":
    // {"Memos": []}}]}, that is array, object, array.
    Element inner = arrays && n % 2 == 1 ? Element(Json::typeArray) : Element(Json::typeObject);
    for (int level = n - 1; level >= 1; --level) {
        if (!arrays)
            inner = jsonObject({{"Memo", inner}});
        else if (level % 2 == 1)
            inner = jsonArray({jsonObject({{"Memo", inner}})});
        else
            inner = jsonObject({{"Memos", inner}});
    }
    return jsonObject({{arrays ? "Memos" : "Memo", inner}});
}

// Builds the path of the expected depth message, ".Memo" once per level.
std::string repeated(std::string const& text, int n)
{
    std::string result;
    for (int i = 0; i < n; ++i)
        result += text;
    return result;
}

} // namespace

TEST(JsonToObject, failuresNameTheValueByItsPath)
{
    struct Case {
        Element json;
        char const* message;
    };
    // Member names are case-sensitive ("account" is unknown). Inside arrays, the message adds
    // "Error at" once per array level. An Account element gives "not a JSON object" for a string
    // but "Item ... is not an object" for an object. An unknown name inside an element is reported
    // as tx.Memos.Bogus, without the index. Each element must be an object with exactly one key.
    std::vector<Case> const cases = {
        {Element("Payment"), "Field 'tx' is not a JSON object."},
        {jsonArray({}), "Field 'tx' is not a JSON object."},
        {jsonObject({{"Bogus", Element(1)}}), "Field 'tx.Bogus' is unknown."},
        {jsonObject({{"account", Element(alice)}}), "Field 'tx.account' is unknown."},
        {jsonObject({{"Memo", jsonObject({{"MemoTyp", Element("00")}})}}), "Field 'tx.Memo.MemoTyp' is unknown."},
        {jsonObject({{"Memo", Element()}}), "Field 'tx.Memo' is not a JSON object."},
        {jsonObject({{"Memo", Element("00")}}), "Field 'tx.Memo' is not a JSON object."},
        {jsonObject({{"Transaction", jsonArray({})}}), "Field 'tx.Transaction' is not a JSON object."},
        {jsonObject({{"Memo", jsonObject({{"MemoType", Element(5)}})}}), "Field 'tx.Memo.MemoType' has bad type."},
        {jsonObject({{"Memos", Element(5)}}), "Field 'tx.Memos' is not a JSON array."},
        {jsonObject({{"Memos", jsonObject({})}}), "Field 'tx.Memos' is not a JSON array."},
        {memosOf(jsonObject({{"Memo", jsonObject({{"MemoType", Element(5)}})}})),
         "Error at 'tx.Memos.[0].Memo'. Field 'tx.Memos.[0].Memo.MemoType' has bad type."},
        {memosOf(jsonObject({{"Account", Element(alice)}})),
         "Error at 'tx.Memos.[0].Account'. Field 'tx.Memos.[0].Account' is not a JSON object."},
        {memosOf(jsonObject({{"Account", jsonObject({})}})),
         "Item 'tx.Memos.[0].Account' at index 0 is not an object.  Arrays may only contain objects."},
        {memosOf(jsonObject({{"Transaction", jsonObject({})}})),
         "Item 'tx.Memos.[0].Transaction' at index 0 is not an object.  Arrays may only contain objects."},
        {memosOf(jsonObject({{"Bogus", jsonObject({})}})), "Field 'tx.Memos.Bogus' is unknown."},
        {memosOf(jsonObject({{"Memo", jsonObject({})}, {"Signer", jsonObject({})}})),
         "Field 'tx.Memos[0]' must be an object with a single key/object value."},
        {memosOf(jsonObject({})), "Field 'tx.Memos[0]' must be an object with a single key/object value."},
        {memosOf(Element()), "Field 'tx.Memos[0]' must be an object with a single key/object value."},
        {memosOf(jsonArray({jsonObject({{"Memo", jsonObject({})}})})),
         "Field 'tx.Memos[0]' must be an object with a single key/object value."},
        {jsonObject({{"Memos", jsonArray({jsonObject({{"Memo", jsonObject({})}}), Element("x")})}}),
         "Field 'tx.Memos[1]' must be an object with a single key/object value."},
        {jsonObject({{"Memo", memosOf(jsonObject({{"Memo", jsonObject({{"Fee", Element(true)}})}}))}}),
         "Error at 'tx.Memo.Memos.[0].Memo'. Field 'tx.Memo.Memos.[0].Memo.Fee' has invalid data."},
        {jsonObject({{"Memos", jsonArray({jsonObject({{"Memo", memosOf(jsonObject({{"Memo", Element(1)}}))}})})}}),
         "Error at 'tx.Memos.[0].Memo'. Error at 'tx.Memos.[0].Memo.Memos.[0].Memo'. "
         "Field 'tx.Memos.[0].Memo.Memos.[0].Memo' is not a JSON object."},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parseFailure(c.json), c.message) << c.json.toStyledText();
}

TEST(JsonToObject, innerObjectsMustMeetTheirTemplates)
{
    // An entry with Account alone misses its template's requirements. Inside an array, the same
    // failure gets the element prefix. A Signer carrying an extra Fee is refused as well.
    Element const entry = jsonObject({{"Account", Element(alice)}});
    EXPECT_EQ(parseFailure(jsonObject({{"SignerEntry", entry}})),
              "Object 'SignerEntry' contents did not meet requirements for that type.");
    EXPECT_EQ(parseFailure(jsonObject({{"SignerEntries", jsonArray({jsonObject({{"SignerEntry", entry}})})}})),
              "Error at 'tx.SignerEntries.[0].SignerEntry'. Object 'SignerEntry' contents did not meet "
              "requirements for that type.");
    EXPECT_EQ(parseFailure(jsonObject({{"Signer", jsonObject({{"Account", Element(alice)},
                                                              {"SigningPubKey", Element("02")},
                                                              {"TxnSignature", Element("")},
                                                              {"Fee", Element("10")}})}})),
              "Object 'Signer' contents did not meet requirements for that type.");

    auto const object = parsedObject(jsonObject(
        {{"SignerEntries", jsonArray({jsonObject({{"SignerEntry", jsonObject({{"SignerWeight", Element(2)},
                                                                              {"Account", Element(alice)}})}})})}}));
    ondine::STArray const& entries = object.getArray(ondine::fdSignerEntries);
    ASSERT_EQ(entries.size(), 1u);
    // The template puts the entry's fields in its own order.
    EXPECT_TRUE(entries[0].fieldTemplate() != nullptr);
    EXPECT_TRUE(entries[0].fieldDefAt(0) == ondine::fdAccount);
    EXPECT_EQ(entries[0].getU16(ondine::fdSignerWeight), 2);
}

TEST(JsonToObject, nullStandsForEmptyExceptAsAnObjectMember)
{
    // Null at the root gives an empty object with the generic definition and a null error.
    // ArrayFromJson treats null the same way. As members, null Memos, Paths and Hashes each become
    // an empty field that still counts, so the size is 3. Only object-typed members such as Memo
    // refuse null.
    ondine::ObjectFromJson const object("tx", Element());
    ASSERT_TRUE(object.object.has_value());
    EXPECT_TRUE(object.object->empty());
    EXPECT_TRUE(object.error.holdsNull());
    EXPECT_TRUE(object.object->fieldDef() == ondine::fdGeneric);

    ondine::ArrayFromJson const array("memos", Element());
    ASSERT_TRUE(array.array.has_value());
    EXPECT_TRUE(array.array->empty());
    EXPECT_TRUE(array.error.holdsNull());

    auto const members =
        parsedObject(jsonObject({{"Memos", Element()}, {"Paths", Element()}, {"Hashes", Element()}}));
    EXPECT_TRUE(members.getArray(ondine::fdMemos).empty());
    EXPECT_TRUE(members.getPathSet(ondine::fdPaths).empty());
    EXPECT_TRUE(members.getVector256(ondine::fdHashes).empty());
    EXPECT_EQ(members.size(), 3u);
}

TEST(JsonToObject, objectsKeepTheMembersAsFields)
{
    // The root has no template, so its fields are kept as given. Fee "12" becomes an amount with
    // mantissa 12. Array elements take the definition of their single key, and an empty Memo
    // object is kept as an empty element.
    Element const memo = jsonObject({{"MemoType", Element("0102")}, {"MemoData", Element("03")}});
    auto const object = parsedObject(jsonObject({{"Memos", jsonArray({jsonObject({{"Memo", memo}}),
                                                                      jsonObject({{"Memo", jsonObject({})}})})},
                                                 {"Memo", memo},
                                                 {"Fee", Element("12")},
                                                 {"Flags", Element(7u)}}));
    EXPECT_EQ(object.size(), 4u);
    EXPECT_TRUE(object.fieldTemplate() == nullptr);
    EXPECT_EQ(object.getU32(ondine::fdFlags), 7u);
    EXPECT_EQ(object.getAmount(ondine::fdFee).mantissa(), 12u);

    ondine::STArray const& memos = object.getArray(ondine::fdMemos);
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_TRUE(memos.fieldDef() == ondine::fdMemos);
    EXPECT_TRUE(memos[0].fieldDef() == ondine::fdMemo);
    EXPECT_EQ(ondine::toHex(memos[0].getBlob(ondine::fdMemoType)), "0102");
    EXPECT_TRUE(memos[1].empty());

    // An object-typed member such as Memo is stored as an STObject field, which is fetched with
    // findField and a cast.
    auto const* inner = dynamic_cast<ondine::STObject const*>(object.findField(ondine::fdMemo));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ondine::toHex(inner->getBlob(ondine::fdMemoData)), "03");
    EXPECT_TRUE(inner->fieldDef() == ondine::fdMemo);
}

TEST(JsonToObject, arraysParseAtTheRoot)
{
    // A root array gets the generic definition. Its errors use the root name "memos" in place of
    // "tx".
    ondine::ArrayFromJson const parsed(
        "memos", jsonArray({jsonObject({{"Memo", jsonObject({{"MemoData", Element("AB")}})}})}));
    ASSERT_TRUE(parsed.array.has_value());
    EXPECT_TRUE(parsed.error.holdsNull());
    ASSERT_EQ(parsed.array->size(), 1u);
    EXPECT_TRUE(parsed.array->fieldDef() == ondine::fdGeneric);
    EXPECT_EQ(ondine::toHex((*parsed.array)[0].getBlob(ondine::fdMemoData)), "AB");

    struct Case {
        Element json;
        char const* message;
    };
    std::vector<Case> const cases = {
        {jsonObject({}), "Field 'memos' is not a JSON array."},
        {Element(3), "Field 'memos' is not a JSON array."},
        {jsonArray({Element(1)}), "Field 'memos[0]' must be an object with a single key/object value."},
        {jsonArray({jsonObject({{"Memo", Element(1)}})}),
         "Error at 'memos.[0].Memo'. Field 'memos.[0].Memo' is not a JSON object."},
    };
    for (auto const& c : cases) {
        ondine::ArrayFromJson const failed("memos", c.json);
        EXPECT_FALSE(failed.array.has_value());
        EXPECT_EQ(failed.error, ondine::makeRpcError(ondine::RpcErrorCode::invalidParams, c.message));
    }
}

TEST(JsonToObject, nestingStopsBelowSixtyFourLevels)
{
    // A tree 64 levels deep must parse and one of 65 levels must fail. This holds both for nested
    // Memo objects and for alternating Memos arrays. With objects only, the message names the full
    // 65-level path. At 300 levels it still starts with the root name.
    for (bool const arrays : {false, true}) {
        ondine::ObjectFromJson const deepest("tx", nested(64, arrays));
        EXPECT_TRUE(deepest.object.has_value()) << arrays << deepest.error.toStyledText();

        std::string const message = parseFailure(nested(65, arrays));
        std::string const ending = "exceeds nesting depth limit.";
        ASSERT_GE(message.size(), ending.size());
        EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << message;
    }
    EXPECT_EQ(parseFailure(nested(65, false)), "Field 'tx" + repeated(".Memo", 65) + "' exceeds nesting depth limit.");
    EXPECT_EQ(parseFailure(nested(300, false)).substr(0, 9), "Field 'tx");
}

TEST(JsonToObject, aPaymentWithPathsAndMemosComesBackWithTheSameBytes)
{
    ondine::AccountIdentifier source;
    source[0] = 0x51;
    ondine::AccountIdentifier destination;
    destination[19] = 0x7D;
    ondine::CurrencyIssuer const usd(ondine::currencyFromText("USD"), destination);

    // Format 0 is the payment format, as the JSON's TransactionType shows. The values below use
    // extremes that round-tripping must keep: the flags' top bit, the largest DestinationTag and a
    // LastLedgerSequence of 0. There are also an issued SendMax, one path step and a memo.
    ondine::STObject payment(ondine::requireTxFormat(0).fields, ondine::fdTransaction);
    payment.setAccount(ondine::fdAccount, source);
    payment.setAccount(ondine::fdDestination, destination);
    payment.setU32(ondine::fdSequence, 42);
    payment.setU32(ondine::fdFlags, 0x80000000u);
    payment.setU32(ondine::fdDestinationTag, 4294967295u);
    payment.setU32(ondine::fdLastLedgerSequence, 0);
    payment.setAmount(ondine::fdFee, ondine::STAmount(ondine::fdFee, std::uint64_t{12}));
    payment.setAmount(ondine::fdAmount, ondine::STAmount(ondine::fdAmount, std::uint64_t{25000000}));
    payment.setAmount(ondine::fdSendMax, ondine::STAmount(ondine::fdSendMax, usd, 15, -1, false));
    ondine::Bits256 invoice;
    invoice[31] = 0x0F;
    payment.setBits256(ondine::fdInvoiceID, invoice);
    payment.setBlob(ondine::fdSigningPubKey, kox::test::bytesOf("02" + std::string(64, 'A')));
    payment.setBlob(ondine::fdTxnSignature, kox::test::bytesOf("3044" + std::string(136, '1')));
    ondine::STPathSet paths(ondine::fdPaths);
    paths.push_back(ondine::PaymentPath{ondine::PathElement(source, usd.currency, destination, false)});
    payment.setPathSet(ondine::fdPaths, paths);
    ondine::STArray memos(ondine::fdMemos);
    ondine::STObject memo(ondine::fdMemo);
    memo.setBlob(ondine::fdMemoData, kox::test::bytesOf("C0FFEE"));
    memos.push_back(memo);
    payment.setArray(ondine::fdMemos, memos);

    // Converts to JSON and parses it back. Both the serialized bytes and the JSON produced again
    // must match the original.
    Element const json = payment.toJson(0);
    EXPECT_EQ(json["TransactionType"], Element("Payment"));
    auto const parsed = parsedObject(json);
    EXPECT_EQ(ondine::toHex(parsed.serialized().bytes()), ondine::toHex(payment.serialized().bytes()));
    EXPECT_EQ(parsed.toJson(0), json);
}

TEST(JsonToObject, aSignedPaymentComesBackAsTheSameTransaction)
{
    namespace golden = kox::test::golden;
    // For both golden forms, the STTx built from the parsed JSON must reproduce the golden hex,
    // transaction id and styled JSON, and its signatures must verify. The JSON carries the signed
    // bytes without loss.
    for (bool const tagged : {false, true}) {
        golden::Form const& form = tagged ? golden::taggedPayment() : golden::plainPayment();
        Element const json = golden::signedPayment(tagged).toJson(0);
        EXPECT_EQ(json["hash"], Element(form.id));

        ondine::STTx const back(parsedObject(json));
        EXPECT_EQ(ondine::toHex(back.serialized().bytes()), form.hex) << tagged;
        EXPECT_EQ(ondine::toHex(back.txId()), form.id) << tagged;
        EXPECT_EQ(back.toJson(0).toStyledText(), form.styledJson) << tagged;
        EXPECT_TRUE(back.verifySignatures(false).ok) << tagged;
    }
}

TEST(JsonToObject, neverThrowsWhateverTheInput)
{
    std::vector<Element> const values = {
        Element(),
        Element(-1),
        Element(0),
        Element(4294967295u),
        Element(-0.5),
        Element(true),
        Element(""),
        Element("zz"),
        Element("tesSUCCESS"),
        Element("Payment"),
        Element(alice),
        Element(std::string(5000, 'F')),
        jsonArray({}),
        jsonArray({Element()}),
        jsonArray({jsonArray({jsonObject({})})}),
        jsonArray({jsonArray({jsonObject({{"account", Element(5)}})})}),
        jsonArray({jsonObject({{"Memo", jsonObject({{"Memo", Element(1)}})}})}),
        jsonObject({}),
        jsonObject({{"Memo", jsonObject({})}}),
        jsonObject({{"currency", Element("USD")}, {"issuer", Element(alice)}, {"value", Element("1e-90")}}),
        jsonObject({{"currency", Element("QIV")}, {"issuer", Element(alice)}, {"value", Element("99e99")}}),
    };
    int failures = 0;
    // Each known field is paired with each value and parsed both as an object member and as an
    // array element. Neither parse may throw. Exactly one of the result and an error object must
    // hold.
    for (auto const& [code, field] : ondine::knownFieldsByCode()) {
        for (auto const& value : values) {
            Element const member = jsonObject({{field->name().c_str(), value}});
            EXPECT_NO_THROW({
                ondine::ObjectFromJson const object("tx", member);
                EXPECT_NE(object.object.has_value(), object.error.holdsObject()) << field->name();
                failures += object.object ? 0 : 1;
                ondine::ArrayFromJson const array("tx", jsonArray({member}));
                EXPECT_NE(array.array.has_value(), array.error.holdsObject()) << field->name();
            }) << code;
        }
    }
    // At least one failure must occur, which shows that the values tried reach the error paths.
    EXPECT_GT(failures, 0);
}
