/*
 * Checks how STArray, a list of STObject elements, behaves. It is serialized inside a parent and
 * read back from hex, rendered as text and JSON, compared by value and sorted. It also covers
 * templates applied while reading, rejection of malformed bytes, and live-instance counting. The
 * helpers build Memo objects and parse hex through a SerialIter.
 */
#include "foundation/Hex.h"
#include "protocol/STArray.h"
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

// The strings' raw bytes become the blobs, so "a" shows up as 61 in hex and text output.
STObject memo(std::string const& type, std::string const& data)
{
    STObject object(fdMemo);
    object.setBlob(fdMemoType, Blob(type.begin(), type.end()));
    object.setBlob(fdMemoData, Blob(data.begin(), data.end()));
    return object;
}

// Parsing stops at the end-of-array marker, so expectRemaining counts the bytes after it; "F1AB"
// with 1 leaves AB unread.
STArray readArray(std::string const& hex, std::size_t expectRemaining = 0)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    STArray array(iter, fdMemos, 0);
    EXPECT_EQ(iter.remaining(), expectRemaining) << hex;
    return array;
}

// The array is discarded; only whether reading throws and what it logs matters to expectReadCases.
void readSigners(std::string const& hex)
{
    Blob const bytes = bytesOf(hex);
    SerialIter iter(bytes.data(), bytes.size());
    STArray const array(iter, fdSigners, 0);
}

TEST(STArray, twoMemosInTheirParent)
{
    STObject parent(fdGeneric);
    STArray& memos = parent.editArray(fdMemos);
    memos.push_back(memo("a", "b"));
    memos.push_back(memo("c", ""));
    // EA opens a Memo, 7C0161 is MemoType of length 1 holding 'a', 7D0162 is MemoData, and E1
    // closes the object; the empty MemoData of the second memo encodes as length 00.
    std::string const first = "EA" + std::string("7C0161") + "7D0162" + "E1";
    std::string const second = "EA" + std::string("7C0163") + "7D00" + "E1";
    EXPECT_EQ(wireHex(parent.getArray(fdMemos)), first + second);
    // Inside the parent the array gains the F9 field header and F1 end-of-array marker that its
    // own wire form lacks.
    EXPECT_EQ(toHex(parent.serialized().bytes()), "F9" + first + second + "F1");

    STArray const back = readArray(first + second + "F1");
    EXPECT_TRUE(back.sameValue(parent.getArray(fdMemos)));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].getBlob(fdMemoType), Blob{'c'});
    // A Memo element read back carries no template, unlike the SignerEntry element read in
    // readingAppliesInnerTemplates.
    EXPECT_EQ(back[0].fieldTemplate(), nullptr);
}

TEST(STArray, textAndJson)
{
    STArray array(fdMemos);
    array.push_back(memo("a", "b"));
    array.push_back(memo("c", "d"));
    EXPECT_EQ(array.labeledText(), "[Memo = {MemoType = 61, MemoData = 62},Memo = {MemoType = 63, MemoData = 64}]");
    EXPECT_EQ(array.valueText(), "[{61, 62},{63, 64}]");
    Json::Element const json = array.toJson(0);
    ASSERT_EQ(json.count(), 2u);
    EXPECT_EQ(json[0u]["Memo"]["MemoType"], Json::Element("61"));
    EXPECT_EQ(json[1u]["Memo"]["MemoData"], Json::Element("64"));
    EXPECT_EQ(json[1u].memberNames(), std::vector<std::string>{"Memo"});

    // The generic elements here are keyed in JSON as "2", matching the number the array was built
    // from.
    STArray nameless(2);
    nameless.push_back(STObject(fdGeneric));
    nameless.push_back(STObject(fdGeneric));
    EXPECT_TRUE(nameless.toJson(0)[1u].hasMember("2"));
    EXPECT_TRUE(STArray(fdMemos).holdsDefault());
    EXPECT_EQ(STArray(fdMemos).toJson(0), Json::Element(Json::typeArray));
}

