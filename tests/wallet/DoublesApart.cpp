/*
 * Starts the doubles' program as its own process and runs a case against it over ws, then over
 * wss. The wss pass puts a self-signed certificate and key, as PEM text, in front of the caller's
 * options, and the sockets trust that certificate meanwhile.
 */
#include "DoublesApart.h"

#include "TestTls.h"

#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

namespace kox::test {

std::unique_ptr<DoubleProcess> doublesApart(QStringList const& options)
{
    auto started = std::make_unique<DoubleProcess>(QStringLiteral(KOX_TEST_DOUBLES_PROGRAM), options);
    EXPECT_FALSE(started->url().isEmpty()) << started->failure().toStdString();
    return started;
}

void overWsAndWssApart(QStringList const& options, std::function<void(DoubleProcess&)> const& run)
{
    QSslConfiguration const tls = selfSignedTls();
    TrustedForTests const trusted(tls);
    for (bool const overTls : {false, true}) {
        SCOPED_TRACE(overTls ? "wss" : "ws");
        QStringList const withTls =
            QStringList{"--tls", QString::fromLatin1(tls.localCertificate().toPem()), QString::fromLatin1(tls.privateKey().toPem())} + options;
        std::unique_ptr<DoubleProcess> const server = doublesApart(overTls ? withTls : options);
        // A double that gave no url has already failed the test, so the case is skipped for that
        // pass.
        if (!server->url().isEmpty())
            run(*server);
    }
}

} // namespace kox::test
