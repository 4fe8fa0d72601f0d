/*
 * Checks each ledger key function against the hashing rule rebuilt by hand in RuleInput. Each key
 * must equal the truncated SHA-512 of a two-byte space letter followed by the key's data, with
 * numbers written big-endian at a fixed width. Further tests pin down four behaviours: trust-line
 * keys ignore account order, skip lists group ledgers by their number shifted right 16 bits,
 * directory page zero is the directory root, and book keys carry an eight-byte quality that
 * nextQualityIndex steps past with a carry. Finally, the ledgerkey makers are checked to pair each
 * key with its entry type, and LedgerKey::accepts to match entries by type.
 */
#include "foundation/Digests.h"
#include "foundation/Hex.h"
#include "protocol/LedgerKeys.h"
#include "protocol/STLedgerEntry.h"
#include "tests/support/NumberedKeys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ondine;

using kox::test::numberedAccount;

// The hashing rule written out byte by byte: the space letter as 16 bits big-endian, then
// the data.
class RuleInput {
public:
    // The letter is stored as a zero high byte followed by its char value, which is the 16-bit
    // big-endian form for any letter that fits one byte.
    explicit RuleInput(char letter) : bytes_{0, static_cast<std::uint8_t>(letter)} {}

    // Appends the raw bytes of a fixed-width value in stored order, with no length prefix, and
    // returns *this so calls chain.
    template <std::size_t Bits, typename Tag>
    RuleInput& bits(FixedBits<Bits, Tag> const& value)
    {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }

    // Writes the low width bytes of value, most significant first; number(7, 4) appends 00 00 00
    // 07, and any bits above width * 8 are dropped.
    RuleInput& number(std::uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }

    // Hashes every byte collected so far in one call; digest does not change bytes_, so it can be
    // called again.
    Bits256 digest() const { return truncatedSha512(Slice(bytes_)); }

private:
    // Starts with the two letter bytes and grows with each bits or number call.
    Blob bytes_;
};

// The inputs of the keys: the all-zero account, the accounts of the secret keys 1 and 2,
// and dollars issued by the second.
struct Fixture : ::testing::Test {
    AccountIdentifier const zeroAccount;
    AccountIdentifier const one = numberedAccount(1);
    AccountIdentifier const two = numberedAccount(2);
    CurrencyCode const usd = currencyFromText("USD");
    // Declared after usd and two because members are initialised in declaration order, so both are
    // ready when this pair is built.
    CurrencyIssuer const usdOfTwo{usd, two};
};

using LedgerKeys = Fixture;

