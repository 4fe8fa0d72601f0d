/*
 * Replaces OpenSSL's RAND method with one whose byte draws count themselves and return a preset
 * result, and restores the previous method on destruction. The result and the count are
 * process-wide atomics, so a second live instance resets both, and draws() reports on the latest
 * one.
 */
#include "tests/support/FakeRandom.h"

#include <openssl/rand.h>

#include <atomic>

namespace kox::test {

namespace {

std::atomic<int> drawResult{1};
std::atomic<int> drawCount{0};

int fakeBytes(unsigned char* buffer, int size)
{
    ++drawCount;
    if (drawResult == 1) {
        // Any other result leaves the buffer untouched, so callers see whatever it held before.
        for (int i = 0; i < size; ++i)
            buffer[i] = static_cast<unsigned char>(i + 1);
    }
    return drawResult;
}

int fakeAdd(void const*, int, double) { return 1; }
int fakeSeed(void const*, int) { return 1; }
int fakeStatus() { return 1; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// In OpenSSL's field order: seed, bytes, cleanup, add, pseudo-random bytes, status; both kinds of
// byte draw go to fakeBytes.
RAND_METHOD const fakeMethod = {fakeSeed, fakeBytes, nullptr, fakeAdd, fakeBytes, fakeStatus};
#pragma GCC diagnostic pop

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

ScopedFakeRandom::ScopedFakeRandom(int result) : previous_(RAND_get_rand_method())
{
    drawResult = result;
    // Reset so that draws() counts only the draws made under this instance.
    drawCount = 0;
    RAND_set_rand_method(&fakeMethod);
}

ScopedFakeRandom::~ScopedFakeRandom()
{
    RAND_set_rand_method(static_cast<RAND_METHOD const*>(previous_));
}

#pragma GCC diagnostic pop

int ScopedFakeRandom::draws()
{
    return drawCount;
}

} // namespace kox::test
