#include "wallet/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

QByteArray contentOf(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(QString const& path, QByteArray const& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A second name for a file's bytes, so a test still sees the old bytes after a rename.
void linkTo(QString const& existing, QString const& link)
{
    std::filesystem::create_hard_link(existing.toStdString(), link.toStdString());
}

class SafeFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath("store.json");
};

} // namespace

TEST_F(SafeFile, NewFileIsOwnerOnly)
{
    ASSERT_TRUE(replaceFileContent(path, "{}\n", false));
    EXPECT_EQ(contentOf(path), "{}\n");
    QFileDevice::Permissions const ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, ownerOnly);
}

TEST_F(SafeFile, ReplacingAWidelyReadableFileMakesItOwnerOnly)
{
    writeFile(path, "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(replaceFileContent(path, "new", false));
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST_F(SafeFile, OldBytesAreWipedOnlyWhenAskedAndOnlyAfterTheNewFileIsIn)
{
    for (bool wipe : {false, true}) {
        QString const observer = folder.filePath(wipe ? "observer-wiped" : "observer-kept");
        writeFile(path, "secret old content");
        linkTo(path, observer);
        ASSERT_TRUE(replaceFileContent(path, "new content", wipe));
        EXPECT_EQ(contentOf(path), "new content");
        EXPECT_EQ(contentOf(observer), wipe ? QByteArray(18, '0') : QByteArray("secret old content")) << wipe;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(".wipe").size(), 0) << wipe;
    }
}

TEST_F(SafeFile, WipingWithNoOldFileJustWrites)
{
    ASSERT_TRUE(replaceFileContent(path, "first", true));
    EXPECT_EQ(contentOf(path), "first");
}

TEST_F(SafeFile, LeftoverNameOfAnInterruptedSave)
{
    // Interrupted after the old file got its second name: that name is the current file and
    // must not be wiped.
    writeFile(path, "current");
    linkTo(path, path + ".wipe");
    ASSERT_TRUE(replaceFileContent(path, "next", true));
    EXPECT_EQ(contentOf(path), "next");
    EXPECT_FALSE(QFileInfo::exists(path + ".wipe"));

    // Interrupted after the rename: the name holds an older file, wiped before it goes.
    QString const observer = folder.filePath("observer");
    writeFile(path + ".wipe", "older secret");
    linkTo(path + ".wipe", observer);
    ASSERT_TRUE(replaceFileContent(path, "latest", true));
    EXPECT_EQ(contentOf(path), "latest");
    EXPECT_EQ(contentOf(observer), QByteArray(12, '0'));
    EXPECT_FALSE(QFileInfo::exists(path + ".wipe"));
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
        linkTo(target, observer);
        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(replaceFileContent(path, "new content", wipe));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contentOf(path), "new content");
        EXPECT_EQ(contentOf(target), "new content");
        EXPECT_EQ(contentOf(observer), wipe ? QByteArray(10, '0') : QByteArray("old secret"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(".wipe"), QStringList());
        EXPECT_EQ(QDir(folder.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(".wipe"), QStringList());
    }
}
