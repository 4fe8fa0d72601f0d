#pragma once

#include "foundation/FixedBits.h"
#include "protocol/Tokens.h"

#include <ostream>
#include <string>

namespace ondine {

namespace detail {
struct CurrencyTag;
}

// All zero is the native currency, the value 1 is "unset"; a code whose only non-zero bytes
// are 12 to 14 is an ISO-style code of three characters.
using CurrencyCode = FixedBits<160, detail::CurrencyTag>;

CurrencyCode const& nativeCurrency();
CurrencyCode const& unsetCurrency();
// The ISO-style code "QIV", never allowed as an issued currency.
CurrencyCode const& forbiddenCurrency();

// "KOX", the text of the native currency.
std::string const& nativeCurrencyCode();

std::string currencyToText(CurrencyCode const& currency);

// Empty text or "KOX": native; three characters: ISO-style, upper-cased; forty characters:
// hex. Any other length is refused and leaves out untouched.
bool currencyFromText(CurrencyCode& out, std::string const& text);
// The unset currency when the text is refused.
CurrencyCode currencyFromText(std::string const& text);

// A currency and the account that issues it.
struct CurrencyIssuer {
    CurrencyCode currency;
    AccountIdentifier issuer;

    CurrencyIssuer() = default;
    CurrencyIssuer(CurrencyCode const& currency, AccountIdentifier const& issuer)
        : currency(currency), issuer(issuer)
    {
    }
};

// {native currency, zero account}.
CurrencyIssuer const& nativeCurrencyIssuer();
// {unset currency, placeholder account}: the pair of exchange rates.
CurrencyIssuer const& unsetCurrencyIssuer();

// The native currency goes with the zero account and nothing else does.
bool isConsistent(CurrencyIssuer const& pair);

std::string currencyIssuerToText(CurrencyIssuer const& pair);
std::ostream& operator<<(std::ostream& out, CurrencyIssuer const& pair);

// Currencies first; native pairs are equal whatever their issuers.
int compare(CurrencyIssuer const& a, CurrencyIssuer const& b);

inline bool operator==(CurrencyIssuer const& a, CurrencyIssuer const& b) { return compare(a, b) == 0; }
inline bool operator!=(CurrencyIssuer const& a, CurrencyIssuer const& b) { return compare(a, b) != 0; }
inline bool operator<(CurrencyIssuer const& a, CurrencyIssuer const& b) { return compare(a, b) < 0; }
inline bool operator>(CurrencyIssuer const& a, CurrencyIssuer const& b) { return compare(a, b) > 0; }
inline bool operator<=(CurrencyIssuer const& a, CurrencyIssuer const& b) { return compare(a, b) <= 0; }
inline bool operator>=(CurrencyIssuer const& a, CurrencyIssuer const& b) { return compare(a, b) >= 0; }

// The two sides of an order book: what is paid in and what comes out.
struct OfferBook {
    CurrencyIssuer in;
    CurrencyIssuer out;
};

bool isConsistent(OfferBook const& book);
std::string offerBookToText(OfferBook const& book);
std::ostream& operator<<(std::ostream& out, OfferBook const& book);
OfferBook reversed(OfferBook const& book);

// In first, then out.
int compare(OfferBook const& a, OfferBook const& b);

inline bool operator==(OfferBook const& a, OfferBook const& b) { return compare(a, b) == 0; }
inline bool operator!=(OfferBook const& a, OfferBook const& b) { return compare(a, b) != 0; }
inline bool operator<(OfferBook const& a, OfferBook const& b) { return compare(a, b) < 0; }
inline bool operator>(OfferBook const& a, OfferBook const& b) { return compare(a, b) > 0; }
inline bool operator<=(OfferBook const& a, OfferBook const& b) { return compare(a, b) <= 0; }
inline bool operator>=(OfferBook const& a, OfferBook const& b) { return compare(a, b) >= 0; }

} // namespace ondine
