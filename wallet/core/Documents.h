#pragma once

#include <QString>

// The user's writable Documents folder joined with a file name by the native separator. The
// folder is created when it is missing (a fresh Linux account may have none); the path is
// built afresh on every call, so a changed location is followed. A HOME that is not UTF-8 leads
// to the folder it names (the first call keeps the program's file names whole, FileNames.h).
QString documentsFilePath(QString const& fileName);
