#pragma once

#include "protocol/STTx.h"

#include <cstdint>
#include <string>

// One fixed native Payment, signed with a fixed key: the inputs a wallet types or keeps, and
// the blob, identifier and styled JSON it must come out as. Signatures are deterministic
// (RFC 6979 nonces), so the blob is the same on every run and every machine.
namespace kox::test::golden {

// The sender's secret key, as the key store keeps it, and its compressed public key.
inline constexpr char secretKeyHex[] = "1ACAAEDECE405B2A958212629E16F2EB46B153EEE94CDD350FDEFF52795525B7";
inline constexpr char publicKeyHex[] = "0330E7FC9D56BB25D6893BA3F317AE5BCF33B3291BD63DB32654A313222F7FD020";
inline constexpr std::uint32_t sequence = 7;
inline constexpr std::uint64_t feeDrops = 12;
inline constexpr std::uint64_t amountDrops = 25000000;
inline constexpr std::uint32_t flags = 0x80000000u;
// The sender's account, made from the key.
extern char const senderAddress[];
// The receiver: the account of the secret key 2.
extern char const destinationAddress[];
// The optional fields of the second form.
inline constexpr std::uint32_t destinationTag = 1234567;
inline constexpr char invoiceIdHex[] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Form {
    // Upper-case hex of the signed blob, its transaction identifier, and the styled text of
    // its JSON with "hash".
    std::string hex;
    std::string id;
    std::string styledJson;
    // The DER signature in TxnSignature, and the blob without that field: what is signed,
    // after "STX" and a zero byte. Upper-case hex.
    std::string signature;
    std::string unsignedHex;
};

// The Payment of these inputs, assembled through the typed fields and signed; with tagged,
// carrying DestinationTag and InvoiceID.
ondine::STTx signedPayment(bool tagged);

// Without DestinationTag and InvoiceID.
Form const& plainPayment();
// With DestinationTag and InvoiceID.
Form const& taggedPayment();

} // namespace kox::test::golden
