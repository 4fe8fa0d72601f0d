#pragma once

#include "protocol/Currency.h"
#include "protocol/STAmount.h"

#include <cstdint>
#include <exception>
#include <string>

namespace kox::test {

// The message of the exception that f throws, or "no error".
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

// An account whose first byte is 0x5E and whose last is the given one.
ondine::AccountIdentifier accountEndingIn(std::uint8_t last);

// Issued pairs of tests: "USD" and "EUR" from the account ending in 1, "USD" from the one
// ending in 2.
ondine::CurrencyIssuer const& usd();
ondine::CurrencyIssuer const& eur();
ondine::CurrencyIssuer const& otherUsd();

// The canonical constructor with a 64-bit mantissa, without spelling out its type at each call.
ondine::STAmount issued(ondine::CurrencyIssuer const& pair, std::uint64_t mantissa, int exponent, bool negative);

// The number of an amount as the test writes it: magnitude, exponent and sign.
struct Members {
    std::uint64_t mantissa;
    int exponent;
    bool negative;
};

void expectMembers(ondine::STAmount const& amount, Members const& expected, std::string const& context);

} // namespace kox::test
