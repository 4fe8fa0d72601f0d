/*
 * Computes the 256-bit key of each kind of ledger entry by hashing a KeySpace tag followed by the
 * values that identify the entry. Book directories place a quality in the last 8 bytes of the key,
 * which the quality functions write, read and step past. The ledgerkey functions pair each key
 * with the entry type a look-up expects, which LedgerKey::accepts then checks against the entry
 * found.
 */
#include "protocol/LedgerKeys.h"

#include "foundation/Digests.h"
#include "protocol/STLedgerEntry.h"

namespace ondine {

namespace {

// The quality takes the last 8 bytes of the key.
constexpr std::size_t qualityBytes = 8;
constexpr std::size_t qualityOffset = Bits256::bytes - qualityBytes;

// The space is passed as a 16-bit value ahead of the identifying values.
template <typename... Values>
Bits256 indexHash(KeySpace space, Values const&... values) noexcept
{
    return detail::truncatedSha512Keyed(static_cast<std::uint16_t>(space), values...);
}

} // namespace

Bits256 skipListIndex()
{
    // With no further values, this is a single fixed key.
    return indexHash(KeySpace::SkipList);
}

Bits256 skipListIndex(std::uint32_t ledgerSeq)
{
    // Only the high 16 bits of the sequence are hashed, as a 32-bit value. For example, 131072 and
    // 196607 both give 2, while 196608 gives 3.
    return indexHash(KeySpace::SkipList, static_cast<std::uint32_t>(ledgerSeq >> 16));
}

Bits256 amendmentsIndex()
{
    return indexHash(KeySpace::Amendments);
}

Bits256 feeSettingsIndex()
{
    return indexHash(KeySpace::Fee);
}

Bits256 accountRootIndex(AccountIdentifier const& account)
{
    return indexHash(KeySpace::Account, account);
}

Bits256 generatorIndex(AccountIdentifier const& generatorId)
{
    return indexHash(KeySpace::Generator, generatorId);
}

Bits256 bookBaseIndex(OfferBook const& book)
{
    // Both currencies are hashed before both issuers; qualityIndex with 0 then clears the last 8
    // bytes.
    return qualityIndex(indexHash(KeySpace::BookDir, book.in.currency, book.out.currency, book.in.issuer,
                                  book.out.issuer),
                        0);
}

Bits256 offerIndex(AccountIdentifier const& account, std::uint32_t sequence)
{
    return indexHash(KeySpace::Offer, account, sequence);
}

Bits256 ownerDirIndex(AccountIdentifier const& account)
{
    return indexHash(KeySpace::OwnerDir, account);
}

Bits256 dirNodeIndex(Bits256 const& root, std::uint64_t page)
{
    // Page 0 is the root key itself, unhashed; other pages hash the root with the page as a 64-bit
    // value.
    if (page == 0)
        return root;
    return indexHash(KeySpace::DirNode, root, page);
}

Bits256 ticketIndex(AccountIdentifier const& account, std::uint32_t sequence)
{
    return indexHash(KeySpace::Ticket, account, sequence);
}

Bits256 trustLineIndex(AccountIdentifier const& a, AccountIdentifier const& b, CurrencyCode const& currency)
{
    // aIsLow holds when a is not greater than b, so equal accounts hash as (a, a), and (a, b) and
    // (b, a) hash to the same key.
    bool const aIsLow = !(b < a);
    return indexHash(KeySpace::TrustLine, aIsLow ? a : b, aIsLow ? b : a, currency);
}

Bits256 trustLineIndex(AccountIdentifier const& a, CurrencyIssuer const& issue)
{
    return trustLineIndex(a, issue.issuer, issue.currency);
}

Bits256 signerListIndex(AccountIdentifier const& account)
{
    // Every account has one signer list, of id 0; the id keeps room for more.
    return indexHash(KeySpace::SignerList, account, std::uint32_t{0});
}

// Hashed from the same kind of values as offers and tickets; the distinct key space keeps the keys
// apart.
Bits256 checkIndex(AccountIdentifier const& account, std::uint32_t sequence)
{
    return indexHash(KeySpace::Check, account, sequence);
}

Bits256 depositPreauthIndex(AccountIdentifier const& owner, AccountIdentifier const& authorized)
{
    return indexHash(KeySpace::DepositPreauth, owner, authorized);
}

Bits256 qualityIndex(Bits256 const& base, std::uint64_t quality)
{
    Bits256 key = base;
    // Big-endian: i 0 takes the top byte. Quality 0x0102030405060708 writes bytes 01 to 08 in
    // order into the last 8 positions; all other bytes of base are kept.
    for (std::size_t i = 0; i < qualityBytes; ++i)
        key[qualityOffset + i] = static_cast<std::uint8_t>(quality >> (8 * (qualityBytes - 1 - i)));
    return key;
}

std::uint64_t qualityOfIndex(Bits256 const& key)
{
    std::uint64_t quality = 0;
    // Reads the same 8 bytes back in the same order, so qualityOfIndex(qualityIndex(b, q)) is q
    // for any q.
    for (std::size_t i = 0; i < qualityBytes; ++i)
        quality = (quality << 8) | key[qualityOffset + i];
    return quality;
}

Bits256 nextQualityIndex(Bits256 const& base)
{
    // The step is parsed once, on the first call, and reused after that.
    static Bits256 const step = [] {
        Bits256 value;
        value.parseHex("10000000000000000");
        return value;
    }();
    return base + step;
}

bool LedgerKey::accepts(STLedgerEntry const& entry) const
{
    // Any accepts every entry, and Invalid accepts none. Child accepts any entry that is not a
    // directory node; every other type must match the entry's type exactly.
    switch (type) {
    case LedgerEntryType::Any:
        return true;
    case LedgerEntryType::Invalid:
        return false;
    case LedgerEntryType::Child:
        return entry.entryType() != LedgerEntryType::DirectoryNode;
    default:
        return entry.entryType() == type;
    }
}

namespace ledgerkey {

LedgerKey account(AccountIdentifier const& account)
{
    return {LedgerEntryType::AccountRoot, accountRootIndex(account)};
}

LedgerKey child(Bits256 const& key)
{
    // The key is taken as given, not hashed; the same holds for anyEntry.
    return {LedgerEntryType::Child, key};
}

LedgerKey skip()
{
    return {LedgerEntryType::LedgerHashes, skipListIndex()};
}

LedgerKey skip(std::uint32_t ledgerSeq)
{
    return {LedgerEntryType::LedgerHashes, skipListIndex(ledgerSeq)};
}

LedgerKey amendments()
{
    return {LedgerEntryType::Amendments, amendmentsIndex()};
}

LedgerKey fees()
{
    return {LedgerEntryType::FeeSettings, feeSettingsIndex()};
}

LedgerKey book(OfferBook const& book)
{
    return {LedgerEntryType::DirectoryNode, bookBaseIndex(book)};
}

// Both overloads go through trustLineIndex, so the order of the two accounts does not change the
// key.
LedgerKey line(AccountIdentifier const& a, AccountIdentifier const& b, CurrencyCode const& currency)
{
    return {LedgerEntryType::OndineState, trustLineIndex(a, b, currency)};
}

LedgerKey line(AccountIdentifier const& a, CurrencyIssuer const& issue)
{
    return {LedgerEntryType::OndineState, trustLineIndex(a, issue)};
}

LedgerKey offer(AccountIdentifier const& account, std::uint32_t sequence)
{
    return {LedgerEntryType::Offer, offerIndex(account, sequence)};
}

LedgerKey quality(LedgerKey const& base, std::uint64_t quality)
{
    // Only base.key is used; the result is always a DirectoryNode key, whatever type base had.
    // next does the same.
    return {LedgerEntryType::DirectoryNode, qualityIndex(base.key, quality)};
}

LedgerKey next(LedgerKey const& base)
{
    return {LedgerEntryType::DirectoryNode, nextQualityIndex(base.key)};
}

LedgerKey ticket(AccountIdentifier const& account, std::uint32_t sequence)
{
    return {LedgerEntryType::Ticket, ticketIndex(account, sequence)};
}

LedgerKey signers(AccountIdentifier const& account)
{
    return {LedgerEntryType::SignerList, signerListIndex(account)};
}

LedgerKey check(AccountIdentifier const& account, std::uint32_t sequence)
{
    return {LedgerEntryType::Check, checkIndex(account, sequence)};
}

LedgerKey depositPreauth(AccountIdentifier const& owner, AccountIdentifier const& authorized)
{
    return {LedgerEntryType::DepositPreauth, depositPreauthIndex(owner, authorized)};
}

LedgerKey anyEntry(Bits256 const& key)
{
    return {LedgerEntryType::Any, key};
}

LedgerKey ownerDir(AccountIdentifier const& account)
{
    return {LedgerEntryType::DirectoryNode, ownerDirIndex(account)};
}

LedgerKey page(Bits256 const& root, std::uint64_t index)
{
    return {LedgerEntryType::DirectoryNode, dirNodeIndex(root, index)};
}

LedgerKey page(LedgerKey const& root, std::uint64_t index)
{
    // The root's type is ignored; only its key is used.
    return page(root.key, index);
}

LedgerKey escrow(AccountIdentifier const& source, std::uint32_t sequence)
{
    // Escrows and payment channels hash their key here directly, with no separate index function.
    return {LedgerEntryType::Escrow, indexHash(KeySpace::Escrow, source, sequence)};
}

LedgerKey payChannel(AccountIdentifier const& source, AccountIdentifier const& destination, std::uint32_t sequence)
{
    return {LedgerEntryType::PayChannel, indexHash(KeySpace::PayChannel, source, destination, sequence)};
}

} // namespace ledgerkey

} // namespace ondine
