/*
 * Tests STValidation, a signed STObject built from a ledger hash, sequence, consensus hash,
 * signing time, validator key pair and node id, with optional fee fields and amendment votes. A
 * fixture holds one validator and fixed hashes, and signedValidation builds a freshly signed
 * object from them. The tests check the fields and template the signing constructor produces, and
 * which flags and optional fields each input yields. They also check that the signing hash is a
 * truncated SHA-512 over a prefix and the unsigned fields. Any changed signed field, damaged key
 * or wrongly typed signature must make isValid false instead of ending the process.
 */
#include "foundation/Digests.h"
#include "foundation/Hex.h"
#include "protocol/STValidation.h"
#include "protocol/STVar.h"
#include "tests/support/CapturingSink.h"
#include "tests/support/NumberedKeys.h"
#include "tests/support/ReadCases.h"
#include "tests/support/Signatures.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ondine;

using kox::test::bytesOf;
using kox::test::errorOf;

// Every byte is the same, so distinct bytes give distinct hashes for the ledger, consensus and
// votes.
Bits256 filled(std::uint8_t byte)
{
    Bits256 value;
    for (std::uint8_t& b : value)
        b = byte;
    return value;
}

// The validator and what it signs, the same in every test.
struct Fixture : ::testing::Test {
    SecretKey const validatorSecret = kox::test::numberedSecretKey(7);
    PublicKey const validatorKey = derivePublicKey(validatorSecret);
    NodeIdentifier const node = nodeIdOf(validatorKey);
    Bits256 const ledger = filled(0x4C);
    Bits256 const consensus = filled(0xC0);
    std::vector<Bits256> const votes{filled(0x01), filled(0x02)};
    // Fills all four fee fields in the order load fee, base fee, reserve base, reserve increment;
    // the base fee lies above 2^32, so reading it back shows it is kept as 64 bits.
    ValidationFees const allFees{256u, std::uint64_t{0x100000000A}, 20000000u, 5000000u};

    STValidation signedValidation(bool full, ValidationFees const& fees = {},
                                  std::vector<Bits256> const& amendments = {}) const
    {
        // Sequence 1234 and time 650000000 are fixed for every test, and that one time comes back
        // as both signTime and seenTime.
        return STValidation(ledger, 1234, consensus, 650000000, validatorKey, validatorSecret, node, full, fees,
                            amendments);
    }
};

using Validations = Fixture;

TEST_F(Validations, signingConstructorSetsTheFields)
{
    STValidation const validation = signedValidation(true, allFees, votes);
    EXPECT_EQ(validation.fieldDef().code(), fdValidation.code());
    EXPECT_EQ(validation.typeId(), SerialTypeId::Object);
    EXPECT_EQ(validation.fieldTemplate(), &validationFormat());
    EXPECT_EQ(validation.ledgerHash(), ledger);
    EXPECT_EQ(validation.consensusHash(), consensus);
    EXPECT_EQ(validation.getU32(fdLedgerSequence), 1234u);
    EXPECT_EQ(validation.signTime(), 650000000u);
    EXPECT_EQ(validation.seenTime(), 650000000u);
    EXPECT_EQ(validation.nodeId(), node);
    // A validation made by the signing constructor reports itself trusted.
    EXPECT_TRUE(validation.isTrusted());
    EXPECT_TRUE(validation.isFull());
    EXPECT_EQ(validation.signerPublic(), validatorKey);
    EXPECT_EQ(validation.getU32(fdLoadFee), 256u);
    EXPECT_EQ(validation.getU64(fdBaseFee), std::uint64_t{0x100000000A});
    EXPECT_EQ(validation.getU32(fdReserveBase), 20000000u);
    EXPECT_EQ(validation.getU32(fdReserveIncrement), 5000000u);
    EXPECT_EQ(validation.getVector256(fdAmendments).value(), votes);
    // The constructor sets neither CloseTime nor Cookie, although the template allows both.
    EXPECT_FALSE(validation.hasField(fdCloseTime));
    EXPECT_FALSE(validation.hasField(fdCookie));
    // serialized() yields the same bytes as the STObject serialization, so it adds nothing around
    // the fields.
    EXPECT_EQ(validation.serialized(), validation.STObject::serialized().bytes());

    std::vector<std::string> names;
    // Lists the template as name plus R or O, pinning both the order and which fields are
    // required.
    for (FieldTemplateEntry const& entry : validationFormat())
        names.push_back(entry.field->name() + (entry.presence == FieldPresence::Required ? " R" : " O"));
    EXPECT_EQ(names, (std::vector<std::string>{"Flags R", "LedgerHash R", "LedgerSequence O", "CloseTime O",
                                               "LoadFee O", "Amendments O", "BaseFee O", "ReserveBase O",
                                               "ReserveIncrement O", "SigningTime R", "SigningPubKey R",
                                               "Signature O", "ConsensusHash O", "Cookie O"}));
}

