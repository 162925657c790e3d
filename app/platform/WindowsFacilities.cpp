#include "WindowsFacilities.h"

#include "BackgroundThread.h"
#include "win/DataProtection.h"
#include "win/Processes.h"
#include "win/RunKey.h"
#include "win/Volumes.h"
#include "win/WorkingSet.h"

#include <QCoroFuture>
#include <QDir>
#include <stdexcept>

std::optional<QByteArray> DpapiSealer::seal(const QByteArray& plain)
{
    // Both conversions go by length, not by a terminator, so zero bytes inside the key or the
    // sealed blob survive.
    const std::optional<std::string> sealed = win::protectForUser(plain.toStdString());
    if (!sealed)
        return std::nullopt;
    return QByteArray::fromStdString(*sealed);
}

std::optional<QByteArray> DpapiSealer::unseal(const QByteArray& sealed)
{
    const std::optional<std::string> plain = win::unprotectForUser(sealed.toStdString());
    if (!plain)
        return std::nullopt;
    return QByteArray::fromStdString(*plain);
}

void RunKeyLaunchAtStartup::setup(const QString& appName, const QString& programPath)
{
    m_name = appName;
    // Qt paths use forward slashes: C:/Apps/a.exe is kept as C:\Apps\a.exe. enable() needs both
    // fields, so setup() comes first; disable() and isEnabled() go by the name alone.
    m_program = QDir::toNativeSeparators(programPath);
}

bool RunKeyLaunchAtStartup::enable()
{
    return win::enableStartAtLogOn(m_name.toStdWString(), m_program.toStdWString(),
                                   QString::fromLatin1(startArgument).toStdWString());
}

bool RunKeyLaunchAtStartup::disable()
{
    return win::disableStartAtLogOn(m_name.toStdWString());
}

bool RunKeyLaunchAtStartup::isEnabled() const
{
    return win::startsAtLogOn(m_name.toStdWString());
}

QCoro::Task<bool> SystemCommandsWindows::endAllDaemons()
{
    QFuture<bool> ending = BackgroundThread::run([] { return win::endAllDaemons(); });
    const bool ran = co_await ending;
    co_return ran;
}

QCoro::Task<> SystemCommandsWindows::relaxDiskTimeout()
{
    QFuture<bool> runs = BackgroundThread::run([] { return win::relaxDiskTimeout(); });
    const bool ran = co_await runs;
    if (!ran)
        throw std::runtime_error("powercfg.exe could not be run");
}

namespace {

std::optional<VolumeFiguresQuery::Figures> askDrive(const QString& device)
{
    win::Volume volume;
    volume.device = device.toStdWString();
    if (!win::readDriveFigures(volume))
        return std::nullopt; // not ready
    return VolumeFiguresQuery::Figures{qint64(volume.totalBytes), qint64(volume.freeBytes),
                                       QString::fromStdWString(volume.fileSystemType)};
}

} // namespace

VolumeSourceWindows::VolumeSourceWindows(std::chrono::milliseconds answerDeadline)
    : m_figures(&askDrive, answerDeadline)
{
}

QCoro::Task<VolumeList> VolumeSourceWindows::queryVolumes()
{
    return queryVolumesWithin(m_figures.deadline());
}

QCoro::Task<VolumeList> VolumeSourceWindows::queryVolumesWaitingForLocalDisks()
{
    return queryVolumesWithin(std::max(localDiskDeadline, m_figures.deadline()));
}

QCoro::Task<VolumeList> VolumeSourceWindows::queryVolumesWithin(std::chrono::milliseconds localDeadline)
{
    // Listing the drives asks no drive; their figures do, on threads of their own with a
    // deadline, since a mapped drive whose server has gone away may not answer for minutes.
    QFuture<std::optional<std::vector<win::Volume>>> query = BackgroundThread::run([] { return win::listDrives(); });
    const std::optional<std::vector<win::Volume>> listed = co_await query;
    if (!listed)
        throw VolumeQueryError("the drives could not be listed");
    // Asked by drive and what it holds: a letter mapped to another share while the question to
    // the old one is still stuck is asked at once. Local drives and mapped ones are asked side
    // by side, each with its own deadline.
    QStringList devices;
    QStringList keys;
    QStringList local;
    QStringList remote;
    for (const win::Volume& volume : *listed) {
        devices.append(QString::fromStdWString(volume.device));
        keys.append(devices.last() + u'\n' + QString::fromStdWString(volume.fileSystem));
        (volume.root.starts_with(L"\\\\") ? remote : local).append(keys.last());
    }
    const auto ask = [](const QString& key) { return askDrive(key.section(u'\n', 0, 0)); };
    QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>> localQuery =
        m_figures.figuresOf(local, ask, localDeadline);
    QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>> remoteQuery = m_figures.figuresOf(remote, ask);
    QHash<QString, VolumeFiguresQuery::Figures> answered = answeredByKey(local, co_await std::move(localQuery));
    answered.insert(answeredByKey(remote, co_await std::move(remoteQuery)));
    VolumeList volumes;
    for (size_t i = 0; i < listed->size(); ++i) {
        VolumeInfo info;
        info.root = QString::fromStdWString((*listed)[i].root);
        info.device = devices[qsizetype(i)];
        info.fileSystem = QString::fromStdWString((*listed)[i].fileSystem);
        const auto figures = answered.constFind(keys[qsizetype(i)]);
        info.answered = figures != answered.constEnd(); // not ready, or no answer in time
        if (info.answered) {
            info.totalBytes = figures->totalBytes;
            info.freeBytes = figures->freeBytes;
            info.usedBytes = info.totalBytes - info.freeBytes;
            info.fileSystemType = figures->fileSystemType;
        }
        info.remoteOrMemory = (*listed)[i].remoteOrMemory;
        info.holdsSystem = (*listed)[i].holdsSystem;
        volumes.append(info);
    }
    co_return volumes;
}

void WorkingSetWindows::releaseFreeHeap()
{
    win::compactHeaps();
}

void WorkingSetWindows::trim()
{
    win::compactHeaps();
    win::emptyWorkingSet();
}
