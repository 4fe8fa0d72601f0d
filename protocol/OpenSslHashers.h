#pragma once

#include "foundation/Bytes.h"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>

// SHA-256, SHA-512 and RIPEMD-160 computed by OpenSSL, beside the library's own digesters.
// Each holds one OpenSSL digest context; OpenSSL cleanses the context when it is freed.

namespace ondine {

namespace detail {

template <std::size_t Size>
class OpenSslHasher {
public:
    using result_type = std::array<std::uint8_t, Size>;

    OpenSslHasher(OpenSslHasher const&) = delete;
    OpenSslHasher& operator=(OpenSslHasher const&) = delete;
    ~OpenSslHasher() { EVP_MD_CTX_free(context_); }

    void update(void const* data, std::size_t size);
    void update(Slice bytes) { update(bytes.data(), bytes.size()); }
    result_type finish();

protected:
    explicit OpenSslHasher(EVP_MD const* digest);

private:
    EVP_MD_CTX* context_;
};

extern template class OpenSslHasher<20>;
extern template class OpenSslHasher<32>;
extern template class OpenSslHasher<64>;

} // namespace detail

class OpenSslSha256Hasher : public detail::OpenSslHasher<32> {
public:
    OpenSslSha256Hasher();
};

class OpenSslSha512Hasher : public detail::OpenSslHasher<64> {
public:
    OpenSslSha512Hasher();
};

class OpenSslRipemd160Hasher : public detail::OpenSslHasher<20> {
public:
    OpenSslRipemd160Hasher();
};

} // namespace ondine
