/*
 * Checks the Memos array of an object and, on the first failure, puts a message in reason and
 * returns false. An object without Memos passes. Otherwise the whole serialized array must be at
 * most 1024 bytes, and every element must be a Memo object holding only MemoType, MemoData or
 * MemoFormat. Each of those fields must be hex; the decoded bytes of MemoType and MemoFormat must
 * also be URL characters, while MemoData bytes are not limited.
 */
#include "protocol/MemoChecks.h"

#include "foundation/Hex.h"
#include "protocol/STArray.h"

#include <array>
#include <cstring>

namespace ondine {

namespace {

// Compared with the serialized size of the whole array, not with the memo data alone.
constexpr int maxMemoSize = 1024;

// The unreserved and reserved characters of RFC 3986, and the percent sign.
std::array<bool, 256> const& urlCharacters()
{
    // Built once, on first use. Every byte not in the list, such as a space or any byte of 0x80 or
    // above, stays false.
    static std::array<bool, 256> const table = [] {
        std::array<bool, 256> allowed{};
        char const* const characters =
            "0123456789-._~:/?#[]@!$&'()*+,;=%ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        for (std::size_t i = 0; i < std::strlen(characters); ++i)
            allowed[static_cast<unsigned char>(characters[i])] = true;
        return allowed;
    }();
    return table;
}

// Always returns false, so a caller can write return fail(...).
bool fail(std::string& reason, char const* text)
{
    reason = text;
    return false;
}

} // namespace

bool checkMemos(STObject const& object, std::string& reason)
{
    STBase const* const found = object.findField(fdMemos);
    // A missing field or one marked NotPresent passes, as does an empty array.
    if (found == nullptr || found->typeId() == SerialTypeId::NotPresent)
        return true;
    STArray const& memos = object.getArray(fdMemos);

    SerialWriter writer;
    writer.reserve(2048);
    memos.serialize(writer);
    if (writer.size() > maxMemoSize)
        return fail(reason, "The memo exceeds the maximum allowed size.");

    for (STObject const& memo : memos) {
        if (memo.fieldDef() != fdMemo)
            return fail(reason, "A memo array may contain only Memo objects.");
        for (STVar const& entry : memo) {
            FieldDef const& field = entry->fieldDef();
            bool const typeOrFormat = field == fdMemoType || field == fdMemoFormat;
            if (!typeOrFormat && field != fdMemoData)
                return fail(reason, "A memo may contain only MemoType, MemoData or MemoFormat fields.");
            auto const [bytes, isHex] = fromHex(entry->valueText());
            if (!isHex)
                return fail(reason, "The MemoType, MemoData and MemoFormat fields may only contain hex-encoded data.");
            // MemoData only needs to be valid hex; its decoded bytes are not checked further.
            if (!typeOrFormat)
                continue;
            for (std::uint8_t const b : bytes) {
                if (!urlCharacters()[b])
                    return fail(reason, "The MemoType and MemoFormat fields may only contain characters that are "
                                        "allowed in URLs under RFC 3986.");
            }
        }
    }
    return true;
}

} // namespace ondine
