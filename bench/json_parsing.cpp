/*
 * Signs one Payment once and keeps it in payment(). Each benchmark turns it into JSON or bytes
 * before its AllocationCounter is made, so only the work inside the loop is counted.
 */
#include "protocol/JsonToObject.h"
#include "protocol/STTx.h"
#include "protocol/Tokens.h"

#include "bench/AllocationCounting.h"
#include "bench/Payments.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

// A signed Payment parsed from its JSON beside the same transaction read from its bytes, in
// time and in heap allocations per parse.

namespace {

using namespace ondine;

STTx signedPayment()
{
    // Random keys, so the accounts and the signature differ from one run of the program to the
    // next.
    KeyPair const keys = makeRandomKeyPair();
    AccountIdentifier const destination = accountIdOf(makeRandomKeyPair().first);
    Bits256 invoice;
    invoice.parseHex("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
    STTx tx = bench::assemblePayment(keys.first, destination, 7, 1234567, invoice);
    tx.sign(keys.first, keys.second);
    return tx;
}

STTx const& payment()
{
    static STTx const tx = signedPayment();
    return tx;
}

void reportAllocations(benchmark::State& state, bench::AllocationCounter const& counter)
{
    state.counters["allocs"] = counter.countPerIteration(state);
    state.counters["alloc_bytes"] = counter.bytesPerIteration(state);
}

void parsePaymentJson(benchmark::State& state)
{
    // Made before the counter, so its allocations are not counted.
    Json::Element const json = payment().toJson(0);
    bench::AllocationCounter const counter;
    for (auto _ : state) {
        ObjectFromJson parsed("tx", json);
        benchmark::DoNotOptimize(parsed.object->size());
    }
    reportAllocations(state, counter);
}
BENCHMARK(parsePaymentJson);

// The parse and then what reading bytes also does: the template check and the identifier.
void parsePaymentJsonToTransaction(benchmark::State& state)
{
    Json::Element const json = payment().toJson(0);
    bench::AllocationCounter const counter;
    for (auto _ : state) {
        ObjectFromJson parsed("tx", json);
        // The parsed object is moved in, so no copy is made before the template check and the
        // identifier.
        STTx tx(std::move(*parsed.object));
        benchmark::DoNotOptimize(tx.txId().data());
    }
    reportAllocations(state, counter);
}
BENCHMARK(parsePaymentJsonToTransaction);

void readPaymentBytes(benchmark::State& state)
{
    Blob const blob = payment().serialized().bytes();
    bench::AllocationCounter const counter;
    for (auto _ : state) {
        // The iterator reads blob, which lives until the end of the loop.
        STTx tx(SerialIter(blob.data(), blob.size()));
        benchmark::DoNotOptimize(tx.txId().data());
    }
    reportAllocations(state, counter);
}
BENCHMARK(readPaymentBytes);

} // namespace

BENCHMARK_MAIN();
