#pragma once

#include "platform/FolderPicker.h"
#include "platform/LaunchAtStartup.h"
#include "platform/Platform.h"
#include "platform/SystemCommands.h"
#include "platform/UrlLauncher.h"
#include "platform/VolumeSource.h"

#include <QList>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>

// What the fakes saw, shared with the test after the platform is handed to the client.
struct PlatformLog {
    QList<QUrl> openedUrls;
    int relaxDiskTimeoutRuns = 0;
    int endAllDaemonsRuns = 0;
    std::deque<std::optional<QString>> pickedFolders; // answers of the folder picker, in order
    bool launchAtStartupEnabled = false;
    bool relaxDiskTimeoutFails = false;
    std::optional<VolumeList> volumes; // none: the real volumes of this machine
};

// The real facilities where they run here (files, sealing, volumes), fakes for the browser,
// the folder picker, system-wide commands and the start-at-log-on entry.
Platform makeTestPlatform(const QString& appSupportFolder, PlatformLog& log);
