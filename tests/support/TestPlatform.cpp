#include "TestPlatform.h"

#include "TestHelpers.h"
#include "platform/AesGcmSealer.h"
#include "platform/SleepBlockLinux.h"
#include "platform/VolumeSourceLinux.h"
#include "platform/XdgAutostart.h"

#include <QCoroTimer>
#include <QDir>

namespace {

class RecordingUrlLauncher final : public UrlLauncher {
public:
    explicit RecordingUrlLauncher(PlatformLog& log) : m_log(log) {}
    bool openUrl(const QUrl& url) override
    {
        m_log.openedUrls.append(url);
        return true;
    }

private:
    PlatformLog& m_log;
};

class ScriptedFolderPicker final : public FolderPicker {
public:
    explicit ScriptedFolderPicker(PlatformLog& log) : m_log(log) {}
    // Answers are used up from the front: with "/a" and "/b" queued, three calls give "/a", "/b"
    // and then no folder. Nothing is awaited, so no event loop is needed.
    QCoro::Task<std::optional<QString>> pickFolder() override
    {
        std::optional<QString> answer;
        if (!m_log.pickedFolders.empty()) {
            answer = m_log.pickedFolders.front();
            m_log.pickedFolders.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString suggested) override
    {
        // Recorded before an answer is looked up, so the suggestion is logged even when no file is
        // scripted.
        m_log.suggestedSaveFiles.append(suggested);
        std::optional<QString> answer;
        if (!m_log.pickedSaveFiles.empty()) {
            answer = m_log.pickedSaveFiles.front();
            m_log.pickedSaveFiles.pop_front();
        }
        co_return answer;
    }

private:
    PlatformLog& m_log;
};

class RecordingSystemCommands final : public SystemCommands {
public:
    explicit RecordingSystemCommands(PlatformLog& log) : m_log(log) {}
    QCoro::Task<bool> endAllDaemons() override
    {
        ++m_log.endAllDaemonsRuns;
        // Kept as an ordered list beside the counter, because a count cannot show when this step
        // came relative to others.
        m_log.exitSteps.append(QStringLiteral("daemons ended"));
        co_return true;
    }
    QCoro::Task<> relaxDiskTimeout() override
    {
        ++m_log.relaxDiskTimeoutRuns;
        // The run is already counted, so failed runs count too. Thrown inside a coroutine, the
        // exception reaches the caller when it awaits the task.
        if (m_log.relaxDiskTimeoutFails)
            throw std::runtime_error("cannot start the system program");
        co_return;
    }

private:
    PlatformLog& m_log;
};

class FakeLaunchAtStartup final : public LaunchAtStartup {
public:
    explicit FakeLaunchAtStartup(PlatformLog& log) : m_log(log) {}
    void setup(const QString&, const QString&) override {}
    // The assignment is also the result, so enabling always succeeds. The state lives in the log
    // and outlasts this object.
    bool enable() override { return m_log.launchAtStartupEnabled = true; }
    bool disable() override
    {
        m_log.launchAtStartupEnabled = false;
        return true;
    }
    bool isEnabled() const override { return m_log.launchAtStartupEnabled; }

private:
    PlatformLog& m_log;
};

// Volumes of chosen sizes, or this machine's.
class ScriptedVolumes final : public VolumeSource {
public:
    explicit ScriptedVolumes(PlatformLog& log) : m_log(log) {}
    QCoro::Task<VolumeList> queryVolumes() override { return query(false); }
    QCoro::Task<VolumeList> queryVolumesWaitingForLocalDisks() override { return query(true); }
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseSensitive; }
    // This and entryCounts ask the real source even when the volume list is scripted, so the paths
    // given must exist on disk to be found.
    QCoro::Task<FolderPlaces> placesOf(QStringList paths) override { return m_real.placesOf(std::move(paths)); }
    QCoro::Task<QHash<QString, qint64>> entryCounts(QStringList folders, QString suffix) override
    {
        return m_real.entryCounts(std::move(folders), std::move(suffix));
    }

private:
    // Answers both kinds of query. With figuresLate at 200 ms, a plain query returns at once with
    // blank figures, while a patient one waits 200 ms and returns them in full. With figuresLost
    // both get blank figures, and the patient one skips that wait.
    QCoro::Task<VolumeList> query(bool patient)
    {
        if (m_log.volumesDelay.count() > 0)
            co_await QCoro::sleepFor(m_log.volumesDelay);
        if (patient) {
            ++m_log.patientQueries;
            if (m_log.figuresLate.count() > 0 && !m_log.figuresLost)
                co_await QCoro::sleepFor(m_log.figuresLate);
        }
        // Nothing is scripted, so the real volumes are returned as they are; the blanking below
        // applies to scripted ones only.
        if (!m_log.liveVolumes && !m_log.volumes) {
            // This machine's own: no co_await inside a conditional expression (GCC 12 destroys
            // the awaited task twice there).
            VolumeList real;
            if (patient)
                real = co_await m_real.queryVolumesWaitingForLocalDisks();
            else
                real = co_await m_real.queryVolumes();
            co_return real;
        }
        // liveVolumes is called anew for each query and wins over the fixed list. The result is a
        // copy, so blanking it leaves the test's script intact.
        VolumeList volumes = m_log.liveVolumes ? m_log.liveVolumes() : *m_log.volumes;
        if (m_log.figuresLost || (m_log.figuresLate.count() > 0 && !patient)) {
            for (VolumeInfo& volume : volumes)
                if (volume.holdsPlanets)
                    volume = VolumeInfo{volume.root, volume.device, 0, 0, 0, volume.fileSystem, true, false};
        }
        co_return volumes;
    }

