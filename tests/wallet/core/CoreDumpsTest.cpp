#include "WalletFixture.h"
#include "support/qt/EventWait.h"
#include "tests/support/MachineSkip.h"

#include "wallet/core/CoreDumps.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kox::test;

namespace {

// What a process allows: whether it may dump core, and its core size limits.
struct CoreState {
    int dumpable;
    rlim_t soft;
    rlim_t hard;
};

// The limits of the wallet's process as the kernel shows them; both texts are empty until read.
struct ShownLimits {
    QString soft;
    QString hard;
};

ShownLimits coreLimitsOf(qint64 pid)
{
    QFile limits(QString("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    QRegularExpressionMatch const line =
        QRegularExpression("^Max core file size\\s+(\\S+)\\s+(\\S+)", QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(limits.readAll()));
    return line.hasMatch() ? ShownLimits{line.captured(1), line.captured(2)} : ShownLimits{};
}

} // namespace

TEST(CoreDumps, AreTurnedOffForTheProcessThatWouldOtherwiseDumpAnySize)
{
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A process that could dump core as large as it likes, until the wallet's call.
        rlimit open{};
        ::getrlimit(RLIMIT_CORE, &open);
        open.rlim_cur = open.rlim_max;
        ::setrlimit(RLIMIT_CORE, &open);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        bool const done = disableCoreDumps();
        rlimit after{};
        ::getrlimit(RLIMIT_CORE, &after);
        CoreState const state{::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), after.rlim_cur, after.rlim_max};
        bool const written = ::write(channel[1], &state, sizeof state) == static_cast<ssize_t>(sizeof state);
        ::_exit(done && written ? 0 : 1);
    }
    ::close(channel[1]);
    CoreState state{-1, 1, 1};
    ASSERT_EQ(::read(channel[0], &state, sizeof state), static_cast<ssize_t>(sizeof state));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(state.dumpable, 0);
    EXPECT_EQ(state.soft, 0u);
    EXPECT_EQ(state.hard, 0u);
}

class WalletProgram : public WalletTest {};

TEST_F(WalletProgram, StartsWithCoreDumpsTurnedOff)
{
    // The program starts with this process's limits: a hard limit of 0 here would read as the
    // wallet's own doing.
    rlimit inherited{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &inherited), 0);
    if (inherited.rlim_max == 0)
        KOX_SKIP_ON_THIS_MACHINE("every process here has a core size hard limit of 0, so the wallet's own limit "
                                 "cannot be told from it");
    // With no key store the program waits in its first-run dialog, before any connection.
    QProcess wallet;
    wallet.setProgram(KOX_WALLET_PROGRAM);
    wallet.start();
    ASSERT_TRUE(wallet.waitForStarted());
    // The hard limit is what tells the wallet's own limit from the one this test passed on.
    ShownLimits shown;
    bool const turnedOff = waitUntil([&] {
        shown = coreLimitsOf(wallet.processId());
        return shown.hard == "0";
    });
    wallet.kill();
    wallet.waitForFinished();
    EXPECT_TRUE(turnedOff) << "soft " << shown.soft.toStdString() << ", hard " << shown.hard.toStdString();
    EXPECT_EQ(shown.soft, "0");
}
