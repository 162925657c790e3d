#pragma once

#include "ExploreTask.h"
#include "LeftoverCleaner.h"
#include "RunOutputPoller.h"
#include "platform/VolumeInfo.h"
#include "platform/VolumeSource.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class FolderPicker;
class PreferenceLoader;
class TaskOutputLines;
class UrlLauncher;

// The exploring side of the home screen: the planet directories and their file, the two folders
// of a run and their free-space rules, the running tasks, the planet count and the clean-up.
class ExploreState : public QObject {
    Q_OBJECT
public:
    static constexpr char temporaryPathEmpty[] = "Temporary path can not be empty";
    static constexpr char destinationEmpty[] = "Destination path can not be empty";
    static constexpr char sharedVolumeTooSmall[] = "Temporary path and destination path should have 340.4G at least";
    static constexpr char temporaryTooSmall[] = "Temporary path should have 239G at least";
    static constexpr char destinationTooSmall[] = "Destination path should have 101.4G at least";
    static constexpr char cleanedNotice[] = "The temporary files have been cleaned";
    // FAT and FAT32 hold no file of 4 GiB or more; %1 is the file system's name.
    static constexpr char temporaryOnSmallFiles[] = "Temporary path is on %1, which can not hold files of 4G or more";
    static constexpr char destinationOnSmallFiles[] = "Destination path is on %1, which can not hold files of 4G or more";
    // Asked before a run started by hand leaves less than the reserve free on the system's
    // volume: %1 the reserve in GiB, %2 the volume's root.
    static constexpr char reserveTitle[] = "Use the System's Reserve?";
    static constexpr char reserveText[] = "This task would leave less than %1G free on %2, which holds the system.";
    static constexpr char autoFolderName[] = "Orvane";

    struct Context {
        QString appSupportFolder;
        QString daemonExecutable;
        // Linux: on a volume whose root the user cannot write to, the automatic folder goes here
        // when the home folder lies on that volume.
        QString homeFolder;
        VolumeSource& volumes;
        FolderPicker& folderPicker;
        UrlLauncher& urlLauncher;
        PreferenceLoader& preferences;
        // The home screen: whether it is still shown, its redraw, the info notice.
        std::function<bool()> isShown;
        std::function<void()> redraw;
        std::function<void(const QString&)> showInfoNotice;
    };

    explicit ExploreState(Context context, QObject* parent = nullptr);
    ~ExploreState() override;

    const QStringList& directories() const { return m_directories; }
    const std::optional<QString>& destination() const { return m_destination; }
    const QString& temporaryPath() const { return m_temporaryPath; }
    void setTemporaryPath(const QString& path) { m_temporaryPath = path; }
    const QString& temporaryPathError() const { return m_temporaryPathError; }
    const QString& destinationError() const { return m_destinationError; }
    qint64 localPlanetCount() const { return m_localPlanetCount; }
    // In the order their processes started.
    const std::vector<ExploreTask>& tasks() const { return m_tasks; }
    QString configPath() const;

    QCoro::Task<> loadDirectoryConfig();
    bool saveDirectoryConfig();
    QCoro::Task<> addDirectory();
    QCoro::Task<> addDestination();
    void selectDestination(const QString& path);
    QCoro::Task<> removeDirectory(const QString& path);
    // Opens the folder in the file manager, when it is one (asked off the UI thread).
    QCoro::Task<> openFolder(const QString& path);

    QCoro::Task<> autoSelectDirectories();
    // The last automatic choice left a folder missing while some disk's figures had not come
    // (or the disks could not be listed): worth making again.
    bool autoChoiceLacksAnswers() const { return m_autoChoiceLacksAnswers; }
    // Makes one automatic folder ready for this user's planets (one level, its parent exists),
    // or accepts the one there; false when it is no place for them. `atVolumeRoot`: the folder
    // lies at the root of a volume, where (Linux) other local accounts may have put something
    // first. Runs on a worker thread.
    static bool prepareOwnFolder(const QString& folder, bool atVolumeRoot);
    // In place of `prepareOwnFolder`, for tests that watch where and when it runs.
    void setFolderPreparer(std::function<bool(const QString&, bool)> prepare);
    // `reserveAgreed`: the user has said yes to the question of reserveQuestion, so a run that
    // leaves the system's volume below its reserve starts without asking again.
    QCoro::Task<> startExploreTask(bool reserveAgreed = false);
    void removeTask(quint64 run);

    // The space check of a launch for a run into `destination`: the messages it fails with
    // (none when it passes, or when the volumes cannot tell: also when the place of a folder
    // is not in `places`).
    struct SpaceVerdict {
        QString temporaryError;
        QString destinationError;
        bool passes() const { return temporaryError.isEmpty() && destinationError.isEmpty(); }
    };
    SpaceVerdict checkSpace(const VolumeList& volumes, const FolderPlaces& places, const QString& destination) const;
    // Starts a run into `destination` as "Start New Task" does, with the page's temporary folder
    // and the same checks against `volumes` and the folders' `places`, but without the automatic
    // choice and without touching the page's fields or messages. False when a check fails; a
    // daemon that cannot start is told by `runFailed` later.
    bool startRunInto(const QString& destination, const VolumeList& volumes, const FolderPlaces& places);
    // The destinations of the runs handed to the daemon that have neither ended nor been
    // removed, in start order; a run counts from its launch, before its task exists.
    QStringList activeDestinations() const;

