#pragma once

#include <QString>

// The user's writable Documents folder joined with a file name by the native separator. The
// folder is created when it is missing (a fresh Linux account may have none); the path is
// built afresh on every call, so a changed location is followed.
QString documentsFilePath(QString const& fileName);
