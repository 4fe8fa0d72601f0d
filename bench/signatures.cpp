/*
 * Times ECDSA signing and verification of 32-byte digests, once through the library calls and once
 * through libsecp256k1 itself. Both ways use the same key pair, made once per process, and the
 * same 64 digests, and each picks its digest by a running counter modulo 64. Both raw benchmarks
 * use the library's signingContext(). The verify benchmarks check signatures that signHash made
 * beforehand, stored at the same index as their digest.
 */
#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"

#include "foundation/Digests.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <cstdint>
#include <vector>

// Signing and verifying a 32-byte digest through the library next to the same work done
// with direct libsecp256k1 calls.

namespace {

using namespace ondine;

// A rotating set of digests, so no run signs the same digest over and over.
std::vector<Bits256> const& digests()
{
    // Built once on first use. Each digest hashes four bytes whose first byte is the index, so all
    // 64 inputs differ.
    static std::vector<Bits256> const list = [] {
        std::vector<Bits256> out;
        for (std::uint32_t i = 0; i < 64; ++i) {
            std::uint8_t bytes[4] = {static_cast<std::uint8_t>(i), 0x5A, 0xA5, 0x0F};
            out.push_back(truncatedSha512(Slice(bytes, sizeof bytes)));
        }
        return out;
    }();
    return list;
}

KeyPair const& keys()
{
    // A fresh random pair on each run of the program. Every benchmark in this file signs or
    // verifies with it, so runs are compared with different keys.
    static KeyPair const pair = makeRandomKeyPair();
    return pair;
}

void librarySign(benchmark::State& state)
{
    // first is the public key and second the secret; the verify benchmarks pass first as the key
    // to check against.
    auto const& [key, secret] = keys();
    std::size_t i = 0;
    for (auto _ : state) {
        // The counter wraps every 64 iterations: counter value 64 signs digest 0 again and 65
        // signs digest 1.
        ByteBuffer signature = signHash(key, secret, digests()[i++ % digests().size()]);
        benchmark::DoNotOptimize(signature.data());
    }
}
BENCHMARK(librarySign);

void rawSign(benchmark::State& state)
{
    auto const& secret = keys().second;
    // The raw steps are a sign with the RFC 6979 deterministic nonce (no extra nonce data) and
    // then DER encoding. DoNotOptimize on each return value keeps the calls from being dropped.
    secp256k1_context const* context = signingContext();
    std::size_t i = 0;
    for (auto _ : state) {
        secp256k1_ecdsa_signature signature;
        benchmark::DoNotOptimize(secp256k1_ecdsa_sign(context, &signature, digests()[i++ % digests().size()].data(),
                                                      secret.data(), secp256k1_nonce_function_rfc6979, nullptr));
        // 72 bytes holds the longest DER-encoded secp256k1 signature. size goes in as the room in
        // the buffer and comes back as the bytes written.
        std::uint8_t der[72];
        std::size_t size = sizeof der;
        benchmark::DoNotOptimize(secp256k1_ecdsa_signature_serialize_der(context, der, &size, &signature));
        benchmark::DoNotOptimize(der);
    }
}
BENCHMARK(rawSign);

std::vector<ByteBuffer> const& signatures()
{
    // Signed once with the shared key, so signatures()[n] is valid for digests()[n].
    static std::vector<ByteBuffer> const list = [] {
        std::vector<ByteBuffer> out;
        for (auto const& digest : digests())
            out.push_back(signHash(keys().first, keys().second, digest));
        return out;
    }();
    return list;
}

void libraryVerify(benchmark::State& state)
{
    auto const& key = keys().first;
    std::size_t i = 0;
    for (auto _ : state) {
        std::size_t const n = i++ % digests().size();
        benchmark::DoNotOptimize(checkDigestSignature(key, digests()[n], signatures()[n], true));
    }
}
BENCHMARK(libraryVerify);

// The same steps without the library: parse the key and the DER signature, then verify.
void rawVerify(benchmark::State& state)
{
    auto const& key = keys().first;
    secp256k1_context const* context = signingContext();
    std::size_t i = 0;
    for (auto _ : state) {
        std::size_t const n = i++ % digests().size();
        secp256k1_pubkey parsedKey;
        secp256k1_ecdsa_signature parsedSignature;
        // `&=` does not short-circuit, so all three calls run on every iteration even if one
        // returns 0.
        int ok = secp256k1_ec_pubkey_parse(context, &parsedKey, key.data(), key.size());
        ok &= secp256k1_ecdsa_signature_parse_der(context, &parsedSignature, signatures()[n].data(),
                                                   signatures()[n].size());
        ok &= secp256k1_ecdsa_verify(context, &parsedSignature, digests()[n].data(), &parsedKey);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(rawVerify);

} // namespace

BENCHMARK_MAIN();
