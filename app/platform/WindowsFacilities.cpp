#include "WindowsFacilities.h"

#include "win/DataProtection.h"
#include "win/Processes.h"
#include "win/RunKey.h"
#include "win/Volumes.h"
#include "win/WorkingSet.h"

#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

std::optional<QByteArray> DpapiSealer::seal(const QByteArray& plain)
{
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
    m_program = QDir::toNativeSeparators(programPath);
}

bool RunKeyLaunchAtStartup::enable()
{
    return win::setRunValue(m_name.toStdWString(), m_program.toStdWString());
}

bool RunKeyLaunchAtStartup::disable()
{
    return win::removeRunValue(m_name.toStdWString());
}

bool RunKeyLaunchAtStartup::isEnabled() const
{
    return win::runValue(m_name.toStdWString()).has_value();
}

QCoro::Task<bool> SystemCommandsWindows::endAllDaemons()
{
    QFuture<bool> ending = QtConcurrent::run([] { return win::endAllDaemons(); });
    const bool ran = co_await ending;
    co_return ran;
}

QCoro::Task<> SystemCommandsWindows::relaxDiskTimeout()
{
    QFuture<bool> runs = QtConcurrent::run([] { return win::relaxDiskTimeout(); });
    const bool ran = co_await runs;
    if (!ran)
        throw std::runtime_error("powercfg.exe could not be run");
}

QCoro::Task<VolumeList> VolumeSourceWindows::queryVolumes()
{
    // The system may take a while on a sleeping network drive: not on the UI thread.
    QFuture<std::optional<std::vector<win::Volume>>> query = QtConcurrent::run([] { return win::listVolumes(); });
    const std::optional<std::vector<win::Volume>> listed = co_await query;
    if (!listed)
        throw VolumeQueryError("the drives could not be listed");
    VolumeList volumes;
    for (const win::Volume& volume : *listed) {
        VolumeInfo info;
        info.root = QString::fromStdWString(volume.root);
        info.device = QString::fromStdWString(volume.device);
        info.totalBytes = qint64(volume.totalBytes);
        info.freeBytes = qint64(volume.freeBytes);
        info.usedBytes = info.totalBytes - info.freeBytes;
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
