/*
 * Tests the simple serialized value classes (the not-present STBase, the fixed-width integers, the
 * hash bit strings, the blob and the account) through their text, JSON, wire form, comparison,
 * assignment and placement copies. Most tests build a value, render it and compare the result with
 * literal text or hex. The wire tests also read the hex back through a SerialIter with the class's
 * reading constructor, so writing and reading are checked as a pair. Reading failures arrive as
 * std::runtime_error messages. Logging is observed by a capturing sink that lasts for one test
 * body, and placement copies are released through a small guard that tells a buffer placement from
 * a heap one.
 */
#include "foundation/Hex.h"
#include "protocol/STAccount.h"
#include "protocol/STBitString.h"
#include "protocol/STBlob.h"
#include "protocol/STInteger.h"
#include "protocol/Serializer.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ondine;

using kox::test::bytesOf;
using kox::test::wireHex;

// Writes the value, checks the bytes, reads them back with the class's reading constructor
// and expects the same value with every byte consumed.
template <typename T>
void expectWire(T const& value, std::string const& hex)
{
    // The failure message shows the labeled text, so a mismatch names the field and value that
    // wrote the wrong bytes.
    EXPECT_EQ(wireHex(value), hex) << value.labeledText();
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    // The value is read back with the writer's own field definition, so the address check below
    // compares one shared object, not two equal copies.
    T const back(iter, value.fieldDef());
    // Both the value-only comparison and operator== are checked, so a read that restores the value
    // but not whatever else == looks at still fails.
    EXPECT_TRUE(back.sameValue(value)) << hex;
    EXPECT_EQ(back, value) << hex;
    EXPECT_EQ(&back.fieldDef(), &value.fieldDef());
    // A non-zero remainder means the reader took fewer bytes than the writer emitted, for example
    // a length prefix read as shorter than it was written.
    EXPECT_EQ(iter.remaining(), 0u) << hex;
}

// Returns the text of the std::runtime_error thrown by the reading constructor, or "no error" when
// reading succeeds, so callers compare one string for both outcomes; other exception types escape
// and fail the test.
template <typename T>
std::string throwsWhileReading(std::string const& hex, FieldDef const& field)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    try {
        T const value(iter, field);
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    return "no error";
}

// Sets only byte 19, the last of the twenty, which gives distinct accounts that are easy to read
// in hex.
AccountIdentifier accountEndingIn(std::uint8_t last)
{
    AccountIdentifier account;
    account[19] = last;
    return account;
}

TEST(NotPresentPlaceholder, answersTheDefaults)
{
    // An STBase built from a field is the not-present placeholder: every rendering is empty, it
    // writes no bytes and it counts as default.
    STBase const placeholder(fdAccount);
    EXPECT_EQ(placeholder.typeId(), SerialTypeId::NotPresent);
    EXPECT_EQ(placeholder.labeledText(), "");
    EXPECT_EQ(placeholder.valueText(), "");
    EXPECT_EQ(placeholder.toJson(0), Json::Element(""));
    EXPECT_EQ(placeholder.toJson(0).elementType(), Json::typeString);
    EXPECT_EQ(wireHex(placeholder), "");
    EXPECT_TRUE(placeholder.holdsDefault());

    // Placeholders compare equal whatever field they carry, even one built with no field, but
    // differ from real values such as an empty account or a zero integer.
    EXPECT_EQ(placeholder, STBase(fdFee));
    EXPECT_EQ(placeholder, STBase());
    EXPECT_NE(placeholder, STAccount(fdAccount));
    EXPECT_NE(placeholder, (STInteger<std::uint32_t>(fdSequence)));
    EXPECT_FALSE(STAccount(fdAccount).sameValue(placeholder));
    // A default-built value points at fdGeneric itself; the address comparison checks that the
    // definition is shared rather than copied.
    EXPECT_EQ(&STBase().fieldDef(), &fdGeneric);

    std::ostringstream stream;
    stream << placeholder;
    EXPECT_EQ(stream.str(), "");
}

