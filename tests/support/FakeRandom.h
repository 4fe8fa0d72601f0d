#pragma once

namespace kox::test {

// Stands in for OpenSSL's random generator while it lives. Every draw answers `result`; with 1
// it fills the buffer with 1, 2, 3, ... so a test can tell where bytes came from. The method
// interface is deprecated in OpenSSL 3 but is the one way to make the generator fail on demand.
class ScopedFakeRandom {
public:
    explicit ScopedFakeRandom(int result);
    ~ScopedFakeRandom();
    ScopedFakeRandom(ScopedFakeRandom const&) = delete;
    ScopedFakeRandom& operator=(ScopedFakeRandom const&) = delete;

    static int draws();

private:
    void const* previous_;
};

} // namespace kox::test
