/*
 * Builds the shared accounts, issued pairs and amounts for the amount tests, and checks an
 * amount's mantissa, exponent and sign against expected members, tagging each failed expectation
 * with the given context.
 */
#include "tests/support/Amounts.h"

#include <gtest/gtest.h>

namespace kox::test {

using namespace ondine;

AccountIdentifier accountEndingIn(std::uint8_t last)
{
    AccountIdentifier account;
    account[0] = 0x5E;
    account[19] = last;
    return account;
}

CurrencyIssuer const& usd()
{
    // Built once on first call and kept for the program's life, so every caller gets the same
    // object; usd and eur share one issuer, and otherUsd differs from usd only in the issuer's
    // last byte.
    static CurrencyIssuer const pair(currencyFromText("USD"), accountEndingIn(1));
    return pair;
}

CurrencyIssuer const& eur()
{
    static CurrencyIssuer const pair(currencyFromText("EUR"), accountEndingIn(1));
    return pair;
}

CurrencyIssuer const& otherUsd()
{
    static CurrencyIssuer const pair(currencyFromText("USD"), accountEndingIn(2));
    return pair;
}

STAmount issued(CurrencyIssuer const& pair, std::uint64_t mantissa, int exponent, bool negative)
{
    return STAmount(pair, mantissa, exponent, negative);
}

void expectMembers(STAmount const& amount, Members const& expected, std::string const& context)
{
    EXPECT_EQ(amount.mantissa(), expected.mantissa) << context;
    EXPECT_EQ(amount.exponent(), expected.exponent) << context;
    EXPECT_EQ(amount.negative(), expected.negative) << context;
}

} // namespace kox::test
