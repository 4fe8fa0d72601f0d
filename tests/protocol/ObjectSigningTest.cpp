/*
 * Tests signObject and verifyObject, which sign an STObject's signing fields under a digest prefix
 * and keep the signature in a chosen blob field, and the builders of multi-signing bytes.
 * statement() provides a fixed validation object holding a ledger sequence and a zero ledger hash.
 */
#include "foundation/Hex.h"
#include "protocol/ObjectSigning.h"
#include "tests/support/Signatures.h"
#include "tests/support/Wire.h"

#include <gtest/gtest.h>

namespace {

using namespace ondine;

using kox::test::bytesOf;

SecretKey secretOf(char last)
{
    // Builds a key from 63 zero hex digits and one final digit, so '5' and '6' give two different
    // keys.
    return *secretKeyFromHex(std::string(63, '0') + last);
}

STObject statement()
{
    STObject object(fdValidation);
    object.setU32(fdLedgerSequence, 12);
    object.setBits256(fdLedgerHash, Bits256());
    return object;
}

TEST(ObjectSigning, signAndVerify)
{
    SecretKey const secret = secretOf('5');
    PublicKey const key = derivePublicKey(secret);
    STObject object = statement();
    signObject(object, DigestPrefix::VAL, secret, fdSignature);
    ASSERT_TRUE(object.findBlob(fdSignature));
    EXPECT_TRUE(verifyObject(object, DigestPrefix::VAL, key, fdSignature));

    // Signed over "VAL", 0 and the signing fields, which leave the signature out.
    SerialWriter expected;
    expected.put32(0x56414C00);
    statement().serializeFields(expected, FieldSelection::SigningFields);
    EXPECT_TRUE(checkSignature(key, Slice(expected.bytes()), *object.findBlob(fdSignature), true));

    // A different prefix, a different public key, or reading another field each makes verification
    // fail.
    EXPECT_FALSE(verifyObject(object, DigestPrefix::STX, key, fdSignature));
    EXPECT_FALSE(verifyObject(object, DigestPrefix::VAL, derivePublicKey(secretOf('6')), fdSignature));
    EXPECT_FALSE(verifyObject(object, DigestPrefix::VAL, key, fdMasterSignature));

    STObject changed = object;
    changed.setU32(fdLedgerSequence, 13);
    // Changing a signed field after signing breaks the signature.
    EXPECT_FALSE(verifyObject(changed, DigestPrefix::VAL, key, fdSignature));

    // The high-S twin is a valid signature but not the fully canonical form that is required.
    STObject twin = object;
    twin.setBlob(fdSignature, kox::test::highSTwin(*object.findBlob(fdSignature)));
    EXPECT_FALSE(verifyObject(twin, DigestPrefix::VAL, key, fdSignature));

    // Signing again replaces the signature in place.
    signObject(object, DigestPrefix::VAL, secret, fdSignature);
    // Three fields remain: the sequence, the hash and a single signature.
    EXPECT_EQ(object.size(), 3u);
}

TEST(ObjectSigning, multiSigningData)
{
    STObject object = statement();
    object.setBlob(fdTxnSignature, Blob{1, 2});
    AccountIdentifier signer;
    signer[0] = 0x77;
    SerialWriter const start = startMultiSigningBytes(object);
    // The expected bytes hold only the sequence and the hash after the prefix, so fdTxnSignature
    // is left out of the signing fields.
    EXPECT_EQ(toHex(start.bytes()), "534D5400" "260000000C" "51" + std::string(64, '0'));
    // multiSigningBytes appends the signer's 20 account bytes to the start bytes.
    EXPECT_EQ(toHex(multiSigningBytes(object, signer).bytes()), toHex(start.bytes()) + toHex(signer));
}

} // namespace