TEST_F(Validations, flagsAndOptionalFields)
{
    struct Case {
        char const* name;
        bool full;
        ValidationFees fees;
        std::vector<Bits256> amendments;
        std::uint32_t flags;
        std::vector<FieldDef const*> present;
    };
    // Flags carry 0x80000000u in every case and the full cases add the low bit, giving
    // 0x80000001u; fees given as nullopt are left out, so only the fields listed in present
    // appear.
    std::vector<Case> const cases{
        {"partial, bare", false, {}, {}, 0x80000000u, {}},
        {"full, bare", true, {}, {}, 0x80000001u, {}},
        {"base fee alone", true, {std::nullopt, std::uint64_t{10}, std::nullopt, std::nullopt}, {}, 0x80000001u,
         {&fdBaseFee}},
        {"reserves and one vote", false, {std::nullopt, std::nullopt, 1u, 2u}, {filled(9)}, 0x80000000u,
         {&fdReserveBase, &fdReserveIncrement, &fdAmendments}},
        {"everything", true, allFees, votes, 0x80000001u,
         {&fdLoadFee, &fdBaseFee, &fdReserveBase, &fdReserveIncrement, &fdAmendments}},
    };
    std::vector<FieldDef const*> const optional{&fdLoadFee, &fdBaseFee, &fdReserveBase, &fdReserveIncrement,
                                                &fdAmendments};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        STValidation const validation = signedValidation(c.full, c.fees, c.amendments);
        EXPECT_EQ(validation.flags(), c.flags);
        EXPECT_EQ(validation.isFull(), c.full);
        // Every optional field is checked in every case, so an unexpected extra field fails as
        // well as a missing one.
        for (FieldDef const* field : optional) {
            bool const expected = std::find(c.present.begin(), c.present.end(), field) != c.present.end();
            EXPECT_EQ(validation.hasField(*field), expected) << field->name();
        }
        EXPECT_TRUE(validation.isValid());
    }
}

TEST_F(Validations, signatureCoversTheSigningFieldsUnderVal)
{
    STValidation const validation = signedValidation(true, allFees, votes);
    // The signed message is the object without its Signature field.
    STObject unsigned_(validation);
    unsigned_.clearField(fdSignature);
    // Bytes V, A, L, 0 are prepended before the fields; the expected hash is the truncated SHA-512
    // of that whole buffer.
    Blob data{'V', 'A', 'L', 0};
    Blob const fields = unsigned_.serialized().bytes();
    data.insert(data.end(), fields.begin(), fields.end());
    Bits256 const expected = truncatedSha512(Slice(data));

    EXPECT_EQ(validation.signingHash(), expected);
    Blob const signature = validation.signatureBytes();
    // The produced signature is in fully canonical form, which the high-S case below relies on.
    EXPECT_EQ(signatureForm(Slice(signature)), SignatureForm::FullyCanonical);
    EXPECT_TRUE(checkDigestSignature(validatorKey, expected, Slice(signature), true));
    EXPECT_TRUE(validation.isValid());
    EXPECT_TRUE(validation.isValid(expected));
    // isValid with a hash checks the signature against that hash, so a different hash fails.
    EXPECT_FALSE(validation.isValid(filled(0x11)));

    // A copy held as a field value is the whole validation.
    STVar const held(validation);
    auto const* const copy = dynamic_cast<STValidation const*>(&held.value());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nodeId(), node);
    EXPECT_TRUE(copy->isTrusted());
    EXPECT_TRUE(copy->isValid());
}

