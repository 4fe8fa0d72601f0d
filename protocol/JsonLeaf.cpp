/*
 * Turns one JSON value into a serialized leaf field of the type its name is registered with.
 * parseJsonLeaf resolves the name, and parseJsonLeafOf dispatches on the field's serial type to
 * one reader per type. Readers fail in two ways: refuse throws a Refused whose kind the catch
 * turns into a bad-type, out-of-range or invalid-data error, and any other exception a conversion
 * throws becomes invalid data. Path sets and the Vector256 array check write their error directly
 * and return empty, so their messages can name an inner index. Every failure leaves the error in
 * the caller's element and returns nullopt.
 */
#include "protocol/JsonToObject.h"

#include "foundation/Exceptions.h"
#include "foundation/Hex.h"
#include "foundation/LexicalCast.h"
#include "protocol/Currency.h"
#include "protocol/JsonParseErrors.h"
#include "protocol/LedgerFormats.h"
#include "protocol/ResultCodes.h"
#include "protocol/STAccount.h"
#include "protocol/STAmount.h"
#include "protocol/STBitString.h"
#include "protocol/STBlob.h"
#include "protocol/STInteger.h"
#include "protocol/STPathSet.h"
#include "protocol/STVector256.h"
#include "protocol/Tokens.h"
#include "protocol/TxFormats.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ondine {

