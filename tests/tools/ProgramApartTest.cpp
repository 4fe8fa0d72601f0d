#include "support/qt/EventWait.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Whether that process still runs: one that has ended but is not yet reaped runs no more.
bool runs(qint64 id)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    QByteArray const line = stat.readAll();
    // The state follows the command's name, which is in brackets and may hold anything.
    int const nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 || line.mid(nameEnd + 2, 1) != "Z";
}

} // namespace

// A test killed, crashed or timed out leaves no server or double behind it, listening and taking a
// core from the tests after it, however little the program has to say meanwhile.
TEST(ProgramApart, EndsWithTheProcessThatRanItHoweverThatEnds)
{
    struct Case {
        char const* name;
        QStringList program;
    };
    Case const cases[] = {
        {"the ledger server, with no client", {KOX_LEDGER_SERVER_PROGRAM, "--port", "0"}},
        {"a double", {KOX_TEST_DOUBLES_PROGRAM}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess test;
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test.start(KOX_TEST_DOUBLES_PROGRAM, QStringList{"--run-apart"} + c.program);
        qint64 apart = 0;
        while (apart == 0 && test.waitForReadyRead(30000))
            while (test.canReadLine()) {
                QByteArray const line = test.readLine().trimmed();
                if (line.startsWith("apart "))
                    apart = line.mid(6).toLongLong();
            }
        ASSERT_GT(apart, 0) << test.errorString().toStdString();
        ASSERT_TRUE(runs(apart));

        test.kill();
        ASSERT_TRUE(test.waitForFinished(30000));
        EXPECT_TRUE(kox::test::waitUntil([&] { return !runs(apart); }, 30000));
    }
}
