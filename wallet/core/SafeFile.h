#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class FileLock;
class QIODevice;

// What a replacement of a file's content did.
struct FileReplacement {
    // The new content has taken the file's name: whatever else the replacement reports, the old
    // content is no longer what the file reads. (A replacement that had overwritten the old
    // content in place and then failed to rename the new file over it leaves the new content,
    // whole and on disk, under its own name, for the next save or clearInterruptedSave to put
    // in place: that counts as replaced, not saved.)
    bool replaced = false;
    // The new content and its name are on disk: a power cut can no longer bring the old content
    // back. Set only with replaced.
    bool saved = false;
    // Set only when the old content was to be wiped and was not: the name under which the old
    // bytes are still on disk, whole or in part.
    QString unwipedCopy;
    // Set only when the old content was overwritten in place and the overwrite may not have
    // reached the disk whole: what it missed is in blocks that no name reaches any more.
    bool unwipedBlocks = false;
    // Old content, or what an interrupted save left, that was to be wiped but that other names
    // lead to as well (hard links: a backup made with ln, another home's store): it is no save's
    // alone to wipe, and is left whole. The inode of each: at most three, the old content and the
    // two names an interrupted save may have left.
    QList<quint64> linkedCopies;
    // Why the content was not replaced, or not saved: the error the system gave the step that
    // failed (errno); 0 when it was saved.
    int error = 0;

    explicit operator bool() const { return saved; }
};

// The file that a save of path replaces: behind a link, or a chain of links, the file at its end,
// whose old bytes get the second name (a second name for the link would lead to the new content);
// otherwise path itself, a link that leads nowhere included. Every link that reaches one file
// gives that file's own name here, so what lies beside it (a save's leftovers) is the same
// whichever link the file was reached through.
QString fileBehind(QString const& linkOrPath);

// Replaces the whole content of a file, readable and writable by its owner alone, through a new
// file "<name>.saving" in the same folder that is synced to disk and renamed over the old one.
// The file always holds the old or the new content. A failure before the rename leaves the old
// file as it was, and nothing replaced; a folder that cannot be synced after it leaves the new
// file in place, replaced but not saved.
//
// With wipeOldContent the old file's bytes are overwritten with '0' characters, unless other
// names than the file's own lead to them (linkedCopies). They are reachable under a second name
// "<name>.wipe" until the new file and its name are on disk, and wiped then: until then, a power
// cut can bring back the old name on them, and zeros there would leave no store at all. When
// they are not wiped, unwipedCopy says where they remain. On a file system that makes no hard
// links (FAT, exFAT), the old bytes are overwritten in place instead, once the new file and its
// name are on disk, and the new file is renamed over them after: a save interrupted in between
// leaves zeros under the name, its first byte among them, beside the whole new file, which the
// next save, or clearInterruptedSave, puts in place. What an interrupted save left under either
// name otherwise, old bytes or a whole new file, is wiped by the next save of any kind, or by
// clearInterruptedSave. A link in the file's place stays a link: the file behind it is the one
// replaced.
//
// With a lock, the new file is locked before it takes the name, and the lock moves to it once it
// has, so that the name never leads to an unlocked file; a lock that holds no file yet (the
// file's first save) makes the file without ever replacing one that another process made
// meanwhile (EEXIST).
FileReplacement replaceFileContent(QString const& path, QByteArray const& content, bool wipeOldContent,
                                   FileLock* lock = nullptr);

// What clearInterruptedSave found beside the file.
struct SaveLeftovers {
    // The names that are still there: an entry that could not be wiped or removed, such as a
    // folder that is not empty, or old bytes in a folder that cannot be synced.
    QStringList left;
    // Leftovers left whole, as other names lead to them (see FileReplacement).
    QList<quint64> linkedCopies;
    // The new file of a save interrupted after it overwrote the old content in place, when it
    // could not be put in place: it holds the only whole content, and is left as it is.
    QString unfinished;
};

// Wipes and removes what an interrupted save left beside the file: a regular file under either
// name is overwritten with '0' characters (opened without following a link) unless it is the
// file itself under a second name, or other names lead to it, and any other kind of entry is
// only removed, never followed or written to. Old bytes are wiped only once the folder is synced,
// for the reason above. A whole new file beside zeros under the file's name is put in place
// instead, and the lock, when given, moved to it.
SaveLeftovers clearInterruptedSave(QString const& path, FileLock* lock = nullptr);

// What the device holds from where it stands, read as bytes up to largest + 1 of them (largest
// below 2 GiB): an answer longer than largest says it holds more, however much more that is (a
// device such as /dev/zero has no end), and nothing past that is read. The bytes are read into
// one block that is never moved, so that wiping the answer leaves no copy of them but what the
// device buffers itself (none, opened Unbuffered). A device that fails mid-way answers what it
// gave before, with its error set.
QByteArray readWithin(QIODevice& device, qint64 largest);

// The top folder of the file system that holds the file: where a search for the file's other
// names (hard links, which never leave their file system) starts.
QString mountPointOf(QString const& path);

// The system's words for an error, such as "No space left on device".
QString systemErrorText(int error);

// A turn at saving the file behind a path, for as long as it lives: every process that saves
// the file through a SaveLock, by any link to it, waits for the one that has the turn, so that
// two saves never meet in the names beside the file, and one that reads the file once it has its
// turn reads what the last one saved. It locks the folder of the file behind the link, which the
// system lets go of when the process ends, however it ends. It waits for the turn up to
// longestSaveWaitMs; a folder that cannot be locked at all is saved into without a turn.
class SaveLock {
public:
    static constexpr int longestSaveWaitMs = 2000;

    explicit SaveLock(QString const& path);
    ~SaveLock();
    SaveLock(SaveLock const&) = delete;
    SaveLock& operator=(SaveLock const&) = delete;

    // False when another process kept the turn for the whole wait.
    bool turnTaken() const { return turnTaken_; }

private:
    int folder_ = -1;
    bool turnTaken_ = false;
};