TEST_F(Validations, anyChangedSigningFieldMakesItInvalid)
{
    PublicKey const otherKey = derivePublicKey(kox::test::numberedSecretKey(8));
    struct Case {
        char const* name;
        std::function<void(STValidation&)> change;
    };
    // Adding CloseTime or Cookie also invalidates, since the signing hash covers every field
    // except the signature; a high-S twin fails too, so only the canonical form passes.
    std::vector<Case> const cases{
        {"ledger hash", [](STValidation& v) { v.setBits256(fdLedgerHash, filled(0x4D)); }},
        {"consensus hash", [](STValidation& v) { v.setBits256(fdConsensusHash, filled(0xC1)); }},
        {"ledger sequence", [](STValidation& v) { v.setU32(fdLedgerSequence, 1235); }},
        {"signing time", [](STValidation& v) { v.setU32(fdSigningTime, 650000001); }},
        {"full flag", [](STValidation& v) { v.clearFlag(validationFullFlag); }},
        {"canonical flag", [](STValidation& v) { v.clearFlag(validationCanonicalFlag); }},
        {"load fee", [](STValidation& v) { v.setU32(fdLoadFee, 257); }},
        {"base fee", [](STValidation& v) { v.setU64(fdBaseFee, 11); }},
        {"amendments", [](STValidation& v) { v.setVector256(fdAmendments, STVector256(fdAmendments, {filled(3)})); }},
        {"close time added", [](STValidation& v) { v.setU32(fdCloseTime, 1); }},
        {"cookie added", [](STValidation& v) { v.setU64(fdCookie, 1); }},
        {"other signer", [&](STValidation& v) { v.setBlob(fdSigningPubKey, otherKey.slice()); }},
        {"signature removed", [](STValidation& v) { v.clearField(fdSignature); }},
        {"signature cut short",
         [](STValidation& v) {
             Blob signature = v.signatureBytes();
             signature.pop_back();
             v.setBlob(fdSignature, signature);
         }},
        {"signature with high S",
         [](STValidation& v) { v.setBlob(fdSignature, kox::test::highSTwin(Slice(v.signatureBytes()))); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh validation each time keeps one change from masking another, and the assertion
        // confirms the starting point is valid.
        STValidation validation = signedValidation(true, allFees, votes);
        ASSERT_TRUE(validation.isValid());
        c.change(validation);
        EXPECT_FALSE(validation.isValid());
    }
}

TEST_F(Validations, damagedSigningKeyIsInvalidWithoutEndingTheProcess)
{
    // keyHex is the key in hex; the case names show it is 33 bytes, since dropping one byte gives
    // 32 and appending one gives 34.
    std::string const keyHex = toHex(validatorKey.slice());
    struct Case {
        char const* name;
        std::string hex;
    };
    // The off-curve case keeps the 02 prefix and the 33-byte length, so only the point itself is
    // wrong.
    std::vector<Case> const cases{
        {"32 bytes", keyHex.substr(2)},
        {"34 bytes", keyHex + "00"},
        {"uncompressed prefix", "04" + keyHex.substr(2)},
        {"off the curve", "02" + std::string(62, '0') + "05"},
        {"empty", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        STValidation validation = signedValidation(true);
        validation.setBlob(fdSigningPubKey, bytesOf(c.hex));
        EXPECT_FALSE(validation.isValid());
        EXPECT_FALSE(validation.isValid(validation.signingHash()));
        // signerPublic throws instead of ending the process, and errorOf captures its message;
        // both forms of isValid return false.
        EXPECT_EQ(errorOf([&] { validation.signerPublic(); }), "Invalid validation public key");
    }

    // Removing the key field altogether takes the same path as a damaged key.
    STValidation cleared = signedValidation(true);
    cleared.clearField(fdSigningPubKey);
    EXPECT_FALSE(cleared.isValid());
    EXPECT_EQ(errorOf([&] { cleared.signerPublic(); }), "Invalid validation public key");
}

TEST_F(Validations, anExceptionWhileCheckingIsLoggedAndInvalid)
{
    STValidation validation = signedValidation(true);
    // The Signature field now holds a UInt32, so checking the signature meets an exception.
    validation.replaceField(STUInt32(fdSignature, 5));
    // Captures diagnostics at gorm::error while this scope lasts.
    kox::test::ScopedDiagnosticCapture capture(gorm::error);
    EXPECT_FALSE(validation.isValid());
    // isValid catches the exception, logs this single message and returns false.
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Exception validating validation"});
}

} // namespace
