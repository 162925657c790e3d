#include "ExploreState.h"

#include "DirectoryConfig.h"
#include "PlanetInventory.h"
#include "SpaceRules.h"
#include "TaskOutputLines.h"
#include "platform/BackgroundThread.h"
#include "platform/DaemonProcess.h"
#include "platform/AtomicFile.h"
#include "platform/FolderPicker.h"
#include "platform/UrlLauncher.h"
#include "platform/VolumeSource.h"
#include "shell/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoroFuture>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#ifdef Q_OS_WIN
#include "platform/win/UserSecurity.h"
#else
#include "platform/OwnFolder.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// A volume's root joined with the folder name by the platform's path rules.
QString autoFolderUnder(const QString& root)
{
    QString folder = QDir::toNativeSeparators(root);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder + QLatin1String(ExploreState::autoFolderName);
}

#ifndef Q_OS_WIN
// Judged with the effective ids, as the kernel judges the mkdir and the daemon's writes.
bool userMayWriteIn(const QString& folder)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}
#endif
} // namespace

ExploreState::ExploreState(Context context, QObject* parent) : QObject(parent), m_context(std::move(context))
{
    m_clock.start();
    m_outputRedraw.setSingleShot(true);
    m_outputRedraw.setInterval(outputRedrawMs);
    connect(&m_outputRedraw, &QTimer::timeout, this, &ExploreState::redrawIfShown);
}

ExploreState::~ExploreState()
{
    stopAll();
}

QString ExploreState::configPath() const
{
    if (m_context.appSupportFolder.isEmpty())
        return {};
    return QDir(m_context.appSupportFolder).filePath(QLatin1String(DirectoryConfig::fileName));
}

void ExploreState::redrawIfShown()
{
    if (m_context.isShown())
        m_context.redraw();
}

// --- directory list -------------------------------------------------------------------------

QCoro::Task<> ExploreState::loadDirectoryConfig()
{
    const QString path = configPath();
    if (path.isEmpty())
        co_return;
    const std::optional<QStringList> loaded = DirectoryConfig::load(path);
    if (!loaded)
        co_return;
    m_directories = *loaded;

    QPointer<ExploreState> self(this);
    VolumeList volumes;
    try {
        volumes = co_await m_context.volumes.queryVolumes();
    } catch (const std::exception&) {
        co_return; // the list stays, without a destination
    }
    if (!self)
        co_return;
    const QStringList listed = m_directories;
    const FolderPlaces places = co_await m_context.volumes.placesOf(listed);
    if (!self)
        co_return;
    for (const QString& folder : listed) {
        const std::optional<VolumeInfo> volume = knownVolumeOf(folder, volumes, places);
        if (!volume)
            co_return;
        if (SpaceRules::acceptsDestination(spaceForPlanets(*volume))) {
            m_destination = folder;
            co_return;
        }
    }
}

bool ExploreState::saveDirectoryConfig()
{
    const QString path = configPath();
    if (path.isEmpty())
        return false;
    makePrivateFolder(m_context.appSupportFolder);
    return DirectoryConfig::save(path, m_directories);
}

QCoro::Task<> ExploreState::addDirectory()
{
    QPointer<ExploreState> self(this);
    const std::optional<QString> picked = co_await m_context.folderPicker.pickFolder();
    if (!self || !picked || m_directories.contains(*picked))
        co_return;
    m_directories.append(*picked);
    emit directoriesChanged();
    co_await countLocalPlanets();
    if (!self)
        co_return;
    saveDirectoryConfig();
    redrawIfShown();
}

QCoro::Task<> ExploreState::addDestination()
{
    QPointer<ExploreState> self(this);
    const std::optional<QString> picked = co_await m_context.folderPicker.pickFolder();
    if (!self || !picked)
        co_return;
    if (!m_directories.contains(*picked)) {
        m_directories.append(*picked);
        emit directoriesChanged();
        co_await countLocalPlanets();
        if (!self)
            co_return;
        saveDirectoryConfig();
    }
    // Set after the waits, so it names an entry of the list whatever ran in between.
    if (m_directories.contains(*picked))
        m_destination = *picked;
    redrawIfShown();
}

void ExploreState::selectDestination(const QString& path)
{
    m_destination = path;
    redrawIfShown();
}

