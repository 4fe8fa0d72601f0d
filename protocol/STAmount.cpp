/*
 * Reads, writes, parses and normalises amounts that are either signed native drops or issued
 * decimal numbers tied to a currency and issuer. Most constructors funnel into the unchecked one
 * and then run makeCanonical, which sets the native flag from the currency and brings the mantissa
 * and exponent into range. The text parser and the JSON parser end in that pass, and so do issued
 * amounts read from the wire. serialize packs the sign, kind and biased exponent into one 64-bit
 * word that the wire constructor unpacks, and exchangeRate packs a quotient into one integer that
 * amountFromRate unpacks.
 */
#include "protocol/STAmount.h"

#include "foundation/Exceptions.h"
#include "foundation/Journal.h"
#include "foundation/LexicalCast.h"
#include "protocol/AmountArithmetic.h"
#include "protocol/DecimalText.h"
#include "protocol/Serializer.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ondine {

namespace {

// Top bit of the leading word: clear for native amounts, set for issued ones.
constexpr std::uint64_t notNativeBit = 0x8000000000000000ULL;
// Set for a non-negative amount of either kind; clear means negative.
constexpr std::uint64_t positiveBit = 0x4000000000000000ULL;
// The low 54 bits hold an issued mantissa; the bits above carry the two flags and the biased
// exponent.
constexpr std::uint64_t mantissaBits = (std::uint64_t{1} << 54) - 1;
constexpr int exponentBias = 97;
constexpr int rateExponentBias = 100;
// A rate keeps its mantissa in the low 56 bits and its exponent plus rateExponentBias in the top
// byte.
constexpr std::uint64_t rateMantissaBits = (std::uint64_t{1} << 56) - 1;

// Far beyond every exponent an amount can take, so clamping a parsed exponent here changes
// no result, yet keeps the arithmetic on it small.
constexpr std::int64_t parsedExponentBound = 1000;

// Every parse and range failure in this file goes through here, so each one throws
// std::runtime_error.
[[noreturn]] void fail(std::string const& message)
{
    throwWithLog<std::runtime_error>(message);
}

// Exponent digits of any length, saturated: the result only has to keep its distance from the
// bound that is clamped to afterwards.
std::int64_t exponentDigits(std::string const& digits)
{
    std::int64_t value = 0;
    for (char const c : digits)
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 10 * parsedExponentBound);
    return value;
}

// A 40-character issuer must really be hex, and nothing may be issued by the zero account:
// such an amount could never be read back from its own wire form.
bool validIssuer(AccountIdentifier& issuer, Json::Element const& element)
{
    if (!element.holdsString())
        return false;
    std::string const text = element.toString();
    if (!issuerFromText(issuer, text))
        return false;
    // A text of exactly twice the account byte count must also parse as hex; other lengths rest on
    // issuerFromText alone.
    if (text.size() == 2 * AccountIdentifier::bytes && !accountFromHex(text))
        return false;
    return !issuer.isZero();
}

} // namespace

// Computed during static initialisation from two native one-drop amounts, so it is whatever
// exchangeRate yields for equal inputs.
std::uint64_t const STAmount::rateOne = exchangeRate(STAmount(1, false), STAmount(1, false));

STAmount::STAmount(SerialIter& iter, FieldDef const& field)
    : STBase(field), mantissa_(0), exponent_(0), native_(true), negative_(false)
{
    std::uint64_t const value = iter.get64();
    // Native: the positive bit alone carries the sign, and the rest of the word is the drop count,
    // with no exponent.
    if ((value & notNativeBit) == 0) {
        if ((value & positiveBit) != 0) {
            mantissa_ = value & ~positiveBit;
        } else {
            // A word of all zeros would be a negative zero; zero drops are accepted only with the
            // positive bit set.
            if (value == 0)
                fail("negative zero is not canonical");
            mantissa_ = value;
            negative_ = true;
        }
        // Native words skip the canonical pass, so the drop count is taken as it stands.
        return;
    }

    // An issued amount is followed by a 160-bit currency and a 160-bit issuer. Neither may be
    // zero, and a zero currency would make the amount native in the canonical pass.
    CurrencyCode const currency(iter.getBitString<160>().data());
    if (currency.isZero())
        fail("invalid native currency");
    AccountIdentifier const issuer(iter.getBitString<160>().data());
    if (issuer.isZero())
        fail("invalid native account");

    // The top ten bits: bit 9 is the issued flag, bit 8 the positive flag, and the low eight bits
    // the exponent plus 97. Example: 850 is 512 + 256 + 82, a positive amount with exponent 82 -
    // 97 = -15.
    auto const offset = static_cast<int>(value >> 54);
    std::uint64_t const mantissa = value & mantissaBits;
    if (mantissa != 0) {
        negative_ = (value & positiveBit) == 0;
        exponent_ = (offset & 0xFF) - exponentBias;
        if (mantissa < minMantissa || mantissa > maxMantissa || exponent_ < minExponent || exponent_ > maxExponent)
            fail("invalid currency value");
        mantissa_ = mantissa;
    } else if (offset != 512) {
        fail("invalid currency value");
    }
    issue_ = CurrencyIssuer(currency, issuer);
    // The currency is set before the pass, which recomputes the native flag from it.
    makeCanonical();
}

