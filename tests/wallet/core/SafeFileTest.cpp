#include "WalletFixture.h"

#include "tests/support/FileFaults.h"

#include "wallet/core/FileLock.h"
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
#include <optional>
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
        writeFile(path, "secret old content");
        BytesWatch const old(path);
        ASSERT_TRUE(replaceFileContent(path, "new content", wipe));
        EXPECT_EQ(fileContent(path), "new content");
        EXPECT_EQ(old.content(), wipe ? QByteArray(18, '0') : QByteArray("secret old content")) << wipe;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".wipe").size(), 0) << wipe;
    }
}

TEST_F(SafeFile, WhatOtherNamesLeadToIsNeverWipedAndItsInodeIsNamed)
{
    // Another name for the bytes (a backup made with ln, another home's store) is someone's copy:
    // neither a wiping save nor the clearing at a start overwrites it.
    struct Case {
        char const* what;
        char const* linked;   // the name the copy shares its bytes with: the file, or a leftover
        bool byClearing;
    };
    Case const cases[] = {
        {"the file a wiping save replaces", "", false},
        {"older bytes an interrupted save left, at a save", ".wipe", false},
        {"older bytes an interrupted save left, at a start", ".wipe", true},
        {"the new file of an interrupted save, at a save", ".saving", false},
        {"the new file of an interrupted save, at a start", ".saving", true},
    };
    QString const copy = folder.filePath("copy");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(copy);
        writeFile(path, "old secret");
        QString const linked = path + c.linked;
        if (linked != path)
            writeFile(linked, "left secret");
        addHardLink(linked, copy);
        QByteArray const kept = fileContent(copy);
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &status), 0);
        QList<quint64> const inode{static_cast<quint64>(status.st_ino)};
        if (c.byClearing) {
            SaveLeftovers const found = clearInterruptedSave(path);
            EXPECT_EQ(found.left, QStringList());
            EXPECT_EQ(found.linkedCopies, inode);
            EXPECT_EQ(fileContent(path), "old secret");
        } else {
            FileReplacement const replaced = replaceFileContent(path, "new content", true);
            ASSERT_TRUE(replaced);
            EXPECT_EQ(replaced.linkedCopies, inode);
            EXPECT_EQ(replaced.unwipedCopy, QString());
            EXPECT_EQ(fileContent(path), "new content");
        }
        EXPECT_EQ(fileContent(copy), kept);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"copy", "store.json"}));
    }
}