QCoro::Task<> ExploreState::removeDirectory(const QString& path)
{
    QPointer<ExploreState> self(this);
    const QString removed = path;
    const qsizetype at = m_directories.indexOf(removed);
    if (at >= 0) {
        m_directories.removeAt(at);
        emit directoriesChanged();
        co_await countLocalPlanets();
        if (!self)
            co_return;
        saveDirectoryConfig();
    }
    if (m_destination && !m_directories.contains(*m_destination))
        m_destination.reset();
    redrawIfShown();
}

QCoro::Task<> ExploreState::openFolder(const QString& path)
{
    if (path.isEmpty())
        co_return;
    const QString folder = path;
    QPointer<ExploreState> self(this);
    const QStringList asked{folder};
    const FolderPlaces places = co_await m_context.volumes.placesOf(asked);
    if (self && places.value(folder).isFolder)
        m_context.urlLauncher.openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

// --- inventory ------------------------------------------------------------------------------

QCoro::Task<> ExploreState::countLocalPlanets()
{
    QPointer<ExploreState> self(this);
    m_localPlanetCount = 0;
    const quint64 count = ++m_countsStarted;
    const QStringList folders = m_directories; // a copy: the list may change meanwhile
    const qint64 planets = co_await planetsIn(folders);
    if (self && count == m_countsStarted) // a later count knows better
        m_localPlanetCount = planets;
}

QCoro::Task<qint64> ExploreState::planetsIn(QStringList folders)
{
    // A folder whose disk does not answer in time counts none.
    const QString suffix = QLatin1String(PlanetInventory::planetSuffix);
    const QHash<QString, qint64> counts = co_await m_context.volumes.entryCounts(folders, suffix);
    qint64 planets = 0;
    for (const QString& folder : folders)
        planets += counts.value(folder);
    co_return planets;
}

QCoro::Task<> ExploreState::recountLocalPlanets()
{
    // Unlike a count after a change of the list, the old figure stays up until the new one.
    QPointer<ExploreState> self(this);
    const quint64 count = ++m_countsStarted;
    const QStringList folders = m_directories;
    const qint64 planets = co_await planetsIn(folders);
    if (!self || count != m_countsStarted)
        co_return;
    m_localPlanetCount = planets;
    redrawIfShown();
}

void ExploreState::cleanTemporaryFiles()
{
    QStringList folders;
    if (!m_temporaryPath.isEmpty())
        folders.append(m_temporaryPath);
    folders.append(m_directories);
    if (folders.isEmpty())
        return;
    PlanetInventory::removeTemporaryFilesInBackground(folders);
    m_context.showInfoNotice(QString::fromLatin1(cleanedNotice));
}

// --- automatic choice and launch ------------------------------------------------------------

std::optional<QString> ExploreState::autoFolderParent(const VolumeInfo& volume, const AutoFolderSearch& search)
{
#ifdef Q_OS_WIN
    Q_UNUSED(search);
    return volume.root;
#else
    // The roots of / and of most other volumes belong to root, so a normal user's folder on such
    // a volume is in the home folder, if that lies on it. Removable media that a desktop mounts
    // for its user are writable at their root and keep the folder there.
    if (userMayWriteIn(volume.root))
        return volume.root;
    // Resolved, so the volume found for it is the one that holds it.
    const QString& home = search.homeFolder;
    if (home.isEmpty())
        return std::nullopt;
    const std::optional<VolumeInfo> homeVolume = search.source->volumeOfPlace(home, search.volumes);
    if (!homeVolume || !sameFileSystem(*homeVolume, volume))
        return std::nullopt;
    return home;
#endif
}

bool ExploreState::prepareOwnFolder(const QString& folder, bool atVolumeRoot)
{
#ifdef Q_OS_WIN
    Q_UNUSED(atVolumeRoot);
    // A drive's root lets every local account change what is below it: the folder is made for
    // this user alone, and one that is a link, a junction or another account's is passed over.
    return win::prepareOwnFolder(folder.toStdWString());
#else
    // A root the user may write to is often writable by other local accounts too (a shared data
    // volume): what they put there is not followed or taken.
    if (atVolumeRoot)
        return ::prepareOwnFolder(folder);
    const QFileInfo info(folder);
    if (info.exists()) // someone else's folder is no place for this user's planets
        return info.isDir() && userMayWriteIn(folder);
    return QDir().mkdir(folder); // one level: its parent exists
#endif
}

void ExploreState::setFolderPreparer(std::function<bool(const QString&, bool)> prepare)
{
    m_prepareFolder = std::move(prepare);
}

void ExploreState::rememberTemporaryPath(const QString& path)
{
    try {
        m_context.preferences.openPreferences().setText(QLatin1String(PrefKey::lastTempPath), path);
    } catch (const std::exception&) {
        // Only the next start's suggestion is lost.
    }
}

std::optional<ExploreState::AutoFolder> ExploreState::firstAutoFolder(const AutoFolderSearch& search,
                                                                     bool (*accepts)(qint64),
                                                                     const std::optional<VolumeInfo>& skip)
{
    for (const VolumeInfo& volume : search.volumes) {
        if (!accepts(SpaceRules::roomForAutomaticChoice(volume)) || (skip && sameFileSystem(volume, *skip)))
            continue;
        const std::optional<QString> parent = autoFolderParent(volume, search);
        if (!parent)
            continue;
        const QString folder = autoFolderUnder(*parent);
        if (search.prepare(folder, *parent == volume.root))
            return AutoFolder{volume, folder};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<ExploreState::AutoFolder>> ExploreState::findAutoFolder(const VolumeList& volumes,
                                                                                 QString home, bool (*accepts)(qint64),
                                                                                 std::optional<VolumeInfo> skip)
{
    // Attributes, volume information, security descriptors and folder creation, once for each
    // candidate volume, network drives included: not on the UI thread. The search works on
    // copies, so nothing of this object is touched there.
    AutoFolderSearch search{volumes, home, &m_context.volumes,
                            m_prepareFolder ? m_prepareFolder
                                            : std::function<bool(const QString&, bool)>(&ExploreState::prepareOwnFolder)};
    QFuture<std::optional<AutoFolder>> found = BackgroundThread::run(
        [search = std::move(search), accepts, skip] { return firstAutoFolder(search, accepts, skip); });
    co_return co_await found;
}

std::optional<VolumeInfo> ExploreState::knownVolumeOf(const QString& path, const VolumeList& volumes,
                                                     const FolderPlaces& places) const
{
    std::optional<VolumeInfo> volume = m_context.volumes.volumeOf(path, volumes, places);
    if (volume && !volume->answered)
        return std::nullopt; // its figures did not come: as if it could not be looked up
    return volume;
}

QCoro::Task<> ExploreState::autoSelectDirectories()
{
    if (!m_temporaryPath.isEmpty() && m_destination)
        co_return; // nothing to fill: no disk is asked
    QPointer<ExploreState> self(this);
    VolumeList volumes;
    // A choice made without some disk's figures may have passed over the one place with room:
    // it is made again later (`autoChoiceLacksAnswers`). The disks of this machine are waited
    // for: one that must spin up, or a machine busy after its first boot, answers late.
    m_autoChoiceLacksAnswers = true;
    try {
        volumes = co_await m_context.volumes.queryVolumesWaitingForLocalDisks();
    } catch (const std::exception&) {
        co_return;
    }
    if (!self)
        co_return;
    m_autoChoiceLacksAnswers = std::any_of(volumes.begin(), volumes.end(), [](const VolumeInfo& volume) {
        return volume.holdsPlanets && !volume.answered;
    });
    // The home folder as the file system reaches it; unanswered, no folder goes there.
    QString home;
    if (!m_context.homeFolder.isEmpty()) {
        const QStringList asked{m_context.homeFolder};
        const FolderPlaces places = co_await m_context.volumes.placesOf(asked);
        if (!self)
            co_return;
        const FolderPlace place = places.value(m_context.homeFolder);
        if (place.isFolder)
            home = place.path;
    }

    // Both missing: one volume with room for both folders.
    if (m_temporaryPath.isEmpty() && !m_destination) {
        const auto both = co_await findAutoFolder(volumes, home, SpaceRules::acceptsShared);
        if (!self)
            co_return;
        if (both && m_temporaryPath.isEmpty() && !m_destination) {
            m_temporaryPath = both->folder;
            rememberTemporaryPath(both->folder);
            m_directories.append(both->folder);
            m_destination = both->folder;
            saveDirectoryConfig();
            emit directoriesChanged();
        }
    }
    std::optional<VolumeInfo> chosen;
    if (!m_destination) {
        const auto target = co_await findAutoFolder(volumes, home, SpaceRules::acceptsDestination);
        if (!self)
            co_return;
        if (target && !m_destination) {
            m_directories.append(target->folder);
            m_destination = target->folder;
            saveDirectoryConfig();
            emit directoriesChanged();
            chosen = target->volume;
        }
    }
    // The temporary folder on another file system than the destination just chosen: another
    // mount of the same one has the same free space.
    if (m_temporaryPath.isEmpty()) {
        const auto temporary = co_await findAutoFolder(volumes, home, SpaceRules::autoAcceptsTemporary, chosen);
        if (!self)
            co_return;
        if (temporary && m_temporaryPath.isEmpty()) {
            m_temporaryPath = temporary->folder;
            rememberTemporaryPath(temporary->folder);
        }
    }
    if (!m_temporaryPath.isEmpty() && m_destination)
        m_autoChoiceLacksAnswers = false;
    // The choice may come after the page's last redraw (the first poll may fail and draw nothing).
    redrawIfShown();
}

QCoro::Task<> ExploreState::startExploreTask(bool reserveAgreed)
{
    QPointer<ExploreState> self(this);
    co_await autoSelectDirectories();
    if (!self)
        co_return;
    m_temporaryPathError.clear();
    m_destinationError.clear();
    if (m_temporaryPath.isEmpty()) {
        m_temporaryPathError = QString::fromLatin1(temporaryPathEmpty);
        redrawIfShown();
        co_return;
    }
    if (!m_destination) {
        m_destinationError = QString::fromLatin1(destinationEmpty);
        redrawIfShown();
        co_return;
    }

    VolumeList volumes;
    bool haveVolumes = true;
    try {
        volumes = co_await m_context.volumes.queryVolumes();
    } catch (const std::exception&) {
        haveVolumes = false; // without volume information the checks are skipped
    }
    if (!self)
        co_return;
    if (!m_destination) // emptied while the volumes were asked
        co_return;
    if (haveVolumes) {
        const QStringList asked{m_temporaryPath, *m_destination};
        const FolderPlaces places = co_await m_context.volumes.placesOf(asked);
        if (!self || !m_destination)
            co_return;
        const SpaceVerdict verdict = checkSpace(volumes, places, *m_destination);
        if (!verdict.passes()) {
            if (!verdict.temporaryError.isEmpty())
                m_temporaryPathError = verdict.temporaryError;
            else
                m_destinationError = verdict.destinationError;
            redrawIfShown();
            co_return;
        }
        const QString question = reserveAgreed ? QString() : reserveQuestionFor(volumes, places, *m_destination);
        if (!question.isEmpty()) {
            redrawIfShown();
            emit reserveQuestion(question);
            co_return;
        }
    }
    const QString destination = *m_destination;
    if (launchDaemon(destination, false))
        emit runStartedByHand(destination);
}

ExploreState::SpaceVerdict ExploreState::checkSpace(const VolumeList& volumes, const FolderPlaces& places,
                                                   const QString& destination) const
{
    // Folders are judged by the file system that holds them (links resolved); two mounts of one
    // file system share its free space.
    const std::optional<VolumeInfo> temporary = knownVolumeOf(m_temporaryPath, volumes, places);
    const std::optional<VolumeInfo> target = knownVolumeOf(destination, volumes, places);
    if (!temporary || !target)
        return {};
    // A planet and a run's temporary files are far bigger than FAT's largest file.
    if (holdsOnlySmallFiles(*temporary))
        return {QString::fromLatin1(temporaryOnSmallFiles).arg(temporary->fileSystemType), {}};
    if (holdsOnlySmallFiles(*target))
        return {{}, QString::fromLatin1(destinationOnSmallFiles).arg(target->fileSystemType)};
    if (sameFileSystem(*temporary, *target)) {
        if (!SpaceRules::acceptsShared(spaceForPlanets(*temporary)))
            return {QString::fromLatin1(sharedVolumeTooSmall), {}};
    } else if (!SpaceRules::launchAcceptsTemporary(spaceForPlanets(*temporary))) {
        return {QString::fromLatin1(temporaryTooSmall), {}};
    } else if (!SpaceRules::acceptsDestination(spaceForPlanets(*target))) {
        return {{}, QString::fromLatin1(destinationTooSmall)};
    }
    return {};
}

QString ExploreState::reserveQuestionFor(const VolumeList& volumes, const FolderPlaces& places,
                                         const QString& destination) const
{
    const std::optional<VolumeInfo> temporary = knownVolumeOf(m_temporaryPath, volumes, places);
    const std::optional<VolumeInfo> target = knownVolumeOf(destination, volumes, places);
    if (!temporary || !target)
        return {};
    std::optional<VolumeInfo> low;
    if (sameFileSystem(*temporary, *target)) {
        if (SpaceRules::eatsIntoReserve(*temporary, SpaceRules::sharedBytes))
            low = temporary;
    } else if (SpaceRules::eatsIntoReserve(*temporary, double(SpaceRules::temporaryBytes))) {
        low = temporary;
    } else if (SpaceRules::eatsIntoReserve(*target, SpaceRules::destinationBytes)) {
        low = target;
    }
    if (!low)
        return {};
    // In GiB with one decimal at most: "30", "12.5".
    QString reserve = QString::number(double(SpaceRules::systemReserve(*low)) / SpaceRules::gib, 'f', 1);
    if (reserve.endsWith(QLatin1String(".0")))
        reserve.chop(2);
    return QString::fromLatin1(reserveText).arg(reserve, QDir::toNativeSeparators(low->root));
}

bool ExploreState::startRunInto(const QString& destination, const VolumeList& volumes, const FolderPlaces& places)
{
    if (m_temporaryPath.isEmpty() || destination.isEmpty() || !checkSpace(volumes, places, destination).passes())
        return false;
    return launchDaemon(destination, true);
}

QStringList ExploreState::activeDestinations() const
{
    QStringList destinations;
    for (const auto& [run, launch] : m_launched)
        destinations.append(launch.destination);
    return destinations;
}

void ExploreState::forgetLaunch(quint64 run)
{
    if (m_launched.erase(run) > 0)
        emit activeRunsChanged();
}

bool ExploreState::launchDaemon(const QString& destination, bool queued)
{
    const quint64 run = m_nextRun++;
    // The temporary folders of the runs under way keep their files: those cannot be told from
    // the leftovers of runs that no longer run.
    QStringList busy;
    for (const auto& [other, launch] : m_launched)
        busy.append(launch.temporary);
    m_launched.emplace(run, Launch{destination, queued, m_temporaryPath});
    emit runLaunched();
    m_leftovers.cleanThen(m_temporaryPath, busy, this, [this, run] { startLaunchedRun(run); });
    return true;
}

void ExploreState::startLaunchedRun(quint64 run)
{
    const auto launched = m_launched.find(run);
    if (launched == m_launched.end())
        return; // removed, or the page disposed, while the folder was cleaned
    const Launch launch = launched->second;
    QPointer<ExploreState> self(this);
    m_lines.emplace(run, std::make_unique<TaskOutputLines>([self, run](QStringView line) {
        if (self)
            self->onTaskOutputLine(run, line);
    }));
    const QStringList arguments{launch.temporary, launch.destination};
    // The run's output waits in its own pipe until the run has started and has a task. Without
    // a pipe of our own (out of descriptors), the process's pipe below serves instead.
    auto output = std::make_shared<ChildOutputPipe>();
    if (!output->isOpen())
        output.reset();
    auto* process = new QProcess(this);
    connect(process, &QProcess::started, this, [this, run, process, output] { onTaskStarted(run, process, output); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, run, process] {
        const QByteArray chunk = process->readAllStandardOutput();
        const auto lines = m_lines.find(run);
        if (lines != m_lines.end())
            lines->second->feed(chunk);
    });
    connect(process, &QProcess::finished, this, [this, run, process](int exitCode, QProcess::ExitStatus status) {
        m_output.finish(run);
        // The process's own channel is open only when our pipe could not be made.
        const QByteArray rest = process->isReadable() ? process->readAllStandardOutput() : QByteArray();
        const auto lines = m_lines.find(run);
        if (lines != m_lines.end() && !rest.isEmpty())
            lines->second->feed(rest);
        // A crash has no exit code of its own: it is a failure.
        onTaskEnded(run, status == QProcess::NormalExit ? exitCode : -1);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, run, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        // No task for a daemon that never ran, and nothing to show.
        m_lines.erase(run);
        m_output.remove(run);
        process->deleteLater();
        const auto launch = m_launched.find(run);
        if (launch != m_launched.end()) {
            // Told before the slot frees, so the folder is stopped before anyone refills it.
            emit runFailed(launch->second.destination);
            forgetLaunch(run);
        }
    });
    // Connected first: the start may report itself before it returns. The run works in the
    // daemon's folder, like the mining daemon, not in whatever folder the client started in.
    startDaemonProcess(*process, m_context.daemonExecutable, arguments,
                       QFileInfo(m_context.daemonExecutable).absolutePath(), DaemonOutput::StandardOutputOnly,
                       output.get(), DaemonPriority::Low);
}

// --- task tracking --------------------------------------------------------------------------

ExploreTask* ExploreState::taskOf(quint64 run)
{
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [run](const ExploreTask& task) { return task.run == run; });
    return it == m_tasks.end() ? nullptr : &*it;
}

void ExploreState::onTaskStarted(quint64 run, QProcess* process, const std::shared_ptr<ChildOutputPipe>& output)
{
    if (taskOf(run) || !m_lines.count(run))
        return;
    ExploreTask task;
    task.run = run;
    const auto launch = m_launched.find(run);
    task.destination = launch != m_launched.end() && launch->second.queued ? launch->second.destination
                                                                           : m_destination.value_or(QString());
    task.process = process;
    m_tasks.push_back(task);
    if (output)
        m_output.add(run, output, [this, run](QByteArrayView chunk) {
            const auto lines = m_lines.find(run);
            if (lines != m_lines.end())
                lines->second->feed(chunk);
        });
    redrawIfShown();
}

void ExploreState::onTaskOutputLine(quint64 run, QStringView line)
{
    ExploreTask* task = taskOf(run);
    if (!task)
        return;
    const bool progressLine = line.startsWith(u"Progress update: ");
    if (task->applyOutputLine(line)) {
        if (progressLine)
            task->eta.update(task->progress, m_clock.elapsed());
        // Many runs may print many lines a second: one redraw per frame shows them all.
        if (!m_outputRedraw.isActive())
            m_outputRedraw.start();
    }
}

void ExploreState::onTaskEnded(quint64 run, int exitCode)
{
    const auto lines = m_lines.find(run);
    if (lines != m_lines.end()) {
        lines->second->close(); // a last line may still name the planet
        m_lines.erase(lines);
    }
    ExploreTask* task = taskOf(run);
    if (task) {
        task->process = nullptr;
        const QString label = task->label;
        if (exitCode == 0) {
            task->status = QString::fromLatin1(ExploreTask::ok);
            recountLocalPlanets(); // the new planet may lie in a listed folder
            emit exploreAgainRequested();
        } else {
            task->status = QString::fromLatin1(ExploreTask::error);
            const auto launch = m_launched.find(run);
            if (launch != m_launched.end())
                emit runFailed(launch->second.destination);
        }
        emit taskEnded(label, exitCode == 0);
    }
    forgetLaunch(run);
    redrawIfShown();
}

void ExploreState::removeTask(quint64 run)
{
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [run](const ExploreTask& task) { return task.run == run; });
    if (it == m_tasks.end())
        return;
    QPointer<QProcess> process = it->process;
    m_tasks.erase(it);
    m_lines.erase(run); // its later output and its end change nothing
    m_output.remove(run);
    if (process && process->state() != QProcess::NotRunning)
        process->kill();
    if (const auto launch = m_launched.find(run); launch != m_launched.end())
        emit runRemovedByUser(launch->second.destination);
    forgetLaunch(run);
    redrawIfShown();
}

void ExploreState::stopAll()
{
    for (auto& [run, lines] : m_lines) {
        m_output.remove(run);
        lines->close();
    }
    m_lines.clear();
    m_launched.clear();
    for (const ExploreTask& task : m_tasks)
        if (task.process && task.process->state() != QProcess::NotRunning)
            task.process->kill();
}