STAmount::STAmount(FieldDef const& field, CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent,
                   bool native, bool negative)
    : STAmount(field, issue, mantissa, exponent, native, negative, Unchecked())
{
    // The native flag passed in is overwritten here from the currency.
    makeCanonical();
}

STAmount::STAmount(FieldDef const& field, CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent,
                   bool native, bool negative, Unchecked) noexcept
    : STBase(field), issue_(issue), mantissa_(mantissa), exponent_(exponent), native_(native), negative_(negative)
{
}

STAmount::STAmount(CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool native, bool negative,
                   Unchecked) noexcept
    : STAmount(fdGeneric, issue, mantissa, exponent, native, negative, Unchecked())
{
}

STAmount::STAmount(FieldDef const& field, std::int64_t drops) noexcept
    : STAmount(field, magnitudeOf(drops), drops < 0)
{
}

STAmount::STAmount(FieldDef const& field, std::uint64_t drops, bool negative) noexcept
    : STAmount(field, CurrencyIssuer(), drops, 0, true, negative, Unchecked())
{
}

STAmount::STAmount(std::uint64_t drops, bool negative) noexcept : STAmount(fdGeneric, drops, negative && drops != 0)
{
}

// The canonical pass takes the native flag from the currency, so it is not worked out here.
STAmount::STAmount(FieldDef const& field, CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent,
                   bool negative)
    : STAmount(field, issue, mantissa, exponent, false, negative)
{
}

STAmount::STAmount(CurrencyIssuer const& issue, std::uint64_t mantissa, int exponent, bool negative)
    : STAmount(fdGeneric, issue, mantissa, exponent, negative)
{
}

STAmount::STAmount(CurrencyIssuer const& issue, std::uint32_t mantissa, int exponent, bool negative)
    : STAmount(issue, std::uint64_t{mantissa}, exponent, negative)
{
}

STAmount::STAmount(CurrencyIssuer const& issue, std::int64_t mantissa, int exponent)
    : STAmount(issue, magnitudeOf(mantissa), exponent, mantissa < 0)
{
}

STAmount::STAmount(CurrencyIssuer const& issue, int mantissa, int exponent)
    : STAmount(issue, std::int64_t{mantissa}, exponent)
{
}

STAmount::STAmount(IOUAmount const& amount, CurrencyIssuer const& issue)
    : STAmount(fdGeneric, issue, magnitudeOf(amount.mantissa()), amount.exponent(), false, amount.mantissa() < 0)
{
}

STAmount::STAmount(QIVAmount const& amount)
    : STAmount(fdGeneric, CurrencyIssuer(), magnitudeOf(amount.drops()), 0, true, amount.drops() < 0)
{
}

std::unique_ptr<STAmount> STAmount::makeFromSerial(SerialIter& iter, FieldDef const& field)
{
    return std::make_unique<STAmount>(iter, field);
}

