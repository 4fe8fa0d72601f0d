#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ondine {

// A thread-safe front to OpenSSL's random generator, the source of every new seed and
// secret key. Each call into OpenSSL is made under the engine's lock. A draw either
// delivers random bytes or throws std::runtime_error "Insufficient entropy"; it never
// hands back bytes OpenSSL did not fill.
class SecureRandomEngine {
public:
    // Stirs the system's randomness into OpenSSL's pool.
    SecureRandomEngine();
    ~SecureRandomEngine();
    SecureRandomEngine(SecureRandomEngine const&) = delete;
    SecureRandomEngine& operator=(SecureRandomEngine const&) = delete;

    // Fresh system randomness, then the caller's bytes (when there are any) at half a bit
    // of entropy per byte.
    void stir(void const* buffer = nullptr, std::size_t size = 0);

    void addEntropy(void const* buffer, std::size_t size, double entropyPerByte);

    // 64 random bits in the machine's byte order.
    std::uint64_t operator()();

    void operator()(void* buffer, int size);

private:
    void stirSystemRandomness();

    std::mutex mutex_;
};

// The process-wide engine, made on first use and destroyed at exit.
SecureRandomEngine& secureRandom();

} // namespace ondine
