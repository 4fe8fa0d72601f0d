#include "wallet/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(QString const& path)
{
    return fs::path(path.toStdU16String());
}

void overwriteWithZeros(QString const& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        file.write(QByteArray(static_cast<int>(file.size()), '0'));
        file.flush();
    }
}

// A second name left by an interrupted wiping save. On the current file it is only a name and
// goes; on older bytes, it holds what was to be wiped, and is wiped before it goes.
bool clearLeftover(QString const& path, QString const& oldContent)
{
    std::error_code error;
    if (!fs::exists(fs::symlink_status(nativePath(oldContent), error)))
        return true;
    bool const current = QFileInfo::exists(path) && fs::equivalent(nativePath(path), nativePath(oldContent), error);
    if (error)
        return false;
    if (!current)
        overwriteWithZeros(oldContent);
    return QFile::remove(oldContent);
}

// A second name for the old file keeps its bytes reachable after the rename, so they can be
// overwritten once the new file is safely in place.
bool keepOldContentReachable(QString const& path, QString const& oldContent)
{
    std::error_code error;
    fs::create_hard_link(nativePath(path), nativePath(oldContent), error);
    return !error;
}

} // namespace

bool replaceFileContent(QString const& linkOrPath, QByteArray const& content, bool wipeOldContent)
{
    // Behind a link it is the file itself that is replaced, as QSaveFile does, and whose old
    // bytes get the second name: a second name for the link would lead to the new content.
    QFileInfo const info(linkOrPath);
    QString const path = info.isSymLink() && info.exists() ? info.canonicalFilePath() : linkOrPath;
    QString const oldContent = path + QStringLiteral(".wipe");
    bool const wipe = wipeOldContent && QFileInfo::exists(path);
    // A wiping save needs the second name free; any other save still clears what an earlier
    // one left, but does not fail for it.
    if (!clearLeftover(path, oldContent) && wipe)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    // QSaveFile syncs before its rename but ignores a failed sync; the new content must be on
    // disk before it takes the store's name, so a failed sync fails the save.
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (wipe && !keepOldContentReachable(path, oldContent)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (wipe)
            QFile::remove(oldContent);
        return false;
    }
    if (wipe) {
        overwriteWithZeros(oldContent);
        QFile::remove(oldContent);
    }
    return true;
}