TEST(SimpleValues, textJsonAndWire)
{
    // One row fixes a value's type id, labeled text, bare text, JSON element and its type, wire
    // hex and default flag; streaming the value must also give the labeled text.
    struct Case {
        std::shared_ptr<STBase> value;
        SerialTypeId type;
        std::string labeled;
        std::string text;
        Json::Element json;
        std::string wire;
        bool holdsDefault;
    };
    Bits256 ones;
    // The 64 hex digits fill all 32 bytes of the hash.
    ones.parseHex("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
    Bits128 email;
    email[0] = 0xFF;
    Bits160 pays;
    pays[19] = 0x0A;
    std::uint8_t const blobBytes[] = {0x01, 0xAB};

    // Some rows pin rules the renderers keep. A value on fdGeneric has no "Name = " label. 64-bit
    // integers go to JSON as sixteen hex digits, smaller ones as numbers. TransactionResult shows
    // a sentence as text but a token in JSON. A blob starts with its length (02 for two bytes, 00
    // for none). An empty account writes one 00 byte and is default, while a set one writes 14,
    // that is 20, then its twenty bytes and is not default, even when all of them are zero.
    Case const cases[] = {
        {std::make_shared<STUInt32>(fdSequence, 7), SerialTypeId::UInt32, "Sequence = 7", "7", Json::Element(7u),
         "00000007", false},
        {std::make_shared<STUInt32>(fdFlags, 0x80000000u), SerialTypeId::UInt32, "Flags = 2147483648", "2147483648",
         Json::Element(2147483648u), "80000000", false},
        {std::make_shared<STUInt32>(fdGeneric, 0), SerialTypeId::UInt32, "0", "0", Json::Element(0u), "00000000", true},
        {std::make_shared<STUInt16>(fdSignerWeight, 0xBEEF), SerialTypeId::UInt16, "SignerWeight = 48879", "48879",
         Json::Element(48879), "BEEF", false},
        {std::make_shared<STUInt16>(fdTransactionType, 9999), SerialTypeId::UInt16, "TransactionType = 9999", "9999",
         Json::Element(9999), "270F", false},
        {std::make_shared<STUInt8>(fdTickSize, 16), SerialTypeId::UInt8, "TickSize = 16", "16", Json::Element(16),
         "10", false},
        {std::make_shared<STUInt8>(fdTransactionResult, 0), SerialTypeId::UInt8,
         "TransactionResult = The transaction was applied. Only final in a validated ledger.",
         "The transaction was applied. Only final in a validated ledger.", Json::Element("tesSUCCESS"), "00", true},
        {std::make_shared<STUInt8>(fdTransactionResult, 123), SerialTypeId::UInt8,
         "TransactionResult = Insufficient reserve to create offer.", "Insufficient reserve to create offer.",
         Json::Element("tecINSUF_RESERVE_OFFER"), "7B", false},
        {std::make_shared<STUInt64>(fdBaseFee, 255), SerialTypeId::UInt64, "BaseFee = 255", "255",
         Json::Element("00000000000000FF"), "00000000000000FF", false},
        {std::make_shared<STUInt64>(fdCookie, 0xFEDCBA9876543210ULL), SerialTypeId::UInt64,
         "Cookie = 18364758544493064720", "18364758544493064720", Json::Element("FEDCBA9876543210"),
         "FEDCBA9876543210", false},
        {std::make_shared<STHash256>(fdInvoiceID), SerialTypeId::Hash256, "InvoiceID = " + std::string(64, '0'),
         std::string(64, '0'), Json::Element(std::string(64, '0')), std::string(64, '0'), true},
        {std::make_shared<STHash256>(fdLedgerHash, ones), SerialTypeId::Hash256,
         "LedgerHash = 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF",
         "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF",
         Json::Element("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"),
         "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", false},
        {std::make_shared<STHash128>(fdEmailHash, email), SerialTypeId::Hash128,
         "EmailHash = FF000000000000000000000000000000", "FF000000000000000000000000000000",
         Json::Element("FF000000000000000000000000000000"), "FF000000000000000000000000000000", false},
        {std::make_shared<STHash160>(fdTakerPaysIssuer, pays), SerialTypeId::Hash160,
         "TakerPaysIssuer = 000000000000000000000000000000000000000A", "000000000000000000000000000000000000000A",
         Json::Element("000000000000000000000000000000000000000A"), "000000000000000000000000000000000000000A", false},
        {std::make_shared<STBlob>(fdSigningPubKey, blobBytes, sizeof blobBytes), SerialTypeId::Blob,
         "SigningPubKey = 01AB", "01AB", Json::Element("01AB"), "0201AB", false},
        {std::make_shared<STBlob>(fdMemoData), SerialTypeId::Blob, "MemoData = ", "", Json::Element(""), "00", true},
        {std::make_shared<STAccount>(fdDestination), SerialTypeId::Account, "Destination = ", "", Json::Element(""),
         "00", true},
        {std::make_shared<STAccount>(fdAccount, placeholderAccount()), SerialTypeId::Account,
         "Account = 11111111111111111111BZbvjr", "11111111111111111111BZbvjr",
         Json::Element("11111111111111111111BZbvjr"), "140000000000000000000000000000000000000001", false},
        {std::make_shared<STAccount>(fdOwner, zeroAccount()), SerialTypeId::Account,
         "Owner = 1111111111111111111114oLvT2", "1111111111111111111114oLvT2",
         Json::Element("1111111111111111111114oLvT2"), "140000000000000000000000000000000000000000", false},
    };
    for (auto const& c : cases) {
        STBase const& value = *c.value;
        // One loop covers all rows, so each failure is labeled with its row's labeled text.
        SCOPED_TRACE(c.labeled);
        EXPECT_EQ(value.typeId(), c.type);
        EXPECT_EQ(value.labeledText(), c.labeled);
        EXPECT_EQ(value.valueText(), c.text);
        Json::Element const json = value.toJson(0);
        EXPECT_EQ(json, c.json);
        // The element type is checked on its own, so a row passes only when the JSON has the
        // expected kind, string or number, and not just the expected contents.
        EXPECT_EQ(json.elementType(), c.json.elementType());
        EXPECT_EQ(wireHex(value), c.wire);
        EXPECT_EQ(value.holdsDefault(), c.holdsDefault);
        std::ostringstream stream;
        stream << value;
        EXPECT_EQ(stream.str(), c.labeled);
    }
}

TEST(SimpleValues, wireRoundTrips)
{
    // The 300-byte blob shows the length prefix growing to two bytes, "C16B", where the two-byte
    // blob in the table above needed only the one byte "02".
    expectWire(STUInt8(fdCloseResolution, 0xFF), "FF");
    expectWire(STUInt16(fdLedgerEntryType, 0x0061), "0061");
    expectWire(STUInt32(fdSequence, 7), "00000007");
    expectWire(STUInt64(fdIndexNext, 0x0102030405060708ULL), "0102030405060708");
    Bits256 hash;
    hash[0] = 0xAA;
    hash[31] = 0x55;
    expectWire(STHash256(fdPreviousTxnID, hash), "AA" + std::string(60, '0') + "55");
    Bits160 currency;
    // Byte 12 is set to 'U' (0x55), showing that each byte lands at its own position among the 40
    // hex digits.
    currency[12] = 'U';
    expectWire(STHash160(fdTakerGetsCurrency, currency), "0000000000000000000000005500000000000000");
    expectWire(STHash128(fdEmailHash), std::string(32, '0'));
    std::vector<std::uint8_t> const long300(300, 0x5A);
    expectWire(STBlob(fdMemoData, long300.data(), long300.size()), "C16B" + toHex(Slice(long300.data(), 300)));
    expectWire(STBlob(fdDomain), "00");
    expectWire(STAccount(fdDestination), "00");
    expectWire(STAccount(fdAccount, accountEndingIn(0x42)), "140000000000000000000000000000000000000042");
}

TEST(SimpleValues, readersPassOnShortInput)
{
    // Each input is one byte short of what the reader needs, or empty for the one-byte read, and
    // the message names the SerialIter read that ran out. The 32-bit read gets three bytes, the
    // 256-bit hash gets thirty-one, and the blob's prefix 03 announces three bytes while only two
    // follow.
    EXPECT_EQ(throwsWhileReading<STUInt32>("000000", fdSequence), "invalid SerialIter get32");
    EXPECT_EQ(throwsWhileReading<STUInt16>("00", fdSignerWeight), "invalid SerialIter get16");
    EXPECT_EQ(throwsWhileReading<STUInt8>("", fdTickSize), "invalid SerialIter get8");
    EXPECT_EQ(throwsWhileReading<STUInt64>("00000000000000", fdBaseFee), "invalid SerialIter get64");
    EXPECT_EQ(throwsWhileReading<STHash256>(std::string(62, '0'), fdLedgerHash), "invalid SerialIter getBitString");
    EXPECT_EQ(throwsWhileReading<STBlob>("0301AB", fdMemoData), "invalid SerialIter getRaw");
}

TEST(STAccount, onlyEmptyOrTwentyBytes)
{
    // An account takes either zero bytes, which makes it empty and default, or exactly twenty.
    // Sizes 1, 19 and 21 throw, and each logs one warning.
    std::uint8_t const bytes[21] = {};
    EXPECT_TRUE(STAccount(fdAccount, Slice(bytes, 0)).holdsDefault());
    EXPECT_FALSE(STAccount(fdAccount, Slice(bytes, 20)).holdsDefault());
    for (std::size_t const size : {1u, 19u, 21u}) {
        // The capture is made anew for each size, so each iteration must log exactly its own one
        // warning line.
        kox::test::ScopedDiagnosticCapture capture(gorm::warning);
        try {
            STAccount const account(fdAccount, Slice(bytes, size));
            ADD_FAILURE() << size << " bytes were taken as an account";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Invalid STAccount size");
        }
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{"Throwing exception of type std::runtime_error: Invalid STAccount size"});
    }
    // On the wire the length byte decides: 13 is 19, 15 is 21 and 01 is 1, and each is refused
    // with the same message as the constructor gives.
    EXPECT_EQ(throwsWhileReading<STAccount>("13" + std::string(38, '0'), fdAccount), "Invalid STAccount size");
    EXPECT_EQ(throwsWhileReading<STAccount>("15" + std::string(42, '0'), fdAccount), "Invalid STAccount size");
    EXPECT_EQ(throwsWhileReading<STAccount>("01FF", fdAccount), "Invalid STAccount size");
}

