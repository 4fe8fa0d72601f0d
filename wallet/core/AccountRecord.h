#pragma once

#include "foundation/Bytes.h"
#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <array>

// One account of the key store. A plain record holds its secret key; an encrypted one holds the
// key wrapped under the master key and a zero secret key. The secret key wipes itself whenever a
// record or a copy of it is destroyed.
struct AccountRecord {
    ondine::SecretKey secretKey;
    ondine::PublicKey publicKey;
    // Empty exactly for a plain record; that is how a save tells the two apart.
    ondine::Blob encryptedSecretKey;
    ondine::AccountIdentifier accountId;
};

// The secret key of an encrypted record at rest.
inline ondine::SecretKey zeroSecretKey()
{
    std::array<std::uint8_t, ondine::SecretKey::keySize> const zeros{};
    return ondine::SecretKey(ondine::Slice(zeros.data(), zeros.size()));
}
