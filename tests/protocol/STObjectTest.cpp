/*
 * Tests the field-template, value-holder and object layer. FieldTemplate maps field definitions to
 * positions. STVar holds one typed value, either inline or on the heap. STObject keeps an ordered
 * list of STVar entries that may be bound to a template. The helpers read an object from hex
 * through a SerialIter at a chosen starting depth and write an object's fields back to hex through
 * a SerialWriter, so most checks compare wire bytes directly. Template checks share one
 * SampleTemplate built on first use, and failures are compared by the exact message that errorOf
 * captures.
 */
#include "foundation/Digests.h"
#include "foundation/Hex.h"
#include "protocol/STArray.h"
#include "protocol/STObject.h"
#include "protocol/STPathSet.h"
#include "protocol/STVar.h"
#include "protocol/TxFormats.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/ReadCases.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ondine;

using kox::test::bytesOf;
using kox::test::wireHex;

// Sets byte 0 to 0xB0 and byte 19 to the argument on a default account, so tests get distinct
// accounts from one byte: account(1) and account(2) differ only in their last byte.
AccountIdentifier account(std::uint8_t last)
{
    AccountIdentifier id;
    id[0] = 0xB0;
    id[19] = last;
    return id;
}

// One field of each presence, for the rules that the known formats do not all reach.
struct SampleTemplate : FieldTemplate {
    // Sequence is the only Required field and DestinationTag the only Optional one. The two
    // Default fields have different types, an amount and a blob, so the default-value rules are
    // exercised both through setAmount with zero and through ensureField.
    SampleTemplate()
    {
        add(fdSequence, FieldPresence::Required);
        add(fdDestinationTag, FieldPresence::Optional);
        add(fdAmount, FieldPresence::Default);
        add(fdMemoData, FieldPresence::Default);
    }
};

// A function-local static is built once, on the first call. Tests compare object.fieldTemplate()
// against this address, so every caller must get the same instance.
FieldTemplate const& sampleTemplate()
{
    static SampleTemplate const fields;
    return fields;
}

using kox::test::errorOf;

// Reads fields until the input ends or an end marker is met. depth is the nesting level the root
// object starts at, which lets limit tests begin near the bound without building deep input.
STObject readObject(std::string const& hex, int depth = 0)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    return STObject(iter, fdGeneric, depth);
}

// Returns the message thrown while reading; the nesting test compares it with "no error" when
// reading succeeds.
std::string readError(std::string const& hex, int depth = 0)
{
    return errorOf([&] { readObject(hex, depth); });
}

// Writes only the object's own fields, with no header for the object itself, so an inner object
// can be compared with the bytes it contributes to its parent.
std::string fieldsHex(STObject const& object, FieldSelection selection = FieldSelection::AllFields)
{
    SerialWriter writer;
    object.serializeFields(writer, selection);
    return toHex(writer.bytes());
}

TEST(FieldTemplate, positionsFollowTheEntries)
{
    FieldTemplate empty;
    EXPECT_EQ(empty.positionOf(fdAccount), -1);
    EXPECT_EQ(empty.size(), 0u);

    // A field added twice keeps only its later position: Account at 0 and again at 2 gives
    // positionOf 2, while size still counts all three entries.
    FieldTemplate twice;
    // This is the number of definitions known so far; any definition whose ordinal is above it was
    // created after this line.
    int const sized = FieldDef::definitionCount();
    twice.add(fdAccount, FieldPresence::Required);
    twice.add(fdFee, FieldPresence::Optional);
    twice.add(fdAccount, FieldPresence::Optional);
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(twice.positionOf(fdAccount), 2);
    EXPECT_EQ(twice.positionOf(fdFee), 1);
    EXPECT_EQ(twice.positionOf(fdDestination), -1);
    EXPECT_EQ(twice[0].presence, FieldPresence::Required);

    // A field first met at run time, after the table was sized, is not in the template. Other
    // tests may have met some codes already; the first code new to the process is taken.
    FieldDef const* found = &fdInvalid;
    // Looks up the codes (2 << 16) | value for value from 255 down to 201 and stops at the first
    // definition whose ordinal is above sized. If every one was already known, the ASSERT_GT below
    // fails instead.
    for (int value = 255; value > 200 && found->ordinal() <= sized; --value)
        found = &FieldDef::lookupByCode((2 << 16) | value);
    FieldDef const& late = *found;
    ASSERT_GT(late.ordinal(), sized);
    EXPECT_EQ(twice.positionOf(late), -1);
    // Adding the late field grows the template to 4 entries, but positionOf still reports -1 for
    // it.
    twice.add(late, FieldPresence::Optional);
    EXPECT_EQ(twice.positionOf(late), -1);
    EXPECT_EQ(twice.size(), 4u);
}

