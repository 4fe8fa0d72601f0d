#include "wallet/core/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(QString const& path)
{
    return fs::path(path.toStdU16String());
}

// Keeps the system's error of a step that failed, the first one only: what failed after it may
// have failed for its sake. A step that failed without saying why counts as an input/output error.
void noteFailure(int& error, int cause)
{
    if (error == 0)
        error = cause != 0 ? cause : EIO;
}

enum class Overwrite { wiped, notAFile, failed };

// Overwrites a file's bytes with '0' characters. The zeros must reach the disk before the name
// goes: the blocks of a file without a name are freed with its unwritten pages, old bytes and
// all. The file is opened without following a link or waiting on a pipe, and nothing but a
// regular file is ever written to, whatever took the name since it was looked at.
Overwrite overwriteWithZeros(QString const& path, int& error)
{
    QByteArray const name = QFile::encodeName(path);
    int const handle = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
            return Overwrite::notAFile;
        noteFailure(error, errno);
        return Overwrite::failed;
    }
    struct stat status;
    Overwrite result = Overwrite::failed;
    bool const known = ::fstat(handle, &status) == 0;
    if (!known) {
        noteFailure(error, errno);
    } else if (!S_ISREG(status.st_mode)) {
        result = Overwrite::notAFile;
    } else {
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
        else
            noteFailure(error, errno);
    }
    ::close(handle);
    return result;
}

// A rename is on disk only once its folder is: until then a power cut can bring the old file
// back after the save was reported done. A file system that cannot sync a folder says so with
// EINVAL and keeps nothing to sync.
bool syncFolderOf(QString const& path, int& error)
{
    QByteArray const folder = QFile::encodeName(QFileInfo(path).absolutePath());
    int const handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        noteFailure(error, errno);
        return false;
    }
    bool const synced = ::fsync(handle) == 0 || errno == EINVAL;
    if (!synced)
        noteFailure(error, errno);
    ::close(handle);
    return synced;
}

// Removes a name, as unlink or rmdir does.
bool removeName(QString const& name, bool folder, int& error)
{
    QByteArray const encoded = QFile::encodeName(name);
    if ((folder ? ::rmdir(encoded.constData()) : ::unlink(encoded.constData())) == 0)
        return true;
    noteFailure(error, errno);
    return false;
}