TEST(STAccount, noAccountIsNotTheZeroAccount)
{
    // The empty account and the all-zero account are different values: only the empty one is
    // default, and two empty accounts match even across fields.
    STAccount const none(fdAccount);
    STAccount const zero(fdAccount, zeroAccount());
    EXPECT_FALSE(none.sameValue(zero));
    EXPECT_FALSE(zero.sameValue(none));
    EXPECT_TRUE(none.sameValue(STAccount(fdDestination)));
    EXPECT_FALSE(zero.holdsDefault());
    EXPECT_FALSE(STAccount(fdAccount, accountEndingIn(1)).sameValue(STAccount(fdAccount, accountEndingIn(2))));
    EXPECT_EQ(&STAccount().fieldDef(), &fdGeneric);
    EXPECT_TRUE(STAccount().holdsDefault());
}

TEST(SimpleValues, sameValueNeedsTheSameClass)
{
    // sameValue compares values only within one class: equal numbers in different widths, or the
    // same twenty bytes held as a hash and as an account, do not match, while the field never
    // matters.
    STUInt32 const five32(fdSequence, 5);
    STUInt64 const five64(fdBaseFee, 5);
    EXPECT_FALSE(five32.sameValue(five64));
    EXPECT_FALSE(five64.sameValue(five32));
    EXPECT_FALSE(five32 == five64);
    EXPECT_TRUE(five32 != five64);
    EXPECT_TRUE(five32.sameValue(STUInt32(fdFlags, 5)));  // the field does not take part
    EXPECT_FALSE(five32.sameValue(STUInt32(fdSequence, 6)));

    Bits160 const bits(accountEndingIn(9).data());
    EXPECT_FALSE(STHash160(fdTakerPaysIssuer, bits).sameValue(STAccount(fdIssuer, accountEndingIn(9))));
    EXPECT_FALSE(STAccount(fdIssuer, accountEndingIn(9)).sameValue(STHash160(fdTakerPaysIssuer, bits)));

    std::uint8_t const one[] = {1};
    std::uint8_t const two[] = {1, 2};
    EXPECT_TRUE(STBlob(fdMemoData, one, 1).sameValue(STBlob(fdMemoType, one, 1)));
    EXPECT_FALSE(STBlob(fdMemoData, one, 1).sameValue(STBlob(fdMemoData, two, 2)));
    // The blob takes only the count it is given, so the first of two bytes with a count of 1
    // equals the single byte.
    EXPECT_TRUE(STBlob(fdMemoData, two, 1).sameValue(STBlob(fdMemoData, one, 1)));
    // An empty blob is not the not-present placeholder, even on the same field.
    EXPECT_FALSE(STBlob(fdMemoData).sameValue(STBase(fdMemoData)));
}

