/*
 * Each operand list is built once by a function-local static, from a fixed seed, so every run sees
 * the same numbers. The run template pairs entries of two lists, and reportAllocations turns the
 * AllocationCounter's totals into per-iteration counters. The two bare multiply-divide benchmarks
 * instead cycle through triples built from the issued mantissas, so they and the amount operations
 * work on numbers of the same size.
 */
#include "protocol/AmountArithmetic.h"
#include "protocol/Currency.h"
#include "protocol/STAmount.h"

#include "bench/AllocationCounting.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

// Sums, products and quotients of native and issued amounts, and the 128-bit multiply-divide
// beneath them, next to a bare 128-bit multiply and divide with no library code around it.
// Each run also counts the heap allocations per operation, which should be none.

namespace {

using namespace ondine;

// Every index below is taken modulo this, so each operand list must hold at least setSize entries;
// the lists are built with exactly that many.
constexpr std::size_t setSize = 64;

CurrencyIssuer const& usd()
{
    static CurrencyIssuer const pair = [] {
        // Built on the first call only; the issuer is a default identifier with byte 19 set to 1.
        AccountIdentifier issuer;
        issuer[19] = 1;
        return CurrencyIssuer(currencyFromText("USD"), issuer);
    }();
    return pair;
}

// Operands drawn once, so that no run works on the same numbers over and over; kept to values
// whose products and quotients stay in range.
std::vector<STAmount> const& nativeOperands()
{
    static std::vector<STAmount> const list = [] {
        // Seed 1 gives the same draw on every run: magnitudes from 1 to 3,000,000,000, and a
        // random sign for each.
        std::mt19937_64 random(1);
        std::vector<STAmount> out;
        for (std::size_t i = 0; i < setSize; ++i)
            out.emplace_back(1 + random() % 3000000000ULL, random() % 2 == 0);
        return out;
    }();
    return list;
}

std::vector<STAmount> const& issuedOperands()
{
    static std::vector<STAmount> const list = [] {
        std::mt19937_64 random(2);
        std::vector<STAmount> out;
        for (std::size_t i = 0; i < setSize; ++i) {
            // The mantissa falls in [minMantissa, 10 * minMantissa), and the exponent, random() %
            // 21 - 25, runs from -25 to -5.
            std::uint64_t const mantissa = STAmount::minMantissa + random() % (9 * STAmount::minMantissa);
            out.emplace_back(usd(), mantissa, static_cast<int>(random() % 21) - 25, random() % 2 == 0);
        }
        return out;
    }();
    return list;
}

// The positive native operands only: a native product of a negative one throws.
std::vector<STAmount> const& positiveNativeOperands()
{
    static std::vector<STAmount> const list = [] {
        std::vector<STAmount> out;
        for (auto const& amount : nativeOperands())
            out.emplace_back(amount.mantissa(), false);
        return out;
    }();
    return list;
}

struct Triple {
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t c;
};

// Mantissas as the amount operations pass them: 16 digits by 10^17, over 16 digits.
std::vector<Triple> const& triples()
{
    static std::vector<Triple> const list = [] {
        std::vector<Triple> out;
        for (auto const& amount : issuedOperands())
            out.push_back({amount.mantissa(), 100000000000000000ULL, issuedOperands()[out.size() / 2].mantissa()});
        return out;
    }();
    return list;
}

void reportAllocations(benchmark::State& state, bench::AllocationCounter const& allocations)
{
    // A fixed figure, printed beside the timings.
    state.counters["amount_bytes"] = static_cast<double>(sizeof(STAmount));
    state.counters["allocations_per_op"] = allocations.countPerIteration(state);
}

template <typename Operation>
void run(benchmark::State& state, std::vector<STAmount> const& left, std::vector<STAmount> const& right,
         Operation operation)
{
    // The operand lists are already built when run is called, because they are its arguments, so
    // their allocations fall before this snapshot.
    bench::AllocationCounter const allocations;
    std::size_t i = 0;
    for (auto _ : state) {
        // Because 7 and 64 share no factor, the right index also visits all 64 entries, in another
        // order: i = 0 pairs entries 0 and 3, and i = 1 pairs 1 and 10. When both lists are the
        // same list, an amount is thus never paired with itself.
        STAmount result = operation(left[i % setSize], right[(i * 7 + 3) % setSize]);
        benchmark::DoNotOptimize(result);
        ++i;
    }
    reportAllocations(state, allocations);
}

void bareMulDiv(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        Triple t = triples()[i++ % setSize];
        // DoNotOptimize on the operands keeps the compiler from computing the quotient ahead of
        // time.
        benchmark::DoNotOptimize(t);
        // The product needs 128 bits, since about 10^16 times 10^17 is far above 2^64; only the
        // quotient is narrowed.
        auto const quotient = static_cast<std::uint64_t>((static_cast<unsigned __int128>(t.a) * t.b) / t.c);
        benchmark::DoNotOptimize(quotient);
    }
}
BENCHMARK(bareMulDiv);

void libraryMulDiv128(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        Triple t = triples()[i++ % setSize];
        benchmark::DoNotOptimize(t);
        // The same triples as bareMulDiv, so the two times compare directly.
        benchmark::DoNotOptimize(mulDiv128(t.a, t.b, t.c));
    }
}
BENCHMARK(libraryMulDiv128);

void nativeSum(benchmark::State& state)
{
    run(state, nativeOperands(), nativeOperands(), [](STAmount const& a, STAmount const& b) { return a + b; });
}
BENCHMARK(nativeSum);

void issuedSum(benchmark::State& state)
{
    run(state, issuedOperands(), issuedOperands(), [](STAmount const& a, STAmount const& b) { return a + b; });
}
BENCHMARK(issuedSum);

void nativeProduct(benchmark::State& state)
{
    run(state, positiveNativeOperands(), positiveNativeOperands(), [](STAmount const& a, STAmount const& b) {
        return multiplyAmounts(a, b, nativeCurrencyIssuer());
    });
}
BENCHMARK(nativeProduct);

void issuedProduct(benchmark::State& state)
{
    run(state, issuedOperands(), issuedOperands(),
        [](STAmount const& a, STAmount const& b) { return multiplyAmounts(a, b, usd()); });
}
BENCHMARK(issuedProduct);

void issuedProductRounded(benchmark::State& state)
{
    run(state, issuedOperands(), issuedOperands(),
        [](STAmount const& a, STAmount const& b) { return multiplyAmountsRounded(a, b, usd(), true); });
}
BENCHMARK(issuedProductRounded);

void nativeQuotient(benchmark::State& state)
{
    // Native operands here may be negative; the result takes usd() as its issuer argument, as the
    // issued quotients do.
    run(state, nativeOperands(), nativeOperands(),
        [](STAmount const& a, STAmount const& b) { return divideAmounts(a, b, usd()); });
}
BENCHMARK(nativeQuotient);

void issuedQuotient(benchmark::State& state)
{
    run(state, issuedOperands(), issuedOperands(),
        [](STAmount const& a, STAmount const& b) { return divideAmounts(a, b, usd()); });
}
BENCHMARK(issuedQuotient);

void issuedQuotientRounded(benchmark::State& state)
{
    run(state, issuedOperands(), issuedOperands(),
        [](STAmount const& a, STAmount const& b) { return divideAmountsRounded(a, b, usd(), false); });
}
BENCHMARK(issuedQuotientRounded);

} // namespace

// Supplies main, in the one source file that includes the allocation-counting replacements.
BENCHMARK_MAIN();
