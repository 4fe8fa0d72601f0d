#include "wallet/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

enum class Overwrite { wiped, notAFile, failed };

// Overwrites a file's bytes with '0' characters. The zeros must reach the disk before the name
// goes: the blocks of a file without a name are freed with its unwritten pages, old bytes and
// all. The file is opened without following a link or waiting on a pipe, and nothing but a
// regular file is ever written to, whatever took the name since it was looked at.
Overwrite overwriteWithZeros(QString const& path)
{
    QByteArray const name = QFile::encodeName(path);
    int const handle = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno == ELOOP || errno == EISDIR || errno == ENXIO ? Overwrite::notAFile : Overwrite::failed;
    struct stat status;
    Overwrite result = Overwrite::failed;
    bool const known = ::fstat(handle, &status) == 0;
    if (known && !S_ISREG(status.st_mode)) {
        result = Overwrite::notAFile;
    } else if (known) {
        QByteArray const zeros(64 * 1024, '0');
        off_t left = status.st_size;
        bool written = true;
        while (written && left > 0) {
            ssize_t const piece = ::write(handle, zeros.constData(), static_cast<std::size_t>(std::min<off_t>(left, zeros.size())));
            written = piece > 0;
            left -= written ? piece : 0;
        }
        if (written && ::fsync(handle) == 0)
            result = Overwrite::wiped;
    }
    ::close(handle);
    return result;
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

// A name that an interrupted save left beside the file. On the current file it is only a name and
// goes; on other bytes, it holds a whole store, old or new, and is wiped before it goes. Old
// bytes were the file's until a rename that may not be on disk yet: they are wiped only once the
// folder is, or a power cut could leave the file's name on zeros. Anything but a regular file (a
// link, a folder, a pipe) is only a name too: it is removed, never followed or written to.
bool clearLeftover(QString const& path, QString const& leftover, bool oldBytes)
{
    std::error_code error;
    fs::file_status const status = fs::symlink_status(nativePath(leftover), error);
    if (!fs::exists(status))
        return true;
    if (fs::is_directory(status))
        return QDir().rmdir(leftover);
    if (fs::is_regular_file(status)) {
        bool const current = QFileInfo::exists(path) && fs::equivalent(nativePath(path), nativePath(leftover), error);
        if (error)
            return false;
        // Bytes not yet wiped keep their name, so that a later save can still reach them.
        if (!current && ((oldBytes && !syncFolderOf(path)) || overwriteWithZeros(leftover) == Overwrite::failed))
            return false;
    }
    return QFile::remove(leftover);
}

QString oldContentName(QString const& path)
{
    return path + QStringLiteral(".wipe");
}

QString newContentName(QString const& path)
{
    return path + QStringLiteral(".saving");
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

} // namespace

QString fileBehind(QString const& linkOrPath)
{
    QFileInfo const info(linkOrPath);
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : linkOrPath;
}

FileReplacement replaceFileContent(QString const& linkOrPath, QByteArray const& content, bool wipeOldContent)
{
    QString const path = fileBehind(linkOrPath);
    QString const oldContent = oldContentName(path);
    QString const newContent = newContentName(path);
    bool const wipe = wipeOldContent && QFileInfo::exists(path);
    // A wiping save needs the second name free; any other save still clears what an earlier
    // one left, but does not fail for it. The new file's name must be free for every save.
    if (!clearLeftover(path, oldContent, true) && wipe)
        return {};
    if (!clearLeftover(path, newContent, false) || !writeNewFile(newContent, content))
        return {};
    if (wipe && !keepOldContentReachable(path, oldContent)) {
        QFile::remove(newContent);
        return {};
    }
    if (std::rename(QFile::encodeName(newContent).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(newContent);
        if (wipe)
            QFile::remove(oldContent);
        return {};
    }
    FileReplacement replaced;
    replaced.replaced = true;
    replaced.saved = syncFolderOf(path);
    if (wipe) {
        // Zeros that reached the disk leave nothing to report, even when their name stays: the
        // next start or save removes it. Bytes the folder on disk may still name as the file
        // stay for the next start or save, which syncs the folder first.
        if (replaced.saved && overwriteWithZeros(oldContent) == Overwrite::wiped)
            QFile::remove(oldContent);
        else
            replaced.unwipedCopy = oldContent;
    }
    return replaced;
}

QStringList clearInterruptedSave(QString const& linkOrPath)
{
    QString const path = fileBehind(linkOrPath);
    QStringList left;
    if (!clearLeftover(path, oldContentName(path), true))
        left << oldContentName(path);
    if (!clearLeftover(path, newContentName(path), false))
        left << newContentName(path);
    return left;
}
