/*
 * Checks how SettingsFile moves a proxy between the JSON settings file in the documents folder and
 * Qt's application proxy: read(LoadProxy) installs what the file holds, and write(SaveProxy)
 * stores the proxy in use. Each test builds SettingsFile objects over a file it planted, then
 * compares the file's exact bytes, the installed proxy and the lines captured by QtLogCapture.
 * Fault tests work in two passes with FileFaults: a watched save records its calls under the
 * documents folder, and a second save made the same way has one of those calls, found by index,
 * fail. The fixture clears the file and the application proxy, so every case starts from a first
 * start with no proxy.
 */
#include "NoRegularFiles.h"
#include "QtLogCapture.h"
#include "WalletFixture.h"

#include "tests/support/FileFaults.h"
#include "tests/support/MemoryBound.h"
#include "tests/support/qt/ProcessMemory.h"

#include "wallet/core/SafeFile.h"
#include "wallet/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <string>
#include <vector>

using namespace kox::test;

namespace {

QString settingsPath()
{
    return documentsPath("KOXSettings.json");
}

// The bytes a first start writes, in the indented form QJsonDocument::toJson gives: four-space
// indent and a closing newline.
QByteArray const defaultText = "{\n    \"Dummy\": 0\n}\n";

// Each test starts from a settings file of its own making, and leaves no proxy behind.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder may not exist in a fresh home, and the constructor needs it to create the
        // file.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        // With no file, the next constructed SettingsFile takes the first-start path.
        QFile::remove(settingsPath());
        // Later checks compare against no proxy, so a proxy left by an earlier test would make
        // them fail.
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy()); }

    // Writes the bytes as given, without checking them, so tests can plant malformed or oversized
    // text.
    static void store(QByteArray const& text) { writeFile(settingsPath(), text); }
};

// Builds a proxy with no user or password set.
QNetworkProxy proxyOf(QNetworkProxy::ProxyType type, QString const& host, quint16 port)
{
    QNetworkProxy proxy(type, host, port);
    return proxy;
}

// Starts on the file as it is, installs its proxy and saves another, for a file that takes
// neither: the proxy in use stays none. Answers the lines logged once the file was opened.
QStringList linesOfARefusedReadAndSave()
{
    SettingsFile settings;
    // The capture starts after construction, so the lines returned come only from read and write.
    QtLogCapture log;
    // On a refused file, read logs the refusal and write logs it again before its own failure
    // line, which is why callers expect exactly three lines.
    settings.read(SettingsFile::LoadProxy);
    EXPECT_TRUE(QNetworkProxy::applicationProxy() == QNetworkProxy(QNetworkProxy::NoProxy));
    // A proxy other than none, so the later check shows the refused save put the proxy in use
    // back.
    QNetworkProxy::setApplicationProxy(proxyOf(QNetworkProxy::HttpProxy, "proxy.example", 3128));
    settings.write(SettingsFile::SaveProxy);
    // The proxy the file did not take is not used: as at a start, none is.
    EXPECT_TRUE(QNetworkProxy::applicationProxy() == QNetworkProxy(QNetworkProxy::NoProxy));
    return log.lines();
}

} // namespace

