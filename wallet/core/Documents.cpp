#include "wallet/core/Documents.h"

#include <QDir>
#include <QStandardPaths>

QString documentsFilePath(QString const& fileName)
{
    QString const folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(folder) + QDir::separator() + fileName;
}
