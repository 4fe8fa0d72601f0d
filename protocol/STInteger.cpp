/*
 * Implements the unsigned integer fields of four widths. Each width reads with the getter of
 * matching size, writes through putInteger, and equals only the same class holding the same value.
 * A few fields show names instead of numbers: 8-bit TransactionResult values map to a result token
 * and message, and 16-bit LedgerEntryType and TransactionType values map to format names. Any
 * other field, or a code with no name, shows as a number.
 */
#include "protocol/STInteger.h"

#include "foundation/Hex.h"
#include "foundation/Journal.h"
#include "protocol/FormatNames.h"
#include "protocol/ResultCodes.h"
#include "protocol/Serializer.h"

#include <optional>
#include <type_traits>
#include <string>

namespace ondine {

namespace {

// Two FieldDef objects with the same code count as the same field.
bool isField(FieldDef const& field, FieldDef const& wanted)
{
    return field.code() == wanted.code();
}

// The token and message of a transaction result; an unknown code is logged, as metadata
// from a newer server may carry one, and then shown as a number.
std::optional<std::pair<std::string, std::string>> knownResult(std::uint8_t code)
{
    std::string token;
    std::string text;
    // resultInfo fills both token and text only when it knows the code.
    if (resultInfo(static_cast<ResultCode>(code), token, text))
        return std::make_pair(std::move(token), std::move(text));
    auto const journal = diagnosticJournal();
    // The enabled check spares building the message when error logging is off.
    if (journal.sink().enabledFor(gorm::error))
        journal.atError() << "Unknown result code in metadata: " << static_cast<unsigned>(code);
    return std::nullopt;
}

std::optional<std::string> formatName(FieldDef const& field, std::uint16_t type)
{
    // Only these two 16-bit fields carry format names; any other field returns nothing, and the
    // caller falls back to the number.
    if (isField(field, fdLedgerEntryType))
        return ledgerEntryFormatName(type);
    if (isField(field, fdTransactionType))
        return txFormatName(type);
    return std::nullopt;
}

// The unused pointer argument only selects the overload: a null Integer* picks the getter of
// matching width, so one constructor body serves all four widths.
std::uint8_t readInteger(SerialIter& iter, std::uint8_t*) { return static_cast<std::uint8_t>(iter.get8()); }
std::uint16_t readInteger(SerialIter& iter, std::uint16_t*) { return static_cast<std::uint16_t>(iter.get16()); }
std::uint32_t readInteger(SerialIter& iter, std::uint32_t*) { return static_cast<std::uint32_t>(iter.get32()); }
std::uint64_t readInteger(SerialIter& iter, std::uint64_t*) { return static_cast<std::uint64_t>(iter.get64()); }

// Tag dispatch works as in readInteger, and constexpr lets typeId reduce to a constant.
constexpr SerialTypeId typeOf(std::uint8_t*) { return SerialTypeId::UInt8; }
constexpr SerialTypeId typeOf(std::uint16_t*) { return SerialTypeId::UInt16; }
constexpr SerialTypeId typeOf(std::uint32_t*) { return SerialTypeId::UInt32; }
constexpr SerialTypeId typeOf(std::uint64_t*) { return SerialTypeId::UInt64; }

} // namespace

template <typename Integer>
STInteger<Integer>::STInteger(SerialIter& iter, FieldDef const& field)
    : STBase(field), value_(readInteger(iter, static_cast<Integer*>(nullptr)))
{
}

template <typename Integer>
STBase* STInteger<Integer>::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STInteger>(size, buffer, *this);
}

template <typename Integer>
STBase* STInteger<Integer>::moveInto(std::size_t size, void* buffer)
{
    return emplace<STInteger>(size, buffer, *this);
}

template <typename Integer>
SerialTypeId STInteger<Integer>::typeId() const
{
    return typeOf(static_cast<Integer*>(nullptr));
}

template <typename Integer>
std::string STInteger<Integer>::valueText() const
{
    // A TransactionResult shows its message in text, while toJson below uses its token; an unknown
    // code is logged on every call and then shown as a number.
    if constexpr (std::is_same_v<Integer, std::uint8_t>) {
        if (isField(fieldDef(), fdTransactionResult)) {
            if (auto const result = knownResult(value_))
                return result->second;
        }
    } else if constexpr (std::is_same_v<Integer, std::uint16_t>) {
        if (auto const name = formatName(fieldDef(), value_))
            return *name;
    }
    // Every other case prints the decimal value; for example, a 32-bit value of 42 gives "42".
    return std::to_string(value_);
}

template <typename Integer>
Json::Element STInteger<Integer>::toJson(int) const
{
    if constexpr (std::is_same_v<Integer, std::uint8_t>) {
        if (isField(fieldDef(), fdTransactionResult)) {
            if (auto const result = knownResult(value_))
                return Json::Element(result->first);
        }
        // An 8-bit value that is not a named result becomes a JSON int number.
        return Json::Element(static_cast<int>(value_));
    } else if constexpr (std::is_same_v<Integer, std::uint16_t>) {
        if (auto const name = formatName(fieldDef(), value_))
            return Json::Element(*name);
        return Json::Element(static_cast<int>(value_));
    } else if constexpr (std::is_same_v<Integer, std::uint32_t>) {
        // Every 32-bit value fits in unsigned, so it stays an exact number.
        return Json::Element(static_cast<unsigned>(value_));
    } else {
        // JSON numbers cannot carry every 64-bit value exactly, so these travel as hex text.
        return Json::Element(toHex(std::uint64_t{value_}));
    }
}

template <typename Integer>
void STInteger<Integer>::serialize(SerialWriter& writer) const
{
    // putInteger takes its byte count from Integer, matching the getter readInteger chose.
    writer.template putInteger<Integer>(value_);
}

template <typename Integer>
bool STInteger<Integer>::sameValue(STBase const& other) const
{
    // Only the same width matches: an STUInt32 holding 5 never equals an STUInt64 holding 5.
    auto const* same = exactly<STInteger>(other);
    return same != nullptr && same->value_ == value_;
}

// Explicit instantiations for the four widths declared extern in the header.
template class STInteger<std::uint8_t>;
template class STInteger<std::uint16_t>;
template class STInteger<std::uint32_t>;
template class STInteger<std::uint64_t>;

} // namespace ondine