void STAmount::makeCanonical()
{
    native_ = issue_.currency.isZero();
    if (native_) {
        // Each step is bounded by the mantissa, not the exponent: the division stops once
        // nothing is left, and the multiplication stops before it could pass the native range.
        while (exponent_ < 0 && mantissa_ != 0) {
            // Example: 1234 drops at exponent -2 become 12 at exponent 0; fractional drops are
            // truncated, not rounded.
            mantissa_ /= 10;
            ++exponent_;
        }
        if (mantissa_ == 0) {
            exponent_ = 0;
            negative_ = false;
            return;
        }
        // Example: 3 at exponent 2 becomes 300 drops. Checking against maxNative / 10 before each
        // multiplication keeps the mantissa from wrapping.
        while (exponent_ > 0) {
            if (mantissa_ > maxNative / 10)
                fail("Native currency amount out of range");
            mantissa_ *= 10;
            --exponent_;
        }
        if (mantissa_ > maxNative)
            fail("Native currency amount out of range");
        return;
    }

    if (mantissa_ == 0) {
        exponent_ = zeroExponent;
        negative_ = false;
        return;
    }
    // Example, with the header's range: mantissa 5 at exponent 0 becomes 5·10^15 at exponent -15.
    // The loop stops at minExponent, and the mantissa may still be short at that point.
    while (mantissa_ < minMantissa && exponent_ > minExponent) {
        mantissa_ *= 10;
        --exponent_;
    }
    // Digits dropped here are truncated. An exponent already at the maximum cannot absorb another
    // division, so that case throws.
    while (mantissa_ > maxMantissa) {
        if (exponent_ >= maxExponent)
            fail("value overflow");
        mantissa_ /= 10;
        ++exponent_;
    }
    // Either the exponent started below the minimum or the upward scaling reached minExponent
    // first. The value is too small to hold and becomes canonical zero instead of failing.
    if (exponent_ < minExponent || mantissa_ < minMantissa) {
        mantissa_ = 0;
        exponent_ = zeroExponent;
        negative_ = false;
        return;
    }
    if (exponent_ > maxExponent)
        fail("value overflow");
}

void STAmount::setCurrencyIssuer(CurrencyIssuer const& issue) noexcept
{
    issue_ = issue;
    native_ = issue.currency.isZero();
}

void STAmount::writeJson(Json::Element& element) const
{
    if (native_) {
        // A native amount is written as a bare string of drops; an issued one becomes an object
        // with value, currency and issuer members.
        element = Json::Element(valueText());
        return;
    }
    element[Json::StaticText("value")] = Json::Element(valueText());
    element[Json::StaticText("currency")] = Json::Element(currencyToText(issue_.currency));
    element[Json::StaticText("issuer")] = Json::Element(accountToText(issue_.issuer));
}

QIVAmount STAmount::asQIVAmount() const
{
    if (!native_)
        throwWithLog<std::logic_error>("Cannot return non-native STAmount as QIVAmount");
    return QIVAmount(signedFrom(mantissa_, negative_));
}

IOUAmount STAmount::asIOUAmount() const
{
    if (native_)
        throwWithLog<std::logic_error>("Cannot return native STAmount as IOUAmount");
    return IOUAmount(signedFrom(mantissa_, negative_), exponent_);
}

STAmount STAmount::operator-() const
{
    STAmount result(*this);
    // Zero stays non-negative, so negation cannot produce the negative zero that the wire reader
    // rejects.
    if (mantissa_ != 0)
        result.negative_ = !negative_;
    return result;
}

STBase* STAmount::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STAmount>(size, buffer, *this);
}

STBase* STAmount::moveInto(std::size_t size, void* buffer)
{
    return emplace<STAmount>(size, buffer, *this);
}

std::string STAmount::labeledText() const
{
    std::string text = valueText() + "/" + currencyToText(issue_.currency);
    if (native_)
        return text;
    // Reached only when the native flag and the currency disagree, as an Unchecked constructor
    // allows; the issuer then shows as 0.
    if (issue_.currency.isZero())
        return text + "/0";
    // The placeholder issuer shows as 1 rather than as its account text.
    if (issue_.issuer == placeholderAccount())
        return text + "/1";
    return text + "/" + accountToText(issue_.issuer);
}

std::string STAmount::valueText() const
{
    return detail::decimalText(mantissa_, exponent_, negative_, native_);
}

Json::Element STAmount::toJson(int) const
{
    Json::Element element;
    writeJson(element);
    return element;
}

