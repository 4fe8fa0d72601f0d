#pragma once

#include <QByteArray>
#include <QString>

// Replaces the whole content of a file, readable and writable by its owner alone, through a new
// file "<name>.saving" in the same folder that is synced to disk and renamed over the old one.
// The file always holds the old or the new content, and true means that the new content and its
// name are on disk: a failure before the rename leaves the old file as it was, a folder that
// cannot be synced after it leaves the new file in place but unconfirmed. With wipeOldContent
// the old file's bytes, reachable under a second name "<name>.wipe" until then, are overwritten
// with '0' characters once the new file has taken its place. What an interrupted save left
// under either name, old bytes or a whole new file, is wiped by the next save of any kind.
// A link in the file's place stays a link: the file behind it is the one replaced.
bool replaceFileContent(QString const& path, QByteArray const& content, bool wipeOldContent);