TEST_F(Settings, FirstStartWritesTheDefaultDocumentAndInstallsNoProxy)
{
    // The program's own object was made before main, in this test's fresh home.
    EXPECT_TRUE(settingsFile.isOpen());
    SettingsFile settings;
    // SetUp removed the file, so the constructor alone wrote these bytes.
    EXPECT_EQ(fileContent(settingsPath()), defaultText);
    // The default document has no "Proxy" member, so the read has nothing to install.
    settings.read(SettingsFile::LoadProxy);
    // No proxy set means none used.
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

TEST_F(Settings, SavedProxyTexts)
{
    struct Case {
        char const* what;
        QByteArray before;   // empty: no file
        QNetworkProxy proxy;
        QByteArray after;
    };
    // proxyType holds the QNetworkProxy::ProxyType number: Socks5Proxy 1, NoProxy 2, HttpProxy 3.
    // Keys come out sorted, so "Proxy" falls between "Dummy" and "Window", and lowercase "a" comes
    // last. A text that does not parse is replaced whole, which drops "Dummy".
    Case const cases[] = {
        {"SOCKS5 on a loopback port", "", proxyOf(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050),
         "{\n    \"Dummy\": 0,\n    \"Proxy\": {\n        \"proxyAddress\": \"127.0.0.1\",\n        \"proxyPort\": 9050,\n"
         "        \"proxyType\": 1\n    }\n}\n"},
        {"switched off", "", proxyOf(QNetworkProxy::NoProxy, "", 0),
         "{\n    \"Dummy\": 0,\n    \"Proxy\": {\n        \"proxyAddress\": \"\",\n        \"proxyPort\": 0,\n"
         "        \"proxyType\": 2\n    }\n}\n"},
        {"other members survive", "{\"Dummy\": 0, \"Window\": {\"width\": 800}, \"a\": [1]}",
         proxyOf(QNetworkProxy::HttpProxy, "proxy.example", 3128),
         "{\n    \"Dummy\": 0,\n    \"Proxy\": {\n        \"proxyAddress\": \"proxy.example\",\n        \"proxyPort\": 3128,\n"
         "        \"proxyType\": 3\n    },\n    \"Window\": {\n        \"width\": 800\n    },\n    \"a\": [\n        1\n    ]\n}\n"},
        {"a text that is not JSON", "not JSON at all", proxyOf(QNetworkProxy::Socks5Proxy, "10.1.2.3", 1080),
         "{\n    \"Proxy\": {\n        \"proxyAddress\": \"10.1.2.3\",\n        \"proxyPort\": 1080,\n"
         "        \"proxyType\": 1\n    }\n}\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file makes an empty before mean no file at all. The constructor then writes
        // the default document, which is where the first two expected texts get their "Dummy": 0.
        QFile::remove(settingsPath());
        if (!c.before.isEmpty())
            store(c.before);
        SettingsFile settings;
        QNetworkProxy proxy = c.proxy;
        // User and password are set so the check after the write can show that neither reaches the
        // file.
        proxy.setUser("someone");
        proxy.setPassword("their password");
        QNetworkProxy::setApplicationProxy(proxy);
        settings.write(SettingsFile::SaveProxy);
        EXPECT_EQ(fileContent(settingsPath()), c.after);
        // Credentials are never stored.
        EXPECT_FALSE(fileContent(settingsPath()).contains("password"));

        // The next start installs it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        // A new object reads the file back from disk, not the state held by the one that saved it.
        SettingsFile next;
        next.read(SettingsFile::LoadProxy);
        QNetworkProxy const loaded = QNetworkProxy::applicationProxy();
        EXPECT_EQ(loaded.type(), c.proxy.type());
        EXPECT_EQ(loaded.hostName(), c.proxy.hostName());
        EXPECT_EQ(loaded.port(), c.proxy.port());
    }
}

TEST_F(Settings, StoredValuesAreCheckedBeforeUse)
{
    struct Case {
        char const* proxy;
        bool installed;
    };
    // Only types 1, 2 and 3 are installed, so 0 (DefaultProxy), 4 and -1 are refused. The type
    // must be a whole number, not 1.5 or "1". The port must be a whole number from 0 to 65535. The
    // address must be a string, not a number, null or an array. {"proxyType": 2} alone is
    // accepted, so no proxy needs neither address nor port, while a missing type is refused.
    Case const cases[] = {
        {R"({"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": 9050})", true},
        {R"({"proxyType": 3, "proxyAddress": "proxy.example", "proxyPort": 65535})", true},
        {R"({"proxyType": 2})", true},
        {R"({"proxyType": 0, "proxyAddress": "127.0.0.1", "proxyPort": 9050})", false},
        {R"({"proxyType": 4, "proxyAddress": "127.0.0.1", "proxyPort": 9050})", false},
        {R"({"proxyType": -1, "proxyAddress": "127.0.0.1", "proxyPort": 9050})", false},
        {R"({"proxyType": 1.5, "proxyAddress": "127.0.0.1", "proxyPort": 9050})", false},
        {R"({"proxyType": "1", "proxyAddress": "127.0.0.1", "proxyPort": 9050})", false},
        {R"({"proxyAddress": "127.0.0.1", "proxyPort": 9050})", false},
        {R"({"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": 65536})", false},
        {R"({"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": -1})", false},
        {R"({"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": 90.5})", false},
        {R"({"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": "9050"})", false},
        {R"({"proxyType": 1, "proxyAddress": 2130706433, "proxyPort": 9050})", false},
        {R"({"proxyType": 1, "proxyAddress": null, "proxyPort": 9050})", false},
        {R"({"proxyType": 1, "proxyAddress": ["127.0.0.1"], "proxyPort": 9050})", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.proxy);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        // The case text is parsed and written back out through QJsonDocument, so 1.5 and 90.5 stay
        // numbers with fractions in the stored file.
        QJsonObject const stored = QJsonDocument::fromJson(c.proxy).object();
        store(QJsonDocument(QJsonObject{{"Dummy", 0}, {"Proxy", stored}}).toJson());
        SettingsFile settings;
        QtLogCapture log;
        settings.read(SettingsFile::LoadProxy);
        QNetworkProxy const proxy = QNetworkProxy::applicationProxy();
        if (c.installed) {
            // For the {"proxyType": 2} case the missing members read as "" and 0, matching the
            // empty host and port 0 of the proxy installed.
            EXPECT_EQ(static_cast<int>(proxy.type()), stored.value("proxyType").toInt());
            EXPECT_EQ(proxy.hostName(), stored.value("proxyAddress").toString());
            EXPECT_EQ(proxy.port(), stored.value("proxyPort").toInt());
            EXPECT_TRUE(log.lines().isEmpty());
        } else {
            EXPECT_TRUE(proxy == QNetworkProxy(QNetworkProxy::NoProxy));
            // A refused proxy logs exactly one line and leaves no proxy in use.
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines()[0].contains("is not one the wallet can use")) << log.lines()[0].toStdString();
        }
    }
    // Without a "Proxy" object there is nothing to install, and nothing to say.
    for (QByteArray const& text : {QByteArray("{\"Dummy\": 0, \"Proxy\": 5}"), QByteArray("[1]"), QByteArray("not JSON")}) {
        // "Proxy": 5 is not an object, [1] is an array rather than an object, and "not JSON" does
        // not parse. None logs anything, and the check below shows a read leaves even unparseable
        // text as it was, unlike a write.
        store(text);
        SettingsFile settings;
        QtLogCapture log;
        settings.read(SettingsFile::LoadProxy);
        EXPECT_TRUE(QNetworkProxy::applicationProxy() == QNetworkProxy(QNetworkProxy::NoProxy)) << text.toStdString();
        EXPECT_TRUE(log.lines().isEmpty());
        EXPECT_EQ(fileContent(settingsPath()), text);
    }
}

TEST_F(Settings, AFileThatNamesAMemberTwiceIsNeitherReadNorSavedOver)
{
    QByteArray const proxy = R"({"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": 9050})";
    // Each text is refused by one message that names both a repeated member and the 1024-level
    // depth limit. The second repeats "proxyPort" inside the nested object, and the last two write
    // some keys with escapes.
    QByteArray const texts[] = {
        R"({"Dummy": 0, "Proxy": )" + proxy + R"(, "Proxy": {}})",
        R"({"Dummy": 0, "Proxy": )" + proxy.left(proxy.size() - 1) + R"(, "proxyPort": 9051}})",
        R"({"Dummy": 0, "Dummy": 1, "Proxy": )" + proxy + "}",
        R"({"Dummy": 0, "\uDBFF": 1, "Proxy": )" + proxy + "}",
        "{\"Dummy\": 0, \"\xEE\x80\x80\": 1, \"\\ud800\\udc00\": 2, \"Proxy\": " + proxy + "}",
    };
    for (QByteArray const& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        store(text);
        QStringList const lines = linesOfARefusedReadAndSave();
        // The write refused to save over the file, so its bytes are exactly the ones stored.
        EXPECT_EQ(fileContent(settingsPath()), text);
        // Refusal at read, refusal again at write, then the failed save: lines[1] is not checked
        // here.
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains("names a member twice in one object")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("nests deeper than 1024 levels, so it is not read")) << lines[0].toStdString();
        EXPECT_TRUE(lines[2].contains("Unable to save the settings file")) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].contains("without losing what it holds"));
    }
}

