/*
 * Builds and takes apart DER signatures so tests can make a second form of a valid one: highSTwin
 * reads R and S, replaces S with the group order minus S by byte-wise subtraction, and encodes
 * them again.
 */
#include "tests/support/Signatures.h"

#include "protocol/PublicKey.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

namespace kox::test {

using ondine::Blob;
using ondine::Slice;

Blob der(Blob const& r, Blob const& s)
{
    // Sequence tag, then the length of both INTEGERs with their two-byte headers: for 32-byte R
    // and S, 4 + 64 = 68. Each length is one byte, so the sum must stay under 128.
    Blob out{0x30, static_cast<std::uint8_t>(4 + r.size() + s.size()), 0x02, static_cast<std::uint8_t>(r.size())};
    out.insert(out.end(), r.begin(), r.end());
    out.push_back(0x02);
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

std::pair<Blob, Blob> integersOf(Slice signature)
{
    // Skips the sequence tag and its one-byte length; the two calls then read R and S in turn from
    // the same rest.
    Slice rest(signature.data() + 2, signature.size() - 2);
    auto const r = ondine::readDerInteger(rest);
    auto const s = ondine::readDerInteger(rest);
    EXPECT_TRUE(r && s);
    if (!r || !s)
        return {};
    return {Blob(r->begin(), r->end()), Blob(s->begin(), s->end())};
}

Blob orderMinus(Blob value)
{
    Blob const order = bytesOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    // Brings value to exactly 32 bytes, dropping leading bytes such as DER's 0x00 sign byte and
    // padding short values with zeros.
    while (value.size() > 32)
        value.erase(value.begin());
    value.insert(value.begin(), 32 - value.size(), 0);
    Blob result(32);
    int borrow = 0;
    // Subtracts from the last byte up with borrow: an order byte 0x41 less a value byte 0x50 gives
    // -15, stored as 241 with a borrow of 1.
    for (int i = 31; i >= 0; --i) {
        int difference = order[i] - value[i] - borrow;
        borrow = difference < 0;
        result[i] = static_cast<std::uint8_t>(difference + (borrow ? 256 : 0));
    }
    // Strips leading zeros to DER's minimal form, keeping one when the next byte's top bit is set
    // so the number stays positive.
    while (result.size() > 1 && result[0] == 0 && (result[1] & 0x80) == 0)
        result.erase(result.begin());
    if (result[0] & 0x80)
        result.insert(result.begin(), 0);
    return result;
}

Blob highSTwin(Slice signature)
{
    auto const [r, s] = integersOf(signature);
    return der(r, orderMinus(s));
}

} // namespace kox::test
