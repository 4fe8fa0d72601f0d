// Serialized objects, arrays and transactions from any bytes: a read either throws an
// exception of the library or gives a value whose bytes, read again, give the same value and
// the same bytes. The reader takes fields in any order and writes them in canonical order, so
// the bytes it writes, not those it was given, are the fixed point. Object equality pairs each
// field with the first of its code in the other object, so it holds only between objects in
// which no field is given twice, at any depth (a transaction's template refuses those at its
// top level).

#include "support/FuzzCheck.h"

#include "protocol/Fields.h"
#include "protocol/STArray.h"
#include "protocol/STObject.h"
#include "protocol/STTx.h"
#include "protocol/Serializer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <type_traits>

using namespace ondine;

namespace {

// Anywhere within: the objects of arrays are compared under object equality too.
bool repeatsAField(STObject const& object)
{
    std::set<int> codes;
    for (STVar const& entry : object) {
        if (!codes.insert(entry->fieldDef().code()).second)
            return true;
        if (auto const* inner = dynamic_cast<STObject const*>(&entry.value()); inner && repeatsAField(*inner))
            return true;
        if (auto const* array = dynamic_cast<STArray const*>(&entry.value()))
            for (STObject const& element : *array)
                if (repeatsAField(element))
                    return true;
    }
    return false;
}

bool equalValues(STObject const& a, STObject const& b)
{
    return repeatsAField(a) || a == b;
}

bool equalValues(STArray const& a, STArray const& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](STObject const& x, STObject const& y) { return equalValues(x, y); });
}

Blob bytesOf(STBase const& value)
{
    SerialWriter writer;
    value.serialize(writer);
    return writer.bytes();
}

template <typename Value, typename Read>
void checkRoundTrip(std::uint8_t const* data, std::size_t size, Read read)
{
    std::optional<Value> first;
    try {
        SerialIter iter(data, size);
        first.emplace(read(iter));
    } catch (std::exception const&) {
        return;
    }
    Blob const written = bytesOf(*first);
    SerialIter iter(written.data(), written.size());
    Value const second = read(iter);
    FUZZ_CHECK(equalValues(*first, second));
    FUZZ_CHECK(bytesOf(second) == written);
    if constexpr (std::is_same_v<Value, STTx>) {
        FUZZ_CHECK(second.txId() == first->txId());
        SignatureCheck const before = first->verifySignatures(true);
        SignatureCheck const after = second.verifySignatures(true);
        FUZZ_CHECK(before.ok == after.ok && before.error == after.error);
    }
    (void)first->toJson(0);
    (void)first->labeledText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::uint8_t const* const bytes = data + 1;
    std::size_t const length = size - 1;
    switch (data[0] % 3) {
    case 0:
        checkRoundTrip<STObject>(bytes, length, [](SerialIter& iter) { return STObject(iter, fdGeneric, 0); });
        break;
    case 1:
        checkRoundTrip<STArray>(bytes, length, [](SerialIter& iter) { return STArray(iter, fdGeneric, 0); });
        break;
    default:
        checkRoundTrip<STTx>(bytes, length, [](SerialIter& iter) { return STTx(iter); });
        break;
    }
    return 0;
}