TEST(STVar, defaultValuesStayInTheBuffer)
{
    struct Case {
        FieldDef const* field;
        SerialTypeId type;
        std::string wire;
    };
    // Each case pairs a field with its type and the wire hex of its default value. Object and
    // Array defaults write no bytes at all.
    Case const cases[] = {
        {&fdTickSize, SerialTypeId::UInt8, "00"},
        {&fdSignerWeight, SerialTypeId::UInt16, "0000"},
        {&fdSequence, SerialTypeId::UInt32, "00000000"},
        {&fdBaseFee, SerialTypeId::UInt64, "0000000000000000"},
        {&fdEmailHash, SerialTypeId::Hash128, std::string(32, '0')},
        {&fdTakerPaysIssuer, SerialTypeId::Hash160, std::string(40, '0')},
        {&fdInvoiceID, SerialTypeId::Hash256, std::string(64, '0')},
        {&fdFee, SerialTypeId::Amount, "4000000000000000"},
        {&fdMemoData, SerialTypeId::Blob, "00"},
        {&fdDestination, SerialTypeId::Account, "00"},
        {&fdMemo, SerialTypeId::Object, ""},
        {&fdMemos, SerialTypeId::Array, ""},
        {&fdPaths, SerialTypeId::PathSet, "00"},
        {&fdHashes, SerialTypeId::Vector256, "00"},
    };
    for (auto const& c : cases) {
        // Every listed type's default stays inline rather than on the heap, and so does a copy of
        // it.
        STVar const var(defaultValue, *c.field);
        EXPECT_EQ(var->typeId(), c.type) << c.field->name();
        EXPECT_EQ(&var->fieldDef(), c.field);
        EXPECT_FALSE(var.onHeap()) << c.field->name();
        EXPECT_TRUE(var->holdsDefault()) << c.field->name();
        EXPECT_EQ(wireHex(*var), c.wire) << c.field->name();
        STVar const copy(var);
        EXPECT_FALSE(copy.onHeap());
        EXPECT_TRUE(copy->sameValue(*var));
    }
    // absentValue gives a NotPresent value that still carries its field definition.
    STVar const absent(absentValue, fdAccount);
    EXPECT_EQ(absent->typeId(), SerialTypeId::NotPresent);
    EXPECT_EQ(&absent->fieldDef(), &fdAccount);
}

TEST(STVar, typesWithoutAValueClassAreRefused)
{
    // The value 9, cast from an integer, joins Transaction, Metadata and Unknown as types that
    // have no value class here, so constructing a holder for any of them throws.
    for (SerialTypeId type : {SerialTypeId::Transaction, SerialTypeId::Metadata, SerialTypeId::Unknown,
                              static_cast<SerialTypeId>(9)})
        EXPECT_EQ(errorOf([&] { STVar(type, fdGeneric); }), "Unknown object type");
    Blob const bytes{0x01};
    SerialIter iter(bytes.data(), bytes.size());
    // Reading a field whose definition is fdTransaction is refused with the same message.
    EXPECT_EQ(errorOf([&] { STVar(iter, fdTransaction, 0); }), "Unknown object type");
}

TEST(STVar, readingIsBoundedByDepth)
{
    Blob const bytes{0x00, 0x00, 0x00, 0x07};
    SerialIter atTen(bytes.data(), bytes.size());
    // Depth 10 still reads the value, while depth 11 throws.
    STVar const read(atTen, fdSequence, 10);
    EXPECT_EQ(wireHex(*read), "00000007");

    SerialIter atEleven(bytes.data(), bytes.size());
    EXPECT_EQ(errorOf([&] { STVar(atEleven, fdSequence, 11); }), "Maximum nesting depth of STVar exceeded");
    // The depth check throws before any byte is taken, so the iterator still holds all 4 bytes.
    EXPECT_EQ(atEleven.remaining(), bytes.size());

    // Only 1 of the 8 bytes a UInt64 needs is available; the message names the SerialIter getter
    // that ran short.
    SerialIter shortInput(bytes.data(), 1);
    EXPECT_EQ(errorOf([&] { STVar(shortInput, fdBaseFee, 0); }), "invalid SerialIter get64");
    SerialIter none(bytes.data(), 0);
    EXPECT_EQ(errorOf([&] { STVar(none, fdTickSize, 0); }), "invalid SerialIter get8");
    EXPECT_EQ(errorOf([&] { STVar(none, fdInvoiceID, 0); }), "invalid SerialIter getBitString");
}

