/*
 * Signs and verifies STObjects over a digest prefix followed by their signing fields, and builds
 * the bytes a multi-signer signs. signObject and verifyObject serialize the same prefix and field
 * selection, so a signature made by one checks with the other only when both are given the same
 * prefix.
 */
#include "protocol/ObjectSigning.h"

#include "protocol/STBlob.h"

namespace ondine {

void signObject(STObject& object, DigestPrefix prefix, SecretKey const& secretKey, FieldDef const& signatureField)
{
    SerialWriter const data = prefixedFields(object, prefix, FieldSelection::SigningFields);
    // The public key is derived from the secret key on every call rather than passed in.
    ByteBuffer const signature = sign(derivePublicKey(secretKey), secretKey, Slice(data.bytes()));
    object.replaceField(STBlob(signatureField, signature.data(), signature.size()));
}

bool verifyObject(STObject const& object, DigestPrefix prefix, PublicKey const& publicKey,
                  FieldDef const& signatureField)
{
    auto const* const signature = dynamic_cast<STBlob const*>(object.findField(signatureField));
    if (signature == nullptr)
        return false;
    SerialWriter const data = prefixedFields(object, prefix, FieldSelection::SigningFields);
    // The final true demands a fully canonical signature, so a valid signature whose S is the
    // higher form fails here.
    return checkDigestSignature(publicKey, data.truncatedSha512(), signature->slice(), true);
}

SerialWriter startMultiSigningBytes(STObject const& object)
{
    return prefixedFields(object, DigestPrefix::SMT, FieldSelection::SigningFields);
}

SerialWriter multiSigningBytes(STObject const& object, AccountIdentifier const& signer)
{
    SerialWriter data = startMultiSigningBytes(object);
    data.putRaw(signer);
    return data;
}

} // namespace ondine
