#pragma once

#include "WalletFixture.h"

#include <QUrl>

namespace kox::test {

// The server every wallet window connects to from its next connection on. Only a loopback URL is
// taken: anything else fails the running test and leaves the wallet pointed at a loopback port
// where nothing listens, so no test ever reaches beyond this machine.
void useServer(QUrl const& url);

// A loopback port where nothing listens: every connection is refused. The default.
QUrl noServer();

bool isLoopbackUrl(QUrl const& url);

// A wallet test whose store holds one account, a, and that leaves the wallet with no server.
class OneAccountWalletTest : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        writeStore(plainStore({a}, 0));
    }
    void TearDown() override { useServer(noServer()); }

    TestKey const a = testKey(1);
};

} // namespace kox::test