TEST(STVar, assignmentFromInsideTheOldValue)
{
    // The source of the assignment lives inside the value being replaced: it must be copied
    // or moved out before the old value goes.
    STObject memo(fdMemo);
    memo.setBlob(fdMemoData, Blob(100, 0x5A));
    memo.editObject(fdTemplateEntry).setU32(fdSequence, 9);

    STVar holder(memo);
    // inner is the first entry, MemoData, of the object that holder owns, so this assignment
    // replaces the very object its source lives in.
    STVar const& inner = *static_cast<STObject const&>(holder.value()).begin();
    holder = inner;
    EXPECT_EQ(holder->fieldDef(), fdMemoData);
    EXPECT_EQ(holder->valueText(), toHex(Blob(100, 0x5A)));

    STVar again(memo);
    auto const& object = static_cast<STObject const&>(again.value());
    // The second entry is TemplateEntry because a free-form object keeps its entries in the order
    // they were added.
    again = std::move(const_cast<STVar&>(*(object.begin() + 1)));
    EXPECT_EQ(again->fieldDef(), fdTemplateEntry);
    EXPECT_EQ(static_cast<STObject const&>(again.value()).getU32(fdSequence), 9u);

    STVar self(memo);
    STVar const& alias = self;
    // Self-assignment through a reference must leave the value equal to memo.
    self = alias;
    EXPECT_TRUE(self->sameValue(memo));
}

// Moving a holder hands its value over: a blob's bytes and an inner object's entries stay where
// they are, through move construction, move assignment and a vector of entries that grows. A
// copy in any of these would put them elsewhere.
TEST(STVar, movesHandTheValueOverWithoutCopying)
{
    // Returns the address of the blob's byte storage. The same address after a move shows the
    // bytes were handed over, not copied.
    auto const bytesOf = [](STVar const& var) { return static_cast<STBlob const&>(var.value()).data(); };
    STVar blob(STBlob(fdMemoData, Blob(100, 0x42).data(), 100));
    std::uint8_t const* const bytes = bytesOf(blob);

    STVar moved(std::move(blob));
    EXPECT_EQ(bytesOf(moved), bytes);
    STVar assigned(absentValue, fdAccount);
    assigned = std::move(moved);
    EXPECT_EQ(bytesOf(assigned), bytes);
    EXPECT_EQ(assigned->fieldDef(), fdMemoData);

    STObject memo(fdMemo);
    memo.setU32(fdSequence, 1);
    memo.setBlob(fdMemoType, Blob(3, 0x01));
    // The address of memo's first entry, compared again after memo has been moved into the vector.
    STVar const* const entries = &*memo.begin();

    std::vector<STVar> grown;
    grown.push_back(std::move(assigned));
    grown.emplace_back(std::move(memo));
    // Grows the vector to 42 elements. The address checks below hold only if relocating a holder
    // moves its value rather than copying it.
    for (int i = 0; i < 40; ++i)
        grown.emplace_back(defaultValue, fdSequence);
    EXPECT_EQ(bytesOf(grown[0]), bytes);
    EXPECT_EQ(&*static_cast<STObject const&>(grown[1].value()).begin(), entries);
    EXPECT_EQ(grown[0]->valueText(), toHex(Blob(100, 0x42)));
}

TEST(STObject, serializationIsInFieldCodeOrder)
{
    STObject object(fdGeneric);
    object.setAccount(fdAccount, account(1));
    object.setAmount(fdFee, STAmount(fdGeneric, std::uint64_t{10}));
    object.setU32(fdSequence, 5);
    object.setU16(fdTransactionType, 0);
    object.setU8(fdTickSize, 3);
    object.setBlob(fdSigningPubKey, Blob{0x02, 0x03});
    object.setBits256(fdInvoiceID, Bits256());
    // The expected bytes follow field-code order, not the order the setters ran: TransactionType,
    // Sequence, InvoiceID, Fee, SigningPubKey, Account, and last TickSize, whose header takes
    // three bytes.
    std::string const expected = std::string("120000") + "2400000005" + "50110" + std::string(63, '0') +
                                 "68400000000000000A" + "73020203" + "8114" + toHex(account(1)) + "00101003";
    EXPECT_EQ(fieldsHex(object), expected);
    // The same bytes come out through three paths: serializeFields, serialized() and the wire
    // helper.
    EXPECT_EQ(toHex(object.serialized().bytes()), expected);
    EXPECT_EQ(wireHex(object), expected);
}

