#pragma once

#include "support/qt/RawFrameServer.h"

#include <QSslConfiguration>

#include <functional>

namespace kox::test {

// A self-signed certificate and key for 127.0.0.1 that no one trusts.
QSslConfiguration selfSignedTls();

// While it lives, the sockets made after it trust the certificate of tls alone, as the wallet
// trusts a network server through the system's authorities; then the default comes back.
class TrustedForTests {
public:
    explicit TrustedForTests(QSslConfiguration const& tls);
    ~TrustedForTests();
    TrustedForTests(TrustedForTests const&) = delete;
    TrustedForTests& operator=(TrustedForTests const&) = delete;

private:
    QSslConfiguration const before_;
};

// Runs the case against a fresh raw frame server over ws, then over wss with a self-signed
// certificate that the sockets trust meanwhile: a TLS socket counts what it has encrypted apart.
void overWsAndWss(std::function<void(RawFrameServer&)> const& run);

} // namespace kox::test
