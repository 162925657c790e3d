/*
 * Builds the Linux set of platform services and returns it as one value for the client to use. The
 * order matters at the start: the paths are filled in first because the volume source's helper is
 * looked up below the program folder. The tray and the sleep block are Qt objects made here, so
 * the application object must exist before this runs.
 */
#include "AesGcmSealer.h"
#include "DesktopFacilities.h"
#include "Platform.h"
#include "SleepBlockLinux.h"
#include "SystemPlatform.h"
#include "SystemCommandsLinux.h"
#include "SystemTray.h"
#include "VolumeSourceLinux.h"
#include "WorkingSetLinux.h"
#include "XdgAutostart.h"

#include <QDir>
#include <QStandardPaths>

Platform makeSystemPlatform()
{
    Platform platform;
    platform.paths = AppPaths::forRunningProgram();
    platform.package = PackageInfo::ofRunningProgram();
    platform.volumes = std::make_unique<VolumeSourceLinux>(
        VolumeSource::defaultAnswerDeadline,
        QDir(platform.paths.programFolder).filePath(QStringLiteral("data/") + QLatin1String(VolumeSourceLinux::helperName)));
    // The sealing key lives apart from the data folder, so a copy of that folder alone
    // cannot unseal the API key.
    const QString keyFile =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("Orvane/seal.key"));
    // The key file is, for example, ~/.config/Orvane/seal.key when XDG_CONFIG_HOME is not set.
    platform.sealer = std::make_unique<AesGcmSealer>(keyFile, AesGcmSealer::secretService());
    platform.system = std::make_unique<SystemCommandsLinux>();
    platform.urlLauncher = std::make_unique<DesktopUrlLauncher>();
    platform.folderPicker = std::make_unique<DialogFolderPicker>();
    platform.launchAtStartup = std::make_unique<XdgAutostart>();
    platform.tray = std::make_unique<SystemTray>();
    platform.workingSet = std::make_unique<WorkingSetLinux>();
    platform.sleepBlock = std::make_unique<SleepBlockLinux>();
    return platform;
}

// Empty so that shared code can call it without a platform check.
void registerRestart(const QString&)
{
}
