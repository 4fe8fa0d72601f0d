/*
 * Builds a throwaway TLS identity with OpenSSL and hands it to Qt, so tests can run wss servers on
 * 127.0.0.1. selfSignedTls makes a P-256 key and a certificate signed by that same key, then
 * writes both as PEM into memory buffers that QSslCertificate and QSslKey parse. TrustedForTests
 * swaps Qt's default configuration for one trusting only that certificate, and restores it on
 * destruction. overWsAndWss keeps that trust in place across one plain run and one TLS run of the
 * same case.
 */
#include "TestTls.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kox::test {

namespace {

// Adapts an OpenSSL free function to a unique_ptr deleter, so every object built below is freed on
// each return path.
template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};

QByteArray pemOf(BIO* bio)
{
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, which is not null-terminated, so the returned
    // size is passed on; QByteArray copies the bytes before the BIO is freed.
    long const size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<int>(size));
}

} // namespace

QSslConfiguration selfSignedTls()
{
    std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY, EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Freed<X509, X509_free>> certificate(X509_new());
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(key && certificate);
    // Version value 2 means X.509 v3, which the subjectAltName extension below needs.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from an hour before now to a day after, so small clock differences do not make it not
    // yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("127.0.0.1"), -1, -1, 0);
    // Issuer set to the subject name makes the certificate self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Freed<X509_EXTENSION, X509_EXTENSION_free>> altName(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    X509_add_ext(certificate.get(), altName.get(), -1);
    EXPECT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);

    std::unique_ptr<BIO, Freed<BIO, BIO_free_all>> certificateText(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, Freed<BIO, BIO_free_all>> keyText(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificateText.get(), certificate.get());
    PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pemOf(certificateText.get())));
    tls.setPrivateKey(QSslKey(pemOf(keyText.get()), QSsl::Ec));
    // The server side asks no certificate of its clients.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

TrustedForTests::TrustedForTests(QSslConfiguration const& tls) : before_(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = before_;
    // The CA list is replaced, not extended, so while this object lives no system authority is
    // trusted, only this certificate.
    trusting.setCaCertificates({tls.localCertificate()});
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedForTests::~TrustedForTests()
{
    QSslConfiguration::setDefaultConfiguration(before_);
}

void overWsAndWss(std::function<void(RawFrameServer&)> const& run)
{
    QSslConfiguration const tls = selfSignedTls();
    // Trust spans both passes; the ws pass does not use it.
    TrustedForTests const trusted(tls);
    for (bool const overTls : {false, true}) {
        SCOPED_TRACE(overTls ? "wss" : "ws");
        // A fresh server for each pass, destroyed at the end of its iteration before the next one
        // starts.
        auto const server = overTls ? std::make_unique<RawFrameServer>(tls) : std::make_unique<RawFrameServer>();
        run(*server);
    }
}

} // namespace kox::test
