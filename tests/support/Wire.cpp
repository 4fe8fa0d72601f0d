/*
 * Hex helpers for tests: one serializes a value through a SerialWriter, the other parses hex and
 * records a malformed text as a failure.
 */
#include "tests/support/Wire.h"

#include "foundation/Hex.h"
#include "protocol/Serializer.h"

#include <gtest/gtest.h>

namespace kox::test {

std::string wireHex(ondine::STBase const& value)
{
    ondine::SerialWriter writer;
    value.serialize(writer);
    return ondine::toHex(writer.bytes());
}

ondine::Blob bytesOf(std::string const& hex)
{
    auto const [bytes, ok] = ondine::fromHex(hex);
    // The bytes come back even when not ok, so the test runs on after the failure.
    EXPECT_TRUE(ok) << "not hex: " << hex;
    return bytes;
}

} // namespace kox::test
