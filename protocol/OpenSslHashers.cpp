/*
 * Wraps one OpenSSL EVP digest context in a hasher whose digest size is fixed at compile time. The
 * constructor creates and initialises the context, update feeds bytes, and finish writes the
 * digest and checks its length. Every failure is logged and thrown as std::runtime_error.
 */
#include "protocol/OpenSslHashers.h"

#include "foundation/Exceptions.h"

#include <stdexcept>

namespace ondine {

namespace detail {

template <std::size_t Size>
OpenSslHasher<Size>::OpenSslHasher(EVP_MD const* digest) : context_(EVP_MD_CTX_new())
{
    if (context_ == nullptr)
        throwWithLog<std::runtime_error>("EVP_MD_CTX_new() failed");
    if (digest == nullptr || EVP_DigestInit_ex(context_, digest, nullptr) != 1) {
        // A constructor that throws never reaches the destructor, so the context is freed here
        // first.
        EVP_MD_CTX_free(context_);
        throwWithLog<std::runtime_error>("EVP_DigestInit_ex() failed");
    }
}

template <std::size_t Size>
void OpenSslHasher<Size>::update(void const* data, std::size_t size)
{
    if (EVP_DigestUpdate(context_, data, size) != 1)
        throwWithLog<std::runtime_error>("EVP_DigestUpdate() failed");
}

template <std::size_t Size>
typename OpenSslHasher<Size>::result_type OpenSslHasher<Size>::finish()
{
    result_type result;
    unsigned int size = 0;
    // A length other than Size, say 32 bytes inside OpenSslHasher<64>, counts as a failure.
    if (EVP_DigestFinal_ex(context_, result.data(), &size) != 1 || size != Size)
        throwWithLog<std::runtime_error>("EVP_DigestFinal_ex() failed");
    return result;
}

template class OpenSslHasher<20>;
template class OpenSslHasher<32>;
template class OpenSslHasher<64>;

} // namespace detail

OpenSslSha256Hasher::OpenSslSha256Hasher() : OpenSslHasher(EVP_sha256()) {}

OpenSslSha512Hasher::OpenSslSha512Hasher() : OpenSslHasher(EVP_sha512()) {}

OpenSslRipemd160Hasher::OpenSslRipemd160Hasher() : OpenSslHasher(EVP_ripemd160()) {}

} // namespace ondine
