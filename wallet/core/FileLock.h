#pragma once

#include <QString>

#include <sys/types.h>

// A lock on one file, held for as long as this lives, whatever name reaches the file: a symbolic
// link, a hard link or a bind mount meets the same lock, as it lies on the file itself (an flock
// on an open descriptor of it), not beside a name. The system lets go of it when the process
// ends, however it ends, and nothing written in a file decides who holds it, so a lock never
// outlives its process, and a new process that happens to get a dead one's pid (as in a PID
// namespace of its own) or a file copied from another machine is no obstacle. Where the file
// system passes locks on to other machines (NFS does, through its lock service), a process there
// meets the lock too; where it has no lock to give, the lock fails with the system's reason.
//
// The descriptor is not handed to programs the process starts (close-on-exec); a child forked
// without a new program shares it, and the lock, until it ends.
class FileLock {
public:
    enum class Outcome {
        locked,
        // Nothing at all has the name, not even a link that leads nowhere.
        missing,
        // Another open of the file holds its lock, in this process or another.
        heldElsewhere,
        // A folder, a pipe, a socket or a device: never opened, so never waited on.
        notAFile,
        // The file is there, but could not be opened or looked at.
        unreadable,
        // The file opened, but its file system gave no lock.
        unlockable,
    };
    struct Attempt {
        Outcome outcome;
        // The system's error (errno) of an unreadable or unlockable file.
        int error = 0;
        // The kind of what is not a file (S_IFMT bits).
        mode_t kind = 0;
    };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock const&) = delete;
    FileLock& operator=(FileLock const&) = delete;

    // Opens the file the path leads to, without waiting on it, and locks it, letting go of any
    // lock held before. A save by another process may put a new file under the name between the
    // open and the lock: the lock is kept only once the name is found to lead to the locked file,
    // and a name that leads elsewhere at each of a few tries is taken for another process's that
    // is saving the file.
    Attempt lock(QString const& path);

    bool held() const { return descriptor_ >= 0; }
    // An open descriptor of the locked file, readable from its start; -1 when none is held.
    int descriptor() const { return descriptor_; }
    // Whether the path leads to the locked file.
    bool covers(QString const& path) const;
    // Locks an open descriptor of the file that is about to replace the locked one under its
    // name, without waiting: false, with errno set, when its file system gives no lock. Only
    // once the new file has the name does moveTo let go of the old one.
    static bool lockDescriptor(int descriptor);
    void moveTo(int lockedDescriptor);

private:
    void release();

    int descriptor_ = -1;
};

// What a kind of file (S_IFMT bits) is called in a message: "a folder", "a pipe", ...
QString kindOfFileText(mode_t kind);
