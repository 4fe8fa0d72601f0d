/*
 * Checks the amendment registry, which maps each amendment name to an id hashed from that name,
 * and each id to a bit index, both through the registry object and through free functions. The
 * registered() table fixes the expected bit order and is reused by the lookup and supported-list
 * tests. Lookups made by this file's static initialisers must already see a full registry. Name
 * lookups must match exactly, and an unknown id or out-of-range index must end the process with a
 * message.
 */
#include "foundation/Digests.h"
#include "foundation/Hex.h"
#include "protocol/Amendments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ondine;

// The first 32 bytes of the full SHA-512 of the name's characters.
Bits256 idOf(std::string const& name)
{
    gorm::Sha512Digester digester;
    // Only the name's own characters are hashed, size() of them with no terminator, so "Flow"
    // hashes four bytes.
    digester.update(name.data(), name.size());
    auto const digest = digester.finish();
    return Bits256(digest.data());
}

// Looked up while this file's statics are initialised, in whatever order the linker put the
// files: the registry must already be complete.
std::size_t const checksBitAtStartup = amendmentBitIndex(idOf("Checks"));
// Empty if the registry did not know the name when this file's statics ran; the test compares it
// with an id, so an empty optional fails there.
std::optional<Bits256> const flowIdAtStartup = registeredAmendmentId("Flow");

TEST(Amendments, registryIsCompleteForStaticInitialisersOfOtherFiles)
{
    EXPECT_EQ(checksBitAtStartup, 25u);
    EXPECT_EQ(flowIdAtStartup, idOf("Flow"));
}

// One expected registry row; constant is null where no named id constant is checked, as for
// FeeEscalation.
struct Registered {
    std::size_t bit;
    char const* name;
    Bits256 const* constant;
};

// Rows are in bit order from 0 to 33, and the registry test requires their count to equal
// registeredAmendmentCount.
std::vector<Registered> registered()
{
    return {
        {0, "MultiSign", &amendmentMultiSign},
        {1, "Tickets", &amendmentTickets},
        {2, "TrustSetAuth", &amendmentTrustSetAuth},
        {3, "FeeEscalation", nullptr},
        {4, "OwnerPaysFee", &amendmentOwnerPaysFee},
        {5, "CompareFlowV1V2", &amendmentCompareFlowV1V2},
        {6, "SHAMapV2", &amendmentSHAMapV2},
        {7, "PayChan", &amendmentPayChan},
        {8, "Flow", &amendmentFlow},
        {9, "CompareTakerFlowCross", &amendmentCompareTakerFlowCross},
        {10, "FlowCross", &amendmentFlowCross},
        {11, "CryptoConditions", &amendmentCryptoConditions},
        {12, "TickSize", &amendmentTickSize},
        {13, "fix1368", &amendmentFix1368},
        {14, "Escrow", &amendmentEscrow},
        {15, "CryptoConditionsSuite", &amendmentCryptoConditionsSuite},
        {16, "fix1373", &amendmentFix1373},
        {17, "EnforceInvariants", &amendmentEnforceInvariants},
        {18, "SortedDirectories", &amendmentSortedDirectories},
        {19, "fix1201", &amendmentFix1201},
        {20, "fix1512", &amendmentFix1512},
        {21, "fix1513", &amendmentFix1513},
        {22, "fix1523", &amendmentFix1523},
        {23, "fix1528", &amendmentFix1528},
        {24, "DepositAuth", &amendmentDepositAuth},
        {25, "Checks", &amendmentChecks},
        {26, "fix1571", &amendmentFix1571},
        {27, "fix1543", &amendmentFix1543},
        {28, "fix1623", &amendmentFix1623},
        {29, "DepositPreauth", &amendmentDepositPreauth},
        {30, "fix1515", &amendmentFix1515},
        {31, "fix1578", &amendmentFix1578},
        {32, "MultiSignReserve", &amendmentMultiSignReserve},
        {33, "fixTakerDryOfferRemoval", &amendmentFixTakerDryOfferRemoval},
    };
}

