/*
 * Times each step of a single Payment, and the reading of batches of serialized payments. Every
 * payment goes from one random key pair to one random destination, both made once on first use.
 * assemble() builds an unsigned payment from a sequence number and signedPayment() adds a
 * signature. Each benchmark builds what it needs before its loop, so only the step named is timed.
 * Where sequences rise per iteration or per blob, each transaction differs from the last.
 */
#include "foundation/Hex.h"
#include "protocol/STTx.h"
#include "protocol/Tokens.h"

#include "bench/Payments.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// One Payment through each step of its life (assembling, signing, serializing, rendering as
// JSON, reading back), and reading many serialized transactions, for the cost of each step
// beside the signature that dominates it.

namespace {

using namespace ondine;

KeyPair const& keys()
{
    static KeyPair const pair = makeRandomKeyPair();
    return pair;
}

// The destination is the account of a second random pair's public key. That pair's secret is not
// kept.
AccountIdentifier const& destination()
{
    static AccountIdentifier const account = accountIdOf(makeRandomKeyPair().first);
    return account;
}

STTx assemble(std::uint32_t sequence)
{
    return bench::assemblePayment(keys().first, destination(), sequence, 99);
}

STTx signedPayment(std::uint32_t sequence)
{
    STTx tx = assemble(sequence);
    // sign() changes the transaction itself, which is then returned signed.
    tx.sign(keys().first, keys().second);
    return tx;
}

void assemblePayment(benchmark::State& state)
{
    std::uint32_t sequence = 1;
    for (auto _ : state) {
        STTx tx = assemble(sequence++);
        // Reading txId() uses the result, so the assembly is not optimized away.
        benchmark::DoNotOptimize(tx.txId().data());
    }
}
BENCHMARK(assemblePayment);

void signPayment(benchmark::State& state)
{
    STTx tx = assemble(1);
    for (auto _ : state) {
        // Signs the same assembled transaction on every iteration, so only the signing is timed.
        tx.sign(keys().first, keys().second);
        benchmark::DoNotOptimize(tx.txId().data());
    }
}
BENCHMARK(signPayment);

void serializePayment(benchmark::State& state)
{
    STTx const tx = signedPayment(1);
    for (auto _ : state) {
        // Includes converting the serialized bytes to hex, not serialization alone.
        std::string hex = toHex(tx.serialized().bytes());
        benchmark::DoNotOptimize(hex.data());
    }
}
BENCHMARK(serializePayment);

void renderPaymentJson(benchmark::State& state)
{
    STTx const tx = signedPayment(1);
    for (auto _ : state) {
        // Builds the JSON tree and renders it as styled text. paymentJsonTree times the tree
        // alone, so the gap between the two is the cost of the text.
        std::string text = tx.toJson(0).toStyledText();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(renderPaymentJson);

void paymentJsonTree(benchmark::State& state)
{
    STTx const tx = signedPayment(1);
    for (auto _ : state) {
        Json::Element json = tx.toJson(0);
        benchmark::DoNotOptimize(&json);
    }
}
BENCHMARK(paymentJsonTree);

void accountText(benchmark::State& state)
{
    for (auto _ : state) {
        std::string text = accountToText(destination());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(accountText);

// What a wallet does for one payment, less the key store and the dialogs.
void wholePayment(benchmark::State& state)
{
    std::uint32_t sequence = 1;
    for (auto _ : state) {
        STTx tx = assemble(sequence++);
        tx.sign(keys().first, keys().second);
        std::string text = tx.toJson(0).toStyledText();
        std::string hex = toHex(tx.serialized().bytes());
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(hex.data());
    }
}
BENCHMARK(wholePayment);

void readPayment(benchmark::State& state)
{
    // Serialized once before the loop. Each iteration then parses the same bytes into a fresh
    // STTx.
    Blob const blob = signedPayment(1).serialized().bytes();
    for (auto _ : state) {
        STTx tx(SerialIter(blob.data(), blob.size()));
        benchmark::DoNotOptimize(tx.txId().data());
    }
}
BENCHMARK(readPayment);

void verifyPayment(benchmark::State& state)
{
    STTx const tx = signedPayment(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tx.verifySignatures(false).ok);
}
BENCHMARK(verifyPayment);

// Distinct blobs, read one after the other as a server reads a batch.
void readTransactions(benchmark::State& state)
{
    // 1000 or 10000 from the registration. Signing all the payments happens before the timed loop,
    // and sequences 1..count make every blob distinct.
    auto const count = static_cast<std::uint32_t>(state.range(0));
    std::vector<Blob> blobs;
    blobs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        blobs.push_back(signedPayment(i + 1).serialized().bytes());
    for (auto _ : state) {
        for (Blob const& blob : blobs) {
            STTx tx(SerialIter(blob.data(), blob.size()));
            benchmark::DoNotOptimize(tx.txId().data());
        }
    }
    // Counts transactions, not iterations: 5 iterations at Arg(1000) report 5000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(readTransactions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
