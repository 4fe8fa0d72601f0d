/*
 * Tests STLedgerEntry, an object that pairs a 256-bit key with a ledger entry type and the field
 * template LedgerFormats holds for that type. Entries are built from wire bytes through
 * SerialIter, from a LedgerKey, or from a plain STObject. Each path must apply the same template,
 * serialize back to identical bytes and render the same JSON and text. The Fixture supplies
 * account one and a canonical account root blob that most tests start from. The remaining tests
 * cover refusal of bad types and template errors, copies held in STVar, and thread, which swaps
 * the previous transaction fields on threaded types.
 */
#include "foundation/Hex.h"
#include "json/Writers.h"
#include "protocol/LedgerKeys.h"
#include "protocol/STLedgerEntry.h"
#include "protocol/STVar.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/NumberedKeys.h"
#include "tests/support/ReadCases.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ondine;

using kox::test::bytesOf;
using kox::test::errorOf;

// Serves both as the PreviousTxnID inside the account root and as an arbitrary entry key.
char const previousTxHex[] = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

struct Fixture : ::testing::Test {
    AccountIdentifier const one = kox::test::numberedAccount(1);
    // An account root in canonical order: LedgerEntryType 'a', Flags 0, Sequence 7,
    // PreviousTxnLgrSeq 10, OwnerCount 2, PreviousTxnID, Balance of 100 KOX, Account.
    std::string const accountRootHex = "110061" "2200000000" "2400000007" "250000000A" "2D00000002" "55" +
                                       std::string(previousTxHex) + "624000000005F5E100" "8114" + toHex(one);
};

using LedgerEntries = Fixture;

// Construction reads every field from iter and applies the template for the type it reads;
// failures leave the constructor and are captured as text by errorOf and expectReadCases.
STLedgerEntry readEntry(std::string const& hex, Bits256 const& key)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    return STLedgerEntry(iter, key);
}

Bits256 hash256(std::string const& hex)
{
    Bits256 value;
    EXPECT_TRUE(value.parseHex(hex, true)) << hex;
    return value;
}