TEST(SimpleValues, unknownTransactionResultIsLoggedAndShownAsANumber)
{
    // Code 200 has no known text, so rendering falls back to the number and logs at error level;
    // valueText and toJson are both called, giving two identical lines.
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    STUInt8 const result(fdTransactionResult, 200);
    EXPECT_EQ(result.valueText(), "200");
    Json::Element const json = result.toJson(0);
    EXPECT_EQ(json, Json::Element(200));
    // The fallback JSON is an integer, not the text token that known codes produce.
    EXPECT_EQ(json.elementType(), Json::typeInt);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Unknown result code in metadata: 200",
                                                         "Unknown result code in metadata: 200"}));
}

TEST(SimpleValues, unknownTransactionResultIsNotLoggedBelowTheSinkLevel)
{
    // With the sink at fatal, the error-level line for an unknown code is not captured, yet the
    // number is still returned.
    kox::test::ScopedDiagnosticCapture capture(gorm::fatal);
    EXPECT_EQ(STUInt8(fdTransactionResult, 201).valueText(), "201");
    EXPECT_TRUE(capture.texts().empty());
}

TEST(SimpleValues, resultCodesShowOnlyInTheirField)
{
    // Only the TransactionResult field turns a UInt8 into result text; the same 0 on fdMethod
    // stays a plain number.
    EXPECT_EQ(STUInt8(fdMethod, 0).valueText(), "0");
    EXPECT_EQ(STUInt8(fdMethod, 0).toJson(0), Json::Element(0));
}

