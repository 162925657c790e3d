/*
 * Builds the Windows Platform by filling in its paths and package details first, then handing it
 * sole ownership of one implementation per system service. Call it on the UI thread once the
 * application object exists, since the tray icon, its menu and the sleep block's listener are
 * created here.
 */
#include "DesktopFacilities.h"
#include "Platform.h"
#include "SleepBlockWindows.h"
#include "SystemPlatform.h"
#include "SystemTray.h"
#include "WindowsFacilities.h"
#include "win/KnownFolders.h"
#include "win/RestartRegistration.h"
#include "win/ShellMetrics.h"
#include "win/VersionBlock.h"

#include <QCoreApplication>
#include <QFileInfo>

Platform makeSystemPlatform()
{
    Platform platform;
    platform.paths.programFolder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    platform.package = PackageInfo::ofRunningProgram();
    // The program's own version block names the version and the folder of the user's data.
    if (const auto block = win::ownVersionBlock()) {
        platform.package.version = QString::fromStdWString(block->productVersion);
        platform.package.appName = QString::fromStdWString(block->productName);
        platform.package.packageName = QString::fromStdWString(block->internalName);
    }
    // Must follow the version block step, because the folder is looked up by the final appName. If
    // the lookup yields nothing, the path keeps its default.
    if (const auto folder = win::appSupportFolder(platform.package.appName.toStdWString()))
        platform.paths.appSupportFolder = QString::fromStdWString(*folder);
    if (const auto downloads = win::downloadsFolder())
        platform.paths.downloadsFolder = QString::fromStdWString(*downloads);
    platform.volumes = std::make_unique<VolumeSourceWindows>();
    platform.sealer = std::make_unique<DpapiSealer>();
    platform.system = std::make_unique<SystemCommandsWindows>();
    platform.urlLauncher = std::make_unique<DesktopUrlLauncher>();
    platform.folderPicker = std::make_unique<DialogFolderPicker>();
    platform.launchAtStartup = std::make_unique<RunKeyLaunchAtStartup>();
    // A side above 0 makes the tray keep one image per icon file: for side 20, a file with 16 and
    // 32 pixel images gives the 32 one shrunk to 20.
    platform.tray = std::make_unique<SystemTray>(win::smallIconSide());
    platform.workingSet = std::make_unique<WorkingSetWindows>();
    platform.sleepBlock = std::make_unique<SleepBlockWindows>();
    return platform;
}

void registerRestart(const QString& argument)
{
    win::registerRestart(argument.toStdWString());
}
