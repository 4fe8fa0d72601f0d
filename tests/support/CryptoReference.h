#pragma once

#include "foundation/Bytes.h"

#include <string>

namespace kox::test {

// Reference forms of the key store's and the signatures' cryptography, written apart from the
// project's own code and over other OpenSSL interfaces (the SHA-512 chain by hand, the RSA calls
// of the older API, OpenSSL's own curve code), so fixtures made with them check the wallet's
// reading and writing, and the ledger library's signing, against an independent side.

// D = SHA-512(pass phrase | salt), then D = SHA-512(D) iterations - 1 times; key D[0..32),
// IV D[32..48).
struct ReferenceKey {
    ondine::Blob key;
    ondine::Blob iv;
};
ReferenceKey referenceStretch(std::string const& passPhrase, ondine::Blob const& salt, int iterations);

ondine::Blob referenceAesEncrypt(ReferenceKey const& key, ondine::Blob const& plaintext);
// Empty when the padding does not check.
ondine::Blob referenceAesDecrypt(ReferenceKey const& key, ondine::Blob const& ciphertext);

// A fixed 4096-bit RSA key pair made by the openssl command: PKCS#1 PEM texts without a
// terminating zero.
struct ReferenceKeyPair {
    std::string privatePem;
    std::string publicPem;
};
ReferenceKeyPair const& referenceMasterKeyPair();
// Its public key with one character of the modulus changed, as a damaged or edited file holds it:
// still an RSA public key, but not the public half of the pair's private key.
std::string damagedReferencePublicPem();

// RSA with PKCS#1 v1.5 padding; empty on any failure.
ondine::Blob referenceRsaEncrypt(std::string const& publicPem, ondine::Blob const& plaintext);
ondine::Blob referenceRsaDecrypt(std::string const& privatePem, ondine::Blob const& ciphertext);

// The first 32 bytes of SHA-512, by OpenSSL.
ondine::Blob referenceSha512Half(ondine::Slice message);

// SipHash-2-4 of the message under the 16-byte key, by OpenSSL's MAC interface: the 8 bytes it
// writes, the value little-endian; empty on any failure.
ondine::Blob referenceSipHash24(ondine::Slice key, ondine::Slice message);

// True when the DER signature is OpenSSL's ECDSA verification's yes for the first half of
// SHA-512 of message under the public key (33 or 65 octets) on secp256k1. OpenSSL takes a high
// S as well as a low one; false for any key or signature it cannot read.
bool referenceVerifies(ondine::Slice publicKey, ondine::Slice message, ondine::Slice signature);

} // namespace kox::test
