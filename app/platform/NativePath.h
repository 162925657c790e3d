#pragma once

#include <QFile>
#include <QString>
#include <filesystem>

// A path as the operating system's file API takes it: wide on Windows, the locale's bytes
// elsewhere, so no character of a user's folder name is lost on the way.
inline std::filesystem::path nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}