TEST_F(SafeFile, WhereNoHardLinkCanBeMadeTheOldBytesAreOverwrittenInPlaceOnceTheNewFileIsOnDisk)
{
    // FAT and exFAT make no hard links; a file with a great many names takes no more. The old
    // bytes are then overwritten where they are, but only after the new file and its name are
    // on disk, and before the new file takes the name: a save cut short in between leaves the
    // whole new file beside the zeros. Any other failure of the link fails the save.
    struct Case {
        int error;
        bool saves;
    };
    Case const cases[] = {{EPERM, true}, {EOPNOTSUPP, true}, {EMLINK, true}, {EIO, false}, {ENOSPC, false}};
    // Of several sectors, as a store of a few accounts is.
    QByteArray const oldSecret = QByteArray("old secret ").repeated(300);
    for (Case const& c : cases) {
        SCOPED_TRACE(errorName(c.error));
        writeFile(path, oldSecret);
        BytesWatch const old(path);
        FileReplacement replaced;
        std::vector<FileFaults::Call> calls;
        {
            FileFaults faults(folder.path().toStdString());
            faults.failEvery(FileFaults::Step::Link, c.error);
            replaced = replaceFileContent(path, "new content", true);
            calls = faults.calls();
            EXPECT_TRUE(faults.struck());
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.json"});
        if (!c.saves) {
            EXPECT_FALSE(replaced.replaced);
            EXPECT_EQ(replaced.error, c.error);
            EXPECT_EQ(fileContent(path), oldSecret);
            EXPECT_EQ(old.content(), oldSecret);
            continue;
        }
        ASSERT_TRUE(replaced);
        EXPECT_EQ(fileContent(path), "new content");
        EXPECT_TRUE(old.wiped(oldSecret.size()));
        EXPECT_EQ(replaced.unwipedCopy, QString());
        // The order on disk: the new file synced, the folder synced, the zeros, the rename.
        auto const isOn = [](FileFaults::Call const& call, QString const& place) {
            return QFileInfo(QString::fromStdString(call.path)).canonicalFilePath() == QFileInfo(place).canonicalFilePath();
        };
        auto const first = [&](FileFaults::Step step, QString const& place, std::size_t from) {
            for (std::size_t i = from; i < calls.size(); ++i)
                if (calls[i].step == step && isOn(calls[i], place))
                    return i;
            ADD_FAILURE() << "no " << stepName(step) << " of " << place.toStdString();
            return calls.size();
        };
        std::size_t const newFileSynced = first(FileFaults::Step::Sync, path + ".saving", 0);
        std::size_t const folderSynced = first(FileFaults::Step::Sync, folder.path(), newFileSynced);
        std::size_t const firstZeros = first(FileFaults::Step::Write, path, 0);
        std::size_t const zerosSynced = first(FileFaults::Step::Sync, path, firstZeros);
        std::size_t const renamed = first(FileFaults::Step::Rename, path, 0);
        EXPECT_LT(folderSynced, firstZeros) << "the new file and its name are on disk before the first zero";
        EXPECT_LT(zerosSynced, renamed);
        // A power cut keeps what was written in any order: the first zero must be on disk before
        // any other is written, or the name could keep its first bytes over zeros further on and
        // a start would take the cut save for none, and wipe the new file, the only whole one.
        // What goes before the first sync stays within the first sector, which a disk writes whole.
        std::size_t beforeFirstSync = 0;
        std::size_t lastZeros = firstZeros;
        for (std::size_t i = firstZeros; i < renamed; ++i) {
            if (calls[i].step != FileFaults::Step::Write || !isOn(calls[i], path))
                continue;
            lastZeros = i;
            if (i < zerosSynced)
                beforeFirstSync += calls[i].bytes;
        }
        EXPECT_GT(beforeFirstSync, 0u);
        EXPECT_LE(beforeFirstSync, 512u);
        EXPECT_LT(first(FileFaults::Step::Sync, path, lastZeros), renamed) << "every zero is on disk before the rename";
    }
}

TEST_F(SafeFile, AnOverwriteInPlaceCutShortBeforeItsRenameIsFinishedAndItsNewFilePutInPlace)
{
    // What a save where no hard link can be made leaves when a crash or a kill cuts it short:
    // the name on zeros, all or the first of them, beside the whole new file. The new file is
    // the store: the next save or start puts it in place, never wipes it, and the lock goes to
    // it; the rest of the old bytes are zeros first.
    QByteArray const old = "{\"old\": \"secret old content\"}\n";
    struct Case {
        char const* what;
        int zeros;   // how many of the old bytes are zeros already
        bool bySave;
    };
    Case const cases[] = {
        {"all zeros, at a start", static_cast<int>(old.size()), false},
        {"the first zeros only, at a start", 5, false},
        {"the first zero only, at a save", 1, true},
        {"all zeros, at a save", static_cast<int>(old.size()), true},
    };
    QString const unfinished = path + ".saving";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, QByteArray(c.zeros, '0') + old.mid(c.zeros));
        writeFile(unfinished, "{\"new\": \"the whole new content\"}\n");
        BytesWatch const oldBytes(path);
        FileLock lock;
        ASSERT_EQ(lock.lock(path).outcome, FileLock::Outcome::locked);
        if (c.bySave) {
            FileReplacement const replaced = replaceFileContent(path, "{\"next\": 1}\n", false, &lock);
            ASSERT_TRUE(replaced);
            EXPECT_EQ(fileContent(path), "{\"next\": 1}\n");
        } else {
            SaveLeftovers const found = clearInterruptedSave(path, &lock);
            EXPECT_EQ(found.left, QStringList());
            EXPECT_EQ(found.unfinished, QString());
            EXPECT_EQ(fileContent(path), "{\"new\": \"the whole new content\"}\n");
        }
        EXPECT_TRUE(oldBytes.wiped(old.size()));
        EXPECT_FALSE(QFileInfo::exists(unfinished));
        EXPECT_TRUE(lock.covers(path));
        EXPECT_TRUE(lockHeldOn(path));
    }

    // A new file that cannot be put in place is the only whole content: it stays as it is, and is
    // named, never wiped.
    writeFile(path, QByteArray(old.size(), '0'));
    writeFile(unfinished, "{\"new\": \"the whole new content\"}\n");
    SaveLeftovers found;
    {
        FileFaults faults(folder.path().toStdString());
        faults.failEvery(FileFaults::Step::Rename, EIO);
        found = clearInterruptedSave(path);
        EXPECT_FALSE(replaceFileContent(path, "{\"next\": 1}\n", false));
    }
    EXPECT_EQ(found.unfinished, unfinished);
    EXPECT_EQ(fileContent(unfinished), "{\"new\": \"the whole new content\"}\n");
    EXPECT_EQ(clearInterruptedSave(path).unfinished, QString());
    EXPECT_EQ(fileContent(path), "{\"new\": \"the whole new content\"}\n");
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
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (c.leftover == currentFile) {
            writeFile(path, "current");
            addHardLink(path, leftover);
        } else {
            if (c.leftover == olderBytes)
                writeFile(path, "current");
            writeFile(leftover, "older secret");
        }
        BytesWatch const observer(leftover);
        ASSERT_TRUE(replaceFileContent(path, "next", c.wipe));
        EXPECT_EQ(fileContent(path), "next");
        EXPECT_FALSE(QFileInfo::exists(leftover));
        QByteArray const keptBytes = c.leftover == currentFile ? "current" : "older secret";
        bool const wiped = c.leftover != currentFile || c.wipe;
        EXPECT_EQ(observer.content(), wiped ? QByteArray(keptBytes.size(), '0') : keptBytes);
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
    for (bool wipe : {false, true}) {
        SCOPED_TRACE(wipe ? "wiping" : "not wiping");
        QFile::remove(path);
        writeFile(target, "old secret");
        BytesWatch const observer(target);
        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(replaceFileContent(path, "new content", wipe));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(fileContent(path), "new content");
        EXPECT_EQ(fileContent(target), "new content");
        EXPECT_EQ(observer.content(), wipe ? QByteArray(10, '0') : QByteArray("old secret"));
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
        QString const linked = folder.filePath("linked");
        QFile::remove(linked);
        writeFile(asLink ? linked : unfinished, "secret copy");
        if (asLink) {
            ASSERT_TRUE(QFile::link(linked, unfinished));
        }
        BytesWatch const observer(unfinished);

        ASSERT_TRUE(replaceFileContent(path, "next", false));
        EXPECT_EQ(fileContent(path), "next");
        EXPECT_FALSE(QFileInfo::exists(unfinished) || QFileInfo(unfinished).isSymLink());
        EXPECT_EQ(observer.content(), asLink ? QByteArray("secret copy") : QByteArray(11, '0'));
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
    QString const leftover = path + ".wipe";
    QByteArray const zeros(10, '0');
    std::optional<BytesWatch> observer;
    auto const plant = [&] {
        QFile::remove(path);
        QFile::remove(leftover);
        writeFile(path, "old secret");
        observer.emplace(path);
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
            EXPECT_EQ(observer->content(), wipe && c.confirmed ? zeros : QByteArray("old secret"));
            if (!held)
                continue;

            // What clears leftovers at a start keeps them too, and names them, while the folder
            // still does not sync; it wipes them once it does.
            auto const leaveOldBytes = [&] {
                QFile::remove(leftover);
                writeFile(leftover, "old secret");
                observer.emplace(leftover);
            };
            leaveOldBytes();
            std::size_t const clearing = folderCall(c.step, [&] { clearInterruptedSave(path); });
            leaveOldBytes();
            {
                FileFaults faults(folder.path().toStdString());
                faults.failCall(clearing, c.error);
                EXPECT_EQ(clearInterruptedSave(path).left, QStringList{leftover});
            }
            EXPECT_EQ(observer->content(), "old secret");
            EXPECT_EQ(clearInterruptedSave(path).left, QStringList());
            EXPECT_EQ(observer->content(), zeros);
            EXPECT_FALSE(QFileInfo::exists(leftover));
            EXPECT_EQ(fileContent(path), "new content");
        }
    }
}
