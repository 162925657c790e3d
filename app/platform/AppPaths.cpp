/*
 * Gathers the base folders from Qt once and derives the paths of the bundled files from them. The
 * derived paths build on each other, from programFolder through assetsFolder and assetPath to the
 * daemon's folder and executable, so moving the assets moves the daemon with them. Nothing here
 * creates a folder or checks that one exists.
 */
#include "AppPaths.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString executableSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return {};
#endif
}

AppPaths AppPaths::forRunningProgram()
{
    AppPaths paths;
    // applicationDirPath resolves /proc/self/exe, so a symbolic link to the program still
    // finds the real installation.
    paths.programFolder = QCoreApplication::applicationDirPath();
    paths.appSupportFolder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Orvane"));
    paths.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    paths.homeFolder = QDir::homePath();
    return paths;
}

QString AppPaths::assetsFolder() const
{
    return QDir(programFolder).filePath(QStringLiteral("data/tessel_assets"));
}

QString AppPaths::assetPath(const QString& relative) const
{
    // QDir::filePath returns an absolute `relative` unchanged, without the assets folder in front.
    return QDir(assetsFolder()).filePath(relative);
}

QString AppPaths::daemonFolder() const
{
    return assetPath(QStringLiteral("assets/orvane_daemon"));
}

QString AppPaths::daemonExecutablePath() const
{
    return QDir(daemonFolder()).filePath(QStringLiteral(ORVANE_DAEMON_NAME) + executableSuffix());
}