TEST_F(Settings, AFilePastTheBoundIsNeitherReadNorSavedOver)
{
    // A whole document that only its size refuses, and a file of gigabytes that a link leads to,
    // which the wallet reads no further than the bound: the process grows by megabytes, not
    // gigabytes.
    QByteArray const document = R"({"Dummy": 0, "Proxy": {"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": 9050}})";
    QTemporaryDir elsewhere;
    QString const huge = elsewhere.filePath("huge");
    // 4 << 30 bytes is 4 GiB.
    constexpr qint64 hugeSize = qint64(4) << 30;
    {
        // Sparse: it takes no room on the disk.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(hugeSize));
    }
    struct Case {
        char const* what;
        QByteArray text; // empty: the file is a link to the file of gigabytes
    };
    Case const cases[] = {
        {"a document padded with blanks one byte past the bound", document.leftJustified(largestSettingsFile + 1, ' ')},
        {"a link to a file of 4 GiB", {}},
    };
    // Read and write log this same line for both cases, whether the file is oversized in place or
    // reached through a link.
    QString const refusal = "The settings file " + settingsPath() + " is larger than a settings file can be (1 MiB), so it is not read";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsPath());
        if (c.text.isEmpty())
            ASSERT_TRUE(QFile::link(huge, settingsPath()));
        else
            store(c.text);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        // The peak is reset and the resident size taken just before, so the bound covers only the
        // read and save. Reading the 4 GiB target whole would go far past 256 MiB.
        resetPeak();
        qint64 const resident = statusKiB("VmRSS");
        QStringList const lines = linesOfARefusedReadAndSave();
        EXPECT_TRUE(withinBound("the settings' peak resident size", peakMiBAbove(resident), 256, "MiB"));
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], refusal);
        EXPECT_EQ(lines[1], refusal);
        EXPECT_EQ(lines[2], "Unable to save the settings file " + settingsPath() + " without losing what it holds");
        if (c.text.isEmpty()) {
            // The link still points at the same target, and the target keeps its full size, so
            // nothing was written through the link.
            EXPECT_EQ(QFileInfo(settingsPath()).symLinkTarget(), huge);
            EXPECT_EQ(QFileInfo(huge).size(), hugeSize);
        } else {
            EXPECT_EQ(fileContent(settingsPath()), c.text);
        }
        // ".saving" is the name a save's new file takes. None is left beside the link or beside
        // its target.
        EXPECT_FALSE(QFileInfo::exists(settingsPath() + ".saving") || QFileInfo::exists(huge + ".saving"));
    }
}

