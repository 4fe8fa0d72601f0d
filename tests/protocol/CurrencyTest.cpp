/*
 * Checks currency codes, currency/issuer pairs and offer books: their special values, text in both
 * directions, consistency and ordering. A three-character code sits in bytes 12 to 14 of the code.
 * It prints as those characters only when they are acceptable and all other bytes are zero;
 * otherwise the whole code prints as 40 upper-case hex digits. Parsing accepts the empty string,
 * three characters (upper-cased unless the text is exactly KOX, which is native) or 40 hex digits,
 * and leaves the target alone on a refused length. Pairs order by currency, then issuer, and
 * native pairs ignore the issuer; books order by in, then out.
 */
#include "protocol/Currency.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using ondine::CurrencyCode;
using ondine::CurrencyIssuer;
using ondine::OfferBook;

// Only bytes 12 to 14 are set. The expected hex texts show every other byte as zero, which these
// cases depend on.
CurrencyCode codeWithIsoBytes(char a, char b, char c)
{
    CurrencyCode code;
    code[12] = static_cast<std::uint8_t>(a);
    code[13] = static_cast<std::uint8_t>(b);
    code[14] = static_cast<std::uint8_t>(c);
    return code;
}

// A text that does not parse fails the calling test through EXPECT_TRUE rather than stopping it,
// and the code is returned regardless.
CurrencyCode hexCode(char const* text)
{
    CurrencyCode code;
    EXPECT_TRUE(code.parseHex(text, true)) << text;
    return code;
}

// Only byte 19 is set, so accounts built this way differ, and order, by that last byte alone.
ondine::AccountIdentifier accountEndingIn(std::uint8_t last)
{
    ondine::AccountIdentifier account;
    account[19] = last;
    return account;
}

TEST(CurrencyCode, specialCodes)
{
    EXPECT_TRUE(ondine::nativeCurrency().isZero());
    // The unset currency is all zero but its last byte, and it prints as just "1" in the text
    // test.
    EXPECT_EQ(toHex(ondine::unsetCurrency()), "0000000000000000000000000000000000000001");
    EXPECT_EQ(ondine::forbiddenCurrency(), codeWithIsoBytes('Q', 'I', 'V'));
    EXPECT_EQ(ondine::nativeCurrencyCode(), "KOX");
}

