#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a replacement of a file's content did.
struct FileReplacement {
    // The new content and its name are on disk.
    bool saved = false;
    // Set only when the old content was to be wiped and could not be: the name under which the
    // old bytes are still on disk, whole or in part.
    QString unwipedCopy;

    explicit operator bool() const { return saved; }
};

// Replaces the whole content of a file, readable and writable by its owner alone, through a new
// file "<name>.saving" in the same folder that is synced to disk and renamed over the old one.
// The file always holds the old or the new content, and saved means that the new content and
// its name are on disk: a failure before the rename leaves the old file as it was, a folder that
// cannot be synced after it leaves the new file in place but unconfirmed. With wipeOldContent
// the old file's bytes, reachable under a second name "<name>.wipe" until then, are overwritten
// with '0' characters once the new file has taken its place; when that fails, unwipedCopy says
// where they remain. What an interrupted save left under either name, old bytes or a whole new
// file, is wiped by the next save of any kind, or by clearInterruptedSave.
// A link in the file's place stays a link: the file behind it is the one replaced.
FileReplacement replaceFileContent(QString const& path, QByteArray const& content, bool wipeOldContent);

// Wipes and removes what an interrupted save left beside the file: a regular file under either
// name is overwritten with '0' characters (opened without following a link) unless it is the
// file itself under a second name, and any other kind of entry is only removed, never followed
// or written to. Answers the names that are still there: an entry that could not be wiped or
// removed, such as a folder that is not empty.
QStringList clearInterruptedSave(QString const& path);
