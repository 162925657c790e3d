#pragma once

#include "platform/AesGcmSealer.h"
#include "platform/FolderPicker.h"
#include "platform/LaunchAtStartup.h"
#include "platform/Platform.h"
#include "platform/SleepBlock.h"
#include "platform/SystemCommands.h"
#include "platform/UrlLauncher.h"
#include "platform/Tray.h"
#include "platform/VolumeSource.h"
#include "platform/WorkingSet.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>

// What the fakes saw, shared with the test after the platform is handed to the client.
struct PlatformLog {
    QList<QUrl> openedUrls;
    int relaxDiskTimeoutRuns = 0;
    int endAllDaemonsRuns = 0;
    std::deque<std::optional<QString>> pickedFolders; // answers of the folder picker, in order
    std::deque<std::optional<QString>> pickedSaveFiles; // answers of its save-file dialog, in order
    QStringList suggestedSaveFiles;                     // what that dialog was asked to start with
    bool launchAtStartupEnabled = false;
    // Where set, the real autostart entry in this folder takes the fake's place.
    QString autostartFolder;
    bool relaxDiskTimeoutFails = false;
    // The volumes the disk-space query lists: none until a test scripts some; std::nullopt only
    // where a test asks for this machine's own.
    std::optional<VolumeList> volumes = VolumeList{};
    std::chrono::milliseconds volumesDelay{0}; // how long the scripted volumes take to answer
    // Disks whose figures come late: a query with the usual deadline lists the scripted
    // volumes unanswered, one that waits for local disks gets them after this long. With
    // `figuresLost`, no query gets them.
    std::chrono::milliseconds figuresLate{0};
    bool figuresLost = false;
    int patientQueries = 0; // queries that waited for local disks
    // Where set, asked at every query in place of `volumes`: volumes whose free space follows
    // what lands on them.
    std::function<VolumeList()> liveVolumes;
    std::optional<bool> runsServiceInstaller; // none: as on the platform built for
    // A keyring for the sealer, and how long the start waits for it; none: the key file alone.
    AesGcmSealer::KeyringKeySource keyring;
    std::chrono::milliseconds keyringDeadline = AesGcmSealer::defaultKeyringDeadline;
    // The tray: whether the desktop has one, and what the client put in it.
    bool trayAvailable = true;
    bool trayShown = false;
    QString trayToolTip;
    QStringList trayMenu; // "key:label", a separator as ":"
    QStringList trayMessages; // "title: text", in order
    // The system-wide steps of the client's end, in the order they came: "tray removed",
    // "daemons ended".
    QStringList exitSteps;
    // What the client handed back to the system, in order: "heap" (the free heap), "trim".
    QStringList workingSetSteps;
    // What the client asked of the sleep block, in order: "hold: <reason>", "release".
    QStringList sleepBlockSteps;
    // Where set, the real block (logind on the system bus DBUS_SYSTEM_BUS_ADDRESS names) takes
    // the fake's place.
    bool systemSleepBlock = false;
};

// Records what the client hands back instead of trimming the test process.
class RecordingWorkingSet final : public WorkingSet {
public:
    explicit RecordingWorkingSet(PlatformLog& log) : m_log(log) {}
    void releaseFreeHeap() override { m_log.workingSetSteps.append(QStringLiteral("heap")); }
    void trim() override { m_log.workingSetSteps.append(QStringLiteral("trim")); }

private:
    PlatformLog& m_log;
};

// Records what the client asks of the sleep block; the test tells it of a wake.
class FakeSleepBlock final : public SleepBlock {
public:
    explicit FakeSleepBlock(PlatformLog& log) : m_log(log) {}
    void hold(const QString& reason) override { m_log.sleepBlockSteps.append(QStringLiteral("hold: ") + reason); }
    void release() override { m_log.sleepBlockSteps.append(QStringLiteral("release")); }
    void wake() { emit resumed(); }

private:
    PlatformLog& m_log;
};
// None where the test platform has the real block.
FakeSleepBlock* fakeSleepBlockOf(Platform& platform);

// The tray of a test platform, driven by the test: it emits what a user's clicks would.
class FakeTray;
FakeTray* fakeTrayOf(Platform& platform);

// The real facilities where they run here (files, sealing, volumes), fakes for the browser,
// the folder picker, system-wide commands and the start-at-log-on entry.
Platform makeTestPlatform(const QString& appSupportFolder, PlatformLog& log);

// A volume at `root` with room for a planet-creation run with both folders on it.
inline VolumeInfo roomyVolume(const QString& root)
{
    return {root, QStringLiteral("/dev/big"), 900ll << 30, 500ll << 30, 400ll << 30, QString(), true, true};
}

class FakeTray final : public Tray {
public:
    explicit FakeTray(PlatformLog& log) : m_log(log) {}
    void setIcon(const QString& path) override { iconPath = path; }
    void setMenu(const QList<MenuEntry>& entries) override
    {
        m_log.trayMenu.clear();
        for (const MenuEntry& entry : entries)
            m_log.trayMenu.append(entry.key + QLatin1Char(':') + entry.label);
    }
    void setToolTip(const QString& text) override { m_log.trayToolTip = text; }
    void show() override { m_log.trayShown = true; }
    void remove() override
    {
        m_log.trayShown = false;
        m_log.exitSteps.append(QStringLiteral("tray removed"));
    }
    bool isAvailable() const override { return m_log.trayAvailable; }
    void showMessage(const QString& title, const QString& text) override
    {
        m_log.trayMessages.append(title + QStringLiteral(": ") + text);
    }
    void clickMessage() { emit messageClicked(); }

    void pressLeftButton() { emit leftButtonPressed(); }
    void choose(const QString& key) { emit menuItemClicked(key); }
    void appear()
    {
        m_log.trayAvailable = true;
        emit becameAvailable();
    }
    QString iconPath;

private:
    PlatformLog& m_log;
};