TEST(STObject, signingFieldsLeaveOutTheSignatures)
{
    STObject object(fdGeneric);
    object.setU32(fdSequence, 1);
    object.setBlob(fdTxnSignature, Blob{0xAA});
    object.setBlob(fdSignature, Blob{0xBB});
    object.setBlob(fdMasterSignature, Blob{0xCC});
    object.editArray(fdSigners);
    // SigningFields leaves out TxnSignature, Signature, MasterSignature and the Signers array. The
    // full form still writes two bytes for the empty Signers array.
    EXPECT_EQ(fieldsHex(object, FieldSelection::SigningFields), "2400000001");
    EXPECT_EQ(fieldsHex(object), "2400000001" + std::string("7401AA") + "7601BB" + "701201CC" + "F3F1");

    SerialWriter withPrefix;
    withPrefix.put32(0x53545800);
    withPrefix.putRaw(bytesOf("2400000001"));
    // The signing digest is truncatedSha512 over the four-byte STX prefix followed by only the
    // signing fields.
    EXPECT_EQ(object.signingDigest(DigestPrefix::STX), withPrefix.truncatedSha512());
}

TEST(STObject, emptyObjectDigestIsThePrefixAlone)
{
    STObject const empty(fdGeneric);
    EXPECT_EQ(fieldsHex(empty), "");
    std::uint8_t const prefix[] = {'T', 'X', 'N', 0};
    EXPECT_EQ(empty.digest(DigestPrefix::TXN), truncatedSha512(Slice(prefix, 4)));
    EXPECT_TRUE(empty.holdsDefault());
}

TEST(STObject, highFieldValuesNeverReachTheWire)
{
    STObject object(fdGeneric);
    object.setU32(fdSequence, 1);
    // hash and index are accepted into the object but are left out of serialization and of ==, so
    // this object equals one that holds only Sequence.
    object.setBits256(fdhash, Bits256());
    object.setBits256(fdindex, Bits256());
    EXPECT_EQ(fieldsHex(object), "2400000001");

    STObject other(fdGeneric);
    other.setU32(fdSequence, 1);
    EXPECT_TRUE(object == other);

    // Applying the template drops them without an error, leaving exactly the four template slots.
    object.applyTemplate(sampleTemplate());
    EXPECT_FALSE(object.hasField(fdhash));
    EXPECT_EQ(object.size(), 4u);
}

TEST(STObject, innerObjectsAndArraysEndWithTheirMarkers)
{
    STObject object(fdGeneric);
    object.editObject(fdTemplateEntry).setU32(fdSequence, 2);
    STArray& memos = object.editArray(fdMemos);
    STObject memo(fdMemo);
    memo.setBlob(fdMemoType, Blob{0x61});
    memos.push_back(memo);
    // The inner object ends with E1 and the array with F1. Each array element, here the Memo
    // object, carries its own header and its own E1.
    EXPECT_EQ(fieldsHex(object), "E9" + std::string("2400000002") + "E1" + "F9" + "EA" + "7C0161" + "E1" + "F1");
    EXPECT_EQ(fieldsHex(object.editObject(fdTemplateEntry)), "2400000002");

    STObject const back = readObject(fieldsHex(object));
    EXPECT_TRUE(back == object);
    EXPECT_EQ(back.getArray(fdMemos).size(), 1u);
}

TEST(STObject, defaultFieldsDropTheirDefaultValue)
{
    // A templated object starts with one entry for each template field. Only the Required Sequence
    // is present; the other three entries exist but are absent.
    STObject object(sampleTemplate(), fdGeneric);
    ASSERT_EQ(object.size(), 4u);
    EXPECT_TRUE(object.hasField(fdSequence));
    EXPECT_FALSE(object.hasField(fdDestinationTag));

    object[fdAmount] = STAmount(fdGeneric, std::uint64_t{5});
    EXPECT_TRUE(object.hasField(fdAmount));
    // Setting a Default field to its default value marks it absent while its slot remains, so size
    // stays 4.
    object[fdAmount] = STAmount(fdGeneric, std::uint64_t{0});
    EXPECT_FALSE(object.hasField(fdAmount));
    EXPECT_EQ(object.size(), 4u);

    // An Optional field stays present even when it holds zero.
    object[fdDestinationTag] = 0u;
    EXPECT_TRUE(object.hasField(fdDestinationTag));
    EXPECT_EQ(object.getU32(fdDestinationTag), 0u);

    // An empty Slice is the Blob default, so MemoData stays absent.
    object[fdMemoData] = Slice();
    EXPECT_FALSE(object.hasField(fdMemoData));
    Blob const data{1, 2};
    object[fdMemoData] = data;
    EXPECT_EQ(object.getBlob(fdMemoData), data);
    EXPECT_EQ(&object.requireField(fdAmount).fieldDef(), &fdAmount);

    STObject freeForm(fdGeneric);
    // Without a template a zero amount is an ordinary present value, and after clearField the
    // field becomes present again as soon as it is assigned.
    freeForm[fdAmount] = STAmount(fdGeneric, std::uint64_t{0});
    EXPECT_TRUE(freeForm.hasField(fdAmount));
    freeForm.clearField(fdAmount);
    freeForm[fdAmount] = STAmount(fdGeneric, std::uint64_t{7});
    EXPECT_EQ(freeForm.getAmount(fdAmount), STAmount(fdGeneric, std::uint64_t{7}));
    EXPECT_EQ(&freeForm.requireField(fdAmount).fieldDef(), &fdAmount);
}