TEST_F(Settings, WhatIsNoRegularFileInTheFilesPlaceIsNeitherWaitedOnReadNorSavedOver)
{
    // The settings file is opened before main: a pipe there would hold the start for ever, with
    // no window and no message. Each is logged for what it is as the wallet starts, reads and
    // saves, and none is read, replaced or written to.
    NoRegularFiles const places;
    for (NoRegularFiles::Case const& c : places.cases()) {
        SCOPED_TRACE(c.what);
        // Puts the case's non-regular entry where the settings file goes.
        places.place(c, settingsPath());
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        QStringList lines;
        // Construction happens inside the lambda, so the open the constructor makes is also
        // checked for blocking.
        expectNoWaitOn(settingsPath(), [&] {
            QtLogCapture log;
            SettingsFile settings;
            settings.read(SettingsFile::LoadProxy);
            QNetworkProxy::setApplicationProxy(proxyOf(QNetworkProxy::HttpProxy, "proxy.example", 3128));
            settings.write(SettingsFile::SaveProxy);
            lines = log.lines();
        });
        QString const refusal = "The settings file " + settingsPath() + " is " + c.kind +
                                ", not a file, so it is neither read nor saved over";
        // Four lines: the refusal at construction, at read and at write, then a failure line
        // without the "without losing" ending used for oversized or repeated-member files.
        EXPECT_EQ(lines.join('\n').toStdString(),
                  QStringList({refusal, refusal, refusal, "Unable to save the settings file " + settingsPath()}).join('\n').toStdString());
        EXPECT_TRUE(QNetworkProxy::applicationProxy() == QNetworkProxy(QNetworkProxy::NoProxy));
        // Nothing was read, replaced or written, so the entry must be as it was placed.
        places.expectLeftAsItWas(c, settingsPath());
    }
}

