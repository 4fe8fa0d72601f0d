/*
 * Tests checkMemos on transactions that carry a Memos array. It returns true and leaves the reason
 * string alone when the memos pass, and returns false with a reason when a rule fails. The cases
 * cover a size limit across all memos together, Memo objects only inside the array, only the three
 * memo blob fields inside a memo, and URL characters only in MemoType and MemoFormat.
 */
#include "protocol/MemoChecks.h"
#include "protocol/STArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ondine;

Blob bytesOfText(std::string const& text)
{
    return Blob(text.begin(), text.end());
}

// The field argument lets a case wrap memo fields in an object that is not a Memo.
STObject memoOf(std::vector<std::pair<FieldDef const*, Blob>> const& fields, FieldDef const& field = fdMemo)
{
    STObject memo(field);
    for (auto const& [f, bytes] : fields)
        memo.setBlob(*f, bytes);
    return memo;
}

// The reason starts as "untouched" so a case can see whether checkMemos wrote to it.
std::pair<bool, std::string> check(std::vector<STObject> const& memos)
{
    STObject tx(fdTransaction);
    STArray& array = tx.editArray(fdMemos);
    for (STObject const& memo : memos)
        array.push_back(memo);
    std::string reason = "untouched";
    bool const ok = checkMemos(tx, reason);
    return {ok, reason};
}

TEST(MemoChecks, theRules)
{
    std::string const size = "The memo exceeds the maximum allowed size.";
    std::string const onlyMemos = "A memo array may contain only Memo objects.";
    std::string const onlyFields = "A memo may contain only MemoType, MemoData or MemoFormat fields.";
    std::string const url =
        "The MemoType and MemoFormat fields may only contain characters that are allowed in URLs under RFC 3986.";
    std::string const allowedUrl =
        "0123456789-._~:/?#[]@!$&'()*+,;=%ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    STObject withSigner = memoOf({{&fdMemoType, bytesOfText("a")}});
    // Adds a nested Signer object to a memo, which is a field the memo rules refuse.
    withSigner.editObject(fdSigner);
    struct Case {
        std::vector<STObject> memos;
        std::string reason;
    };
    // By the formula below, 1019 data bytes count as 1024 and pass while 1020 count as 1025 and
    // fail. Two 600-byte memos fail together although each would pass alone, so the size is
    // checked across all memos.
    Case const cases[] = {
        {{}, "untouched"},
        // 1 (Memo header) + 1 (MemoData header) + 2 (length) + 1000 + 1 (end) = 1005 bytes.
        {{memoOf({{&fdMemoData, Blob(1000, 0xFF)}})}, "untouched"},
        {{memoOf({{&fdMemoData, Blob(1019, 0xFF)}})}, "untouched"},
        {{memoOf({{&fdMemoData, Blob(1020, 0xFF)}})}, size},
        {{memoOf({{&fdMemoData, Blob(600, 0)}}), memoOf({{&fdMemoData, Blob(600, 0)}})}, size},
        {{memoOf({{&fdMemoType, bytesOfText("text/plain")}, {&fdMemoFormat, bytesOfText(allowedUrl)}})}, "untouched"},
        {{memoOf({{&fdMemoType, bytesOfText("text plain")}})}, url},
        {{memoOf({{&fdMemoFormat, Blob{0x80}}})}, url},
        {{memoOf({{&fdMemoFormat, Blob{'"'}}})}, url},
        {{memoOf({{&fdMemoData, Blob{0x00, 0x80, ' ', 0xFF}}})}, "untouched"},
        {{memoOf({{&fdMemoType, bytesOfText("a")}}, fdSigner)}, onlyMemos},
        {{withSigner}, onlyFields},
        {{memoOf({{&fdDomain, bytesOfText("a")}})}, onlyFields},
        // The size rule goes first.
        {{memoOf({{&fdMemoType, Blob(1100, ' ')}})}, size},
    };
    for (auto const& c : cases) {
        auto const [ok, reason] = check(c.memos);
        EXPECT_EQ(reason, c.reason);
        // A pass is expected exactly when the reason stayed untouched.
        EXPECT_EQ(ok, c.reason == "untouched") << c.reason;
    }
}

TEST(MemoChecks, withoutMemos)
{
    std::string reason = "untouched";
    // A transaction without Memos passes.
    EXPECT_TRUE(checkMemos(STObject(fdTransaction), reason));
    STObject absent(fdTransaction);
    absent.ensureField(fdMemos);
    // A Memos field that is present but empty also passes.
    EXPECT_TRUE(checkMemos(absent, reason));
    EXPECT_EQ(reason, "untouched");

    STObject wrongClass(fdTransaction);
    wrongClass.emplaceBack(STVar(STBlob(fdMemos)));
    // getBlob reads the field back as an empty blob, showing that it holds a blob rather than an
    // array.
    EXPECT_FALSE(wrongClass.getBlob(fdMemos).size());
    EXPECT_THROW(checkMemos(wrongClass, reason), std::runtime_error);
}

} // namespace
