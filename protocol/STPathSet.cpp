/*
 * Reads, writes, compares and renders the payment paths of a transaction. Each PathElement derives
 * its type bits from which of account, currency and issuer it holds, and keeps a hash of all three
 * so that equality can turn most mismatches away cheaply. On the wire, each step is its type byte
 * followed by a 20-byte value for each set bit. Paths are split by pathSeparator, and pathSetEnd
 * closes the set. The reading constructor and serialize mirror each other on this layout, so a
 * change to one must be made to the other.
 */
#include "protocol/STPathSet.h"

#include "foundation/Exceptions.h"
#include "foundation/Hex.h"
#include "protocol/DiagnosticLog.h"
#include "protocol/Serializer.h"

#include <stdexcept>
#include <string>

namespace ondine {

namespace {

constexpr std::uint64_t hashSeed = 2654435761u;

// Folds each byte into a running value that starts at hashSeed; the constructor gives each of the
// three fields its own multiplier before XORing the results, so the three fields are not hashed
// alike.
std::uint64_t hashOf(Slice bytes, std::uint64_t multiplier) noexcept
{
    std::uint64_t h = hashSeed;
    for (std::uint8_t const b : bytes)
        h += (h * multiplier) ^ b;
    return h;
}

// Logs the offending type byte, then throws std::runtime_error; it never returns, so callers need
// no code after it.
[[noreturn]] void badElement(unsigned type)
{
    logError("Bad path element " + std::to_string(type) + " in pathset");
    throwWithLog<std::runtime_error>("bad path element");
}

// Every bit a step may carry; a type byte read from the wire with any other bit set makes the step
// bad.
constexpr unsigned allStepBits = PathElement::AccountBit | PathElement::CurrencyBit | PathElement::IssuerBit;

} // namespace

PathElement::PathElement(AccountIdentifier const& account, CurrencyCode const& currency,
                         AccountIdentifier const& issuer, bool forceCurrency)
    : type_(0)
    , account_(account)
    , currency_(currency)
    , issuer_(issuer)
    , accountIsZero_(account.isZero())
    , hash_(hashOf(account, 257) ^ hashOf(currency, 509) ^ hashOf(issuer, 911))
{
    // A zero currency gets CurrencyBit only when forced. For example, a zero account and currency,
    // a nonzero issuer and no forcing give type IssuerBit (0x20) alone.
    if (!accountIsZero_)
        type_ |= AccountBit;
    if (forceCurrency || !currency.isZero())
        type_ |= CurrencyBit;
    if (!issuer.isZero())
        type_ |= IssuerBit;
    if (type_ == 0)
        badElement(0);
}

Json::Element PathElement::toJson() const
{
    static constexpr Json::StaticText typeKey("type");
    static constexpr Json::StaticText typeHexKey("type_hex");
    static constexpr Json::StaticText accountKey("account");
    static constexpr Json::StaticText currencyKey("currency");
    static constexpr Json::StaticText issuerKey("issuer");

    // type and type_hex are always written, while each value member is written only when its bit
    // is set, so an unnamed account, currency or issuer is absent rather than shown as zero.
    Json::Element step(Json::typeObject);
    step[typeKey] = Json::Element(static_cast<unsigned>(type_));
    step[typeHexKey] = Json::Element(toHex(static_cast<std::uint64_t>(type_)));
    if ((type_ & AccountBit) != 0)
        step[accountKey] = Json::Element(accountToText(account_));
    if ((type_ & CurrencyBit) != 0)
        step[currencyKey] = Json::Element(currencyToText(currency_));
    if ((type_ & IssuerBit) != 0)
        step[issuerKey] = Json::Element(accountToText(issuer_));
    return step;
}

bool operator==(PathElement const& a, PathElement const& b) noexcept
{
    // The type and hash tests come first so most unequal steps stop before the 20-byte
    // comparisons; equal hashes alone are not trusted, and all three values are still compared.
    bool const aAccount = (a.type_ & PathElement::AccountBit) != 0;
    bool const bAccount = (b.type_ & PathElement::AccountBit) != 0;
    return aAccount == bAccount && a.hash_ == b.hash_ && a.account_ == b.account_ && a.currency_ == b.currency_ &&
           a.issuer_ == b.issuer_;
}

bool PaymentPath::hasSeen(AccountIdentifier const& account, CurrencyCode const& currency,
                          AccountIdentifier const& issuer) const noexcept
{
    // A linear scan comparing the three values directly; type bits are not consulted, so a forced
    // zero currency and an unforced one match alike.
    for (PathElement const& step : steps_) {
        if (step.account() == account && step.currency() == currency && step.issuer() == issuer)
            return true;
    }
    return false;
}

Json::Element PaymentPath::toJson() const
{
    Json::Element path(Json::typeArray);
    for (PathElement const& step : steps_)
        path.pushBack(step.toJson());
    return path;
}

STPathSet::STPathSet(SerialIter& iter, FieldDef const& field) : STBase(field)
{
    PaymentPath path;
    // Each byte read here is either a terminator for the current path or the type of the next
    // step; only pathSetEnd leaves the loop.
    for (;;) {
        unsigned const type = iter.get8();
        if (type == pathSetEnd || type == pathSeparator) {
            // Both terminators close the current path, so two separators in a row, a leading
            // separator, or even a set whose first byte is pathSetEnd throw "empty path".
            if (path.empty()) {
                logError("Empty path in pathset");
                throwWithLog<std::runtime_error>("empty path");
            }
            paths_.push_back(std::move(path));
            // Reset after the move so the next path surely starts with no steps.
            path = PaymentPath();
            if (type == pathSetEnd)
                return;
            continue;
        }
        // For example, 0x31 (all three bits) passes, while 0x02 or 0x40 has a bit outside
        // allStepBits and throws.
        if ((type & ~allStepBits) != 0)
            badElement(type);

        AccountIdentifier account;
        CurrencyCode currency;
        AccountIdentifier issuer;
        // Values are read in the fixed order account, currency, issuer, 160 bits each, and only
        // for set bits; the others stay default-constructed.
        if ((type & PathElement::AccountBit) != 0)
            account = AccountIdentifier(iter.getBitString<160>().data());
        if ((type & PathElement::CurrencyBit) != 0)
            currency = CurrencyCode(iter.getBitString<160>().data());
        if ((type & PathElement::IssuerBit) != 0)
            issuer = AccountIdentifier(iter.getBitString<160>().data());
        // A step whose values are all zero names nothing; it is refused here, as it is when built.
        bool const forceCurrency = (type & PathElement::CurrencyBit) != 0;
        // A set CurrencyBit forces the currency even when it is zero, so that bit survives the
        // trip through PathElement's constructor.
        if (account.isZero() && issuer.isZero() && !forceCurrency && currency.isZero())
            badElement(type);
        path.push_back(PathElement(account, currency, issuer, forceCurrency));
    }
}

bool STPathSet::addIfNew(PaymentPath const& base, PathElement const& tail)
{
    // The candidate is built whole before comparing; the scan runs newest first, and the size test
    // skips the step-by-step vector comparison for paths of another length.
    PaymentPath candidate = base;
    candidate.push_back(tail);
    for (auto earlier = paths_.rbegin(); earlier != paths_.rend(); ++earlier) {
        if (earlier->size() == candidate.size() && *earlier == candidate)
            return false;
    }
    paths_.push_back(std::move(candidate));
    return true;
}

STBase* STPathSet::copyInto(std::size_t size, void* buffer) const
{
    return emplace<STPathSet>(size, buffer, *this);
}

STBase* STPathSet::moveInto(std::size_t size, void* buffer)
{
    return emplace<STPathSet>(size, buffer, std::move(*this));
}

Json::Element STPathSet::toJson(int) const
{
    Json::Element set(Json::typeArray);
    for (PaymentPath const& path : paths_)
        set.pushBack(path.toJson());
    return set;
}

void STPathSet::serialize(SerialWriter& writer) const
{
    // No separator goes before the first path and one goes between each pair, then pathSetEnd
    // closes the set; an empty set is the end byte alone.
    bool first = true;
    for (PaymentPath const& path : paths_) {
        if (!first)
            writer.put8(pathSeparator);
        first = false;
        for (PathElement const& step : path) {
            // Only values whose bit is set are written, in the same account, currency, issuer
            // order the reading constructor expects.
            int const type = step.type();
            writer.put8(type);
            if ((type & PathElement::AccountBit) != 0)
                writer.putRaw(step.account());
            if ((type & PathElement::CurrencyBit) != 0)
                writer.putRaw(step.currency());
            if ((type & PathElement::IssuerBit) != 0)
                writer.putRaw(step.issuer());
        }
    }
    writer.put8(pathSetEnd);
}

bool STPathSet::sameValue(STBase const& other) const
{
    // exactly<> yields null unless other is an STPathSet, so other types compare unequal; paths
    // compare step by step, order included.
    auto const* same = exactly<STPathSet>(other);
    return same != nullptr && same->paths_ == paths_;
}

} // namespace ondine