TEST(STObject, templateViolations)
{
    // left: the entries the object keeps after the failure, those not yet taken in template
    // order.
    struct Case {
        std::function<void(STObject&)> fill;
        std::string error;
        std::vector<FieldDef const*> left;
    };
    Case const cases[] = {
        {[](STObject& o) { o.setU32(fdDestinationTag, 1); }, "Field 'Sequence' is required but missing.",
         {&fdDestinationTag}},
        {[](STObject& o) {
             o.setU32(fdSequence, 1);
             o.setAmount(fdAmount, STAmount(fdGeneric, std::uint64_t{0}));
         },
         "Field 'Amount' may not be explicitly set to default.", {&fdAmount}},
        {[](STObject& o) {
             o.setU32(fdSequence, 1);
             o.ensureField(fdMemoData);
         },
         "Field 'MemoData' may not be explicitly set to default.", {&fdMemoData}},
        {[](STObject& o) {
             o.setU32(fdSequence, 1);
             o.setAccount(fdAccount, account(1));
         },
         "Field 'Account' found in disallowed location.", {&fdAccount}},
        {[](STObject& o) {
             o.setU32(fdSequence, 1);
             o.emplaceBack(STVar(STUInt32(fdSequence, 2)));
         },
         "Field 'Sequence' found in disallowed location.", {&fdSequence}},
    };
    // Each case fills a free-form object and then applies the sample template. It checks the
    // exception text, the one logged line, that the template pointer was set, and which entries
    // remain.
    for (auto const& c : cases) {
        STObject object(fdGeneric);
        c.fill(object);
        kox::test::ScopedDiagnosticCapture capture(gorm::error);
        try {
            object.applyTemplate(sampleTemplate());
            ADD_FAILURE() << "no error for " << c.error;
        } catch (STObject::FieldErr const& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // applyTemplate logs its failure at error level before it throws, and exactly once.
        EXPECT_EQ(capture.texts(), std::vector<std::string>{"STObject::applyTemplate failed: " + c.error});
        // The template is recorded even when applying it fails.
        EXPECT_EQ(object.fieldTemplate(), &sampleTemplate());
        std::vector<FieldDef const*> left;
        for (std::size_t i = 0; i < object.size(); ++i)
            left.push_back(&object.fieldDefAt(i));
        EXPECT_EQ(left, c.left) << c.error;
    }
    // The second Sequence is the one left.
    STObject twice(fdGeneric);
    twice.setU32(fdSequence, 1);
    twice.emplaceBack(STVar(STUInt32(fdSequence, 2)));
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    EXPECT_THROW(twice.applyTemplate(sampleTemplate()), STObject::FieldErr);
    // Of the two Sequence entries, the first is taken into the template, so the value 2 is the one
    // left over.
    EXPECT_EQ(twice.entryAt(0).valueText(), "2");

    STObject object(sampleTemplate(), fdGeneric);
    // On a templated object, operator[] for a field outside the template throws FieldErr with its
    // own message. Setters and ensureField report "Field not found", and replaceField reports yet
    // another message.
    EXPECT_EQ(errorOf([&] { object[fdAccount]; }), "Template field error 'Account'");
    EXPECT_THROW(object[fdAccount], STObject::FieldErr);
    EXPECT_EQ(errorOf([&] { object.setAccount(fdAccount, account(1)); }), "Field not found");
    EXPECT_EQ(errorOf([&] { object.ensureField(fdAccount); }), "Field not found");
    EXPECT_EQ(errorOf([&] { object.replaceField(STAccount(fdAccount, account(1))); }),
              "missing field in templated STObject");
}

TEST(STObject, applyTemplatePutsFieldsInTemplateOrder)
{
    STObject object(fdGeneric);
    object.setU32(fdDestinationTag, 4);
    object.setU32(fdSequence, 3);
    object.applyTemplate(sampleTemplate());
    ASSERT_EQ(object.size(), 4u);
    EXPECT_EQ(object.fieldDefAt(0), fdSequence);
    EXPECT_EQ(object.fieldDefAt(1), fdDestinationTag);
    // Amount and MemoData have slots at positions 2 and 3, but they are NotPresent.
    EXPECT_EQ(object.entryAt(2).typeId(), SerialTypeId::NotPresent);
    EXPECT_EQ(object.fieldPosition(fdDestinationTag), 1);
    EXPECT_EQ(object.labeledText(), "{Sequence = 3, DestinationTag = 4}");
    // valueText lists every slot and leaves the absent ones empty, while labeledText lists only
    // the present ones.
    EXPECT_EQ(object.valueText(), "{3, 4, , }");

    // Removing an entry shifts the others; look-ups still find them.
    EXPECT_TRUE(object.removeField(fdSequence));
    EXPECT_EQ(object.getU32(fdDestinationTag), 4u);
    // Removing a field that is no longer there returns false instead of throwing.
    EXPECT_FALSE(object.removeField(fdSequence));
}

TEST(STObject, presenceOperations)
{
    STObject object(fdGeneric);
    // The first ensureField adds an absent entry; a second call makes the field present with its
    // type's default.
    STBase& absent = object.ensureField(fdSequence);
    EXPECT_EQ(absent.typeId(), SerialTypeId::NotPresent);
    EXPECT_FALSE(object.hasField(fdSequence));
    EXPECT_EQ(object.ensureField(fdSequence).typeId(), SerialTypeId::UInt32);
    EXPECT_TRUE(object.hasField(fdSequence));

    object.clearField(fdSequence);
    EXPECT_FALSE(object.hasField(fdSequence));
    // Getting a cleared field returns the default 0. By contrast, clearField or requireField on a
    // field that was never added throws.
    EXPECT_EQ(object.getU32(fdSequence), 0u);
    object.clearField(fdSequence);
    EXPECT_EQ(errorOf([&] { object.clearField(fdFee); }), "Field not found");
    EXPECT_EQ(errorOf([&] { object.requireField(fdFee); }), "Field not found");
    // accessField with false returns null for a missing field; with true it creates the field and
    // marks it present.
    EXPECT_EQ(object.accessField(fdFee, false), nullptr);
    EXPECT_NE(object.accessField(fdFee, true), nullptr);
    EXPECT_TRUE(object.hasField(fdFee));

    object.replaceField(STUInt32(fdSequence, 8));
    EXPECT_EQ(object.getU32(fdSequence), 8u);
    // Sequence is already held, so it is replaced in place. DestinationTag is not, so it is
    // appended after Sequence and Fee, at position 2.
    object.replaceField(STUInt32(fdDestinationTag, 9));
    EXPECT_EQ(object.fieldPosition(fdDestinationTag), 2);
    EXPECT_TRUE(object.containsEqual(STUInt32(fdDestinationTag, 9)));
    EXPECT_FALSE(object.containsEqual(STUInt32(fdDestinationTag, 8)));
    // containsEqual needs the same field, the same type and the same value; changing any one of
    // the three fails.
    EXPECT_FALSE(object.containsEqual(STUInt64(fdDestinationTag, 9)));
    EXPECT_FALSE(object.containsEqual(STUInt32(fdSourceTag, 9)));
}

TEST(STObject, typedGetters)
{
    STObject object(fdGeneric);
    object.setU32(fdSequence, 7);
    // These fields are only ensured, so they are added as absent entries, and the getters below
    // return their type defaults.
    object.ensureField(fdAccount);
    object.ensureField(fdFee);
    object.ensureField(fdMemos);
    object.ensureField(fdPaths);
    object.ensureField(fdHashes);
    object.ensureField(fdMemoData);
    object.ensureField(fdInvoiceID);

    EXPECT_EQ(object.getU32(fdSequence), 7u);
    EXPECT_EQ(object.getAccount(fdAccount), AccountIdentifier());
    EXPECT_EQ(object.getAmount(fdFee), STAmount(std::uint64_t{0}, false));
    EXPECT_TRUE(object.getArray(fdMemos).empty());
    EXPECT_TRUE(object.getPathSet(fdPaths).empty());
    EXPECT_TRUE(object.getVector256(fdHashes).empty());
    EXPECT_TRUE(object.getBlob(fdMemoData).empty());
    // findBlob returns nothing both for an absent entry and for a field that was never added.
    EXPECT_FALSE(object.findBlob(fdMemoData));
    EXPECT_FALSE(object.findBlob(fdSigningPubKey));
    EXPECT_TRUE(object.getBits256(fdInvoiceID).isZero());

    // A wrong type throws "Wrong field type". A field that was never added throws "Field not
    // found", even from getters that return defaults for absent entries.
    EXPECT_EQ(errorOf([&] { object.getU16(fdSequence); }), "Wrong field type");
    EXPECT_EQ(errorOf([&] { object.getAmount(fdSequence); }), "Wrong field type");
    EXPECT_EQ(errorOf([&] { object.getU32(fdDestinationTag); }), "Field not found");
    EXPECT_EQ(errorOf([&] { object.getArray(fdSigners); }), "Field not found");
    EXPECT_EQ(errorOf([&] { object.setU16(fdSequence, 1); }), "Wrong field type");
    EXPECT_EQ(errorOf([&] { object.editObject(fdSequence); }), "Wrong field type");

    // setBlob takes either a Slice or a ByteBuffer, and each one replaces the previous bytes.
    object.setBlob(fdMemoData, Slice(bytesOf("ABCD").data(), 2));
    ASSERT_TRUE(object.findBlob(fdMemoData));
    EXPECT_EQ(toHex(*object.findBlob(fdMemoData)), "ABCD");
    object.setBlob(fdMemoData, ByteBuffer(bytesOf("EF").data(), 1));
    EXPECT_EQ(object.getBlob(fdMemoData), bytesOf("EF"));
}

TEST(STObject, flags)
{
    STObject object(fdGeneric);
    EXPECT_EQ(object.flags(), 0u);
    // clearFlag returns false when there is no Flags field. setFlag on a free-form object adds
    // Flags, which is why flags() then reads 0x80000001.
    EXPECT_FALSE(object.clearFlag(1));
    EXPECT_TRUE(object.setFlag(0x80000000u));
    EXPECT_TRUE(object.setFlag(0x1u));
    EXPECT_EQ(object.flags(), 0x80000001u);
    // hasFlags needs every given bit to be set, so clearing bit 0 makes the check for both bits
    // fail.
    EXPECT_TRUE(object.hasFlags(0x80000001u));
    EXPECT_TRUE(object.clearFlag(0x1u));
    EXPECT_FALSE(object.hasFlags(0x80000001u));

    // A templated object whose Flags is not present has no integer to set the bits in.
    STObject payment(requireTxFormat(0).fields, fdTransaction);
    EXPECT_FALSE(payment.setFlag(1));
    EXPECT_EQ(payment.flags(), 0u);
}

TEST(STObject, readingFromBytes)
{
    // Without the end marker the fields read so far stand.
    STObject const open = readObject("2400000005" "68400000000000000A");
    EXPECT_EQ(open.getU32(fdSequence), 5u);
    EXPECT_EQ(open.size(), 2u);

    // Each case gives the input hex, the expected thrown message and, when it is not empty, the
    // text expected in the log.
    kox::test::expectReadCases({
        {"24000000", "invalid SerialIter get32", ""},
        {"2400000005F1", "Illegal terminator in object", "Encountered object with end of array marker"},
        {"91", "Unknown field", "Unknown field: field_type=9, field_name=1"},
        {"0001", "gFID: uncommon type out of range 1", ""},
        {"7305AB", "invalid SerialIter getRaw", ""},
        {"73FF", "b1>254", ""},
        {"81130000000000000000000000000000000000000000", "Invalid STAccount size", ""},
        {"E9" "24", "invalid SerialIter get32", ""},
        {"E2" "00", "invalid SerialIter get8", ""},
    }, [](std::string const& hex) { readObject(hex); });
}

TEST(STObject, nestingIsBoundedInBinaryInput)
{
    // Nine objects nested in the root read; the fields of a tenth would lie past the limit.
    std::string const inner = "2400000001";
    // Wraps inner in levels pairs of E9 and E1, the begin and end markers of a TemplateEntry
    // object.
    auto nested = [&](int levels) {
        std::string hex = inner;
        for (int i = 0; i < levels; ++i)
            hex = "E9" + hex + "E1";
        return hex;
    };
    STObject const deep = readObject(nested(9));
    EXPECT_EQ(fieldsHex(deep), nested(9));
    // Ten wrappers put the innermost Sequence past the limit, so STVar's check fires.
    EXPECT_EQ(readError(nested(10)), "Maximum nesting depth of STVar exceeded");
    // A root that starts at depth 11 fails in STObject's own check, before any field is read.
    EXPECT_EQ(readError(inner, 11), "Maximum nesting depth of STObject exceeded");
    // Arrays hand the depth on to their objects.
    std::string const arrayDeep = "F9" + std::string("EA") + "2400000001" + "E1" + "F1";
    EXPECT_EQ(readError(arrayDeep, 9), "Maximum nesting depth of STObject exceeded");
    EXPECT_EQ(readError(arrayDeep, 8), "Maximum nesting depth of STVar exceeded");
    EXPECT_EQ(readError(arrayDeep, 7), "no error");
}

TEST(STObject, jsonAndText)
{
    STObject object(fdTemplateEntry);
    object.setU32(fdSequence, 3);
    object.setAccount(fdAccount, account(2));
    object.ensureField(fdFee);
    // A field that is ensured and then cleared is left out of both JSON and labeledText.
    object.clearField(fdFee);
    Json::Element const json = object.toJson(0);
    EXPECT_EQ(json["Sequence"], Json::Element(3u));
    EXPECT_EQ(json["Account"], Json::Element(accountToText(account(2))));
    EXPECT_FALSE(json.hasMember("Fee"));
    EXPECT_EQ(object.labeledText(), "TemplateEntry = {Sequence = 3, Account = " + accountToText(account(2)) + "}");
    EXPECT_EQ(STObject(fdGeneric).labeledText(), "{}");
    EXPECT_EQ(STObject(fdGeneric).toJson(0), Json::Element(Json::typeObject));

    STObject nameless(fdGeneric);
    // An entry whose field is fdGeneric appears in JSON under the key "1".
    nameless.emplaceBack(STVar(STUInt32(fdGeneric, 4)));
    EXPECT_EQ(nameless.toJson(0)["1"], Json::Element(4u));
}

TEST(STObject, comparisons)
{
    STObject a(fdGeneric);
    a.setU32(fdSequence, 1);
    a.setU32(fdDestinationTag, 2);
    STObject b(fdGeneric);
    b.setU32(fdDestinationTag, 2);
    b.setU32(fdSequence, 1);
    // == and sameValue ignore entry order, while sameEntries compares the entries in order and so
    // fails here.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.sameValue(b));
    EXPECT_FALSE(a.sameEntries(b));

    b.setU32(fdSequence, 9);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.sameValue(b));
    EXPECT_FALSE(a.sameValue(STUInt32(fdSequence, 1)));

    STObject c(fdGeneric);
    c.setU32(fdSequence, 1);
    // A field missing on one side makes the objects unequal in either direction.
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(c == a);

    STObject t1(sampleTemplate(), fdGeneric);
    STObject t2(sampleTemplate(), fdGeneric);
    EXPECT_TRUE(t1.sameValue(t2));
    // In templated objects, an Optional field present with 0 differs from the same field absent.
    t2.setU32(fdDestinationTag, 0);
    EXPECT_FALSE(t1.sameValue(t2));
}

