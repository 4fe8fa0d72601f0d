#include "foundation/SecureRandom.h"
#include "tests/support/CapturingSink.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for OpenSSL's generator that records what the engine asks of it and answers
// draws with a chosen result. The method interface is deprecated in OpenSSL 3 but is the
// one way to make the generator fail on demand.
struct FakeGenerator {
    struct Added {
        std::size_t size;
        double entropy;
        bool operator==(Added const& other) const { return size == other.size && entropy == other.entropy; }
    };
    static inline std::vector<Added> added;
    static inline std::vector<int> drawSizes;
    static inline int drawResult = 1;

    static int bytes(unsigned char* buffer, int size)
    {
        drawSizes.push_back(size);
        if (drawResult == 1) {
            for (int i = 0; i < size; ++i)
                buffer[i] = static_cast<unsigned char>(i + 1);
        }
        return drawResult;
    }
    static int add(void const*, int size, double entropy)
    {
        added.push_back({static_cast<std::size_t>(size), entropy});
        return 1;
    }
    static int status() { return 1; }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

RAND_METHOD const fakeMethod = {nullptr, FakeGenerator::bytes, nullptr, FakeGenerator::add, FakeGenerator::bytes,
                                FakeGenerator::status};

class SecureRandomWithFakeGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeGenerator::added.clear();
        FakeGenerator::drawSizes.clear();
        FakeGenerator::drawResult = 1;
        previous_ = RAND_get_rand_method();
        ASSERT_EQ(RAND_set_rand_method(&fakeMethod), 1);
    }
    void TearDown() override { RAND_set_rand_method(previous_); }

private:
    RAND_METHOD const* previous_ = nullptr;
};

#pragma GCC diagnostic pop

using Added = FakeGenerator::Added;

} // namespace

TEST(SecureRandomEngine, drawsDifferAlsoAcrossThreads)
{
    ondine::SecureRandomEngine& engine = ondine::secureRandom();
    EXPECT_EQ(&engine, &ondine::secureRandom());
    EXPECT_NE(engine(), engine());

    std::vector<std::uint64_t> draws(8 * 64);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t)
        threads.emplace_back([&engine, &draws, t] {
            for (std::size_t i = 0; i < 64; ++i)
                draws[t * 64 + i] = engine();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<std::uint64_t>(draws.begin(), draws.end()).size(), draws.size());
}

TEST(SecureRandomEngine, fillsBuffersAndLeavesAnEmptyOneAlone)
{
    ondine::SecureRandomEngine& engine = ondine::secureRandom();
    std::array<std::uint8_t, 64> first{}, second{};
    engine(first.data(), static_cast<int>(first.size()));
    engine(second.data(), static_cast<int>(second.size()));
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::uint8_t, 64>{}));

    std::uint8_t untouched = 0x5A;
    engine(&untouched, 0);
    EXPECT_EQ(untouched, 0x5A);
}

TEST_F(SecureRandomWithFakeGenerator, stirAddsSystemRandomnessThenCallerBytes)
{
    ondine::SecureRandomEngine engine;
    std::uint8_t const bytes[16] = {};
    struct Case {
        void const* buffer;
        std::size_t size;
        std::vector<Added> expected;
    };
    std::vector<Case> const cases = {
        {nullptr, 0, {{512, 128.0}}},
        {nullptr, 16, {{512, 128.0}}},
        {bytes, 0, {{512, 128.0}}},
        {bytes, 16, {{512, 128.0}, {16, 1.0}}},
    };
    EXPECT_EQ(FakeGenerator::added, (std::vector<Added>{{512, 128.0}})) << "the constructor stirs";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        FakeGenerator::added.clear();
        engine.stir(cases[i].buffer, cases[i].size);
        EXPECT_EQ(FakeGenerator::added, cases[i].expected) << "case " << i;
    }
}

TEST_F(SecureRandomWithFakeGenerator, addEntropyEstimatesInBytes)
{
    ondine::SecureRandomEngine engine;
    FakeGenerator::added.clear();
    std::vector<std::uint8_t> const bytes(100);
    engine.addEntropy(bytes.data(), 100, 2.0);
    engine.addEntropy(bytes.data(), 32, 8.0);
    EXPECT_EQ(FakeGenerator::added, (std::vector<Added>{{100, 25.0}, {32, 32.0}}));
}

TEST_F(SecureRandomWithFakeGenerator, drawsPassTheGeneratorBytesThrough)
{
    ondine::SecureRandomEngine engine;
    std::uint64_t expected;
    std::uint8_t const bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(&expected, bytes, sizeof(expected));
    EXPECT_EQ(engine(), expected);

    std::array<std::uint8_t, 5> buffer{};
    engine(buffer.data(), 5);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(FakeGenerator::drawSizes, (std::vector<int>{8, 5}));
}

// Only a result of exactly 1 is success: 0, -1 (not supported) and any other value throw,
// are logged like every other exception, and the engine keeps working afterwards.
TEST_F(SecureRandomWithFakeGenerator, everyResultButOneThrowsInsufficientEntropy)
{
    ondine::SecureRandomEngine engine;
    for (int result : {0, -1, 2}) {
        FakeGenerator::drawResult = result;
        kox::test::ScopedDiagnosticCapture capture(gorm::warning);
        std::array<std::uint8_t, 16> buffer{};
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    engine();
                else
                    engine(buffer.data(), static_cast<int>(buffer.size()));
                ADD_FAILURE() << "result " << result << " did not throw";
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "Insufficient entropy") << "result " << result;
            }
        }
        EXPECT_EQ(capture.texts(), std::vector<std::string>(
                                       2, "Throwing exception of type std::runtime_error: Insufficient entropy"))
            << "result " << result;
    }
    FakeGenerator::drawResult = 1;
    EXPECT_NO_THROW(engine());
}
