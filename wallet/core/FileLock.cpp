#include "wallet/core/FileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A save renames one new file over the name at a time, and the lock of the process that saves
// moves to the new file before it takes the name: past a second try the name can lead elsewhere
// only while another process saves the file again and again.
constexpr int mostLockTries = 4;

bool sameFile(struct stat const& one, struct stat const& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// An open that never waits: a pipe opened to read waits for a writer, which O_NONBLOCK spares
// (the kind is looked at before the open, and again on what was opened). The lock is taken for
// writing where it can be, as NFS gives an exclusive lock only on a file open for writing; a
// file the user may only read, or on a read-only disk, is opened to read, and locks wherever the
// lock is the system's own.
int openWithoutWaiting(QByteArray const& name)
{
    int const flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int const handle = ::open(name.constData(), O_RDWR | flags);
    if (handle >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM))
        return handle;
    return ::open(name.constData(), O_RDONLY | flags);
}

} // namespace

FileLock::~FileLock()
{
    release();
}

void FileLock::release()
{
    // Closing the descriptor ends the lock.
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

FileLock::Attempt FileLock::lock(QString const& path)
{
    release();
    QByteArray const name = QFile::encodeName(path);
    for (int tries = 0; tries < mostLockTries; ++tries) {
        struct stat named;
        if (::stat(name.constData(), &named) != 0) {
            int const cause = errno;
            struct stat link;
            if (cause == ENOENT && ::lstat(name.constData(), &link) != 0 && errno == ENOENT)
                return {Outcome::missing};
            return {Outcome::unreadable, cause};
        }
        if (!S_ISREG(named.st_mode))
            return {Outcome::notAFile, 0, named.st_mode & S_IFMT};
        int const handle = openWithoutWaiting(name);
        if (handle < 0) {
            // Gone between the look and the open: a save renamed another file over it.
            if (errno == ENOENT)
                continue;
            return {Outcome::unreadable, errno};
        }
        struct stat opened;
        if (::fstat(handle, &opened) != 0) {
            int const cause = errno;
            ::close(handle);
            return {Outcome::unreadable, cause};
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(handle);
            return {Outcome::notAFile, 0, opened.st_mode & S_IFMT};
        }
        if (!lockDescriptor(handle)) {
            int const cause = errno;
            ::close(handle);
            if (cause == EWOULDBLOCK)
                return {Outcome::heldElsewhere};
            if (cause == EINTR)
                continue;
            return {Outcome::unlockable, cause};
        }
        // The process that held the lock may have let go of it only because its save put a new
        // file under the name: this one is then no longer the file.
        if (::stat(name.constData(), &named) == 0 && sameFile(named, opened)) {
            descriptor_ = handle;
            return {Outcome::locked};
        }
        ::close(handle);
    }
    return {Outcome::heldElsewhere};
}

bool FileLock::covers(QString const& path) const
{
    struct stat named;
    struct stat locked;
    return descriptor_ >= 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           ::fstat(descriptor_, &locked) == 0 && sameFile(named, locked);
}

bool FileLock::lockDescriptor(int descriptor)
{
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

void FileLock::moveTo(int lockedDescriptor)
{
    release();
    descriptor_ = lockedDescriptor;
}

QString kindOfFileText(mode_t kind)
{
    switch (kind & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a pipe");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    default:
        break;
    }
    return QStringLiteral("no regular file");
}
