// The ledger's own SHA-256, SHA-512 and RIPEMD-160 next to OpenSSL's, on short and long
// inputs, with the time ratio of each pair printed after the run.

#include "bench/PeerRatios.h"

#include "foundation/Digests.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> const& input()
{
    static std::vector<std::uint8_t> const bytes = [] {
        // 1 MiB, the longest size any benchmark asks for, so data plus size never runs past the
        // buffer; each byte is i * 131 + 7 cut to 8 bits.
        std::vector<std::uint8_t> b(std::size_t{1} << 20);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(i * 131 + 7);
        return b;
    }();
    return bytes;
}

template <typename Digester>
void ours(benchmark::State& state)
{
    auto const size = static_cast<std::size_t>(state.range(0));
    std::uint8_t const* data = input().data();
    for (auto _ : state) {
        // A fresh digester each iteration, so the time covers construction, one update and the
        // finish.
        Digester digester;
        digester.update(data, size);
        auto digest = digester.finish();
        benchmark::DoNotOptimize(digest);
    }
    // Gives the report a throughput figure next to the time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The portable SHA-256 compression alone, for processors without SHA extensions: whole
// blocks only, so it is measured on the long input.
void portableSha256(benchmark::State& state)
{
    // Whole 64-byte blocks only: for the 1 MiB input that is 16,384 blocks.
    auto const blocks = static_cast<std::size_t>(state.range(0)) / 64;
    std::uint8_t const* data = input().data();
    for (auto _ : state) {
        // The chain is reset each iteration, so every pass hashes the same blocks from the same
        // start.
        std::uint32_t chain[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                  0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
        gorm::detail::sha256BlocksPortable(chain, data, blocks);
        benchmark::DoNotOptimize(chain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks * 64));
}

void openSsl(benchmark::State& state, char const* algorithm)
{
    auto const size = static_cast<std::size_t>(state.range(0));
    std::uint8_t const* data = input().data();
    // Fetched once, so the loop measures the digest and not the provider look-up.
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, algorithm, nullptr), EVP_MD_free);
    // Allocated once and reinitialised by EVP_DigestInit_ex at the top of each iteration.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || !context) {
        // The reporter drops runs with errors, so printRatios then finds no median for this pair
        // and skips its line.
        state.SkipWithError("OpenSSL digest unavailable");
        return;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(context.get(), md.get(), nullptr);
        EVP_DigestUpdate(context.get(), data, size);
        EVP_DigestFinal_ex(context.get(), digest, &digestSize);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t const shortInput = 64;
    std::int64_t const kibibyte = 1024;
    std::int64_t const longInput = std::int64_t{1} << 20;
    struct Algorithm {
        std::string name;
        char const* openSslName;
        void (*ours)(benchmark::State&);
        std::vector<std::int64_t> sizes;
    };
    std::vector<Algorithm> const algorithms = {
        {"SHA-256", "SHA256", ours<gorm::Sha256Digester>, {shortInput, longInput}},
        {"SHA-256-portable", "SHA256", portableSha256, {longInput}},
        {"SHA-512", "SHA512", ours<gorm::Sha512Digester>, {shortInput, kibibyte, longInput}},
        {"RIPEMD-160", "RIPEMD160", ours<gorm::Ripemd160Digester>, {shortInput, longInput}},
    };

    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto const& algorithm : algorithms) {
        for (std::int64_t size : algorithm.sizes) {
            // fastestRun adds the "min" statistic that the reporter reads into its fastest times
            // when repetitions are asked for.
            bench::fastestRun(benchmark::RegisterBenchmark((algorithm.name + "/ours").c_str(), algorithm.ours))
                ->Arg(size);
            bench::fastestRun(
                benchmark::RegisterBenchmark((algorithm.name + "/openssl").c_str(), openSsl, algorithm.openSslName))
                ->Arg(size);
            std::string const suffix = "/" + std::to_string(size);
            // The names the library gives these benchmarks, the registered name followed by "/"
            // and the argument, so that printRatios can look them up. A name that does not match
            // is silently skipped.
            pairs.emplace_back(algorithm.name + "/ours" + suffix, algorithm.name + "/openssl" + suffix);
        }
    }

    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the program before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only after every run, once ReportRuns has filled the reporter's maps.
    reporter.printRatios("OpenSSL ns", pairs);
    benchmark::Shutdown();
    return 0;
}