TEST_F(LedgerEntries, accountRootReadFromBytesFollowsItsTemplate)
{
    Bits256 const key = accountRootIndex(one);
    STLedgerEntry const entry = readEntry(accountRootHex, key);

    EXPECT_EQ(entry.key(), key);
    EXPECT_EQ(entry.entryType(), LedgerEntryType::AccountRoot);
    EXPECT_EQ(entry.typeId(), SerialTypeId::LedgerEntry);
    EXPECT_EQ(entry.fieldDef().code(), fdLedgerEntry.code());
    // The entry must point to this very template rather than hold a copy, and it must hold exactly
    // the template's fields in the template's order.
    FieldTemplate const& fields = LedgerFormats::singleton().findByType(LedgerEntryType::AccountRoot)->fields;
    ASSERT_EQ(entry.fieldTemplate(), &fields);
    ASSERT_EQ(entry.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(entry.fieldDefAt(i).name(), fields[i].field->name()) << i;

    EXPECT_EQ(entry.getAccount(fdAccount), one);
    EXPECT_EQ(entry.getU32(fdSequence), 7u);
    EXPECT_EQ(entry.getU32(fdOwnerCount), 2u);
    EXPECT_EQ(entry.getAmount(fdBalance), STAmount(std::uint64_t{100000000}, false));
    EXPECT_FALSE(entry.hasField(fdDomain));
    // The bytes read back unchanged, so reading neither reorders nor re-encodes any field.
    EXPECT_EQ(toHex(entry.serialized().bytes()), accountRootHex);

    // toJson adds the entry key as index beside the fields, and the Balance is written as a string
    // of drops.
    EXPECT_EQ(Json::compactText(entry.toJson(0)),
              "{\"Account\":\"" + accountToText(one) +
                  "\",\"Balance\":\"100000000\",\"Flags\":0,\"LedgerEntryType\":\"AccountRoot\",\"OwnerCount\":2,"
                  "\"PreviousTxnID\":\"" + previousTxHex +
                  "\",\"PreviousTxnLgrSeq\":10,\"Sequence\":7,\"index\":\"" + toHex(key) + "\"}");
    EXPECT_EQ(entry.valueText(), "{ " + toHex(key) + ", " + entry.STObject::valueText() + " }");
    // The text lists fields in template order, so Account follows Flags here even though it comes
    // last on the wire, and the Balance appears only as amount text.
    EXPECT_EQ(entry.labeledText(),
              "\"" + toHex(key) + "\" = { AccountRoot, LedgerEntry = {LedgerEntryType = AccountRoot, Flags = 0, Account = " +
                  accountToText(one) + ", Sequence = 7, 100000000/KOX, OwnerCount = 2, PreviousTxnID = " +
                  previousTxHex + ", PreviousTxnLgrSeq = 10}}");
}

TEST_F(LedgerEntries, everyFormatWrittenAndReadBack)
{
    Bits256 const key = hash256(previousTxHex);
    // A fresh entry built from a LedgerKey for each registered format must carry its type in
    // LedgerEntryType, survive a write and read round trip, and compare equal afterwards.
    for (auto const& format : LedgerFormats::singleton().formats()) {
        SCOPED_TRACE(format->name);
        STLedgerEntry const fresh(LedgerKey(format->type, key));
        EXPECT_EQ(fresh.entryType(), format->type);
        EXPECT_EQ(fresh.fieldTemplate(), &format->fields);
        EXPECT_EQ(fresh.getU16(fdLedgerEntryType), static_cast<std::uint16_t>(format->type));

        std::string const hex = toHex(fresh.serialized().bytes());
        STLedgerEntry const back = readEntry(hex, key);
        EXPECT_EQ(back.entryType(), format->type);
        EXPECT_EQ(back.fieldTemplate(), &format->fields);
        EXPECT_EQ(toHex(back.serialized().bytes()), hex);
        EXPECT_TRUE(back == fresh);
        Json::Element const json = back.toJson(0);
        EXPECT_EQ(Json::compactText(json), Json::compactText(fresh.toJson(0)));
        EXPECT_EQ(json["LedgerEntryType"].toString(), format->name);
        EXPECT_EQ(json["index"].toString(), previousTxHex);

        // An object copied into an entry takes the key it is given and the entry's own field.
        STObject plain(fdGeneric);
        // Copying every field into a generic object and building an entry from it under another
        // key must reproduce the same bytes.
        for (STVar const& field : back)
            plain.emplaceBack(STVar(field));
        STLedgerEntry const copied(plain, accountRootIndex(one));
        EXPECT_EQ(copied.key(), accountRootIndex(one));
        EXPECT_EQ(copied.entryType(), format->type);
        EXPECT_EQ(copied.fieldDef().code(), fdLedgerEntry.code());
        EXPECT_EQ(toHex(copied.serialized().bytes()), hex);
    }
}

TEST_F(LedgerEntries, unknownOrMissingTypeIsRefused)
{
    Bits256 const key = accountRootIndex(one);
    // The wildcard-like values, the Invalid marker and an unregistered 'z' are refused at
    // construction.
    for (LedgerEntryType type : {LedgerEntryType::Any, LedgerEntryType::Child, LedgerEntryType::Invalid,
                                 static_cast<LedgerEntryType>('z')})
        EXPECT_EQ(errorOf([&] { STLedgerEntry entry(LedgerKey(type, key)); }), "invalid ledger entry type")
            << static_cast<int>(type);

    // rest drops the first six hex digits, which hold the LedgerEntryType field, so the cases can
    // substitute an unknown type or omit the type altogether.
    std::string const rest = accountRootHex.substr(6);
    kox::test::expectReadCases(
        {
            {"11007A" + rest, "invalid ledger entry type", ""},
            {rest, "Field not found", ""},
            {"110061" "2200000000", "Field 'Account' is required but missing.",
             "STObject::applyTemplate failed: Field 'Account' is required but missing."},
            {accountRootHex + "8314" + toHex(one), "Field 'Destination' found in disallowed location.",
             "STObject::applyTemplate failed: Field 'Destination' found in disallowed location."},
        },
        [&](std::string const& hex) { readEntry(hex, key); });

    STObject untyped(fdGeneric);
    untyped.setU32(fdFlags, 0);
    // An object without LedgerEntryType cannot become an entry.
    EXPECT_EQ(errorOf([&] { STLedgerEntry entry(untyped, key); }), "Field not found");
}

TEST_F(LedgerEntries, typeStaysWhatItWasBuiltWith)
{
    STLedgerEntry entry(ledgerkey::account(one));
    // entryType keeps the type given at construction, and key acceptance follows entryType, not
    // the field that was overwritten.
    entry.setU16(fdLedgerEntryType, static_cast<std::uint16_t>(LedgerEntryType::Offer));
    EXPECT_EQ(entry.entryType(), LedgerEntryType::AccountRoot);
    EXPECT_TRUE(ledgerkey::account(one).accepts(entry));
    EXPECT_FALSE(ledgerkey::offer(one, 1).accepts(entry));
}

TEST_F(LedgerEntries, heldAsAFieldValueKeepsKeyAndType)
{
    STLedgerEntry const entry = readEntry(accountRootHex, accountRootIndex(one));
    // STVar must keep the full STLedgerEntry, not just its STObject part, both when copied and
    // when moved.
    STVar const held(entry);
    auto const* const copy = dynamic_cast<STLedgerEntry const*>(&held.value());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->key(), entry.key());
    EXPECT_EQ(copy->entryType(), LedgerEntryType::AccountRoot);
    EXPECT_EQ(copy->labeledText(), entry.labeledText());

    STVar source(entry);
    STVar const moved(std::move(source));
    auto const* const movedEntry = dynamic_cast<STLedgerEntry const*>(&moved.value());
    ASSERT_NE(movedEntry, nullptr);
    EXPECT_EQ(movedEntry->key(), entry.key());
}

