/*
 * Fixed test keys and accounts: a secret key whose scalar is one small number, the account of its
 * public key, and accounts filled straight from a counter with no key behind them.
 */
#include "tests/support/NumberedKeys.h"

#include "foundation/Bytes.h"

#include <cstring>
#include <stdexcept>

namespace kox::test {

ondine::SecretKey numberedSecretKey(std::uint8_t n)
{
    ondine::Blob scalar(ondine::SecretKey::keySize, 0);
    // Only the last byte is set: n = 3 gives 31 zero bytes, then 0x03. When the library gives no
    // key, the call throws.
    scalar.back() = n;
    std::optional<ondine::SecretKey> key = ondine::secretKeyFromBytes(ondine::Slice(scalar));
    if (!key)
        throw std::invalid_argument("no secret key has the scalar 0");
    return *key;
}

ondine::AccountIdentifier numberedAccount(std::uint8_t n)
{
    return ondine::accountIdOf(ondine::derivePublicKey(numberedSecretKey(n)));
}

ondine::AccountIdentifier countedAccount(std::uint64_t n)
{
    unsigned char bytes[ondine::AccountIdentifier::bytes] = {};
    // Copies n in machine byte order into the leading bytes; the rest stay zero.
    std::memcpy(bytes, &n, sizeof n);
    return ondine::AccountIdentifier(bytes);
}

} // namespace kox::test
