#pragma once

#include "WalletFixture.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>

class WalletMain;

namespace kox::test {

// The server every wallet window connects to from its next connection on. Only a loopback URL is
// taken: anything else fails the running test and leaves the wallet pointed at a loopback port
// where nothing listens, so no test ever reaches beyond this machine.
void useServer(QUrl const& url);

// A server named by a host that is not loopback, which Qt sends through the application's proxy:
// only a name under "example", which no one serves, is taken. The wallet connects to it only
// while the application's proxy is one on loopback (a ProxyDouble, which looks nothing up); a
// connection at any other time goes to noServer() and fails the test, so that no name leaves
// this machine.
void useServerBehindProxy(QUrl const& url);

// A loopback port where nothing listens: every connection is refused. The default.
QUrl noServer();

bool isLoopbackUrl(QUrl const& url);

// A message's text as a server writes it: compact JSON.
QByteArray compact(QJsonObject const& message);

// The close of a ledger as a server streams it, with the figures of an ordinary one: fees of 10
// drops, a reserve of 20 KOX, closed at 24/02/2019 06:08:02 with 12 transactions.
QJsonObject ledgerClosed(qint64 index, QString const& hash = QStringLiteral("ABCDEF"));

// What a server that behaves sends first, the close of ledger 4321, and the status the window
// shows once it has taken it.
extern QByteArray const nextLedger;
extern QString const nextLedgerStatus;

// A wallet test whose store holds one account, a, and that leaves the wallet with no server.
class OneAccountWalletTest : public WalletTest {
protected:
    void SetUp() override
    {
        WalletTest::SetUp();
        writeStore(plainStore({a}, 0));
    }
    void TearDown() override { useServer(noServer()); }

    // Tries the server as the policy has it, a first time and four times more (attempts counts
    // them), and then stays offline saying why; once the server behaves (the test sets behaves
    // here), the user's Reconnect takes the window online at nextLedger. The ends are the
    // wallet's own bounds: the waits before reopening are cut to a few milliseconds.
    void expectGivenUpFiveTimesThenBack(WalletMain& window, std::function<int()> const& attempts, QString const& status,
                                        bool& behaves);
    // The same for a server that behave makes behave, such as a double run apart.
    void expectGivenUpFiveTimesThenBack(WalletMain& window, std::function<int()> const& attempts, QString const& status,
                                        std::function<void()> const& behave);

    TestKey const a = testKey(1);
};

} // namespace kox::test