TEST_F(Settings, ASaveIsWholeOnDiskTheMomentItReturns)
{
    store(defaultText);
    // A program that ends the instant the save returns, without closing or flushing anything.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsFile settings;
        QNetworkProxy::setApplicationProxy(proxyOf(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050));
        settings.write(SettingsFile::SaveProxy);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    QJsonObject const saved = QJsonDocument::fromJson(fileContent(settingsPath())).object();
    EXPECT_EQ(saved.value("Proxy").toObject(),
              QJsonObject({{"proxyType", 1}, {"proxyAddress", "127.0.0.1"}, {"proxyPort", 9050}}));
}

TEST_F(Settings, ASaveThatFailsKeepsTheOldSettingsWhole)
{
    QByteArray const old = "{\n    \"Dummy\": 0,\n    \"Proxy\": {\n        \"proxyAddress\": \"127.0.0.1\",\n"
                           "        \"proxyPort\": 9050,\n        \"proxyType\": 1\n    }\n}\n";
    store(old);
    QNetworkProxy::setApplicationProxy(proxyOf(QNetworkProxy::HttpProxy, "proxy.example", 3128));
    std::size_t renameIndex = 0;
    {
        // Where the save renames its new file over the old one.
        SettingsFile probe;
        FileFaults watching(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
        probe.write(SettingsFile::SaveProxy);
        // The last rename in the watched save is kept, the one that puts the new file over the
        // old.
        for (std::size_t i = 0; i < watching.calls().size(); ++i)
            if (watching.calls()[i].step == FileFaults::Step::Rename)
                renameIndex = i;
    }
    // The probe's save replaced the file, so the old text is planted again. The second save then
    // starts from the same state and makes the same calls.
    store(old);
    SettingsFile again;
    {
        FileFaults faults(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
        // Fails the call at the recorded index, which relies on this save calling in the same
        // order as the probe.
        faults.failCall(renameIndex, EIO);
        QtLogCapture log;
        again.write(SettingsFile::SaveProxy);
        // Confirms the fault hit a call, so the test did not pass with no failure injected.
        EXPECT_TRUE(faults.struck());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("Unable to save the settings file"));
    }
    // The failed rename leaves the old text byte for byte.
    EXPECT_EQ(fileContent(settingsPath()), old);
    // The object still reads the file it holds.
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    again.read(SettingsFile::LoadProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
}

TEST_F(Settings, AProxyTheFileCouldNotTakeIsPutBackToTheOneItHolds)
{
    QString const documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QNetworkProxy const held = proxyOf(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050);
    QNetworkProxy const saved = proxyOf(QNetworkProxy::HttpProxy, "proxy.example", 3128);
    QNetworkProxy const refused = proxyOf(QNetworkProxy::Socks5Proxy, "10.1.2.3", 1080);
    auto const expectInUse = [](QNetworkProxy const& expected) {
        QNetworkProxy const proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), expected.type());
        EXPECT_EQ(proxy.hostName(), expected.hostName());
        EXPECT_EQ(proxy.port(), expected.port());
    };
    // The stored document has no "Dummy" member, and held is what the object reads from it.
    store(QJsonDocument(QJsonObject{{"Proxy", QJsonObject{{"proxyType", 1}, {"proxyAddress", "127.0.0.1"}, {"proxyPort", 9050}}}})
              .toJson());
    SettingsFile settings;
    settings.read(SettingsFile::LoadProxy);
    expectInUse(held);
    // The call that makes the new file, in a save of what the file holds already.
    std::size_t creation = 0;
    {
        FileFaults watching(documents.toStdString());
        settings.write(SettingsFile::SaveProxy);
        std::string const newFile = (settingsPath() + ".saving").toStdString();
        // The first call on the ".saving" path is where the new file is made. Its index is reused
        // to fail that step in later saves.
        while (creation < watching.calls().size() && watching.calls()[creation].path != newFile)
            ++creation;
        ASSERT_LT(creation, watching.calls().size());
    }

    // A new file that cannot be written: the proxy goes back to the one the old file holds.
    QNetworkProxy::setApplicationProxy(refused);
    {
        FileFaults faults(documents.toStdString());
        // With ENOSPC at creation, the save logs one line and the proxy in use goes back to held,
        // the one the file holds.
        faults.failCall(creation, ENOSPC);
        QtLogCapture log;
        settings.write(SettingsFile::SaveProxy);
        EXPECT_TRUE(faults.struck());
        EXPECT_EQ(log.lines(), QStringList{"Unable to save the settings file " + settingsPath()});
    }
    expectInUse(held);

    // A save that leaves the object unable to open the file again, then one that finds it so:
    // the proxy goes back to the one it last saved.
    std::size_t reopening = 0;
    {
        FileFaults watching(documents.toStdString());
        settings.write(SettingsFile::SaveProxy);
        // The last open of the file: the one after its replacement.
        std::vector<FileFaults::Call> const& calls = watching.calls();
        // Starting at calls.size() lets the assertion catch a save that never opened the settings
        // file.
        reopening = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].step == FileFaults::Step::Open && calls[i].path == settingsPath().toStdString())
                reopening = i;
        ASSERT_LT(reopening, calls.size());
    }
    QNetworkProxy::setApplicationProxy(saved);
    {
        FileFaults faults(documents.toStdString());
        // The replacement itself goes through, writing saved, but the reopen fails and leaves the
        // object without an open file.
        faults.failCall(reopening, EIO);
        settings.write(SettingsFile::SaveProxy);
        EXPECT_FALSE(settings.isOpen());
    }
    QNetworkProxy::setApplicationProxy(refused);
    {
        FileFaults faults(documents.toStdString());
        // The object has no file open, so the proxy goes back to the one it last saved rather than
        // one read from disk.
        faults.failCall(creation, EACCES);
        QtLogCapture log;
        settings.write(SettingsFile::SaveProxy);
        EXPECT_EQ(log.lines(), QStringList{"Unable to save the settings file " + settingsPath()});
    }
    expectInUse(saved);
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    // A fresh object reads saved from disk, showing the replacement finished before the reopen
    // failed.
    SettingsFile next;
    next.read(SettingsFile::LoadProxy);
    expectInUse(saved);
}

