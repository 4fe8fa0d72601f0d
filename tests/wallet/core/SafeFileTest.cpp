#include "WalletFixture.h"

#include "tests/support/FileFaults.h"

#include "wallet/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

using namespace kox::test;

namespace {

class SafeFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath("store.json");
};

} // namespace

TEST_F(SafeFile, NewFileIsOwnerOnly)
{
    ASSERT_TRUE(replaceFileContent(path, "{}\n", false));
    EXPECT_EQ(fileContent(path), "{}\n");
    QFileDevice::Permissions const ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, ownerOnly);
}

TEST_F(SafeFile, ReplacingAWidelyReadableFileMakesItOwnerOnly)
{
    writeFile(path, "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(replaceFileContent(path, "new", false));
    EXPECT_EQ(fileContent(path), "new");
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST_F(SafeFile, OldBytesAreWipedOnlyWhenAskedAndOnlyAfterTheNewFileIsIn)
{
    for (bool wipe : {false, true}) {
        QString const observer = folder.filePath(wipe ? "observer-wiped" : "observer-kept");
        writeFile(path, "secret old content");
        addHardLink(path, observer);
        ASSERT_TRUE(replaceFileContent(path, "new content", wipe));
        EXPECT_EQ(fileContent(path), "new content");
        EXPECT_EQ(fileContent(observer), wipe ? QByteArray(18, '0') : QByteArray("secret old content")) << wipe;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".wipe").size(), 0) << wipe;
    }
}

TEST_F(SafeFile, WipingWithNoOldFileJustWrites)
{
    ASSERT_TRUE(replaceFileContent(path, "first", true));
    EXPECT_EQ(fileContent(path), "first");
}

TEST_F(SafeFile, LeftoverNameOfAnInterruptedSaveIsClearedByTheNextSave)
{
    // A wiping save interrupted after the old file got its second name leaves that name on the
    // current file: only the name goes. Interrupted after the rename, the name holds the older
    // bytes that were to be wiped: any later save, wiping or not, wipes them.
    enum Leftover { currentFile, olderBytes, olderBytesAndNoFile };
    struct Case {
        char const* what;
        Leftover leftover;
        bool wipe;
    };
    Case const cases[] = {
        {"name on the current file, wiping save", currentFile, true},
        {"name on the current file, plain save", currentFile, false},
        {"older bytes, wiping save", olderBytes, true},
        {"older bytes, plain save", olderBytes, false},
        {"older bytes and the file gone", olderBytesAndNoFile, false},
    };
    QString const leftover = path + ".wipe";
    QString const observer = folder.filePath("observer");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        QFile::remove(observer);
        if (c.leftover == currentFile) {
            writeFile(path, "current");
            addHardLink(path, leftover);
        } else {
            if (c.leftover == olderBytes)
                writeFile(path, "current");
            writeFile(leftover, "older secret");
        }
        addHardLink(leftover, observer);
        ASSERT_TRUE(replaceFileContent(path, "next", c.wipe));
        EXPECT_EQ(fileContent(path), "next");
        EXPECT_FALSE(QFileInfo::exists(leftover));
        QByteArray const keptBytes = c.leftover == currentFile ? "current" : "older secret";
        bool const wiped = c.leftover != currentFile || c.wipe;
        EXPECT_EQ(fileContent(observer), wiped ? QByteArray(keptBytes.size(), '0') : keptBytes);
    }
}