void STAmount::serialize(SerialWriter& writer) const
{
    if (native_) {
        // Example: +500 drops writes positiveBit | 500, and -500 writes 500 alone. The top bit
        // stays clear either way, marking the word native.
        writer.put64(negative_ ? mantissa_ : mantissa_ | positiveBit);
        return;
    }
    if (mantissa_ == 0) {
        // Zero is written as the issued flag alone, the form the wire constructor accepts as
        // offset 512.
        writer.put64(notNativeBit);
    } else {
        // After the shift by 54, 512 sets the issued bit and 256 the positive bit. Example: a
        // positive amount at exponent -15 gives -15 + 97 + 512 + 256 = 850, which reads back as
        // 850 & 0xFF = 82, then 82 - 97 = -15. The exponent range [-96, 80] keeps exponent + 97
        // within one byte.
        auto const offset = static_cast<std::uint64_t>(exponent_ + exponentBias + 512 + (negative_ ? 0 : 256));
        writer.put64(mantissa_ | (offset << 54));
    }
    // Currency then issuer, raw, in the order the wire constructor reads them.
    writer.putRaw(issue_.currency.data(), static_cast<int>(issue_.currency.size()));
    writer.putRaw(issue_.issuer.data(), static_cast<int>(issue_.issuer.size()));
}

bool STAmount::sameValue(STBase const& other) const
{
    auto const* same = exactly<STAmount>(other);
    // Goes through operator==, so amounts with different issuers but the same currency and number
    // hold the same value.
    return same != nullptr && *same == *this;
}

bool operator==(STAmount const& a, STAmount const& b) noexcept
{
    return a.native() == b.native() && a.issue().currency == b.issue().currency && a.negative() == b.negative() &&
           a.exponent() == b.exponent() && a.mantissa() == b.mantissa();
}

std::int64_t signedDrops(STAmount const& amount)
{
    if (!amount.native())
        throwWithLog<std::runtime_error>("amount is not native!");
    return signedFrom(amount.mantissa(), amount.negative());
}

STAmount amountFromText(CurrencyIssuer const& issue, std::string const& text)
{
    // Groups: 1 is the sign, 2 the integer part with no leading zeros, 3 and 4 the fraction, and 5
    // to 7 the exponent with its sign and digits. A fraction with no integer part does not match.
    static boost::regex const number("^([-+]?)(0|[1-9][0-9]*)(\\.([0-9]+))?([eE]([+-]?)([0-9]+))?$",
                                     boost::regex::perl);
    boost::smatch match;
    if (!boost::regex_match(text, match, number))
        fail("Number '" + text + "' is not valid");
    if (match[2].length() + match[4].length() > 32)
        fail("Number '" + text + "' is overlong");

    bool const negative = match[1] == "-";
    bool const native = issue.currency.isZero();
    // Drops are whole numbers, so native text may carry no fraction, though an exponent is
    // allowed: "5e2" is 500 drops.
    if (native && match[3].matched)
        fail("KOX must be specified in integral drops.");
    if (!native && issue.issuer.isZero())
        fail("invalid issuer");

    std::uint64_t mantissa;
    std::int64_t exponent = 0;
    // The fraction digits are appended to the integer digits, and the exponent is lowered by their
    // count. Example: "1.25e3" gives mantissa 125 and exponent -2, then -2 + 3 = 1.
    if (match[3].matched) {
        mantissa = gorm::lexicalConvert<std::uint64_t>(match[2].str() + match[4].str());
        exponent = -static_cast<std::int64_t>(match[4].length());
    } else {
        mantissa = gorm::lexicalConvert<std::uint64_t>(match[2].str());
    }
    if (match[5].matched) {
        std::int64_t const shift = exponentDigits(match[7].str());
        exponent = match[6] == "-" ? exponent - shift : exponent + shift;
    }
    // The clamp keeps the narrowing to int from wrapping; makeCanonical then zeroes or rejects
    // anything out of range.
    exponent = std::clamp(exponent, -parsedExponentBound, parsedExponentBound);
    return STAmount(issue, mantissa, static_cast<int>(exponent), negative);
}