TEST_F(LedgerEntries, threadingRecordsTheLastTransaction)
{
    std::vector<LedgerEntryType> threaded;
    for (auto const& format : LedgerFormats::singleton().formats()) {
        // Entries are built with a zero key only to ask whether their type is threaded; the
        // expected list follows the order of formats().
        if (STLedgerEntry(LedgerKey(format->type, Bits256())).isThreadedType())
            threaded.push_back(format->type);
    }
    EXPECT_EQ(threaded, (std::vector<LedgerEntryType>{
                            LedgerEntryType::AccountRoot, LedgerEntryType::Offer, LedgerEntryType::OndineState,
                            LedgerEntryType::Escrow, LedgerEntryType::SignerList, LedgerEntryType::PayChannel,
                            LedgerEntryType::Check, LedgerEntryType::DepositPreauth}));

    STLedgerEntry entry = readEntry(accountRootHex, accountRootIndex(one));
    Bits256 const first = hash256(previousTxHex);
    Bits256 const second = accountRootIndex(one);
    Bits256 previousTx = second;
    std::uint32_t previousSeq = 99;

    {
        kox::test::ScopedDiagnosticCapture capture(gorm::info);
        // A transaction that is already the recorded PreviousTxnID returns false and logs at info,
        // leaving both outputs and the bytes unchanged.
        EXPECT_FALSE(entry.thread(first, 20, previousTx, previousSeq));
        EXPECT_EQ(capture.texts(), std::vector<std::string>{"Thread Tx:" + std::string(previousTxHex) + " prev:" + previousTxHex});
    }
    EXPECT_EQ(previousTx, second);
    EXPECT_EQ(previousSeq, 99u);
    EXPECT_EQ(toHex(entry.serialized().bytes()), accountRootHex);

    // A new transaction returns true, hands the old id and ledger sequence back through the
    // outputs, and records the new pair.
    EXPECT_TRUE(entry.thread(second, 20, previousTx, previousSeq));
    EXPECT_EQ(previousTx, first);
    EXPECT_EQ(previousSeq, 10u);
    EXPECT_EQ(entry.getBits256(fdPreviousTxnID), second);
    EXPECT_EQ(entry.getU32(fdPreviousTxnLgrSeq), 20u);

    STLedgerEntry fees(ledgerkey::fees());
    // The fees entry has no PreviousTxnID field, so thread fails with "Field not found" and leaves
    // the outputs untouched.
    EXPECT_EQ(errorOf([&] { fees.thread(second, 1, previousTx, previousSeq); }), "Field not found");
    EXPECT_EQ(previousTx, first);
}

} // namespace
