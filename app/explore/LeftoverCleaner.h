#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Removes what earlier runs left in a temporary folder before a new run starts there: the files
// that "Clean Temporary Files" removes, and only when no run still under way works in that same
// folder (the files of such a run cannot be told from leftovers, and it needs them). A run killed
// with the client, by a shutdown or by the user leaves its files behind; the next run into the
// folder removes them once the folder has no run.
//
// The removal runs on a worker thread, so a slow disk never holds up the window. Requests for
// one folder are served one after the other, and a request for a folder that a run under way
// also uses (under another name, say through a link) waits for that run's request: a run never
// starts while an earlier request may still remove files in its folder. A folder that does not
// answer holds up only the runs into it.
class LeftoverCleaner {
public:
    // Removes the leftovers in `folder` unless it is one of `busyFolders` (the temporary folders
    // of the runs under way), then calls `done` on the UI thread, where `receiver` lives,
    // unless `receiver` is gone by then.
    void cleanThen(const QString& folder, const QStringList& busyFolders, QObject* receiver,
                   std::function<void()> done);

    // Whether the two names lead to the same folder: the same text, or the same folder on disk
    // (through a link, another spelling, another mount of it). Asks the file system.
    static bool sameFolder(const QString& folder, const QString& other);

private:
    QHash<QString, QFuture<void>> m_requests; // the newest request of each folder, by its name
};
