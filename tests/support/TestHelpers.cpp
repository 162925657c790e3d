/*
 * Helpers that tests share: waiting on the event loop, whole-file reads and writes, paths in the
 * staged build, and reading back process data. Reads report no error: a missing file comes back
 * empty, which turns into a nice value of 0 or an empty list of starts.
 */
#include "TestHelpers.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // The condition is tested before the deadline, so even a limit of zero checks it once.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // What the running client's event loop would do: objects released with deleteLater()
        // from the test's own level go too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QString stagePath(const QString& relative)
{
    return QDir(QStringLiteral(ORVANE_STAGE_DIR)).filePath(relative);
}

QString stagedDaemonPath()
{
    return stagePath(QStringLiteral("data/tessel_assets/assets/orvane_daemon/" ORVANE_DAEMON_NAME));
}

void runTask(QCoro::Task<>&& task)
{
    // The template keeps its result in a std::optional, which cannot hold void, so the task is
    // wrapped in one that returns a bool.
    auto asValue = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(asValue(std::move(task)));
}

int niceOfProcess(qint64 pid)
{
    // The fields after the command's closing parenthesis; the nice value is the 19th of the line.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command may itself contain spaces and parentheses, hence the last one. The split then
    // starts at the line's third field, so index 16 is field 19.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(16).toInt();
}

QList<QJsonObject> recordedDaemonStarts(const QString& record)
{
    QList<QJsonObject> starts;
    // The newline ending the last record leaves an empty piece, which is no start.
    for (const QByteArray& line : readFile(record).split('\n'))
        if (!line.isEmpty())
            starts.append(QJsonDocument::fromJson(line).object());
    return starts;
}
