#include "wallet/core/SafeFile.h"

#include "wallet/core/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <fcntl.h>
#include <stdio.h>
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
    return fs::path(QFile::encodeName(path).toStdString());
}

// Keeps the system's error of a step that failed, the first one only: what failed after it may
// have failed for its sake. A step that failed without saying why counts as an input/output error.
void noteFailure(int& error, int cause)
{
    if (error == 0)
        error = cause != 0 ? cause : EIO;
}

enum class Overwrite {
    wiped,
    // Other names lead to the file: it is left whole.
    linkedElsewhere,
    notAFile,
    // Not opened: nothing was written.
    untouched,
    // Opened, but the zeros may not all be on disk.
    failed,
};

// Overwrites a file's bytes with '0' characters. The zeros must reach the disk before the name
// goes: the blocks of a file without a name are freed with its unwritten pages, old bytes and
// all. The file is opened without following a link or waiting on a pipe, and nothing but a
// regular file is ever written to, whatever took the name since it was looked at. A file that
// other names lead to as well is someone's copy (a backup made with ln, another home's store):
// its link count says so, and it is left whole.
//
// Overwritten in place, the file keeps its name while the zeros go in: a power cut keeps the
// writes not yet synced in any order, and a start takes a name whose first byte is not '0' for
// one that no overwrite began on. So there the first sector's zeros, which a disk writes whole,
// are on disk before any other is written.
Overwrite overwriteWithZeros(QString const& path, int& error, QList<quint64>& linkedCopies, bool inPlace = false)
{
    QByteArray const name = QFile::encodeName(path);
    int const handle = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
            return Overwrite::notAFile;
        noteFailure(error, errno);
        return Overwrite::untouched;
    }
    struct stat status;
    Overwrite result = Overwrite::untouched;
    if (::fstat(handle, &status) != 0) {
        noteFailure(error, errno);
    } else if (!S_ISREG(status.st_mode)) {
        result = Overwrite::notAFile;
    } else if (status.st_nlink > 1) {
        linkedCopies << static_cast<quint64>(status.st_ino);
        result = Overwrite::linkedElsewhere;
    } else {
        QByteArray const zeros(64 * 1024, '0');
        auto const writeZeros = [&](off_t left) {
            while (left > 0) {
                std::size_t const size = static_cast<std::size_t>(std::min<off_t>(left, zeros.size()));
                ssize_t const piece = ::write(handle, zeros.constData(), size);
                if (piece <= 0)
                    return false;
                left -= piece;
            }
            return true;
        };
        constexpr off_t sector = 512;
        off_t const first = inPlace ? std::min<off_t>(status.st_size, sector) : 0;
        bool const syncFirst = first > 0 && first < status.st_size;
        bool const written =
            writeZeros(first) && (!syncFirst || ::fsync(handle) == 0) && writeZeros(status.st_size - first);
        result = written && ::fsync(handle) == 0 ? Overwrite::wiped : Overwrite::failed;
        if (result == Overwrite::failed)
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

QString oldContentName(QString const& path)
{
    return path + QStringLiteral(".wipe");
}

QString newContentName(QString const& path)
{
    return path + QStringLiteral(".saving");
}

bool isRegularFile(QString const& path)
{
    std::error_code looked;
    return fs::is_regular_file(fs::symlink_status(nativePath(path), looked));
}

// A name that an interrupted save left beside the file. On the current file it is only a name and
// goes; on other bytes, it holds a whole store, old or new, and is wiped before it goes. Old
// bytes were the file's until a rename that may not be on disk yet: they are wiped only once the
// folder is, or a power cut could leave the file's name on zeros. Anything but a regular file (a
// link, a folder, a pipe) is only a name too: it is removed, never followed or written to.
bool clearLeftover(QString const& path, QString const& leftover, bool oldBytes, int& error, QList<quint64>& linkedCopies)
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
        if (!current) {
            if (oldBytes && !syncFolderOf(path, error))
                return false;
            Overwrite const wiped = overwriteWithZeros(leftover, error, linkedCopies);
            if (wiped == Overwrite::untouched || wiped == Overwrite::failed)
                return false;
        }
    }
    return removeName(leftover, false, error);
}

// Whether the file begins with a '0' character: the files saved here begin with '{', and an
// overwrite in place writes zeros from the first byte on.
bool beginsWithZeros(QString const& path)
{
    QByteArray const name = QFile::encodeName(path);
    int const handle = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    char first = 0;
    bool const zero = ::read(handle, &first, 1) == 1 && first == '0';
    ::close(handle);
    return zero;
}

enum class Interrupted { none, finished, failed };

