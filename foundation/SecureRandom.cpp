#include "foundation/SecureRandom.h"

#include "foundation/Exceptions.h"
#include "foundation/SecureErase.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <random>
#include <stdexcept>

namespace ondine {

namespace {

// OpenSSL reports success of a draw with 1 alone; 0 and -1 (and anything else) mean the
// bytes were not, or not all, produced.
void drawOrThrow(std::mutex& mutex, void* buffer, int size)
{
    int result;
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = RAND_bytes(static_cast<unsigned char*>(buffer), size);
    }
    if (result != 1)
        throwWithLog<std::runtime_error>("Insufficient entropy");
}

} // namespace

SecureRandomEngine::SecureRandomEngine() { stirSystemRandomness(); }

// RAND_cleanup is kept for the OpenSSL versions where it frees the generator; current
// versions clean up by themselves at exit.
SecureRandomEngine::~SecureRandomEngine() { RAND_cleanup(); }

void SecureRandomEngine::stirSystemRandomness()
{
    std::uint32_t pool[128];
    std::random_device device;
    std::generate(std::begin(pool), std::end(pool), [&device] { return static_cast<std::uint32_t>(device()); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        RAND_add(pool, sizeof(pool), 128.0);
    }
    gorm::wipeBytes(pool, sizeof(pool));
}

void SecureRandomEngine::stir(void const* buffer, std::size_t size)
{
    stirSystemRandomness();
    if (buffer != nullptr && size != 0)
        addEntropy(buffer, size, 0.5);
}

void SecureRandomEngine::addEntropy(void const* buffer, std::size_t size, double entropyPerByte)
{
    // RAND_add takes an int count; a longer buffer goes in pieces so no byte count wraps.
    auto const* bytes = static_cast<unsigned char const*>(buffer);
    while (size > 0) {
        int const piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            RAND_add(bytes, piece, piece * entropyPerByte / 8);
        }
        bytes += piece;
        size -= static_cast<std::size_t>(piece);
    }
}

std::uint64_t SecureRandomEngine::operator()()
{
    std::uint64_t value;
    drawOrThrow(mutex_, &value, sizeof(value));
    return value;
}

void SecureRandomEngine::operator()(void* buffer, int size)
{
    if (size == 0)
        return;
    drawOrThrow(mutex_, buffer, size);
}

SecureRandomEngine& secureRandom()
{
    static SecureRandomEngine engine;
    return engine;
}

} // namespace ondine