TEST(STObject, copiesMovesAndCounting)
{
    // Copy and move construction each create a counted STObject, so three are live inside the
    // block and the count returns to before once the block ends.
    int const before = CountedObject<STObject>::counter().count();
    {
        STObject original(fdTemplateEntry);
        original.setU32(fdSequence, 4);
        STObject copy(original);
        EXPECT_TRUE(copy == original);
        STObject moved(std::move(copy));
        EXPECT_EQ(moved.getU32(fdSequence), 4u);
        EXPECT_EQ(CountedObject<STObject>::counter().count(), before + 3);

        STObject target(fdMemo);
        // Copy-assigning into a Memo object keeps the target's field, but a Generic target takes
        // the source's field. Move assignment takes the source's field even into the non-Generic
        // target.
        target = original;
        EXPECT_EQ(target.fieldDef(), fdMemo);
        STObject generic(fdGeneric);
        generic = original;
        EXPECT_EQ(generic.fieldDef(), fdTemplateEntry);
        target = std::move(moved);
        EXPECT_EQ(target.fieldDef(), fdTemplateEntry);
    }
    EXPECT_EQ(CountedObject<STObject>::counter().count(), before);
    EXPECT_STREQ(CountedObject<STObject>::counter().label(), "STObject");
}

} // namespace