    PlatformLog& m_log;
    VolumeSourceLinux m_real{VolumeSource::defaultAnswerDeadline,
                             stagePath(QStringLiteral("data/") + QLatin1String(VolumeSourceLinux::helperName))};
};

} // namespace

Platform makeTestPlatform(const QString& appSupportFolder, PlatformLog& log)
{
    Platform platform;
    platform.paths.programFolder = stagePath();
    platform.paths.appSupportFolder = appSupportFolder;
    // For "/t/data/Orvane" this is "/t/data/Orvane/../Downloads", and the home folder below
    // becomes "/t".
    platform.paths.downloadsFolder = QDir(appSupportFolder).filePath(QStringLiteral("../Downloads"));
    platform.paths.homeFolder = QDir::cleanPath(QDir(appSupportFolder).filePath(QStringLiteral("../..")));
    platform.package = PackageInfo::ofRunningProgram();
    platform.volumes = std::make_unique<ScriptedVolumes>(log);
    // The real sealer, with its key file beside the app support folder, so emptying that folder
    // does not remove the key.
    platform.sealer = std::make_unique<AesGcmSealer>(QDir(appSupportFolder).filePath("../seal.key"), log.keyring,
                                                     log.keyringDeadline);
    platform.system = std::make_unique<RecordingSystemCommands>(log);
    platform.urlLauncher = std::make_unique<RecordingUrlLauncher>(log);
    platform.folderPicker = std::make_unique<ScriptedFolderPicker>(log);
    // Naming an autostart folder selects the real class, which is given that folder to work in.
    if (log.autostartFolder.isEmpty())
        platform.launchAtStartup = std::make_unique<FakeLaunchAtStartup>(log);
    else
        platform.launchAtStartup = std::make_unique<XdgAutostart>(log.autostartFolder);
    platform.tray = std::make_unique<FakeTray>(log);
    platform.workingSet = std::make_unique<RecordingWorkingSet>(log);
    if (log.systemSleepBlock)
        platform.sleepBlock = std::make_unique<SleepBlockLinux>();
    else
        platform.sleepBlock = std::make_unique<FakeSleepBlock>(log);
    // When unset, the platform keeps its own default.
    if (log.runsServiceInstaller)
        platform.runsServiceInstaller = *log.runsServiceInstaller;
    return platform;
}

FakeTray* fakeTrayOf(Platform& platform)
{
    // Unchecked cast: it holds only for platforms from makeTestPlatform, which always installs a
    // FakeTray. The platform still owns the tray.
    return static_cast<FakeTray*>(platform.tray.get());
}

FakeSleepBlock* fakeSleepBlockOf(Platform& platform)
{
    // Checked cast, because the real block may be installed: the result is null when the log asked
    // for systemSleepBlock.
    return dynamic_cast<FakeSleepBlock*>(platform.sleepBlock.get());
}
