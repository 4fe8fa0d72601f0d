/*
 * Checks that typed writes into an STObject stay correct when the value written is read from a
 * field of the same object. Small helpers build a patterned Bits256, a one-element path set, a
 * one-memo array and a second path-set field looked up by code. The single test runs a table of
 * cases. Each case has a source step that adds one field, a write step that copies it into a
 * second field through a setter or operator[], and a check of the written value. The loop then
 * verifies the entry count and that each entry keeps its own field definition.
 */
#include "protocol/STArray.h"
#include "protocol/STObject.h"
#include "protocol/STPathSet.h"
#include "tests/support/Amounts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ondine;
using kox::test::accountEndingIn;

// Byte i is fill plus i, wrapped to eight bits, so bits(1) starts 1, 2, 3 and bits(2) starts 2, 3,
// 4; different fills give different values for the equality checks.
Bits256 bits(std::uint8_t fill)
{
    Bits256 value;
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(fill + i);
    return value;
}

STPathSet onePath()
{
    STPathSet paths(fdPaths);
    // One path holding a single element that names accountEndingIn(7) with a default currency and
    // account, so sameValue has a non-empty path to compare.
    paths.push_back(PaymentPath{PathElement(accountEndingIn(7), CurrencyCode(), AccountIdentifier(), false)});
    return paths;
}

STArray oneMemo()
{
    STArray memos(fdMemos);
    STObject memo(fdMemo);
    // The memo carries a 40-byte blob so the array compared by sameValue holds real content.
    memo.setBlob(fdMemoData, Blob(40, 0x6D));
    memos.push_back(std::move(memo));
    return memos;
}

// A second path-set field: the table has one, and a field first met in binary input joins it.
FieldDef const& otherPathsField()
{
    // The code packs the path-set type id above bit 16 and field number 9 below, giving a path-set
    // field distinct from fdPaths; the test asserts its type before any case uses it.
    return FieldDef::lookupByCode((static_cast<int>(SerialTypeId::PathSet) << 16) | 9);
}

} // namespace

// A typed write whose value is read from the same free-form object: adding the written field
// makes room among the entries, which moves them, so the value must be taken before. Each
// object starts with its one source entry, so adding the second entry moves it. Under
// AddressSanitizer a value read after the move is a use of freed memory.
TEST(TypedWrites, takeTheirValueBeforeTheObjectMakesRoom)
{
    STAmount const amount(fdGeneric, std::uint64_t{25000000});
    Blob const bytes(70, 0xB7);
    struct Case {
        char const* name;
        std::function<void(STObject&)> source;
        std::function<void(STObject&)> write;
        std::function<void(STObject const&)> check;
    };
    // Every write reads the source through a getter, findBlob or requireField that refers into the
    // object, then passes it to a call that adds the target field.
    Case const cases[] = {
        {"setAmount", [&](STObject& o) { o.setAmount(fdAmount, amount); },
         [](STObject& o) { o.setAmount(fdSendMax, o.getAmount(fdAmount)); },
         [&](STObject const& o) { EXPECT_EQ(o.getAmount(fdSendMax), amount); }},
        {"operator[] of an amount", [&](STObject& o) { o.setAmount(fdAmount, amount); },
         [](STObject& o) { o[fdSendMax] = o.getAmount(fdAmount); },
         [&](STObject const& o) { EXPECT_EQ(o.getAmount(fdSendMax), amount); }},
        {"setPathSet", [](STObject& o) { o.setPathSet(fdPaths, onePath()); },
         [](STObject& o) { o.setPathSet(otherPathsField(), o.getPathSet(fdPaths)); },
         [](STObject const& o) { EXPECT_TRUE(o.getPathSet(otherPathsField()).sameValue(onePath())); }},
        {"setVector256", [](STObject& o) { o.setVector256(fdAmendments, STVector256(fdGeneric, {bits(1), bits(2)})); },
         [](STObject& o) { o.setVector256(fdHashes, o.getVector256(fdAmendments)); },
         [](STObject const& o) { EXPECT_EQ(o.getVector256(fdHashes).value(), (std::vector<Bits256>{bits(1), bits(2)})); }},
        {"operator[] of a vector", [](STObject& o) { o.setVector256(fdAmendments, STVector256(fdGeneric, {bits(3)})); },
         [](STObject& o) { o[fdHashes] = o.getVector256(fdAmendments).value(); },
         [](STObject const& o) { EXPECT_EQ(o.getVector256(fdHashes).value(), std::vector<Bits256>{bits(3)}); }},
        {"setArray", [](STObject& o) { o.setArray(fdMemos, oneMemo()); },
         [](STObject& o) { o.setArray(fdSigners, o.getArray(fdMemos)); },
         [](STObject const& o) { EXPECT_TRUE(o.getArray(fdSigners).sameValue(oneMemo())); }},
        {"setBlob of a slice", [&](STObject& o) { o.setBlob(fdMemoData, bytes); },
         [](STObject& o) { o.setBlob(fdMemoType, *o.findBlob(fdMemoData)); },
         [&](STObject const& o) { EXPECT_EQ(o.getBlob(fdMemoType), bytes); }},
        {"operator[] of a slice", [&](STObject& o) { o.setBlob(fdMemoData, bytes); },
         [](STObject& o) { o[fdMemoType] = *o.findBlob(fdMemoData); },
         [&](STObject const& o) { EXPECT_EQ(o.getBlob(fdMemoType), bytes); }},
        {"setBits256", [](STObject& o) { o.setBits256(fdInvoiceID, bits(9)); },
         [](STObject& o) {
             // requireField returns the stored entry; the cast to its concrete type reaches
             // value() without first copying the entry.
             o.setBits256(fdAccountTxnID, static_cast<STHash256 const&>(o.requireField(fdInvoiceID)).value());
         },
         [](STObject const& o) { EXPECT_EQ(o.getBits256(fdAccountTxnID), bits(9)); }},
        {"setAccount", [](STObject& o) { o.setAccount(fdAccount, accountEndingIn(3)); },
         [](STObject& o) {
             o.setAccount(fdDestination, static_cast<STAccount const&>(o.requireField(fdAccount)).value());
         },
         [](STObject const& o) { EXPECT_EQ(o.getAccount(fdDestination), accountEndingIn(3)); }},
        {"operator[] of an account", [](STObject& o) { o.setAccount(fdAccount, accountEndingIn(4)); },
         [](STObject& o) { o[fdDestination] = static_cast<STAccount const&>(o.requireField(fdAccount)).value(); },
         [](STObject const& o) { EXPECT_EQ(o.getAccount(fdDestination), accountEndingIn(4)); }},
    };
    ASSERT_EQ(otherPathsField().typeId(), SerialTypeId::PathSet);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        STObject object(fdGeneric);
        c.source(object);
        // With one entry before the write, the write must add the second, which is the growth this
        // test depends on.
        ASSERT_EQ(object.size(), 1u);
        // Recorded before the write so the checks after it compare each entry's field against the
        // source's.
        FieldDef const& sourceField = object.fieldDefAt(0);
        c.write(object);
        // Two entries: the write added the target and neither replaced nor duplicated the source.
        ASSERT_EQ(object.size(), 2u);
        c.check(object);
        // Each value keeps its own field: the copy does not carry the source's along.
        EXPECT_EQ(object.fieldDefAt(0), sourceField);
        EXPECT_NE(object.fieldDefAt(1), sourceField);
    }
}