TEST(STArray, comparisonIgnoresFieldOrderWithinElements)
{
    // sameValue matches elements by field values, so the order in which MemoType and MemoData were
    // set does not matter.
    STArray a(fdMemos);
    a.push_back(memo("a", "b"));
    STObject reordered(fdMemo);
    reordered.setBlob(fdMemoData, Blob{'b'});
    reordered.setBlob(fdMemoType, Blob{'a'});
    STArray b(fdMemos);
    b.push_back(reordered);
    EXPECT_TRUE(a.sameValue(b));
    b.push_back(memo("x", "y"));
    EXPECT_FALSE(a.sameValue(b));
    EXPECT_FALSE(a.sameValue(STObject(fdMemos)));
}

TEST(STArray, sortOrdersTheElements)
{
    STArray array(fdMemos);
    array.push_back(memo("c", ""));
    array.push_back(memo("a", ""));
    array.push_back(memo("b", ""));
    // Blob comparison is lexicographic, so the memos end up ordered a, b, c.
    array.sort([](STObject const& x, STObject const& y) { return x.getBlob(fdMemoType) < y.getBlob(fdMemoType); });
    EXPECT_EQ(array.valueText(), "[{61, }," "{62, }," "{63, }]");
}

TEST(STArray, readingAppliesInnerTemplates)
{
    AccountIdentifier signer;
    signer[19] = 7;
    // EB opens a SignerEntry, 8114 is the 20-byte account field, and 130001 is SignerWeight 1.
    std::string const entry = "EB" + std::string("8114") + toHex(signer) + "130001" + "E1";
    STArray const entries = readArray(entry + "F1");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].fieldTemplate(), nullptr);
    EXPECT_EQ(entries[0].getU16(fdSignerWeight), 1u);

    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    // SignerWeight is left out, so the template check throws FieldErr and logs the captured error.
    Blob const bytes = bytesOf("EB" + std::string("8114") + toHex(signer) + "E1" + "F1");
    SerialIter iter(bytes.data(), bytes.size());
    EXPECT_THROW(STArray(iter, fdSignerEntries, 0), STObject::FieldErr);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{"STObject::applyTemplate failed: Field 'SignerWeight' is required but missing."});
}

TEST(STArray, malformedBytes)
{
    // Each case gives input hex, expected exception text and expected logged text. An unterminated
    // object and empty input read without error, while 7C05 claims five bytes that are absent.
    kox::test::expectReadCases({
        {"E1", "Illegal terminator in array", "Encountered array with end of object marker"},
        {"61" "4000000000000001", "Non-object in array", "Array contains non-object"},
        {"91", "Unknown field", "Unknown field: 9/1"},
        {"EA" "7C05", "invalid SerialIter getRaw", ""},
        {"EA" "F1", "Illegal terminator in object", "Encountered object with end of array marker"},
        {"EA" "7C0161", "no error", ""},
        {"", "no error", ""},
    }, readSigners);
}

TEST(STArray, endMarkerFirstGivesAnEmptyArray)
{
    // With F1 first the array ends at once, leaving the trailing AB byte unread.
    STArray const empty = readArray("F1" "AB", 1);
    EXPECT_TRUE(empty.empty());
}

TEST(STArray, counted)
{
    // Copies and moves each add a live instance, so three arrays raise the count by 3.
    int const before = CountedObject<STArray>::counter().count();
    {
        STArray one(fdMemos);
        STArray two(one);
        STArray three(std::move(two));
        EXPECT_EQ(CountedObject<STArray>::counter().count(), before + 3);
        STArray target(fdSigners);
        // Copy assignment takes the elements but leaves target's own field as fdSigners.
        target = one;
        EXPECT_EQ(target.fieldDef(), fdSigners);
    }
    EXPECT_EQ(CountedObject<STArray>::counter().count(), before);
    EXPECT_STREQ(CountedObject<STArray>::counter().label(), "STArray");
}

} // namespace