    QCoro::Task<> countLocalPlanets();
    // Counts again after a run ended "ok", and redraws.
    QCoro::Task<> recountLocalPlanets();
    void cleanTemporaryFiles();

    // Disposal: every run's output is closed and every task's process ended; nothing waits.
    void stopAll();

signals:
    // A run ended with exit code 0: offer the next one.
    void exploreAgainRequested();
    // A run the list still holds has ended: its planet's name (may be empty) and whether it made it.
    void taskEnded(const QString& label, bool ok);
    // "Start New Task" (or a question's OK) has handed a run into `destination` to the daemon.
    void runStartedByHand(const QString& destination);
    // A run the list still holds ended with an error, or a daemon could not be started.
    void runFailed(const QString& destination);
    // The user removed the task of a run that was still going, into `destination`.
    void runRemovedByUser(const QString& destination);
    // A run left the active ones: it ended, was removed or never started.
    void activeRunsChanged();
    // A run has been handed to the daemon and counts among the active ones.
    void runLaunched();
    // A folder was added to or removed from `directories`.
    void directoriesChanged();
    // "Start New Task" stopped before a run that would leave less than the reserve free on the
    // system's volume: the question to ask (reserveTitle and this text); OK starts the run with
    // startExploreTask(true).
    void reserveQuestion(const QString& text);

private:
    void redrawIfShown();
    struct AutoFolder {
        VolumeInfo volume;
        QString folder; // "Orvane" under its root or the user's home on it, ready
    };
    // What the automatic choice works with, copied so that it can run on a worker thread.
    struct AutoFolderSearch {
        VolumeList volumes;
        QString homeFolder; // resolved; empty when its disk did not answer
        const VolumeSource* source; // finds a path's volume; asks nothing of its object's state
        std::function<bool(const QString&, bool)> prepare;
    };
    // The first volume, in the query's order, whose free space `accepts` and whose folder can be
    // prepared; volumes of the file system of `skip` are passed over. On a worker thread.
    QCoro::Task<std::optional<AutoFolder>> findAutoFolder(const VolumeList& volumes, QString home,
                                                          bool (*accepts)(qint64),
                                                          std::optional<VolumeInfo> skip = std::nullopt);
    static std::optional<AutoFolder> firstAutoFolder(const AutoFolderSearch& search, bool (*accepts)(qint64),
                                                     const std::optional<VolumeInfo>& skip);
    // The text of the reserve question when a run with these folders would leave a system's
    // volume below its reserve; empty otherwise.
    QString reserveQuestionFor(const VolumeList& volumes, const FolderPlaces& places, const QString& destination) const;
    // The volume that holds the path, if its place and the volume's figures are known.
    std::optional<VolumeInfo> knownVolumeOf(const QString& path, const VolumeList& volumes,
                                            const FolderPlaces& places) const;
    // The planets in the top level of the folders; a folder whose disk does not answer counts none.
    QCoro::Task<qint64> planetsIn(QStringList folders);
    void rememberTemporaryPath(const QString& path);
    // Where the automatic folder of a volume goes: its root, or (Linux) the user's home on it;
    // none when the user can have no folder there.
    static std::optional<QString> autoFolderParent(const VolumeInfo& volume, const AutoFolderSearch& search);
    // `queued`: the task keeps `destination`; a run started by hand takes the page's destination
    // at its start, as the task list has always done. The daemon starts once the leftovers of
    // earlier runs are gone from the temporary folder.
    bool launchDaemon(const QString& destination, bool queued);
    void startLaunchedRun(quint64 run);
    void forgetLaunch(quint64 run);
    void onTaskStarted(quint64 run, QProcess* process, const std::shared_ptr<ChildOutputPipe>& output);
    void onTaskOutputLine(quint64 run, QStringView line);
    void onTaskEnded(quint64 run, int exitCode);
    ExploreTask* taskOf(quint64 run);

    Context m_context;
    QStringList m_directories;
    std::optional<QString> m_destination;
    QString m_temporaryPath;
    bool m_autoChoiceLacksAnswers = false;
    QString m_temporaryPathError;
    QString m_destinationError;
    qint64 m_localPlanetCount = 0;
    quint64 m_countsStarted = 0;
    std::vector<ExploreTask> m_tasks;
    std::map<quint64, std::unique_ptr<TaskOutputLines>> m_lines; // runs whose output is open
    struct Launch {
        QString destination;
        bool queued = false;
        QString temporary; // the temporary folder at the launch
    };
    std::map<quint64, Launch> m_launched; // active runs: launched, not ended, not removed
    RunOutputPoller m_output;
    quint64 m_nextRun = 1;
    QElapsedTimer m_clock; // times the progress updates
    static constexpr int outputRedrawMs = 16;
    QTimer m_outputRedraw; // gathers the redraws for the runs' output lines
    std::function<bool(const QString&, bool)> m_prepareFolder; // empty: prepareOwnFolder
    LeftoverCleaner m_leftovers;
};
