#pragma once

#include "AppPaths.h"
#include "PackageInfo.h"

#include <memory>

class FolderPicker;
class KeySealer;
class LaunchAtStartup;
class SleepBlock;
class SystemCommands;
class Tray;
class UrlLauncher;
class VolumeSource;
class WorkingSet;

// Every platform facility the client reaches, built once by the entry point and handed down.
// Tests build the same bundle with fakes only where the real thing cannot run here.
struct Platform {
    AppPaths paths;
    PackageInfo package;
    std::unique_ptr<VolumeSource> volumes;
    std::unique_ptr<KeySealer> sealer;
    std::unique_ptr<SystemCommands> system;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<FolderPicker> folderPicker;
    std::unique_ptr<LaunchAtStartup> launchAtStartup;
    std::unique_ptr<Tray> tray;
    // None: nothing is handed back to the system (tests that do not look at it).
    std::unique_ptr<WorkingSet> workingSet;
    // None: the computer is never kept awake, and no wake is told.
    std::unique_ptr<SleepBlock> sleepBlock;
    // The service's installer is a Windows program: elsewhere a new version is only announced.
#ifdef Q_OS_WIN
    bool runsServiceInstaller = true;
#else
    bool runsServiceInstaller = false;
#endif

    Platform();
    Platform(Platform&&) noexcept;
    ~Platform();
};

// The real facilities of the running system.
Platform makeSystemPlatform();