// A name that an interrupted save left beside the file. On the current file it is only a name and
// goes; on other bytes, it holds a whole store, old or new, and is wiped before it goes. Old
// bytes were the file's until a rename that may not be on disk yet: they are wiped only once the
// folder is, or a power cut could leave the file's name on zeros. Anything but a regular file (a
// link, a folder, a pipe) is only a name too: it is removed, never followed or written to.
bool clearLeftover(QString const& path, QString const& leftover, bool oldBytes, int& error)
{
    std::error_code looked;
    fs::file_status const status = fs::symlink_status(nativePath(leftover), looked);
    if (!fs::exists(status))
        return true;
    if (fs::is_directory(status))
        return removeName(leftover, true, error);
    if (fs::is_regular_file(status)) {
        bool const current = QFileInfo::exists(path) && fs::equivalent(nativePath(path), nativePath(leftover), looked);
        if (looked) {
            noteFailure(error, looked.value());
            return false;
        }
        // Bytes not yet wiped keep their name, so that a later save can still reach them.
        if (!current && ((oldBytes && !syncFolderOf(path, error)) || overwriteWithZeros(leftover, error) == Overwrite::failed))
            return false;
    }
    return removeName(leftover, false, error);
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
bool keepOldContentReachable(QString const& path, QString const& oldContent, int& error)
{
    std::error_code linked;
    fs::create_hard_link(nativePath(path), nativePath(oldContent), linked);
    if (linked)
        noteFailure(error, linked.value());
    return !linked;
}

// The new content in a file of its own, readable by its owner alone from its first byte, and on
// disk before anything else happens.
bool writeNewFile(QString const& newContent, QByteArray const& content, int& error)
{
    QByteArray const name = QFile::encodeName(newContent);
    int const handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (handle < 0) {
        noteFailure(error, errno);
        return false;
    }
    char const* next = content.constData();
    std::size_t left = static_cast<std::size_t>(content.size());
    bool written = true;
    while (written && left > 0) {
        ssize_t const piece = ::write(handle, next, left);
        written = piece > 0;
        if (written) {
            next += piece;
            left -= static_cast<std::size_t>(piece);
        }
    }
    written = written && ::fsync(handle) == 0;
    if (!written)
        noteFailure(error, errno);
    // A close that fails may have lost what was written, whatever the sync said.
    if (::close(handle) != 0 && written) {
        noteFailure(error, errno);
        written = false;
    }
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
    FileReplacement replaced;
    // A save only ever replaces a file's content. What the name leads to otherwise, a device such
    // as /dev/null or a pipe, say, is not the user's file: renamed over, it would be gone for
    // every program (run as root, a device of the system's).
    struct stat behind;
    if (lstat(QFile::encodeName(path).constData(), &behind) == 0 && !S_ISREG(behind.st_mode)) {
        replaced.error = S_ISDIR(behind.st_mode) ? EISDIR : EINVAL;
        return replaced;
    }
    // A wiping save needs the second name free; any other save still clears what an earlier
    // one left, but does not fail for it. The new file's name must be free for every save.
    int leftoverError = 0;
    if (!clearLeftover(path, oldContent, true, leftoverError) && wipe) {
        replaced.error = leftoverError;
        return replaced;
    }
    if (!clearLeftover(path, newContent, false, replaced.error) || !writeNewFile(newContent, content, replaced.error))
        return replaced;
    if (wipe && !keepOldContentReachable(path, oldContent, replaced.error)) {
        QFile::remove(newContent);
        return replaced;
    }
    if (std::rename(QFile::encodeName(newContent).constData(), QFile::encodeName(path).constData()) != 0) {
        noteFailure(replaced.error, errno);
        QFile::remove(newContent);
        if (wipe)
            QFile::remove(oldContent);
        return replaced;
    }
    replaced.replaced = true;
    replaced.saved = syncFolderOf(path, replaced.error);
    if (wipe) {
        // Zeros that reached the disk leave nothing to report, even when their name stays: the
        // next start or save removes it. Bytes the folder on disk may still name as the file
        // stay for the next start or save, which syncs the folder first.
        int wipeError = 0;
        if (replaced.saved && overwriteWithZeros(oldContent, wipeError) == Overwrite::wiped)
            QFile::remove(oldContent);
        else
            replaced.unwipedCopy = oldContent;
    }
    return replaced;
}

QByteArray readWithin(QIODevice& device, qint64 largest)
{
    QByteArray bytes;
    // A reserved block keeps its place when it shrinks to what was read; one that is not may be
    // moved, and its old place freed with the bytes in it.
    bytes.reserve(static_cast<int>(largest + 1));
    bytes.resize(static_cast<int>(largest + 1));
    qint64 read = 0;
    while (read < bytes.size()) {
        qint64 const piece = device.read(bytes.data() + read, bytes.size() - read);
        if (piece <= 0)
            break;
        read += piece;
    }
    bytes.resize(static_cast<int>(read));
    return bytes;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

SaveLock::SaveLock(QString const& path)
{
    QByteArray const folder = QFile::encodeName(QFileInfo(fileBehind(path)).absolutePath());
    folder_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(longestSaveWaitMs);
    for (;;) {
        if (folder_ < 0 || ::flock(folder_, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) {
            turnTaken_ = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= end)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SaveLock::~SaveLock()
{
    // Closing the folder ends the turn.
    if (folder_ >= 0)
        ::close(folder_);
}

QStringList clearInterruptedSave(QString const& linkOrPath)
{
    QString const path = fileBehind(linkOrPath);
    QStringList left;
    int error = 0;
    if (!clearLeftover(path, oldContentName(path), true, error))
        left << oldContentName(path);
    if (!clearLeftover(path, newContentName(path), false, error))
        left << newContentName(path);
    return left;
}
