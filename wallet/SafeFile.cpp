#include "wallet/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(QString const& path)
{
    return fs::path(path.toStdU16String());
}

// The zeros must reach the disk before the name goes: the blocks of a file without a name are
// freed with its unwritten pages, old bytes and all.
bool overwriteWithZeros(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray const zeros(static_cast<int>(file.size()), '0');
    return file.write(zeros) == zeros.size() && file.flush() && ::fsync(file.handle()) == 0;
}

// A name that an interrupted save left beside the file. On the current file it is only a name and
// goes; on other bytes, it holds a whole store, old or new, and is wiped before it goes. Links
// are never followed: a link of that name is only a name.
bool clearLeftover(QString const& path, QString const& leftover)
{
    std::error_code error;
    fs::file_status const status = fs::symlink_status(nativePath(leftover), error);
    if (!fs::exists(status))
        return true;
    bool const current = fs::is_symlink(status) ||
                         (QFileInfo::exists(path) && fs::equivalent(nativePath(path), nativePath(leftover), error));
    if (error)
        return false;
    // Bytes not yet wiped keep their name, so that a later save can still reach them.
    if (!current && !overwriteWithZeros(leftover))
        return false;
    return QFile::remove(leftover);
}

// A second name for the old file keeps its bytes reachable after the rename, so they can be
// overwritten once the new file is safely in place.
bool keepOldContentReachable(QString const& path, QString const& oldContent)
{
    std::error_code error;
    fs::create_hard_link(nativePath(path), nativePath(oldContent), error);
    return !error;
}

// The new content in a file of its own, readable by its owner alone from its first byte, and on
// disk before anything else happens.
bool writeNewFile(QString const& newContent, QByteArray const& content)
{
    QByteArray const name = QFile::encodeName(newContent);
    int const handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (handle < 0)
        return false;
    QFile file;
    bool written = file.open(handle, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle) &&
                   file.write(content) == content.size() && file.flush() && ::fsync(handle) == 0;
    if (!file.isOpen())
        ::close(handle);
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written)
        QFile::remove(newContent);
    return written;
}

// A rename is on disk only once its folder is: until then a power cut can bring the old file
// back after the save was reported done. A file system that cannot sync a folder says so with
// EINVAL and keeps nothing to sync.
bool syncFolderOf(QString const& path)
{
    QByteArray const folder = QFile::encodeName(QFileInfo(path).absolutePath());
    int const handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool const synced = ::fsync(handle) == 0 || errno == EINVAL;
    ::close(handle);
    return synced;
}

} // namespace

bool replaceFileContent(QString const& linkOrPath, QByteArray const& content, bool wipeOldContent)
{
    // Behind a link it is the file itself that is replaced, and whose old bytes get the second
    // name: a second name for the link would lead to the new content.
    QFileInfo const info(linkOrPath);
    QString const path = info.isSymLink() && info.exists() ? info.canonicalFilePath() : linkOrPath;
    QString const oldContent = path + QStringLiteral(".wipe");
    QString const newContent = path + QStringLiteral(".saving");
    bool const wipe = wipeOldContent && QFileInfo::exists(path);
    // A wiping save needs the second name free; any other save still clears what an earlier
    // one left, but does not fail for it. The new file's name must be free for every save.
    if (!clearLeftover(path, oldContent) && wipe)
        return false;
    if (!clearLeftover(path, newContent) || !writeNewFile(newContent, content))
        return false;
    if (wipe && !keepOldContentReachable(path, oldContent)) {
        QFile::remove(newContent);
        return false;
    }
    if (std::rename(QFile::encodeName(newContent).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(newContent);
        if (wipe)
            QFile::remove(oldContent);
        return false;
    }
    bool const durable = syncFolderOf(path);
    if (wipe && overwriteWithZeros(oldContent))
        QFile::remove(oldContent);
    return durable;
}
