/*
 * Asks about folders through two deadline queries, one for places and one for entry counts, and
 * returns the answers keyed by path. Each list is tidied before the question, because the answers
 * are matched to that same list afterwards.
 */
#include "VolumeSource.h"

#include "FileAnswers.h"
#include "NativePath.h"

#include <QFileInfo>

VolumeSource::VolumeSource(std::chrono::milliseconds answerDeadline) : m_places(answerDeadline), m_counts(answerDeadline)
{
}

VolumeSource::~VolumeSource() = default;

QCoro::Task<FolderPlaces> VolumeSource::placesOf(QStringList paths)
{
    paths.removeAll(QString());
    paths.removeDuplicates();
    // The path as written: volumes are told apart by it.
    const auto ask = [](const QString& path) -> std::optional<FolderPlace> {
        // Links are not resolved here; the path goes back unchanged.
        return FolderPlace{path, QFileInfo(path).isDir()};
    };
    const std::vector<std::optional<FolderPlace>> answers = co_await m_places.ask(paths, ask);
    co_return answeredByKey(paths, answers);
}

QCoro::Task<QHash<QString, qint64>> VolumeSource::entryCounts(QStringList folders, QString suffix)
{
    folders.removeDuplicates();
    // The suffix is captured by value, so the question does not depend on this coroutine's
    // parameter.
    const auto ask = [tail = suffix.toStdString()](const QString& folder) -> std::optional<qint64> {
        return FileAnswers::countEntriesEndingWith(nativePath(folder), tail);
    };
    const std::vector<std::optional<qint64>> answers = co_await m_counts.ask(folders, ask);
    co_return answeredByKey(folders, answers);
}