// The bytes of the two accounts in trust-line order.
std::pair<AccountIdentifier, AccountIdentifier> ordered(AccountIdentifier const& a, AccountIdentifier const& b)
{
    // Copied into byte vectors so the comparison is lexicographic over unsigned bytes, independent
    // of how the account type compares.
    Blob const aBytes(a.begin(), a.end());
    Blob const bBytes(b.begin(), b.end());
    // With <=, equal accounts keep their given order.
    return aBytes <= bBytes ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Clears bytes 24 to 31, where a book key holds its quality, so a hand-made book digest can be
// compared with bookBaseIndex.
Bits256 withZeroQuality(Bits256 key)
{
    for (std::size_t i = 24; i < 32; ++i)
        key[i] = 0;
    return key;
}

// Hex strings are compared so that a failure prints both keys, and each case name is streamed with
// it.
TEST_F(LedgerKeys, eachKeyIsTheDigestOfItsSpaceAndData)
{
    // The account root of one serves as the directory key for the page cases.
    Bits256 const root = accountRootIndex(one);
    auto const [low, high] = ordered(one, two);
    OfferBook const book{usdOfTwo, nativeCurrencyIssuer()};

    struct Case {
        char const* name;
        Bits256 actual;
        Bits256 expected;
    };
    // Rules shown by the table: a ledger's skip list hashes its number shifted right 16 bits
    // (0x12345678 gives 0x1234 in four bytes). Directory pages use an eight-byte page number.
    // Trust lines hash the two accounts in byte order, then the currency, whichever call form is
    // used. Signer lists append four zero bytes. Deposit preauth keeps its argument order. The
    // book hashes in-currency, out-currency, in-issuer and out-issuer, then has its quality bytes
    // cleared.
    std::vector<Case> const cases{
        {"skip list", skipListIndex(), RuleInput('s').digest()},
        {"skip list of a ledger", skipListIndex(0x12345678), RuleInput('s').number(0x1234, 4).digest()},
        {"amendments", amendmentsIndex(), RuleInput('f').digest()},
        {"fee settings", feeSettingsIndex(), RuleInput('e').digest()},
        {"account root of zero", accountRootIndex(zeroAccount), RuleInput('a').bits(zeroAccount).digest()},
        {"account root of one", accountRootIndex(one), RuleInput('a').bits(one).digest()},
        {"account root of two", accountRootIndex(two), RuleInput('a').bits(two).digest()},
        {"generator", generatorIndex(one), RuleInput('g').bits(one).digest()},
        {"offer", offerIndex(one, 7), RuleInput('o').bits(one).number(7, 4).digest()},
        {"owner directory", ownerDirIndex(two), RuleInput('O').bits(two).digest()},
        {"directory page", dirNodeIndex(root, 1), RuleInput('d').bits(root).number(1, 8).digest()},
        {"directory page high", dirNodeIndex(root, 0x0102030405060708),
         RuleInput('d').bits(root).number(0x0102030405060708, 8).digest()},
        {"ticket", ticketIndex(one, 9), RuleInput('T').bits(one).number(9, 4).digest()},
        {"trust line", trustLineIndex(two, one, usd), RuleInput('r').bits(low).bits(high).bits(usd).digest()},
        {"trust line of an issue", trustLineIndex(one, usdOfTwo),
         RuleInput('r').bits(low).bits(high).bits(usd).digest()},
        {"signer list", signerListIndex(one), RuleInput('S').bits(one).number(0, 4).digest()},
        {"check", checkIndex(two, 3), RuleInput('C').bits(two).number(3, 4).digest()},
        {"deposit preauth", depositPreauthIndex(one, two), RuleInput('p').bits(one).bits(two).digest()},
        {"deposit preauth reversed", depositPreauthIndex(two, one), RuleInput('p').bits(two).bits(one).digest()},
        {"escrow", ledgerkey::escrow(one, 5).key, RuleInput('u').bits(one).number(5, 4).digest()},
        {"pay channel", ledgerkey::payChannel(one, two, 6).key,
         RuleInput('x').bits(one).bits(two).number(6, 4).digest()},
        {"book", bookBaseIndex(book),
         withZeroQuality(
             RuleInput('B').bits(usd).bits(nativeCurrency()).bits(two).bits(AccountIdentifier()).digest())},
    };
    // Every case runs even after a failure, since EXPECT rather than ASSERT is used.
    for (Case const& c : cases)
        EXPECT_EQ(toHex(c.actual), toHex(c.expected)) << c.name;

    // Two digests worked out away from this code base, so the rule itself is pinned too.
    EXPECT_EQ(toHex(accountRootIndex(zeroAccount)), "28CC99345E64CD5F9B2CF5E8FA885D2D5CAF2F87B8A58449FD2E51E43D498A36");
    EXPECT_EQ(toHex(skipListIndex()), "B4979A36CDC7F3D3D5C31A4EAE2AC7D7209DDA877588B9AFC66799692AB0D66B");
}

TEST_F(LedgerKeys, trustLineKeyIgnoresTheOrderOfItsAccounts)
{
    // Swapping the accounts gives the same key.
    EXPECT_EQ(trustLineIndex(one, two, usd), trustLineIndex(two, one, usd));
    // The issue form takes the issue's issuer as the second account.
    EXPECT_EQ(trustLineIndex(one, usdOfTwo), trustLineIndex(two, one, usd));
    // Both issue forms that name the same pair of accounts give the same key.
    EXPECT_EQ(trustLineIndex(two, CurrencyIssuer(usd, one)), trustLineIndex(one, usdOfTwo));
    // The currency is part of the key.
    EXPECT_NE(trustLineIndex(one, two, usd), trustLineIndex(one, two, currencyFromText("EUR")));
    // An account paired with itself is hashed twice rather than refused.
    EXPECT_EQ(trustLineIndex(one, one, usd), RuleInput('r').bits(one).bits(one).bits(usd).digest());

    // Accounts that differ only in a byte with the top bit set: an unsigned comparison.
    AccountIdentifier low;
    AccountIdentifier high;
    low[0] = 0x7F;
    high[0] = 0x80;
    Bits256 const expected = RuleInput('r').bits(low).bits(high).bits(usd).digest();
    // Both argument orders put 0x7F first; a signed byte comparison would instead order 0x80, read
    // as -128, first.
    EXPECT_EQ(trustLineIndex(high, low, usd), expected);
    EXPECT_EQ(trustLineIndex(low, high, usd), expected);
}

TEST_F(LedgerKeys, skipListsHoldSixtyFiveThousandLedgersEach)
{
    // Ledgers 0 to 65535 all hash group 0, and 65536 starts group 1, because only the number
    // shifted right 16 bits enters the key.
    EXPECT_EQ(skipListIndex(65535), skipListIndex(0));
    EXPECT_NE(skipListIndex(65536), skipListIndex(65535));
    EXPECT_EQ(skipListIndex(65536), skipListIndex(131071));
    // The unnumbered skip list hashes no data, so it differs from group 0, which hashes four zero
    // bytes.
    EXPECT_NE(skipListIndex(0), skipListIndex());
    // The highest ledger number falls in group 0xFFFF.
    EXPECT_EQ(skipListIndex(0xFFFFFFFF), RuleInput('s').number(0xFFFF, 4).digest());
}

TEST_F(LedgerKeys, directoryPageZeroIsItsRoot)
{
    Bits256 const root = ownerDirIndex(one);
    // Page zero returns the root unchanged instead of hashing a zero page number.
    EXPECT_EQ(dirNodeIndex(root, 0), root);
    EXPECT_NE(dirNodeIndex(root, 1), root);
    EXPECT_EQ(ledgerkey::page(root, 0).key, root);
    // The LedgerKey form takes a directory key and agrees with dirNodeIndex.
    EXPECT_EQ(ledgerkey::page(ledgerkey::ownerDir(one), 2).key, dirNodeIndex(root, 2));
}

// qualityIndex writes the quality big-endian into the last eight bytes and leaves the first 24
// bytes of the book key alone; qualityOfIndex reads the quality back.
TEST_F(LedgerKeys, qualityLivesInTheLastEightBytes)
{
    OfferBook const books[] = {
        {usdOfTwo, nativeCurrencyIssuer()},
        {nativeCurrencyIssuer(), usdOfTwo},
        {CurrencyIssuer(usd, one), usdOfTwo},
    };
    for (OfferBook const& book : books) {
        Bits256 const base = bookBaseIndex(book);
        EXPECT_EQ(qualityOfIndex(base), 0u) << book;
        // The last 16 hex digits are the eight quality bytes, which a fresh book key holds as
        // zero.
        EXPECT_EQ(toHex(base).substr(48), std::string(16, '0')) << book;
        // Zero, one, the top bit alone and all ones cover both ends of the 64-bit range.
        for (std::uint64_t quality : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x0123456789ABCDEF},
                                      std::uint64_t{0x8000000000000000}, ~std::uint64_t{0}}) {
            Bits256 const page = qualityIndex(base, quality);
            EXPECT_EQ(qualityOfIndex(page), quality);
            EXPECT_EQ(toHex(page).substr(0, 48), toHex(base).substr(0, 48));
        }
    }
    // On a zero key the quality 0x0123456789ABCDEF appears as the digits 0123456789ABCDEF, which
    // shows the byte order.
    EXPECT_EQ(toHex(qualityIndex(Bits256(), 0x0123456789ABCDEF)).substr(48), "0123456789ABCDEF");
    // Swapping the in and out sides gives a different book.
    EXPECT_NE(bookBaseIndex(books[0]), bookBaseIndex(books[1]));
}

