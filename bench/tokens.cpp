// Account texts through the library next to the same tokens made with the textbook per-byte
// base-58 conversion and the same checksum, with the time ratio of each pair printed after the
// run; and the account-text cache.

#include "bench/PeerRatios.h"

#include "protocol/Tokens.h"
#include "tests/support/PerByteBase58.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ondine;

// A rotating set of accounts with no zero bytes at the front and some with several.
std::vector<AccountIdentifier> const& accounts()
{
    // Built once on first use. Each account comes from the digest of four bytes that start with
    // the index, so the 64 accounts differ.
    static std::vector<AccountIdentifier> const list = [] {
        std::vector<AccountIdentifier> out;
        for (std::uint32_t i = 0; i < 64; ++i) {
            std::uint8_t const seed[4] = {static_cast<std::uint8_t>(i), 0x5A, 0xA5, 0x0F};
            Bits256 const digest = truncatedSha512(Slice(seed, sizeof seed));
            AccountIdentifier account(digest.data());
            // Zeroes the first i % 4 bytes: i = 0 leaves none, and i = 7 or i = 63 zeroes three.
            // Leading zero bytes take the separate leading-zero path of base-58, so both paths are
            // timed.
            for (std::uint32_t zero = 0; zero < i % 4; ++zero)
                account[zero] = 0;
            out.push_back(account);
        }
        return out;
    }();
    return list;
}

std::vector<std::string> const& accountTexts()
{
    // Library encodings of accounts() in the same order. They are the inputs to both decode
    // benchmarks and the expected results of main's agreement check.
    static std::vector<std::string> const texts = [] {
        std::vector<std::string> out;
        for (auto const& account : accounts())
            out.push_back(accountToText(account));
        return out;
    }();
    return texts;
}

std::string referenceAccountText(AccountIdentifier const& account)
{
    // The token is a tag byte, the account bytes, then four checksum bytes: 1 +
    // AccountIdentifier::size() + 4 bytes in all.
    std::string token(1, static_cast<char>(TokenTag::Account));
    token.append(reinterpret_cast<char const*>(account.data()), account.size());
    char checksum[4];
    tokenChecksum(checksum, token.data(), token.size());
    token.append(checksum, sizeof checksum);
    // Encodes with alphabet 0, the same one whose inverse table referenceAccountFromText decodes
    // with.
    return kox::test::perByteBase58Encode(token, base58Alphabet[0]);
}

std::optional<AccountIdentifier> referenceAccountFromText(std::string const& text)
{
    auto const token = kox::test::perByteBase58Decode(text, base58Inverse[0]);
    // Rejects a failed decode, a length that is not tag + account + checksum, or a tag byte other
    // than 0.
    if (!token || token->size() != 1 + AccountIdentifier::size() + 4 || (*token)[0] != 0)
        return std::nullopt;
    char checksum[4];
    // Recomputes the checksum over everything but the last four bytes and requires it to match
    // them exactly.
    tokenChecksum(checksum, token->data(), token->size() - 4);
    if (std::memcmp(checksum, token->data() + token->size() - 4, 4) != 0)
        return std::nullopt;
    // The account starts just after the tag byte.
    return AccountIdentifier(token->data() + 1);
}

void accountEncode(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = accountToText(accounts()[i++ % accounts().size()]);
        benchmark::DoNotOptimize(text.data());
    }
}

void accountEncodePerByte(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = referenceAccountText(accounts()[i++ % accounts().size()]);
        benchmark::DoNotOptimize(text.data());
    }
}

void accountDecode(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        auto account = accountFromText(accountTexts()[i++ % accountTexts().size()]);
        benchmark::DoNotOptimize(account);
    }
}

void accountDecodePerByte(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        auto account = referenceAccountFromText(accountTexts()[i++ % accountTexts().size()]);
        benchmark::DoNotOptimize(account);
    }
}

void accountCachedText(benchmark::State& state)
{
    // The loop cycles through the same 64 accounts, so after the first 64 iterations every lookup
    // repeats an account already passed to the cache.
    AccountTextCache cache(128);
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = cache.toText(accounts()[i++ % accounts().size()]);
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is timed, checks both directions for all 64 accounts. Exits with status 1 on
    // the first mismatch, so a ratio only ever compares conversions that give the same results.
    for (std::size_t i = 0; i < accounts().size(); ++i) {
        if (referenceAccountText(accounts()[i]) != accountTexts()[i] ||
            referenceAccountFromText(accountTexts()[i]) != accounts()[i]) {
            std::fprintf(stderr, "the per-byte conversion disagrees with the library\n");
            return 1;
        }
    }
    // The registered names are the keys printRatios pairs up below, so renaming one here means
    // renaming it there too.
    bench::fastestRun(benchmark::RegisterBenchmark("accountEncode/ours", accountEncode));
    bench::fastestRun(benchmark::RegisterBenchmark("accountEncode/perByte", accountEncodePerByte));
    bench::fastestRun(benchmark::RegisterBenchmark("accountDecode/ours", accountDecode));
    bench::fastestRun(benchmark::RegisterBenchmark("accountDecode/perByte", accountDecodePerByte));
    benchmark::RegisterBenchmark("accountCachedText", accountCachedText);

    // Initialize runs after registration and takes the benchmark flags out of argv. Anything left
    // over ends the program with status 1 before any run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Passing the reporter lets it collect each run's timing. printRatios can then set each "ours"
    // run beside its "perByte" peer. accountCachedText is in neither pair.
    bench::PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("per-byte ns", {{"accountEncode/ours", "accountEncode/perByte"},
                                         {"accountDecode/ours", "accountDecode/perByte"}});
    benchmark::Shutdown();
    return 0;
}
