/*
 * Converts 160-bit currency codes, and currency/issuer pairs, to and from text, and orders them.
 * When a code is printed, the native, unset and ISO-style cases are tried in turn, and hex is the
 * fallback. Parsing chooses its form by the length of the text. Comparing and checking an
 * OfferBook are built from the same operations on its two pairs.
 */
#include "protocol/Currency.h"

#include <cctype>
#include <cstring>

namespace ondine {

namespace {

// Bytes 12 to 14 of the code hold the three ISO-style characters.
constexpr std::size_t isoOffset = 12;
constexpr std::size_t isoLength = 3;

CurrencyCode const& isoMask()
{
    // A code passes the ISO-style test when every byte this mask keeps is zero.
    static CurrencyCode const mask = [] {
        CurrencyCode m;
        m.parseHex("FFFFFFFFFFFFFFFFFFFFFFFF000000FFFFFFFFFF");
        return m;
    }();
    return mask;
}

std::string const& isoCharacters()
{
    static std::string const allowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>(){}[]|?!@#$%^&*";
    return allowed;
}

// letters must hold at least three characters; every byte outside the ISO range stays zero.
CurrencyCode isoCode(char const* letters)
{
    CurrencyCode code;
    for (std::size_t i = 0; i < isoLength; ++i)
        code[isoOffset + i] = static_cast<std::uint8_t>(letters[i]);
    return code;
}

template <typename T>
int threeWay(T const& a, T const& b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

} // namespace

CurrencyCode const& nativeCurrency()
{
    static CurrencyCode const code;
    return code;
}

CurrencyCode const& unsetCurrency()
{
    static CurrencyCode const code = [] {
        CurrencyCode c;
        c[CurrencyCode::bytes - 1] = 1;
        return c;
    }();
    return code;
}

CurrencyCode const& forbiddenCurrency()
{
    static CurrencyCode const code = isoCode("QIV");
    return code;
}

std::string const& nativeCurrencyCode()
{
    static std::string const text = "KOX";
    return text;
}

std::string currencyToText(CurrencyCode const& currency)
{
    if (currency.isZero())
        return nativeCurrencyCode();
    if (currency == unsetCurrency())
        return "1";
    if ((currency & isoMask()).isZero()) {
        std::string letters(reinterpret_cast<char const*>(currency.data() + isoOffset), isoLength);
        bool const allowed = letters.find_first_not_of(isoCharacters()) == std::string::npos;
        // A code that spells "KOX" is printed as hex, so its text can never be read back as the
        // all-zero native code.
        if (allowed && letters != nativeCurrencyCode())
            return letters;
    }
    return toHex(currency);
}

bool currencyFromText(CurrencyCode& out, std::string const& text)
{
    // This is checked before the length test, so "KOX" never becomes an ISO-style code.
    if (text.empty() || text == nativeCurrencyCode()) {
        out = nativeCurrency();
        return true;
    }
    if (text.size() == isoLength) {
        char letters[isoLength];
        for (std::size_t i = 0; i < isoLength; ++i)
            letters[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        out = isoCode(letters);
        return true;
    }
    // Forty hex digits, two per byte; the result is whatever parseHex reports.
    if (text.size() == 2 * CurrencyCode::bytes)
        return out.parseHex(text);
    return false;
}

CurrencyCode currencyFromText(std::string const& text)
{
    CurrencyCode code;
    // Example: "AB" has two characters, so it is refused and gives the unset code.
    if (!currencyFromText(code, text))
        return unsetCurrency();
    return code;
}

CurrencyIssuer const& nativeCurrencyIssuer()
{
    static CurrencyIssuer const pair(nativeCurrency(), zeroAccount());
    return pair;
}

CurrencyIssuer const& unsetCurrencyIssuer()
{
    static CurrencyIssuer const pair(unsetCurrency(), placeholderAccount());
    return pair;
}

bool isConsistent(CurrencyIssuer const& pair)
{
    // A native code with a non-zero issuer fails this check, and so does a non-native code with
    // the zero issuer.
    return pair.currency.isZero() == pair.issuer.isZero();
}

std::string currencyIssuerToText(CurrencyIssuer const& pair)
{
    if (pair.issuer.isZero())
        return currencyToText(pair.currency);
    return accountToText(pair.issuer) + "/" + currencyToText(pair.currency);
}

std::ostream& operator<<(std::ostream& out, CurrencyIssuer const& pair)
{
    return out << currencyIssuerToText(pair);
}

int compare(CurrencyIssuer const& a, CurrencyIssuer const& b)
{
    if (int const byCurrency = threeWay(a.currency, b.currency); byCurrency != 0)
        return byCurrency;
    // Only equal currencies get here, so testing a alone tells whether both pairs are native.
    if (a.currency.isZero())
        return 0;
    return threeWay(a.issuer, b.issuer);
}

bool isConsistent(OfferBook const& book)
{
    // A book whose sides compare equal fails, so native to native fails whatever the issuers.
    return isConsistent(book.in) && isConsistent(book.out) && book.in != book.out;
}

std::string offerBookToText(OfferBook const& book)
{
    return currencyIssuerToText(book.in) + "->" + currencyIssuerToText(book.out);
}

std::ostream& operator<<(std::ostream& out, OfferBook const& book)
{
    return out << offerBookToText(book);
}

OfferBook reversed(OfferBook const& book)
{
    return {book.out, book.in};
}

int compare(OfferBook const& a, OfferBook const& b)
{
    if (int const byIn = compare(a.in, b.in); byIn != 0)
        return byIn;
    return compare(a.out, b.out);
}

} // namespace ondine