namespace {

// Why a leaf was refused: the kind picks the message, the path is the caller's.
enum class LeafFailure { badType, invalidData, outOfRange };

// Carries only the kind; the catch in parseJsonLeafOf adds the object and field names.
struct Refused {
    LeafFailure kind;
};

[[noreturn]] void refuse(LeafFailure kind)
{
    throw Refused{kind};
}

bool startsWithDigit(std::string const& text)
{
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// An int or uint element within 0..max of the target, else none.
template <typename Unsigned>
std::optional<Unsigned> numberInRange(Json::Element const& value)
{
    // Widened to 64 bits so the signed and unsigned readings both compare without sign trouble;
    // for uint8, both 300 and -1 give none.
    constexpr std::uint64_t max = std::numeric_limits<Unsigned>::max();
    if (value.holdsInt()) {
        std::int32_t const number = value.toInt();
        if (number < 0 || static_cast<std::uint64_t>(number) > max)
            return std::nullopt;
        return static_cast<Unsigned>(number);
    }
    // Reached only for a value that is not an int, which every caller has already checked is an
    // integer.
    std::uint32_t const number = value.toUInt();
    if (number > max)
        return std::nullopt;
    return static_cast<Unsigned>(number);
}

// The number, or the conversion failure that the parser reports as invalid data.
template <typename Unsigned>
Unsigned numberOrThrow(Json::Element const& value)
{
    // Throws instead of refusing, so a number out of range surfaces through the catch-all as
    // invalid data, not as out of range the way uint8Leaf reports it.
    auto const number = numberInRange<Unsigned>(value);
    if (!number)
        throwWithLog<std::runtime_error>("Value out of range");
    return *number;
}

// A missing index of a sparse array, which JSON text never makes. Read as null, one element
// at a huge index would make billions of values out of nothing, so a gap is refused.
bool isGap(Json::Element const& item)
{
    // Compared by address, so only the shared null element itself counts as a gap, not another
    // null value.
    return &item == &Json::Element::nullElement;
}

bool holdsInteger(Json::Element const& value)
{
    return value.holdsInt() || value.holdsUInt();
}

STVar uint8Leaf(FieldDef const& field, Json::Element const& value)
{
    std::uint8_t result = 0;
    if (value.holdsString()) {
        std::string const text = value.toString();
        // Empty text and text starting with a digit go to lexicalConvert; only TransactionResult
        // accepts a name, read as a result token.
        if (!text.empty() && !startsWithDigit(text)) {
            if (field != fdTransactionResult)
                refuse(LeafFailure::badType);
            auto const code = resultFromToken(text);
            // Compared unsigned, so the negative classes fall outside.
            if (!code || static_cast<std::uint32_t>(*code) > 255u)
                refuse(LeafFailure::outOfRange);
            result = static_cast<std::uint8_t>(*code);
        } else {
            // If lexicalConvert throws on a text it cannot read, the catch-all reports invalid
            // data.
            result = gorm::lexicalConvert<std::uint8_t>(text);
        }
    } else if (holdsInteger(value)) {
        // An integer outside 0..255 is refused as out of range, so the error says so.
        auto const number = numberInRange<std::uint8_t>(value);
        if (!number)
            refuse(LeafFailure::outOfRange);
        result = *number;
    } else {
        refuse(LeafFailure::badType);
    }
    return STVar(STInteger<std::uint8_t>(field, result));
}

STVar uint16Leaf(FieldDef const& field, Json::Element const& value)
{
    std::uint16_t result = 0;
    if (value.holdsString()) {
        std::string const text = value.toString();
        // Empty or numeric text is converted as a number; any other text is a type name, taken
        // only for TransactionType and LedgerEntryType and invalid data for every other field,
        // where uint8Leaf says bad type.
        if (text.empty() || startsWithDigit(text))
            result = gorm::lexicalConvert<std::uint16_t>(text);
        else if (field == fdTransactionType)
            result = static_cast<std::uint16_t>(TxFormats::singleton().typeForName(text));
        else if (field == fdLedgerEntryType)
            result = static_cast<std::uint16_t>(LedgerFormats::singleton().typeForName(text));
        else
            refuse(LeafFailure::invalidData);
    } else if (holdsInteger(value)) {
        result = numberOrThrow<std::uint16_t>(value);
    } else {
        refuse(LeafFailure::badType);
    }
    return STVar(STInteger<std::uint16_t>(field, result));
}

STVar uint32Leaf(FieldDef const& field, Json::Element const& value)
{
    std::uint32_t result = 0;
    // A negative JSON int fails numberOrThrow and so reports invalid data.
    if (value.holdsString())
        result = gorm::lexicalConvert<std::uint32_t>(value.toString());
    else if (holdsInteger(value))
        result = numberOrThrow<std::uint32_t>(value);
    else
        refuse(LeafFailure::badType);
    return STVar(STInteger<std::uint32_t>(field, result));
}

STVar uint64Leaf(FieldDef const& field, Json::Element const& value)
{
    std::uint64_t result = 0;
    if (value.holdsString())
        result = parseHex64(value.toString());
    else if (holdsInteger(value))
        result = numberOrThrow<std::uint32_t>(value);
    else
        refuse(LeafFailure::badType);
    return STVar(STInteger<std::uint64_t>(field, result));
}

template <std::size_t Bits>
STVar hashLeaf(FieldDef const& field, Json::Element const& value)
{
    if (!value.holdsString())
        refuse(LeafFailure::badType);
    FixedBits<Bits> bits;
    // Lenient on purpose: a text that is not all hex still gives the digits it starts with.
    bits.parseHex(value.toString());
    return STVar(STBitString<Bits>(field, bits));
}

STVar blobLeaf(FieldDef const& field, Json::Element const& value)
{
    if (!value.holdsString())
        refuse(LeafFailure::badType);
    // A failed decode is turned into a throw, which the catch-all reports as invalid data.
    auto const [bytes, ok] = fromHex(value.toString());
    if (!ok)
        throwWithLog<std::invalid_argument>("invalid data");
    return STVar(STBlob(field, bytes.data(), bytes.size()));
}

STVar accountLeaf(FieldDef const& field, Json::Element const& value)
{
    if (!value.holdsString())
        refuse(LeafFailure::badType);
    // An empty result is invalid data, whereas a non-string is bad type.
    auto const account = accountFromHexOrText(value.toString());
    if (!account)
        refuse(LeafFailure::invalidData);
    return STVar(STAccount(field, *account));
}

STVar vectorLeaf(FieldDef const& field, Json::Element const& value)
{
    STVector256 vector(field);
    for (std::uint32_t i = 0, n = value.count(); i < n; ++i) {
        Json::Element const& item = value[i];
        // Each item must be present and a scalar; anything else refuses the whole vector.
        if (isGap(item) || item.holdsArray() || item.holdsObject())
            refuse(LeafFailure::invalidData);
        Bits256 bits;
        // The item is read through its text with the same lenient parsing as hashLeaf, and items
        // keep their order.
        bits.parseHex(item.toString());
        vector.push_back(bits);
    }
    return STVar(std::move(vector));
}

bool isHex40(std::string const& text)
{
    // Exactly 40 hex digits marks a currency given as its raw code rather than as text.
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

// Reads one member of a path step with read, which answers whether it took the text. A member
// without content (missing, null, empty) is not given and leaves its value zero.
template <typename Read>
bool readStepMember(Json::Element const& step, char const* member, std::string const& stepName,
                    Json::Element& error, Read const& read)
{
    Json::Element const& json = step[member];
    // Success without calling read, so the target keeps its default value.
    if (!json.hasContent())
        return true;
    if (!json.holdsString()) {
        error = stringExpectedError(stepName, member);
        return false;
    }
    if (read(json.toString()))
        return true;
    error = invalidDataError(stepName, member);
    return false;
}

// The reader holds out by reference, so it must be used while out lives, as pathStep does within
// one expression.
auto accountInto(AccountIdentifier& out)
{
    return [&out](std::string const& text) {
        auto const account = accountFromHexOrText(text);
        if (account)
            out = *account;
        return account.has_value();
    };
}

std::optional<PathElement> pathStep(Json::Element const& step, std::string const& stepName, Json::Element& error)
{
    if (!step.holdsObject()) {
        error = notAnObjectError(stepName);
        return std::nullopt;
    }
    AccountIdentifier account;
    CurrencyCode currency;
    AccountIdentifier issuer;
    // Stays false unless a currency member has content, since readCurrency runs only then: a step
    // with only an account gives a zero currency and currencyGiven false.
    bool currencyGiven = false;
    auto const readCurrency = [&](std::string const& text) {
        // Named, even as the native currency (all zero), so the step carries a currency.
        currencyGiven = true;
        return isHex40(text) ? currency.parseHex(text, true) : currencyFromText(currency, text);
    };
    // Members are read in the order account, currency, issuer; the first that fails stops the step
    // and leaves its own error naming the step and member.
    if (!readStepMember(step, "account", stepName, error, accountInto(account)) ||
        !readStepMember(step, "currency", stepName, error, readCurrency) ||
        !readStepMember(step, "issuer", stepName, error, accountInto(issuer)))
        return std::nullopt;
    return PathElement(account, currency, issuer, currencyGiven);
}

std::optional<STVar> pathSetLeaf(std::string const& jsonName, std::string const& fieldName, FieldDef const& field,
                                 Json::Element const& value, Json::Element& error)
{
    // Null is taken as well as an array, at the top and for each path.
    if (!value.holdsArrayOrNull()) {
        error = arrayExpectedError(jsonName, fieldName);
        return std::nullopt;
    }
    STPathSet paths(field);
    for (std::uint32_t i = 0, pathCount = value.count(); i < pathCount; ++i) {
        Json::Element const& pathJson = value[i];
        // A gap in the outer array is invalid data; inside a path no gap check is made, so an
        // absent step arrives as the null element and fails pathStep as not an object.
        if (isGap(pathJson)) {
            error = invalidDataError(jsonName, fieldName);
            return std::nullopt;
        }
        if (!pathJson.holdsArrayOrNull()) {
            // The index goes into the field part, so a bad second path of "tx" reads
            // "tx.Paths[1]".
            error = arrayExpectedError(jsonName, fieldName + "[" + std::to_string(i) + "]");
            return std::nullopt;
        }
        PaymentPath path;
        for (std::uint32_t j = 0, stepCount = pathJson.count(); j < stepCount; ++j) {
            // For jsonName "tx", fieldName "Paths", i = 1 and j = 2 this is "tx.Paths[1][2]", and
            // a member error reads "tx.Paths[1][2].currency".
            std::string const stepName =
                jsonName + "." + fieldName + "[" + std::to_string(i) + "][" + std::to_string(j) + "]";
            auto step = pathStep(pathJson[j], stepName, error);
            if (!step)
                return std::nullopt;
            path.push_back(*step);
        }
        paths.push_back(std::move(path));
    }
    return STVar(std::move(paths));
}

} // namespace

std::optional<STVar> parseJsonLeaf(std::string const& jsonName, std::string const& fieldName,
                                   [[maybe_unused]] FieldDef const* inName, Json::Element const& value,
                                   Json::Element& error)
{
    // inName is not read: the field is found by fieldName alone, and an unregistered name yields
    // fdInvalid.
    FieldDef const& field = FieldDef::lookupByName(fieldName);
    if (field == fdInvalid) {
        error = unknownFieldError(jsonName, fieldName);
        return std::nullopt;
    }
    return detail::parseJsonLeafOf(jsonName, fieldName, field, value, error);
}

namespace detail {

std::optional<STVar> parseJsonLeafOf(std::string const& jsonName, std::string const& fieldName, FieldDef const& field,
                                     Json::Element const& value, Json::Element& error)
{
    try {
        switch (field.typeId()) {
        case SerialTypeId::UInt8:
            return uint8Leaf(field, value);
        case SerialTypeId::UInt16:
            return uint16Leaf(field, value);
        case SerialTypeId::UInt32:
            return uint32Leaf(field, value);
        case SerialTypeId::UInt64:
            return uint64Leaf(field, value);
        case SerialTypeId::Hash128:
            return hashLeaf<128>(field, value);
        case SerialTypeId::Hash160:
            return hashLeaf<160>(field, value);
        case SerialTypeId::Hash256:
            return hashLeaf<256>(field, value);
        case SerialTypeId::Amount:
            // Amount parsing is left to amountFromJsonElement; whatever it throws becomes invalid
            // data below.
            return STVar(amountFromJsonElement(field, value));
        case SerialTypeId::Blob:
            return blobLeaf(field, value);
        case SerialTypeId::Account:
            return accountLeaf(field, value);
        case SerialTypeId::PathSet:
            // Returns its own error instead of throwing, so its messages can name the failing
            // index.
            return pathSetLeaf(jsonName, fieldName, field, value, error);
        case SerialTypeId::Vector256:
            // The array check is made here with its own message; vectorLeaf refuses only bad
            // items.
            if (!value.holdsArrayOrNull()) {
                error = arrayExpectedError(jsonName, fieldName);
                return std::nullopt;
            }
            return vectorLeaf(field, value);
        default:
            // Every other type id is refused as bad type for a leaf.
            refuse(LeafFailure::badType);
        }
    } catch (Refused const& refused) {
        switch (refused.kind) {
        case LeafFailure::badType:
            error = badTypeError(jsonName, fieldName);
            break;
        case LeafFailure::outOfRange:
            error = outOfRangeError(jsonName, fieldName);
            break;
        case LeafFailure::invalidData:
            error = invalidDataError(jsonName, fieldName);
            break;
        }
    } catch (...) {
        // Every other failure of a conversion, whatever its type, is bad data of this field.
        error = invalidDataError(jsonName, fieldName);
    }
    // Reached only after a catch has set error; successes, and the errors pathSetLeaf and the
    // Vector256 check write, return from inside the switch.
    return std::nullopt;
}

} // namespace detail

} // namespace ondine
