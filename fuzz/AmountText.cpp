// Amount texts in a native, an issued and the unset pair: a text either parses into a canonical
// amount that every form of it gives back, or is refused with an exception of the library.

#include "support/AmountChecks.h"

#include "protocol/Currency.h"
#include "protocol/STAmount.h"
#include "protocol/Tokens.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace ondine;

namespace {

CurrencyIssuer const& issuedPair()
{
    static CurrencyIssuer const pair = [] {
        CurrencyIssuer p;
        currencyFromText(p.currency, "USD");
        p.issuer.parseHex("0102030405060708090A0B0C0D0E0F1011121314", true);
        return p;
    }();
    return pair;
}

CurrencyIssuer const& pairOf(std::uint8_t selector)
{
    switch (selector % 3) {
    case 0:
        return nativeCurrencyIssuer();
    case 1:
        return issuedPair();
    default:
        return unsetCurrencyIssuer();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    CurrencyIssuer const& pair = pairOf(data[0]);
    std::optional<STAmount> amount;
    try {
        amount = amountFromText(pair, text);
    } catch (std::exception const&) {
        return 0;
    }
    FUZZ_CHECK(amount->issue().currency == pair.currency);
    kox::fuzz::checkParsedAmount(*amount);
    return 0;
}
