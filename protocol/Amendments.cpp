/*
 * Builds the amendment registry from a fixed table of names. Each name's ID is the truncated
 * SHA-512 of its text, and its place in the table is its bit index in a FeatureBitset. The
 * registry is a function-local static built on first call, so the namespace-scope ID constants at
 * the end, and callers in other files, find it complete. Look-ups go name to ID, ID to index and
 * index to ID; the last two end the process on unknown input. A second numbering in the table
 * orders the supported names and is checked at compile time to fill each place exactly once.
 */
#include "protocol/Amendments.h"

#include "foundation/Digests.h"
#include "foundation/Exceptions.h"

namespace ondine {

namespace {

constexpr int unsupported = -1;
// 34 registered minus the 5 marked unsupported; the static_assert below fails the build if the
// table stops matching this count.
constexpr std::size_t supportedAmendmentCount = 29;

struct RegisteredAmendment {
    char const* name;
    // Its place in the list of supported amendments, which announces them in an order of its
    // own; unsupported for the amendments this code does not support.
    int supportedAt;
};

// Registry order: the position of a name here is its bit index, so names are only ever
// appended.
constexpr RegisteredAmendment registered[registeredAmendmentCount] = {
    {"MultiSign", 0},
    {"Tickets", unsupported},
    {"TrustSetAuth", 1},
    {"FeeEscalation", 2},
    {"OwnerPaysFee", unsupported},
    {"CompareFlowV1V2", unsupported},
    {"SHAMapV2", unsupported},
    {"PayChan", 3},
    {"Flow", 4},
    {"CompareTakerFlowCross", unsupported},
    {"FlowCross", 12},
    {"CryptoConditions", 5},
    {"TickSize", 6},
    {"fix1368", 7},
    {"Escrow", 8},
    {"CryptoConditionsSuite", 9},
    {"fix1373", 10},
    {"EnforceInvariants", 11},
    {"SortedDirectories", 13},
    {"fix1201", 14},
    {"fix1512", 15},
    {"fix1513", 16},
    {"fix1523", 17},
    {"fix1528", 18},
    {"DepositAuth", 19},
    {"Checks", 20},
    {"fix1571", 21},
    {"fix1543", 22},
    {"fix1623", 23},
    {"DepositPreauth", 24},
    {"fix1515", 25},
    {"fix1578", 26},
    {"MultiSignReserve", 27},
    {"fixTakerDryOfferRemoval", 28},
};

// Every place of the supported list is taken by exactly one amendment.
constexpr bool everySupportedPlaceTakenOnce()
{
    // Marking alone is not enough: the count also has to reach 29, so a place that no entry claims
    // fails the check as well as a place claimed twice.
    bool taken[supportedAmendmentCount] = {};
    std::size_t count = 0;
    for (RegisteredAmendment const& amendment : registered) {
        if (amendment.supportedAt == unsupported)
            continue;
        auto const place = static_cast<std::size_t>(amendment.supportedAt);
        // A negative value other than unsupported, a place of 29 or more, or a second claim fails.
        // For example, giving FlowCross 11 as well as EnforceInvariants finds taken[11] already
        // set.
        if (amendment.supportedAt < 0 || place >= supportedAmendmentCount || taken[place])
            return false;
        taken[place] = true;
        ++count;
    }
    return count == supportedAmendmentCount;
}
static_assert(everySupportedPlaceTakenOnce());

// Every name asked for here is in the table above.
Bits256 registeredId(std::string const& name)
{
    // .value() throws std::bad_optional_access for an unknown name. Thrown during static
    // initialisation, it would terminate the program before main.
    return amendmentRegistry().idByName(name).value();
}

} // namespace

AmendmentRegistry::AmendmentRegistry()
{
    // Each of the three containers ends up holding exactly registeredAmendmentCount entries, so
    // reserving up front spares the flat maps repeated regrowth.
    ids_.reserve(registeredAmendmentCount);
    indexOfId_.reserve(registeredAmendmentCount);
    idOfName_.reserve(registeredAmendmentCount);
    for (std::size_t i = 0; i < registeredAmendmentCount; ++i) {
        std::string const name = registered[i].name;
        // Only the name's characters are hashed, with no terminator: "fix1368" hashes 7 bytes.
        Bits256 const id = truncatedSha512(Slice(name.data(), name.size()));
        ids_.push_back(id);
        indexOfId_[id] = i;
        idOfName_[name] = id;
    }
}

std::optional<Bits256> AmendmentRegistry::idByName(std::string const& name) const
{
    auto const found = idOfName_.find(name);
    if (found == idOfName_.end())
        return std::nullopt;
    return found->second;
}

std::size_t AmendmentRegistry::bitIndexOf(Bits256 const& id) const
{
    auto const found = indexOfId_.find(id);
    if (found == indexOfId_.end())
        fatalLogicError("Invalid Feature ID");
    return found->second;
}

Bits256 const& AmendmentRegistry::idAtBitIndex(std::size_t index) const
{
    // ids_ has one entry per registered amendment, so indexes 0 to 33 are valid.
    if (index >= ids_.size())
        fatalLogicError("Invalid FeatureBitset index");
    return ids_[index];
}

AmendmentRegistry const& amendmentRegistry()
{
    // C++ initialises a function-local static once, on the first call, even with concurrent
    // callers. This is what keeps the registry independent of the order in which files are
    // initialised.
    static AmendmentRegistry const registry;
    return registry;
}

std::optional<Bits256> registeredAmendmentId(std::string const& name)
{
    return amendmentRegistry().idByName(name);
}

std::size_t amendmentBitIndex(Bits256 const& id)
{
    return amendmentRegistry().bitIndexOf(id);
}

Bits256 amendmentAtBitIndex(std::size_t index)
{
    // Returns a copy, unlike idAtBitIndex, which returns a reference into the registry.
    return amendmentRegistry().idAtBitIndex(index);
}

std::vector<std::string> const& supportedAmendmentNames()
{
    static std::vector<std::string> const names = [] {
        // The list is sized to the supported count and filled by place rather than by registry
        // order. FlowCross, at bit index 10, lands at list[12]. The static_assert guarantees that
        // no slot stays empty.
        std::vector<std::string> list(supportedAmendmentCount);
        for (RegisteredAmendment const& amendment : registered) {
            if (amendment.supportedAt != unsupported)
                list[static_cast<std::size_t>(amendment.supportedAt)] = amendment.name;
        }
        return list;
    }();
    return names;
}

// In registry order, after the registry, which the first of them builds.
Bits256 const amendmentMultiSign = registeredId("MultiSign");
Bits256 const amendmentTickets = registeredId("Tickets");
Bits256 const amendmentTrustSetAuth = registeredId("TrustSetAuth");
// Unsupported amendments such as this one still get an ID and a bit index; supportedAt only
// decides whether and where a name is announced.
Bits256 const amendmentOwnerPaysFee = registeredId("OwnerPaysFee");
Bits256 const amendmentCompareFlowV1V2 = registeredId("CompareFlowV1V2");
Bits256 const amendmentSHAMapV2 = registeredId("SHAMapV2");
Bits256 const amendmentPayChan = registeredId("PayChan");
Bits256 const amendmentFlow = registeredId("Flow");
Bits256 const amendmentCompareTakerFlowCross = registeredId("CompareTakerFlowCross");
Bits256 const amendmentFlowCross = registeredId("FlowCross");
Bits256 const amendmentCryptoConditions = registeredId("CryptoConditions");
Bits256 const amendmentTickSize = registeredId("TickSize");
Bits256 const amendmentFix1368 = registeredId("fix1368");
Bits256 const amendmentEscrow = registeredId("Escrow");
Bits256 const amendmentCryptoConditionsSuite = registeredId("CryptoConditionsSuite");
Bits256 const amendmentFix1373 = registeredId("fix1373");
Bits256 const amendmentEnforceInvariants = registeredId("EnforceInvariants");
Bits256 const amendmentSortedDirectories = registeredId("SortedDirectories");
Bits256 const amendmentFix1201 = registeredId("fix1201");
Bits256 const amendmentFix1512 = registeredId("fix1512");
Bits256 const amendmentFix1513 = registeredId("fix1513");
Bits256 const amendmentFix1523 = registeredId("fix1523");
Bits256 const amendmentFix1528 = registeredId("fix1528");
Bits256 const amendmentDepositAuth = registeredId("DepositAuth");
Bits256 const amendmentChecks = registeredId("Checks");
Bits256 const amendmentFix1571 = registeredId("fix1571");
Bits256 const amendmentFix1543 = registeredId("fix1543");
Bits256 const amendmentFix1623 = registeredId("fix1623");
Bits256 const amendmentDepositPreauth = registeredId("DepositPreauth");
Bits256 const amendmentFix1515 = registeredId("fix1515");
Bits256 const amendmentFix1578 = registeredId("fix1578");
Bits256 const amendmentMultiSignReserve = registeredId("MultiSignReserve");
Bits256 const amendmentFixTakerDryOfferRemoval = registeredId("fixTakerDryOfferRemoval");

} // namespace ondine