TEST(SimpleValues, assignmentKeepsTheTargetsField)
{
    // Assignment copies the value but keeps the target's field, unless the target is on fdGeneric
    // or fdInvalid; in that case it takes the source's field.
    STUInt32 entry(fdSequence, 1);
    entry = STUInt32(fdGeneric, 9);
    EXPECT_EQ(&entry.fieldDef(), &fdSequence);
    EXPECT_EQ(entry.value(), 9u);

    STUInt32 loose(fdGeneric, 1);
    loose = STUInt32(fdFlags, 3);
    EXPECT_EQ(&loose.fieldDef(), &fdFlags);
    EXPECT_EQ(loose.value(), 3u);

    STUInt32 invalid(fdInvalid, 1);
    invalid = STUInt32(fdFlags, 4);
    EXPECT_EQ(&invalid.fieldDef(), &fdFlags);

    STAccount destination(fdDestination);
    destination = STAccount(fdGeneric, accountEndingIn(3));
    EXPECT_EQ(&destination.fieldDef(), &fdDestination);
    EXPECT_EQ(destination.value(), accountEndingIn(3));
    EXPECT_FALSE(destination.holdsDefault());

    // A placeholder keeps its field when assigned and changes field only through setFieldDef.
    STBase placeholder(fdAccount);
    placeholder = STBase(fdFee);
    EXPECT_EQ(&placeholder.fieldDef(), &fdAccount);
    placeholder.setFieldDef(fdFee);
    EXPECT_EQ(&placeholder.fieldDef(), &fdFee);

    STUInt16 number(fdSignerWeight, 1);
    // Assigning a raw integer changes the value and leaves the field alone.
    number = std::uint16_t{5};
    EXPECT_EQ(number.value(), 5u);
    EXPECT_EQ(&number.fieldDef(), &fdSignerWeight);
}

