#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

#ifdef Q_OS_WIN
#include "win/LongPaths.h"
#endif

// A path as the operating system's file API takes it: wide on Windows, the locale's bytes
// elsewhere, so no character of a user's folder name is lost on the way. On Windows it is the
// extended form, which the file functions take past 260 characters.
inline std::filesystem::path nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(win::extendedPath(path.toStdWString()));
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
