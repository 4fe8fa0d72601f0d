#pragma once

#include <QByteArray>
#include <QString>

// Replaces the whole content of a file, readable and writable by its owner alone, through a
// temporary file in the same folder that is flushed to disk and renamed over the old one: a
// failure at any point leaves the old file as it was. With wipeOldContent the old file's bytes
// are overwritten with '0' characters once the new file has taken its place; old bytes that an
// interrupted save left unwiped are wiped by the next save of any kind. A link in the
// file's place stays a link: the file behind it is the one replaced.
bool replaceFileContent(QString const& path, QByteArray const& content, bool wipeOldContent);
