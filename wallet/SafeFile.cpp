#include "wallet/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

// A second name for the old file keeps its bytes reachable after the rename, so they can be
// overwritten once the new file is safely in place. A name left by an interrupted save is
// cleared first; its bytes are wiped only when it is not the current file itself.
bool keepOldContentReachable(QString const& path, QString const& oldContent)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(nativePath(oldContent), error))) {
        bool const current = fs::equivalent(nativePath(path), nativePath(oldContent), error);
        if (error)
            return false;
        if (!current)
            overwriteWithZeros(oldContent);
        if (!QFile::remove(oldContent))
            return false;
    }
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    QString const oldContent = path + QStringLiteral(".wipe");
    bool const wipe = wipeOldContent && QFileInfo::exists(path);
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
