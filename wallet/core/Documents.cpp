#include "wallet/core/Documents.h"

#include "wallet/core/FileNames.h"

#include <QDir>
#include <QStandardPaths>

QString documentsFilePath(QString const& fileName)
{
    // The folder is found from HOME, whatever bytes it holds.
    keepFileNamesWhole();
    QString const folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder) + QDir::separator() + fileName;
}
