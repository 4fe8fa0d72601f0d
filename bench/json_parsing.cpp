#include "protocol/JsonToObject.h"
#include "protocol/STTx.h"
#include "protocol/Tokens.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

// A signed Payment parsed from its JSON beside the same transaction read from its bytes, in
// time and in heap allocations per parse.

namespace {

std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> allocatedBytes{0};

} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The pair above and below are one allocator; the compiler cannot see that through the
// replacement and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#pragma GCC diagnostic pop

namespace {

using namespace ondine;

STTx signedPayment()
{
    KeyPair const keys = makeRandomKeyPair();
    AccountIdentifier const destination = accountIdOf(makeRandomKeyPair().first);
    Bits256 invoice;
    invoice.parseHex("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
    STTx tx(TxType::Payment, [&](STObject& object) {
        object[fdAccount] = accountIdOf(keys.first);
        object[fdFee] = STAmount(fdGeneric, std::uint64_t{12});
        object[fdFlags] = tfFullyCanonicalSig;
        object[fdSequence] = 7u;
        object[fdSigningPubKey] = keys.first.slice();
        object[fdAmount] = STAmount(fdGeneric, std::uint64_t{25000000});
        object[fdDestination] = destination;
        object[fdDestinationTag] = 1234567u;
        object[fdInvoiceID] = invoice;
    });
    tx.sign(keys.first, keys.second);
    return tx;
}

STTx const& payment()
{
    static STTx const tx = signedPayment();
    return tx;
}

// Heap allocations and bytes per iteration, counted from here to the end of the run.
class AllocationCounter {
public:
    AllocationCounter() : count_(allocations.load()), bytes_(allocatedBytes.load()) {}

    void report(benchmark::State& state) const
    {
        auto const iterations = static_cast<double>(state.iterations());
        state.counters["allocs"] = static_cast<double>(allocations.load() - count_) / iterations;
        state.counters["alloc_bytes"] = static_cast<double>(allocatedBytes.load() - bytes_) / iterations;
    }

private:
    std::uint64_t count_;
    std::uint64_t bytes_;
};

void parsePaymentJson(benchmark::State& state)
{
    Json::Element const json = payment().toJson(0);
    AllocationCounter const counter;
    for (auto _ : state) {
        ObjectFromJson parsed("tx", json);
        benchmark::DoNotOptimize(parsed.object->size());
    }
    counter.report(state);
}
BENCHMARK(parsePaymentJson);

// The parse and then what reading bytes also does: the template check and the identifier.
void parsePaymentJsonToTransaction(benchmark::State& state)
{
    Json::Element const json = payment().toJson(0);
    AllocationCounter const counter;
    for (auto _ : state) {
        ObjectFromJson parsed("tx", json);
        STTx tx(std::move(*parsed.object));
        benchmark::DoNotOptimize(tx.txId().data());
    }
    counter.report(state);
}
BENCHMARK(parsePaymentJsonToTransaction);

void readPaymentBytes(benchmark::State& state)
{
    Blob const blob = payment().serialized().bytes();
    AllocationCounter const counter;
    for (auto _ : state) {
        STTx tx(SerialIter(blob.data(), blob.size()));
        benchmark::DoNotOptimize(tx.txId().data());
    }
    counter.report(state);
}
BENCHMARK(readPaymentBytes);

} // namespace

BENCHMARK_MAIN();
