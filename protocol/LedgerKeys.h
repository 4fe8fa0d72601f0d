#pragma once

#include "foundation/FixedBits.h"
#include "protocol/Currency.h"
#include "protocol/LedgerFormats.h"
#include "protocol/Tokens.h"

#include <cstdint>

namespace ondine {

class STLedgerEntry;

// The 16-bit value hashed ahead of an entry's identity, so that keys of different kinds of
// entry never coincide even when their data does.
enum class KeySpace : std::uint16_t {
    Account = 'a',
    DirNode = 'd',
    Generator = 'g',
    TrustLine = 'r',
    Offer = 'o',
    OwnerDir = 'O',
    BookDir = 'B',
    SkipList = 's',
    Amendments = 'f',
    Fee = 'e',
    Ticket = 'T',
    SignerList = 'S',
    Check = 'C',
    DepositPreauth = 'p',
    Escrow = 'u',
    PayChannel = 'x',
};

// The key of every entry of the ledger's state, computed from what identifies the entry.
Bits256 skipListIndex();
// The list that holds the hash of ledgerSeq: one list per 65536 ledgers.
Bits256 skipListIndex(std::uint32_t ledgerSeq);
Bits256 amendmentsIndex();
Bits256 feeSettingsIndex();
Bits256 accountRootIndex(AccountIdentifier const& account);
Bits256 generatorIndex(AccountIdentifier const& generatorId);
// Quality 0 of the book: the digest with its last 8 bytes zero.
Bits256 bookBaseIndex(OfferBook const& book);
Bits256 offerIndex(AccountIdentifier const& account, std::uint32_t sequence);
Bits256 ownerDirIndex(AccountIdentifier const& account);
// Page 0 of a directory is its root.
Bits256 dirNodeIndex(Bits256 const& root, std::uint64_t page);
Bits256 ticketIndex(AccountIdentifier const& account, std::uint32_t sequence);
// The same key whichever of the two accounts comes first.
Bits256 trustLineIndex(AccountIdentifier const& a, AccountIdentifier const& b, CurrencyCode const& currency);
Bits256 trustLineIndex(AccountIdentifier const& a, CurrencyIssuer const& issue);
Bits256 signerListIndex(AccountIdentifier const& account);
Bits256 checkIndex(AccountIdentifier const& account, std::uint32_t sequence);
Bits256 depositPreauthIndex(AccountIdentifier const& owner, AccountIdentifier const& authorized);

// A book directory page: the base key with the quality in its last 8 bytes, big-endian, so
// that the pages of one book sort by quality.
Bits256 qualityIndex(Bits256 const& base, std::uint64_t quality);
std::uint64_t qualityOfIndex(Bits256 const& key);
// The first key past every quality of the base's block: base + 2^64, modulo 2^256.
Bits256 nextQualityIndex(Bits256 const& base);

// What a look-up expects to find under a key: an entry type, or one of the wildcards Any,
// Child (anything but a directory node) and Invalid (nothing).
struct LedgerKey {
    LedgerEntryType type;
    Bits256 key;

    LedgerKey(LedgerEntryType type, Bits256 const& key) : type(type), key(key) {}

    bool accepts(STLedgerEntry const& entry) const;
};

namespace ledgerkey {

LedgerKey account(AccountIdentifier const& account);
LedgerKey child(Bits256 const& key);
LedgerKey skip();
LedgerKey skip(std::uint32_t ledgerSeq);
LedgerKey amendments();
LedgerKey fees();
LedgerKey book(OfferBook const& book);
LedgerKey line(AccountIdentifier const& a, AccountIdentifier const& b, CurrencyCode const& currency);
LedgerKey line(AccountIdentifier const& a, CurrencyIssuer const& issue);
LedgerKey offer(AccountIdentifier const& account, std::uint32_t sequence);
LedgerKey quality(LedgerKey const& base, std::uint64_t quality);
LedgerKey next(LedgerKey const& base);
LedgerKey ticket(AccountIdentifier const& account, std::uint32_t sequence);
LedgerKey signers(AccountIdentifier const& account);
LedgerKey check(AccountIdentifier const& account, std::uint32_t sequence);
LedgerKey depositPreauth(AccountIdentifier const& owner, AccountIdentifier const& authorized);
LedgerKey anyEntry(Bits256 const& key);
LedgerKey ownerDir(AccountIdentifier const& account);
LedgerKey page(Bits256 const& root, std::uint64_t index);
LedgerKey page(LedgerKey const& root, std::uint64_t index);
LedgerKey escrow(AccountIdentifier const& source, std::uint32_t sequence);
LedgerKey payChannel(AccountIdentifier const& source, AccountIdentifier const& destination, std::uint32_t sequence);

} // namespace ledgerkey

} // namespace ondine