TEST(CurrencyCode, text)
{
    struct Case {
        CurrencyCode code;
        std::string text;
    };
    // Printable three-character codes print as themselves in either case, and the forbidden code
    // still prints as QIV. A space, '~', NUL or a byte above 0x7F among the three, or any nonzero
    // byte elsewhere, forces the hex form. Upper-case KOX in the ISO bytes also prints as hex,
    // which keeps it from printing the same as the native currency; lower-case kox prints as
    // itself.
    Case const cases[] = {
        {ondine::nativeCurrency(), "KOX"},
        {ondine::unsetCurrency(), "1"},
        {codeWithIsoBytes('U', 'S', 'D'), "USD"},
        {codeWithIsoBytes('u', 's', 'd'), "usd"},
        {codeWithIsoBytes('<', '?', '*'), "<?*"},
        {codeWithIsoBytes('Q', 'I', 'V'), "QIV"},
        {codeWithIsoBytes('U', ' ', 'D'), "0000000000000000000000005520440000000000"},
        {codeWithIsoBytes('U', 'S', '~'), "00000000000000000000000055537E0000000000"},
        {codeWithIsoBytes('U', 'S', '\0'), "0000000000000000000000005553000000000000"},
        {codeWithIsoBytes('U', 'S', '\xC4'), "0000000000000000000000005553C40000000000"},
        {codeWithIsoBytes('K', 'O', 'X'), "0000000000000000000000004B4F580000000000"},
        {codeWithIsoBytes('k', 'o', 'x'), "kox"},
        {hexCode("0100000000000000000000005553440000000000"), "0100000000000000000000005553440000000000"},
        {hexCode("0000000000000000000000005553440000000001"), "0000000000000000000000005553440000000001"},
        {hexCode("0000000000000000000000000000000000000002"), "0000000000000000000000000000000000000002"},
        {hexCode("abcdef0123456789ABCDEF0123456789abcdef01"), "ABCDEF0123456789ABCDEF0123456789ABCDEF01"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ondine::currencyToText(c.code), c.text) << c.text;
}

TEST(CurrencyCode, parsing)
{
    struct Case {
        std::string text;
        bool accepted;
        CurrencyCode code;
    };
    // Only the length and, for 40 characters, hex digits are checked. "a b" is accepted and
    // upper-cased, while any length other than 0, 3 or 40 is refused.
    Case const cases[] = {
        {"", true, ondine::nativeCurrency()},
        {"KOX", true, ondine::nativeCurrency()},
        {"USD", true, codeWithIsoBytes('U', 'S', 'D')},
        {"usd", true, codeWithIsoBytes('U', 'S', 'D')},
        {"kox", true, codeWithIsoBytes('K', 'O', 'X')},
        {"Kox", true, codeWithIsoBytes('K', 'O', 'X')},
        // The character set is only a matter of printing.
        {"a b", true, codeWithIsoBytes('A', ' ', 'B')},
        {"0100000000000000000000005553440000000000", true, hexCode("0100000000000000000000005553440000000000")},
        {"0000000000000000000000000000000000000000", true, ondine::nativeCurrency()},
        {"US", false, {}},
        {"USDX", false, {}},
        {"KOXX", false, {}},
        {"0", false, {}},
        {"000000000000000000000000000000000000000000", false, {}},
    };
    for (auto const& c : cases) {
        // The target starts as the unset currency, so a refusal can be seen to leave it unchanged.
        CurrencyCode code = ondine::unsetCurrency();
        EXPECT_EQ(ondine::currencyFromText(code, c.text), c.accepted) << '"' << c.text << '"';
        if (c.accepted) {
            EXPECT_EQ(code, c.code) << c.text;
            // The one-argument form returns the parsed code, or the unset currency when the text
            // is refused.
            EXPECT_EQ(ondine::currencyFromText(c.text), c.code) << c.text;
        } else {
            EXPECT_EQ(code, ondine::unsetCurrency()) << "a refused length leaves the target alone: " << c.text;
            EXPECT_EQ(ondine::currencyFromText(c.text), ondine::unsetCurrency()) << c.text;
        }
    }
}

TEST(CurrencyCode, fortyCharactersThatAreNotHexAreRefused)
{
    CurrencyCode code;
    EXPECT_FALSE(ondine::currencyFromText(code, std::string(40, 'G')));
    // One non-hex character among 40 is enough to refuse the text.
    EXPECT_FALSE(ondine::currencyFromText(code, "00000000000000000000000055534400000000Z0"));
    EXPECT_EQ(ondine::currencyFromText(std::string(40, 'G')), ondine::unsetCurrency());
}

TEST(CurrencyCode, parsedKoxInLowerCaseIsAnIssuedCurrency)
{
    auto const code = ondine::currencyFromText("kox");
    // "kox" is upper-cased into an issued code, not the native zero code, so it prints back as hex
    // and not as KOX.
    EXPECT_FALSE(code.isZero());
    EXPECT_EQ(ondine::currencyToText(code), "0000000000000000000000004B4F580000000000");
}

TEST(CurrencyIssuer, consistency)
{
    auto const usd = ondine::currencyFromText("USD");
    // The shown cases fit one rule: the native currency goes only with the zero issuer, and any
    // other currency only with a nonzero one. The unset pair passes because its issuer is the
    // placeholder account.
    EXPECT_TRUE(ondine::isConsistent(ondine::nativeCurrencyIssuer()));
    EXPECT_TRUE(ondine::isConsistent(ondine::unsetCurrencyIssuer()));
    EXPECT_TRUE(ondine::isConsistent(CurrencyIssuer(usd, accountEndingIn(7))));
    EXPECT_FALSE(ondine::isConsistent(CurrencyIssuer(usd, ondine::zeroAccount())));
    EXPECT_FALSE(ondine::isConsistent(CurrencyIssuer(ondine::nativeCurrency(), accountEndingIn(7))));
}

TEST(CurrencyIssuer, specialPairs)
{
    EXPECT_TRUE(ondine::nativeCurrencyIssuer().currency.isZero());
    EXPECT_TRUE(ondine::nativeCurrencyIssuer().issuer.isZero());
    EXPECT_EQ(ondine::unsetCurrencyIssuer().currency, ondine::unsetCurrency());
    EXPECT_EQ(ondine::unsetCurrencyIssuer().issuer, ondine::placeholderAccount());
}

TEST(CurrencyIssuer, text)
{
    auto const usd = ondine::currencyFromText("USD");
    // The native pair, and an issued currency with the zero issuer, print as the currency text
    // alone. Any other pair prints as the issuer's text, then '/', then the currency text.
    EXPECT_EQ(ondine::currencyIssuerToText(ondine::nativeCurrencyIssuer()), "KOX");
    EXPECT_EQ(ondine::currencyIssuerToText(CurrencyIssuer(usd, ondine::zeroAccount())), "USD");
    EXPECT_EQ(ondine::currencyIssuerToText(CurrencyIssuer(usd, ondine::placeholderAccount())),
              "11111111111111111111BZbvjr/USD");
    EXPECT_EQ(ondine::currencyIssuerToText(ondine::unsetCurrencyIssuer()), "11111111111111111111BZbvjr/1");
    std::ostringstream stream;
    // The stream operator prints the same text as currencyIssuerToText.
    stream << CurrencyIssuer(usd, ondine::placeholderAccount());
    EXPECT_EQ(stream.str(), "11111111111111111111BZbvjr/USD");
}

TEST(CurrencyIssuer, ordering)
{
    auto const usd = ondine::currencyFromText("USD");
    auto const eur = ondine::currencyFromText("EUR");
    CurrencyIssuer const nativeA(ondine::nativeCurrency(), accountEndingIn(1));
    CurrencyIssuer const nativeB(ondine::nativeCurrency(), accountEndingIn(2));
    CurrencyIssuer const usd1(usd, accountEndingIn(1));
    CurrencyIssuer const usd2(usd, accountEndingIn(2));
    // usdHigh sets byte 0 to 0x80, while usd2 sets only byte 19 to 2. Bytes compare from the
    // front, and 0x80 counts as 128, not as a negative value, so usd2 sorts first.
    CurrencyIssuer const usdHigh(usd, [] {
        ondine::AccountIdentifier account;
        account[0] = 0x80;
        return account;
    }());
    CurrencyIssuer const eur9(eur, accountEndingIn(9));

    struct Case {
        CurrencyIssuer a;
        CurrencyIssuer b;
        int expected;
    };
    Case const cases[] = {
        {nativeA, nativeB, 0},       // native pairs ignore their issuers
        {usd1, usd2, -1},            // same currency: the issuers decide
        {usd2, usd1, 1},
        {usd1, usd1, 0},
        {usd2, usdHigh, -1},         // bytes compare unsigned
        {eur9, usd1, -1},            // currency first, whatever the issuers
        {nativeB, usd1, -1},
        {usd1, nativeA, 1},
    };
    for (auto const& c : cases) {
        // Every relational operator is checked against the sign of compare, so all six must agree
        // with it on each case.
        EXPECT_EQ(ondine::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(c.a == c.b, c.expected == 0);
        EXPECT_EQ(c.a != c.b, c.expected != 0);
        EXPECT_EQ(c.a < c.b, c.expected < 0);
        EXPECT_EQ(c.a > c.b, c.expected > 0);
        EXPECT_EQ(c.a <= c.b, c.expected <= 0);
        EXPECT_EQ(c.a >= c.b, c.expected >= 0);
    }
}

TEST(OfferBook, consistencyTextAndOrder)
{
    CurrencyIssuer const usd(ondine::currencyFromText("USD"), ondine::placeholderAccount());
    CurrencyIssuer const native = ondine::nativeCurrencyIssuer();
    CurrencyIssuer const broken(ondine::currencyFromText("EUR"), ondine::zeroAccount());

    // A book goes from in to out. It is consistent only when both sides are consistent pairs and
    // differ from each other.
    OfferBook const book{native, usd};
    EXPECT_TRUE(ondine::isConsistent(book));
    EXPECT_FALSE(ondine::isConsistent(OfferBook{usd, usd}));
    EXPECT_FALSE(ondine::isConsistent(OfferBook{native, native}));
    EXPECT_FALSE(ondine::isConsistent(OfferBook{broken, usd}));
    EXPECT_FALSE(ondine::isConsistent(OfferBook{usd, broken}));

    EXPECT_EQ(ondine::offerBookToText(book), "KOX->11111111111111111111BZbvjr/USD");
    std::ostringstream stream;
    stream << book;
    EXPECT_EQ(stream.str(), "KOX->11111111111111111111BZbvjr/USD");

    // reversed swaps in and out and keeps each pair as it was.
    OfferBook const back = ondine::reversed(book);
    EXPECT_EQ(back.in, usd);
    EXPECT_EQ(back.out, native);

    EXPECT_EQ(ondine::compare(book, book), 0);
    // native sorts before USD because currency comes first and the native code is all zero, so
    // book < back.
    EXPECT_EQ(ondine::compare(book, back), -1);  // decided by in
    EXPECT_EQ(ondine::compare(back, book), 1);
    OfferBook const otherOut{native, CurrencyIssuer(ondine::currencyFromText("ZZZ"), ondine::placeholderAccount())};
    EXPECT_EQ(ondine::compare(book, otherOut), -1);  // equal in, decided by out
    EXPECT_TRUE(book < otherOut);
    EXPECT_TRUE(otherOut > book);
    EXPECT_TRUE(book <= book);
    EXPECT_TRUE(book >= book);
    EXPECT_TRUE(book != back);
    EXPECT_TRUE(book == (OfferBook{native, usd}));
}

} // namespace