// nextQualityIndex adds one to the 24-byte prefix at byte 23, carrying upward, and keeps the
// quality bytes. For example, a prefix ending 12 FF FF FF FF FF FF FF FF becomes 13 00 00 00 00 00
// 00 00 00, while the quality 0123456789ABCDEF stays as it is.
TEST_F(LedgerKeys, nextQualityCarriesIntoTheHigherBytes)
{
    // Parses a 64-digit hex key; the EXPECT inside the lambda marks any case string that fails to
    // parse.
    auto const key = [](std::string const& hex) {
        Bits256 value;
        EXPECT_TRUE(value.parseHex(hex, true)) << hex;
        return value;
    };
    struct Case {
        std::string base;
        std::string next;
    };
    std::vector<Case> const cases{
        {std::string(64, '0'), "0000000000000000000000000000000000000000000000010000000000000000"},
        {"00000000000000000000000000000012FFFFFFFFFFFFFFFF0123456789ABCDEF",
         "0000000000000000000000000000001300000000000000000123456789ABCDEF"},
        {"AB00000000000000000000000000000000000000FFFFFFFF0000000000000001",
         "AB00000000000000000000000000000000000001000000000000000000000001"},
        // The carry out of the top byte is lost.
        {std::string(64, 'F'), "000000000000000000000000000000000000000000000000FFFFFFFFFFFFFFFF"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(toHex(nextQualityIndex(key(c.base))), c.next) << c.base;
        // The maker forms compose: quality 5 followed by next on an Any key equals the raw
        // functions applied in the same order.
        EXPECT_EQ(ledgerkey::next(ledgerkey::quality(ledgerkey::anyEntry(key(c.base)), 5)).key,
                  nextQualityIndex(qualityIndex(key(c.base), 5)));
    }
}

TEST_F(LedgerKeys, makersPairEachKeyWithItsEntryType)
{
    Bits256 const some = accountRootIndex(two);
    struct Case {
        char const* name;
        LedgerKey key;
        LedgerEntryType type;
        Bits256 expected;
    };
    // Makers built from another key, such as child, anyEntry, quality, next and page, reuse or
    // transform that key and set their own type, so quality and next give DirectoryNode even when
    // starting from a Child key.
    std::vector<Case> const cases{
        {"account", ledgerkey::account(one), LedgerEntryType::AccountRoot, accountRootIndex(one)},
        {"child", ledgerkey::child(some), LedgerEntryType::Child, some},
        {"skip", ledgerkey::skip(), LedgerEntryType::LedgerHashes, skipListIndex()},
        {"skip of a ledger", ledgerkey::skip(70000), LedgerEntryType::LedgerHashes, skipListIndex(70000)},
        {"amendments", ledgerkey::amendments(), LedgerEntryType::Amendments, amendmentsIndex()},
        {"fees", ledgerkey::fees(), LedgerEntryType::FeeSettings, feeSettingsIndex()},
        {"book", ledgerkey::book({usdOfTwo, nativeCurrencyIssuer()}), LedgerEntryType::DirectoryNode,
         bookBaseIndex({usdOfTwo, nativeCurrencyIssuer()})},
        {"line", ledgerkey::line(one, two, usd), LedgerEntryType::OndineState, trustLineIndex(one, two, usd)},
        {"line of an issue", ledgerkey::line(one, usdOfTwo), LedgerEntryType::OndineState,
         trustLineIndex(one, usdOfTwo)},
        {"offer", ledgerkey::offer(one, 4), LedgerEntryType::Offer, offerIndex(one, 4)},
        {"quality", ledgerkey::quality(ledgerkey::child(some), 9), LedgerEntryType::DirectoryNode,
         qualityIndex(some, 9)},
        {"next", ledgerkey::next(ledgerkey::child(some)), LedgerEntryType::DirectoryNode, nextQualityIndex(some)},
        {"ticket", ledgerkey::ticket(two, 8), LedgerEntryType::Ticket, ticketIndex(two, 8)},
        {"signers", ledgerkey::signers(one), LedgerEntryType::SignerList, signerListIndex(one)},
        {"check", ledgerkey::check(one, 2), LedgerEntryType::Check, checkIndex(one, 2)},
        {"deposit preauth", ledgerkey::depositPreauth(one, two), LedgerEntryType::DepositPreauth,
         depositPreauthIndex(one, two)},
        {"any entry", ledgerkey::anyEntry(some), LedgerEntryType::Any, some},
        {"owner directory", ledgerkey::ownerDir(one), LedgerEntryType::DirectoryNode, ownerDirIndex(one)},
        {"page", ledgerkey::page(some, 3), LedgerEntryType::DirectoryNode, dirNodeIndex(some, 3)},
        {"escrow", ledgerkey::escrow(one, 1), LedgerEntryType::Escrow, RuleInput('u').bits(one).number(1, 4).digest()},
        {"pay channel", ledgerkey::payChannel(two, one, 1), LedgerEntryType::PayChannel,
         RuleInput('x').bits(two).bits(one).number(1, 4).digest()},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.key.type, c.type) << c.name;
        EXPECT_EQ(c.key.key, c.expected) << c.name;
    }
}