TEST_F(Settings, SavesOfOneFileReachedThroughLinksTakeTurnsAndKeepWhatTheOtherSaved)
{
    // Another home's settings file links to this one. While the other wallet saves it, this one
    // waits for its turn; once it has it, it reads the file anew and keeps what the other saved.
    store(defaultText);
    QTemporaryDir otherHome;
    QString const link = otherHome.filePath("KOXSettings.json");
    // The link in the other home points at this home's file, so both paths reach one file.
    ASSERT_TRUE(QFile::link(settingsPath(), link));
    SettingsFile settings;
    settings.read(SettingsFile::LoadProxy);
    QByteArray const othersSave = QJsonDocument(QJsonObject{{"Dummy", 0}, {"Other", "kept"}}).toJson();
    QNetworkProxy const chosen = proxyOf(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9050);
    {
        // The other wallet in the middle of its save holds the turn, by the link's own way.
        SaveLock const othersTurn(link);
        // The lock is taken through the link path while this object saves through the real path:
        // the turn must still be shared.
        ASSERT_TRUE(othersTurn.turnTaken());
        // Writes the other wallet's content through the link while the turn is held.
        ASSERT_TRUE(replaceFileContent(link, othersSave, false));
        QNetworkProxy::setApplicationProxy(chosen);
        QtLogCapture log;
        // The save refused for lack of a turn comes back as a warning, and the file keeps what the
        // other wallet wrote.
        OperationResult const refused = settings.write(SettingsFile::SaveProxy);
        EXPECT_EQ(log.lines(), QStringList{"Unable to save the settings file " + settingsPath() + " while another program saves it"});
        EXPECT_EQ(refused.severity, OperationResult::Severity::warning);
        EXPECT_EQ(fileContent(settingsPath()), othersSave);
    }
    QNetworkProxy::setApplicationProxy(chosen);
    // Once the lock's scope has ended, the save succeeds. It reads the file anew, so "Other"
    // survives next to the new proxy.
    ASSERT_EQ(settings.write(SettingsFile::SaveProxy), OperationResult::none);
    QJsonObject const saved = QJsonDocument::fromJson(fileContent(settingsPath())).object();
    EXPECT_EQ(saved.value("Other").toString(), "kept");
    EXPECT_EQ(saved.value("Proxy").toObject().value("proxyPort").toInt(), 9050);
    // The save replaced the target and left the link in the other home a link.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