// A save that overwrote the old content in place, interrupted before its rename, leaves the
// file's name on zeros, whole or in part, beside its new file, which was whole and on disk before
// the first zero was written: that new file is what the file must hold, and it takes the name
// (locked first, when a lock is given) once the rest of the old bytes are zeros too.
Interrupted finishInPlaceReplacement(QString const& path, FileLock* lock, int& error, QList<quint64>& linkedCopies)
{
    QString const newContent = newContentName(path);
    if (!isRegularFile(newContent) || !isRegularFile(path) || !beginsWithZeros(path))
        return Interrupted::none;
    Overwrite const zeroed = overwriteWithZeros(path, error, linkedCopies);
    if (zeroed == Overwrite::untouched || zeroed == Overwrite::failed)
        return Interrupted::failed;
    QByteArray const from = QFile::encodeName(newContent);
    int locked = -1;
    if (lock != nullptr) {
        locked = ::open(from.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (locked < 0 || !FileLock::lockDescriptor(locked)) {
            noteFailure(error, errno);
            if (locked >= 0)
                ::close(locked);
            return Interrupted::failed;
        }
    }
    if (std::rename(from.constData(), QFile::encodeName(path).constData()) != 0) {
        noteFailure(error, errno);
        if (locked >= 0)
            ::close(locked);
        return Interrupted::failed;
    }
    if (lock != nullptr)
        lock->moveTo(locked);
    syncFolderOf(path, error);
    return Interrupted::finished;
}

// What link() answers on a file system that makes no hard links at all (FAT and exFAT say
// EPERM), or none more to this file (EMLINK: it has a great many names already).
bool makesNoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// A second name for the old file keeps its bytes reachable after the rename, so they can be
// overwritten once the new file is safely in place. Answers the system's error, 0 when made.
int keepOldContentReachable(QString const& path, QString const& oldContent)
{
    std::error_code linked;
    fs::create_hard_link(nativePath(path), nativePath(oldContent), linked);
    return linked ? (linked.value() != 0 ? linked.value() : EIO) : 0;
}

// The new content in a file of its own, readable by its owner alone from its first byte, and on
// disk before anything else happens: its open descriptor, or -1.
int writeNewFile(QString const& newContent, QByteArray const& content, int& error)
{
    QByteArray const name = QFile::encodeName(newContent);
    int const handle = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (handle < 0) {
        noteFailure(error, errno);
        return -1;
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
    if (!written) {
        noteFailure(error, errno);
        ::close(handle);
        QFile::remove(newContent);
        return -1;
    }
    return handle;
}

// Renames the new file over the name, or, when the name must be made, only where nothing has it
// yet: atomically where the file system can, else through a second name that link() makes only
// where none is, else after a look at the name.
bool renameInto(QString const& newContent, QString const& path, bool mustMake, int& error)
{
    QByteArray const from = QFile::encodeName(newContent);
    QByteArray const to = QFile::encodeName(path);
    if (!mustMake) {
        if (std::rename(from.constData(), to.constData()) == 0)
            return true;
        noteFailure(error, errno);
        return false;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        noteFailure(error, errno);
        return false;
    }
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (!makesNoHardLinks(errno)) {
        noteFailure(error, errno);
        return false;
    }
    struct stat taken;
    if (::lstat(to.constData(), &taken) == 0) {
        noteFailure(error, EEXIST);
        return false;
    }
    if (std::rename(from.constData(), to.constData()) == 0)
        return true;
    noteFailure(error, errno);
    return false;
}

// How a save wipes the old content.
enum class Wipe { none, throughSecondName, inPlace };

} // namespace

QString fileBehind(QString const& linkOrPath)
{
    QFileInfo const info(linkOrPath);
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : linkOrPath;
}

FileReplacement replaceFileContent(QString const& linkOrPath, QByteArray const& content, bool wipeOldContent, FileLock* lock)
{
    QString const path = fileBehind(linkOrPath);
    QString const oldContent = oldContentName(path);
    QString const newContent = newContentName(path);
    FileReplacement replaced;
    // A save only ever replaces a file's content. What the name leads to otherwise, a device such
    // as /dev/null or a pipe, say, is not the user's file: renamed over, it would be gone for
    // every program (run as root, a device of the system's).
    struct stat behind;
    if (lstat(QFile::encodeName(path).constData(), &behind) == 0 && !S_ISREG(behind.st_mode)) {
        replaced.error = S_ISDIR(behind.st_mode) ? EISDIR : EINVAL;
        return replaced;
    }
    // The new file of an interrupted in-place overwrite holds the only whole content: it takes
    // its place before the leftovers below are wiped.
    int finishError = 0;
    if (finishInPlaceReplacement(path, lock, finishError, replaced.linkedCopies) == Interrupted::failed) {
        replaced.error = finishError;
        return replaced;
    }
    bool const wipe = wipeOldContent && QFileInfo::exists(path);
    // A wiping save needs the second name free; any other save still clears what an earlier
    // one left, but does not fail for it. The new file's name must be free for every save.
    int leftoverError = 0;
    if (!clearLeftover(path, oldContent, true, leftoverError, replaced.linkedCopies) && wipe) {
        replaced.error = leftoverError;
        return replaced;
    }
    if (!clearLeftover(path, newContent, false, replaced.error, replaced.linkedCopies))
        return replaced;
    int const newFile = writeNewFile(newContent, content, replaced.error);
    if (newFile < 0)
        return replaced;
    auto const dropNewFile = [&] {
        ::close(newFile);
        QFile::remove(newContent);
        return replaced;
    };
    if (lock != nullptr && !FileLock::lockDescriptor(newFile)) {
        noteFailure(replaced.error, errno);
        return dropNewFile();
    }
    Wipe how = Wipe::none;
    if (wipe) {
        int const linkError = keepOldContentReachable(path, oldContent);
        if (linkError == 0) {
            how = Wipe::throughSecondName;
        } else if (!makesNoHardLinks(linkError)) {
            noteFailure(replaced.error, linkError);
            return dropNewFile();
        } else {
            // No second name can be made: the old bytes are overwritten in place, but only once
            // the new file's name is on disk too, for a start to find it beside the zeros.
            if (!syncFolderOf(path, replaced.error))
                return dropNewFile();
            int wipeError = 0;
            switch (overwriteWithZeros(path, wipeError, replaced.linkedCopies, true)) {
            case Overwrite::wiped:
                how = Wipe::inPlace;
                break;
            case Overwrite::failed:
                how = Wipe::inPlace;
                replaced.unwipedBlocks = true;
                break;
            case Overwrite::linkedElsewhere:
                break;
            case Overwrite::untouched:
            case Overwrite::notAFile:
                noteFailure(replaced.error, wipeError);
                return dropNewFile();
            }
        }
    }
    if (!renameInto(newContent, path, lock != nullptr && !lock->held(), replaced.error)) {
        if (how == Wipe::inPlace) {
            // The old content is gone: the new one, whole on disk, must take the name, now or at
            // the next save or start.
            ::close(newFile);
            replaced.replaced = true;
            int again = 0;
            if (finishInPlaceReplacement(path, lock, again, replaced.linkedCopies) == Interrupted::finished) {
                replaced.saved = again == 0;
                replaced.error = again;
            }
            return replaced;
        }
        if (how == Wipe::throughSecondName)
            QFile::remove(oldContent);
        return dropNewFile();
    }
    if (lock != nullptr)
        lock->moveTo(newFile);
    else
        ::close(newFile);
    replaced.replaced = true;
    replaced.saved = syncFolderOf(path, replaced.error);
    if (how == Wipe::throughSecondName) {
        // Zeros that reached the disk leave nothing to report, even when their name stays: the
        // next start or save removes it. Bytes the folder on disk may still name as the file
        // stay for the next start or save, which syncs the folder first.
        int wipeError = 0;
        Overwrite const wiped = replaced.saved ? overwriteWithZeros(oldContent, wipeError, replaced.linkedCopies) : Overwrite::untouched;
        if (wiped == Overwrite::wiped || wiped == Overwrite::linkedElsewhere)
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

QString mountPointOf(QString const& path)
{
    QString folder = QFileInfo(path).absolutePath();
    struct stat here;
    if (::stat(QFile::encodeName(folder).constData(), &here) != 0)
        return folder;
    // Each step up is a shorter path, so the walk ends at the root at the latest.
    for (;;) {
        QString const parent = QFileInfo(folder).absolutePath();
        struct stat above;
        if (parent == folder || ::stat(QFile::encodeName(parent).constData(), &above) != 0 || above.st_dev != here.st_dev)
            return folder;
        folder = parent;
    }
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

SaveLeftovers clearInterruptedSave(QString const& linkOrPath, FileLock* lock)
{
    QString const path = fileBehind(linkOrPath);
    SaveLeftovers found;
    int error = 0;
    Interrupted const finished = finishInPlaceReplacement(path, lock, error, found.linkedCopies);
    if (finished == Interrupted::failed)
        found.unfinished = newContentName(path);
    if (!clearLeftover(path, oldContentName(path), true, error, found.linkedCopies))
        found.left << oldContentName(path);
    if (finished != Interrupted::failed && !clearLeftover(path, newContentName(path), false, error, found.linkedCopies))
        found.left << newContentName(path);
    return found;
}
