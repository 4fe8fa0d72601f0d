// Protocol JSON of any text back to objects and arrays: the parser never throws and answers
// exactly one of a value and an error; an object it gives, written as JSON and parsed again,
// is the same object with the same bytes.

#include "support/FuzzCheck.h"

#include "json/DocumentReader.h"
#include "protocol/JsonToObject.h"
#include "protocol/Serializer.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ondine;

namespace {

Blob bytesOf(STBase const& value)
{
    SerialWriter writer;
    value.serialize(writer);
    return writer.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char const* const text = reinterpret_cast<char const*>(data);
    Json::Element json;
    Json::DocumentReader reader;
    if (!reader.parse(text, text + size, json))
        return 0;

    try {
        ObjectFromJson const parsed("tx_json", json);
        FUZZ_CHECK(parsed.object.has_value() == parsed.error.holdsNull());
        if (parsed.object) {
            ObjectFromJson const again("tx_json", parsed.object->toJson(0));
            FUZZ_CHECK(again.object.has_value());
            FUZZ_CHECK(*again.object == *parsed.object);
            FUZZ_CHECK(bytesOf(*again.object) == bytesOf(*parsed.object));
        }
        ArrayFromJson const list("tx_json", json);
        FUZZ_CHECK(list.array.has_value() == list.error.holdsNull());
    } catch (...) {
        FUZZ_CHECK(!"the JSON-to-object parser threw");
    }
    return 0;
}