TEST(SimpleValues, writeFieldIdWritesTheHeader)
{
    // writeFieldId emits only the field header and no value bytes, so the writer holds the three
    // headers back to back. They take five bytes in all, so not every header is one byte long.
    SerialWriter writer;
    STUInt32(fdSequence, 1).writeFieldId(writer);
    STUInt8(fdTickSize, 1).writeFieldId(writer);
    STBlob(fdSigningPubKey).writeFieldId(writer);
    EXPECT_EQ(toHex(writer.bytes()), "2400101073");
}

// Destroys a value made by copyInto or moveInto wherever it was placed.
struct Placed {
    // Points either into buffer, for a placement copy, or to a heap object; the destructor tells
    // the two apart by address.
    STBase* value;
    void* buffer;
    ~Placed()
    {
        // A placed object is destroyed in place without freeing, because the storage is the test's
        // own array; a heap object is deleted.
        if (value == buffer)
            value->~STBase();
        else
            delete value;
    }
};

TEST(SimpleValues, copyIntoPlacesInTheBufferOnlyWhenItFits)
{
    // The alignment lets any of these classes be placed here. At 72 bytes the buffer holds each
    // value below, so copyInto with the full size must use it.
    alignas(std::max_align_t) unsigned char buffer[72];
    std::uint8_t const bytes[] = {0xDE, 0xAD};
    std::vector<std::shared_ptr<STBase>> const values = {
        std::make_shared<STBase>(fdAccount),
        std::make_shared<STUInt8>(fdTickSize, 3),
        std::make_shared<STUInt64>(fdBaseFee, 10),
        std::make_shared<STHash256>(fdLedgerHash),
        std::make_shared<STBlob>(fdMemoData, bytes, 2),
        std::make_shared<STAccount>(fdAccount, accountEndingIn(5)),
    };
    for (auto const& value : values) {
        SCOPED_TRACE(value->labeledText());
        {
            Placed const inPlace{value->copyInto(sizeof buffer, buffer), buffer};
            EXPECT_EQ(static_cast<void*>(inPlace.value), static_cast<void*>(buffer));
            EXPECT_EQ(*inPlace.value, *value);
            EXPECT_EQ(&inPlace.value->fieldDef(), &value->fieldDef());
        }
        // The buffer is filled with 0xEE so the check below can prove that a size-1 copy allocated
        // elsewhere and wrote nothing here.
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        {
            Placed const onHeap{value->copyInto(1, buffer), buffer};
            EXPECT_NE(static_cast<void*>(onHeap.value), static_cast<void*>(buffer));
            EXPECT_EQ(*onHeap.value, *value);
            // The heap copy must keep the source's dynamic class rather than being cut down to an
            // STBase.
            EXPECT_EQ(typeid(*onHeap.value), typeid(*value));
        }
        EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](unsigned char b) { return b == 0xEE; }));
        {
            Placed const moved{value->moveInto(sizeof buffer, buffer), buffer};
            // The comparison runs after the move, against the source object itself.
            EXPECT_EQ(*moved.value, *value);
        }
    }
}

TEST(STBlob, moveIntoLeavesTheSourceItsBytes)
{
    // After moveInto, the source blob still shows its three bytes alongside the moved value.
    alignas(std::max_align_t) unsigned char buffer[72];
    std::uint8_t const bytes[] = {0x01, 0x02, 0x03};
    STBlob source(fdMemoData, bytes, sizeof bytes);
    Placed const moved{source.moveInto(sizeof buffer, buffer), buffer};
    EXPECT_EQ(source.valueText(), "010203");
    EXPECT_EQ(moved.value->valueText(), "010203");
}

} // namespace