TEST_F(LedgerKeys, acceptsEntriesOfItsTypeOrWildcard)
{
    // Each entry takes its type and key from the maker it is built with.
    STLedgerEntry const offer(ledgerkey::offer(one, 1));
    STLedgerEntry const directory(ledgerkey::ownerDir(one));
    STLedgerEntry const account(ledgerkey::account(one));
    Bits256 const key = offer.key();

    struct Case {
        LedgerKey key;
        bool offer;
        bool directory;
        bool account;
    };
    // Any accepts all three entries and Invalid accepts none. Child accepts the offer and the
    // account but not the directory. offer(two, 9) still accepts the offer entry, so the key value
    // is not what accepts compares.
    std::vector<Case> const cases{
        {ledgerkey::anyEntry(key), true, true, true},
        {LedgerKey(LedgerEntryType::Invalid, key), false, false, false},
        {ledgerkey::child(key), true, false, true},
        {ledgerkey::offer(two, 9), true, false, false},
        {ledgerkey::page(key, 1), false, true, false},
        {ledgerkey::account(two), false, false, true},
    };
    for (Case const& c : cases) {
        // Labels a failure with the probe's numeric type.
        SCOPED_TRACE(static_cast<int>(c.key.type));
        EXPECT_EQ(c.key.accepts(offer), c.offer);
        EXPECT_EQ(c.key.accepts(directory), c.directory);
        EXPECT_EQ(c.key.accepts(account), c.account);
    }
}

} // namespace