TEST_F(SafeFile, FailureLeavesNothingBehind)
{
    // A folder in the file's place cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(replaceFileContent(path, "content", false));
    EXPECT_FALSE(replaceFileContent(path, "content", true));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(SafeFile, StoreReachedThroughALinkKeepsItsNewContent)
{
    // The store kept elsewhere and linked into place: the file behind the link is replaced,
    // the link stays, and the wipe reaches the old bytes, never the new ones.
    QString const target = folder.filePath("elsewhere/store.json");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("elsewhere")));
    QString const observer = folder.filePath("elsewhere/observer");
    for (bool wipe : {false, true}) {
        SCOPED_TRACE(wipe ? "wiping" : "not wiping");
        QFile::remove(path);
        QFile::remove(observer);
        writeFile(target, "old secret");
        addHardLink(target, observer);
        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(replaceFileContent(path, "new content", wipe));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(fileContent(path), "new content");
        EXPECT_EQ(fileContent(target), "new content");
        EXPECT_EQ(fileContent(observer), wipe ? QByteArray(10, '0') : QByteArray("old secret"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(".wipe"), QStringList());
        EXPECT_EQ(QDir(folder.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(".wipe"), QStringList());
    }
}

TEST_F(SafeFile, NewFileOfASaveKilledBeforeItsRenameIsWipedByTheNextSave)
{
    // A save killed before its rename leaves its new content, a whole store, under the new
    // file's name; a link of that name is only a name, never followed.
    for (bool const asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link" : "a file");
        writeFile(path, "current");
        QString const unfinished = path + ".saving";
        QString const observer = folder.filePath("observer");
        QFile::remove(observer);
        writeFile(observer, "secret copy");
        if (asLink)
            ASSERT_TRUE(QFile::link(observer, unfinished));
        else
            addHardLink(observer, unfinished);

        ASSERT_TRUE(replaceFileContent(path, "next", false));
        EXPECT_EQ(fileContent(path), "next");
        EXPECT_FALSE(QFileInfo::exists(unfinished) || QFileInfo(unfinished).isSymLink());
        EXPECT_EQ(fileContent(observer), asLink ? QByteArray("secret copy") : QByteArray(11, '0'));
    }
}

TEST_F(SafeFile, WhatIsNoRegularFileIsNeverReplacedWhereverItIsReachedFrom)
{
    // Such as /dev/null behind a settings file's link: renamed over, the device would be gone.
    struct Case {
        char const* what;
        mode_t kind;
        bool throughALink;
        int error;
    };
    Case const cases[] = {
        {"a pipe", S_IFIFO, false, EINVAL},
        {"a pipe behind a link", S_IFIFO, true, EINVAL},
        {"a folder", S_IFDIR, false, EISDIR},
        {"a folder behind a link", S_IFDIR, true, EISDIR},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir place;
        QString const target = place.filePath("target");
        QByteArray const name = QFile::encodeName(target);
        ASSERT_EQ(c.kind == S_IFIFO ? mkfifo(name.constData(), 0600) : mkdir(name.constData(), 0700), 0);
        QString const saved = c.throughALink ? place.filePath("link") : target;
        if (c.throughALink) {
            ASSERT_TRUE(QFile::link(target, saved));
        }
        for (bool const wipe : {false, true}) {
            FileReplacement const replaced = replaceFileContent(saved, "{}\n", wipe);
            EXPECT_FALSE(replaced.replaced);
            EXPECT_EQ(replaced.error, c.error);
            struct stat status;
            ASSERT_EQ(lstat(name.constData(), &status), 0);
            EXPECT_EQ(status.st_mode & S_IFMT, c.kind);
            EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                      c.throughALink ? 2 : 1);
        }
    }
}

TEST_F(SafeFile, LeftoverThatIsNoRegularFileIsRemovedWithoutBeingWrittenTo)
{
    // A folder or a pipe under a leftover name is nothing a save made: it only takes the name,
    // and a save must neither write to it nor fail for ever on it.
    struct Case {
        char const* what;
        char const* suffix;
        bool pipe;
    };
    Case const cases[] = {
        {"pipe as old bytes", ".wipe", true},
        {"pipe as unfinished new file", ".saving", true},
        {"folder as old bytes", ".wipe", false},
        {"folder as unfinished new file", ".saving", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, "current");
        QString const leftover = path + c.suffix;
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(leftover).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkdir(leftover));
        }
        ASSERT_TRUE(replaceFileContent(path, "next", true));
        EXPECT_EQ(fileContent(path), "next");
        EXPECT_FALSE(QFileInfo::exists(leftover));
    }
    // A folder that cannot be removed keeps a wiping save from starting: the old file stays.
    writeFile(path, "current");
    ASSERT_TRUE(QDir().mkpath(path + ".wipe/inside"));
    EXPECT_FALSE(replaceFileContent(path, "next", true));
    EXPECT_EQ(fileContent(path), "current");
}