STAmount amountFromJsonElement(FieldDef const& field, Json::Element const& element)
{
    if (element.holdsNull())
        fail("KOX may not be specified with a null Json value");

    Json::Element value;
    Json::Element currency;
    Json::Element issuer;
    if (element.holdsObject()) {
        value = element["value"];
        currency = element["currency"];
        issuer = element["issuer"];
    } else if (element.holdsArray()) {
        // A missing first element counts as zero. A missing currency leaves a null element, which
        // means native.
        value = element.getOr(0u, Json::Element(0));
        currency = element[1u];
        issuer = element[2u];
    } else if (element.holdsString()) {
        std::string const text = element.toString();
        std::vector<std::string> pieces;
        // Splits on whitespace, commas or slashes, so "10/USD/issuer" gives three pieces. Adjacent
        // separators make empty pieces, and these count toward the limit of three.
        boost::split(pieces, text, boost::is_any_of("\t\n\r ,/"));
        if (pieces.size() > 3)
            fail("invalid amount string");
        value = Json::Element(pieces[0]);
        if (pieces.size() > 1)
            currency = Json::Element(pieces[1]);
        if (pieces.size() > 2)
            issuer = Json::Element(pieces[2]);
    } else {
        value = element;
    }

    // A missing, non-string or empty currency, or the native code itself, selects native.
    bool const native = !currency.holdsString() || currency.toString().empty() ||
                        currency.toString() == nativeCurrencyCode();
    CurrencyIssuer issue;
    if (native) {
        // Null was rejected above, so this turns away only objects: a native amount must be a bare
        // value, an array or text.
        if (element.holdsObjectOrNull())
            fail("KOX may not be specified as an object");
        issue = nativeCurrencyIssuer();
    } else {
        if (!currencyFromText(issue.currency, currency.toString()))
            fail("invalid currency");
        // A currency text that decodes to the zero currency is refused too, since it would make
        // the amount native.
        if (!validIssuer(issue.issuer, issuer) || issue.currency.isZero())
            fail("invalid issuer");
    }

    std::uint64_t mantissa = 0;
    int exponent = 0;
    bool negative = false;
    if (value.holdsInt()) {
        // A signed JSON integer keeps its sign in the flag; an unsigned one is always
        // non-negative.
        std::int32_t const number = value.toInt();
        mantissa = magnitudeOf(number);
        negative = number < 0;
    } else if (value.holdsUInt()) {
        mantissa = value.toUInt();
    } else if (value.holdsString()) {
        // Text is parsed in the target pair, so native text is held to whole drops here; the final
        // constructor normalises the result again.
        STAmount const parsed = amountFromText(issue, value.toString());
        mantissa = parsed.mantissa();
        exponent = parsed.exponent();
        negative = parsed.negative();
    } else {
        fail("invalid amount type");
    }
    return STAmount(field, issue, mantissa, exponent, native, negative);
}

bool tryAmountFromJsonElement(STAmount& result, Json::Element const& element)
{
    try {
        result = amountFromJsonElement(fdGeneric, element);
        return true;
    } catch (std::exception const& e) {
        auto const journal = diagnosticJournal();
        // The message is built only when warnings are enabled. On failure the caller sees just
        // false, and result keeps its old value, since the assignment never ran.
        if (journal.sink().enabledFor(gorm::warning))
            journal.atWarning() << "amountFromJsonNoThrow: caught: " << e.what();
        return false;
    }
}

std::uint64_t exchangeRate(STAmount const& offerOut, STAmount const& offerIn)
{
    // With nothing paid out there is no rate; 0 also reports the failures below.
    if (offerOut.mantissa() == 0)
        return 0;
    try {
        STAmount const rate = divideAmounts(offerIn, offerOut, unsetCurrencyIssuer());
        if (rate.mantissa() == 0)
            return 0;
        // Example: a quotient with exponent -15 packs as 85 in the top byte above its 56-bit
        // mantissa.
        return (static_cast<std::uint64_t>(rate.exponent() + rateExponentBias) << 56) | rate.mantissa();
    } catch (std::exception const&) {
        // Any exception from the division is swallowed and reported as 0.
        return 0;
    }
}

STAmount amountFromRate(std::uint64_t rate)
{
    // 0 maps back to a zero amount rather than being unpacked.
    if (rate == 0)
        return STAmount(unsetCurrencyIssuer(), std::uint64_t{0}, 0, false);
    // The inverse of exchangeRate's packing: the low 56 bits become the mantissa and the top byte
    // minus 100 the exponent, always non-negative and in the unset pair.
    return STAmount(unsetCurrencyIssuer(), rate & rateMantissaBits, static_cast<int>(rate >> 56) - rateExponentBias,
                    false);
}

} // namespace ondine
