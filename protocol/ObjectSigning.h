#pragma once

#include "protocol/DigestPrefix.h"
#include "protocol/PublicKey.h"
#include "protocol/STObject.h"
#include "protocol/SecretKey.h"
#include "protocol/Serializer.h"

namespace ondine {

// Signs the prefix and the object's signing fields, and stores the signature in the object as
// a blob of signatureField.
void signObject(STObject& object, DigestPrefix prefix, SecretKey const& secretKey, FieldDef const& signatureField);

// Whether signatureField holds a fully canonical signature by the key of the same data.
bool verifyObject(STObject const& object, DigestPrefix prefix, PublicKey const& publicKey,
                  FieldDef const& signatureField);

// "SMT" and a zero byte, then the signing fields: what every signer of a multi-signed
// transaction signs, followed by its own account.
SerialWriter startMultiSigningBytes(STObject const& object);
SerialWriter multiSigningBytes(STObject const& object, AccountIdentifier const& signer);

} // namespace ondine