TEST_F(SafeFile, AFolderTheDiskDoesNotSyncLeavesTheFileReplacedButUnconfirmedAndItsOldBytesUntilItDoes)
{
    // The folder is opened only to be synced, once the new file has taken the name; a file
    // system that cannot sync a folder at all says so with EINVAL.
    struct Case {
        char const* what;
        FileFaults::Step step;
        int error;
        bool confirmed;
    };
    Case const cases[] = {
        {"the folder cannot be opened", FileFaults::Step::Open, EACCES, false},
        {"the folder's sync fails", FileFaults::Step::Sync, EIO, false},
        {"the folder's file system syncs no folder", FileFaults::Step::Sync, EINVAL, true},
    };
    QString const observer = folder.filePath("observer");
    QString const leftover = path + ".wipe";
    QByteArray const zeros(10, '0');
    auto const plant = [&] {
        QFile::remove(path);
        QFile::remove(leftover);
        writeFile(path, "old secret");
        addHardLink(path, observer);
    };
    // The index of the first call of the step on the folder in what the call makes; after the
    // file's rename, if it makes one.
    auto const folderCall = [&](FileFaults::Step step, std::function<void()> const& call) {
        FileFaults watching(folder.path().toStdString());
        call();
        std::vector<FileFaults::Call> const& calls = watching.calls();
        QString const place = QFileInfo(folder.path()).canonicalFilePath();
        auto const renamed = std::find_if(calls.begin(), calls.end(),
                                          [](FileFaults::Call const& seen) { return seen.step == FileFaults::Step::Rename; });
        for (auto i = renamed == calls.end() ? calls.begin() : renamed; i != calls.end(); ++i)
            if (i->step == step && QFileInfo(QString::fromStdString(i->path)).canonicalFilePath() == place)
                return static_cast<std::size_t>(i - calls.begin());
        ADD_FAILURE() << "no such call on the folder";
        return calls.size();
    };
    for (bool const wipe : {false, true}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wipe ? ", wiping" : ""));
            plant();
            std::size_t const failing = folderCall(c.step, [&] { replaceFileContent(path, "new content", wipe); });
            plant();
            FileReplacement replacement;
            {
                FileFaults faults(folder.path().toStdString());
                faults.failCall(failing, c.error);
                replacement = replaceFileContent(path, "new content", wipe);
                EXPECT_TRUE(faults.struck());
            }
            EXPECT_TRUE(replacement.replaced);
            EXPECT_EQ(replacement.saved, c.confirmed);
            EXPECT_EQ(fileContent(path), "new content");
            // Until the folder is on disk, a power cut may bring the old name back on the old
            // bytes: they are kept, and named.
            bool const held = wipe && !c.confirmed;
            EXPECT_EQ(replacement.unwipedCopy, held ? leftover : QString());
            EXPECT_EQ(fileContent(observer), wipe && c.confirmed ? zeros : QByteArray("old secret"));
            if (!held)
                continue;

            // What clears leftovers at a start keeps them too, and names them, while the folder
            // still does not sync; it wipes them once it does.
            auto const leaveOldBytes = [&] {
                QFile::remove(observer);
                writeFile(leftover, "old secret");
                addHardLink(leftover, observer);
            };
            leaveOldBytes();
            std::size_t const clearing = folderCall(c.step, [&] { clearInterruptedSave(path); });
            leaveOldBytes();
            {
                FileFaults faults(folder.path().toStdString());
                faults.failCall(clearing, c.error);
                EXPECT_EQ(clearInterruptedSave(path), QStringList{leftover});
            }
            EXPECT_EQ(fileContent(observer), "old secret");
            EXPECT_EQ(clearInterruptedSave(path), QStringList());
            EXPECT_EQ(fileContent(observer), zeros);
            EXPECT_FALSE(QFileInfo::exists(leftover));
            EXPECT_EQ(fileContent(path), "new content");
        }
    }
}
