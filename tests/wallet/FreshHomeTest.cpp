/*
 * Runs this same test program again as a child process, with HOME set to a temporary folder whose
 * Documents already holds a key store, and checks that the child passes its one selected test
 * without touching that folder. The child is given none of the KOX_FRESH_HOME and XDG variables,
 * so, as when it is started from a shell, only HOME can lead it to a Documents folder.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The wallet tests write and delete key stores in the Documents folder of HOME. Started by hand
// from a shell, outside CTest, the program must still keep away from the caller's own.
TEST(FreshHome, ProgramStartedByHandLeavesTheCallersDocumentsAlone)
{
    QTemporaryDir home;
    QString const documents = home.filePath("Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    QByteArray const store = R"({"the wallet": "of the person at the keyboard"})";
    {
        QFile file(documents + "/keyStore.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(store);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed so the child inherits no path settings from this process's own environment; only the
    // HOME set below remains.
    for (char const* name : {"KOX_FRESH_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    environment.insert("HOME", home.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Startup.OfflineDisplayStateRightAfterStart"});
    // A child that hangs fails here after 120 seconds instead of blocking the run.
    ASSERT_TRUE(program.waitForFinished(120000));
    QByteArray const output = program.readAllStandardOutput() + program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    // An exit code of 0 alone would also pass when the filter matches no test, so the summary must
    // report exactly one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();

    // Hidden and system entries are listed too, so any file the child leaves in Documents, however
    // named, makes this differ from the single name.
    EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(' ').toStdString(),
              "keyStore.json");
    QFile file(documents + "/keyStore.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), store.toStdString());
}
