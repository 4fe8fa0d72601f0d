#pragma once

#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <cstdint>

namespace kox::test {

// The secret key whose scalar is n (n > 0), and the account of its public key: fixed keys
// and accounts for tests that need a few distinct ones.
ondine::SecretKey numberedSecretKey(std::uint8_t n);
ondine::AccountIdentifier numberedAccount(std::uint8_t n);

// The account whose identifier's first bytes hold n and whose others are zero: as many distinct
// valid accounts as a test names, without a key derived for each.
ondine::AccountIdentifier countedAccount(std::uint64_t n);

} // namespace kox::test