TEST(Amendments, registryHoldsEachNameWithItsIdAndBit)
{
    AmendmentRegistry const& registry = amendmentRegistry();
    std::vector<Registered> const all = registered();
    // ASSERT rather than EXPECT, so the loop never walks a table whose length disagrees with the
    // registry; the bitset must also hold exactly one bit per amendment.
    ASSERT_EQ(all.size(), registeredAmendmentCount);
    EXPECT_EQ(FeatureBitset().size(), registeredAmendmentCount);
    // Every row's id is collected, and a set size equal to the count shows no two rows share an
    // id.
    std::set<Bits256> distinct;
    for (Registered const& amendment : all) {
        SCOPED_TRACE(amendment.name);
        Bits256 const id = idOf(amendment.name);
        distinct.insert(id);
        EXPECT_EQ(registry.idByName(amendment.name), id);
        EXPECT_EQ(registeredAmendmentId(amendment.name), id);
        EXPECT_EQ(registry.bitIndexOf(id), amendment.bit);
        EXPECT_EQ(amendmentBitIndex(id), amendment.bit);
        EXPECT_EQ(registry.idAtBitIndex(amendment.bit), id);
        EXPECT_EQ(amendmentAtBitIndex(amendment.bit), id);
        if (amendment.constant != nullptr) {
            EXPECT_EQ(*amendment.constant, id);
        }
    }
    EXPECT_EQ(distinct.size(), registeredAmendmentCount);

    // Worked out away from this code base.
    EXPECT_EQ(toHex(amendmentMultiSign), "4C97EBA926031A7CF7D7B36FDE3ED66DDA5421192D63DE53FFB46E43B9DC8373");
    EXPECT_EQ(toHex(amendmentFixTakerDryOfferRemoval),
              "2CD5286D8D687E98B41102BDD797198E81EA41DF7BD104E6561FEB104EFF2561");
}

TEST(Amendments, namesMatchExactly)
{
    // FeeEscalation has no constant but must still be found by name.
    EXPECT_EQ(registeredAmendmentId("FeeEscalation"), idOf("FeeEscalation"));
    // Lookups are case- and whitespace-sensitive, and the empty name is not registered.
    for (char const* name : {"multisign", "MULTISIGN", "Multisign", "Fix1368", "MultiSign ", " MultiSign", ""})
        EXPECT_FALSE(registeredAmendmentId(name).has_value()) << '"' << name << '"';
    // Ten characters ending in a NUL: the lookup must compare the full string length, not stop at
    // the NUL.
    EXPECT_FALSE(amendmentRegistry().idByName(std::string("MultiSign\0", 10)).has_value());
}

TEST(Amendments, supportedList)
{
    // The supported list keeps its own order, not bit order: FlowCross (bit 10) follows
    // EnforceInvariants (bit 17).
    std::vector<std::string> const expected{
        "MultiSign", "TrustSetAuth", "FeeEscalation", "PayChan", "Flow", "CryptoConditions", "TickSize",
        "fix1368", "Escrow", "CryptoConditionsSuite", "fix1373", "EnforceInvariants", "FlowCross",
        "SortedDirectories", "fix1201", "fix1512", "fix1513", "fix1523", "fix1528", "DepositAuth", "Checks",
        "fix1571", "fix1543", "fix1623", "DepositPreauth", "fix1515", "fix1578", "MultiSignReserve",
        "fixTakerDryOfferRemoval",
    };
    std::vector<std::string> const& supported = supportedAmendmentNames();
    EXPECT_EQ(supported, expected);
    // Each call must return a reference to the same stored vector.
    EXPECT_EQ(&supportedAmendmentNames(), &supported);

    // Collects, in bit order, the registered names absent from the supported list.
    std::vector<std::string> left;
    for (Registered const& amendment : registered()) {
        if (std::find(supported.begin(), supported.end(), amendment.name) == supported.end())
            left.push_back(amendment.name);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"Tickets", "OwnerPaysFee", "CompareFlowV1V2", "SHAMapV2",
                                              "CompareTakerFlowCross"}));
}

TEST(AmendmentsDeathTest, unknownIdOrIndexEndsTheProcess)
{
    // EXPECT_DEATH runs each call in a child process and matches the message against its error
    // output; an index equal to the count is one past the last bit.
    EXPECT_DEATH(amendmentRegistry().idAtBitIndex(registeredAmendmentCount), "Invalid FeatureBitset index");
    EXPECT_DEATH(amendmentAtBitIndex(1000), "Invalid FeatureBitset index");
    // Neither a default-constructed id nor the id of a lowercased name is registered.
    EXPECT_DEATH(amendmentRegistry().bitIndexOf(Bits256()), "Invalid Feature ID");
    EXPECT_DEATH(amendmentBitIndex(idOf("multisign")), "Invalid Feature ID");
}

} // namespace
