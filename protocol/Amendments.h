#pragma once

#include "foundation/FixedBits.h"

#include <boost/container/flat_map.hpp>

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ondine {

inline constexpr std::size_t registeredAmendmentCount = 34;

// One bit per registered amendment: bit i stands for the amendment at bit index i.
using FeatureBitset = std::bitset<registeredAmendmentCount>;

// The amendments this protocol knows: each one's ID (the first half of SHA-512 of its name)
// and its position in a FeatureBitset.
class AmendmentRegistry {
public:
    AmendmentRegistry();
    AmendmentRegistry(AmendmentRegistry const&) = delete;
    AmendmentRegistry& operator=(AmendmentRegistry const&) = delete;

    // Exact, case-sensitive names; none for a name that is not registered.
    std::optional<Bits256> idByName(std::string const& name) const;
    // An unregistered ID is a broken invariant and ends the process.
    std::size_t bitIndexOf(Bits256 const& id) const;
    // An index of registeredAmendmentCount or more ends the process.
    Bits256 const& idAtBitIndex(std::size_t index) const;

private:
    std::vector<Bits256> ids_;
    boost::container::flat_map<Bits256, std::size_t> indexOfId_;
    boost::container::flat_map<std::string, Bits256> idOfName_;
};

// The process's one registry, built on first use, so a caller in any file, static
// initialisers included, finds it complete.
AmendmentRegistry const& amendmentRegistry();

// The three look-ups on that registry, with its failures.
std::optional<Bits256> registeredAmendmentId(std::string const& name);
std::size_t amendmentBitIndex(Bits256 const& id);
Bits256 amendmentAtBitIndex(std::size_t index);

// The amendments this code supports, in the order it announces them.
std::vector<std::string> const& supportedAmendmentNames();

// The ID of each registered amendment but FeeEscalation, in registry order. They are set
// during static initialisation, after the registry; code in other files reads them only once
// main has started.
extern Bits256 const amendmentMultiSign;
extern Bits256 const amendmentTickets;
extern Bits256 const amendmentTrustSetAuth;
extern Bits256 const amendmentOwnerPaysFee;
extern Bits256 const amendmentCompareFlowV1V2;
extern Bits256 const amendmentSHAMapV2;
extern Bits256 const amendmentPayChan;
extern Bits256 const amendmentFlow;
extern Bits256 const amendmentCompareTakerFlowCross;
extern Bits256 const amendmentFlowCross;
extern Bits256 const amendmentCryptoConditions;
extern Bits256 const amendmentTickSize;
extern Bits256 const amendmentFix1368;
extern Bits256 const amendmentEscrow;
extern Bits256 const amendmentCryptoConditionsSuite;
extern Bits256 const amendmentFix1373;
extern Bits256 const amendmentEnforceInvariants;
extern Bits256 const amendmentSortedDirectories;
extern Bits256 const amendmentFix1201;
extern Bits256 const amendmentFix1512;
extern Bits256 const amendmentFix1513;
extern Bits256 const amendmentFix1523;
extern Bits256 const amendmentFix1528;
extern Bits256 const amendmentDepositAuth;
extern Bits256 const amendmentChecks;
extern Bits256 const amendmentFix1571;
extern Bits256 const amendmentFix1543;
extern Bits256 const amendmentFix1623;
extern Bits256 const amendmentDepositPreauth;
extern Bits256 const amendmentFix1515;
extern Bits256 const amendmentFix1578;
extern Bits256 const amendmentMultiSignReserve;
extern Bits256 const amendmentFixTakerDryOfferRemoval;

} // namespace ondine
