#pragma once

#include <QFuture>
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
// The removal runs on a worker thread, so a slow disk never holds up the window. The requests
// are served one after the other: a request is done only once every earlier one is, so a run
// never starts while an earlier request may still remove files in its folder.
class LeftoverCleaner {
public:
    LeftoverCleaner();

    // Removes the leftovers in `folder` unless it is one of `busyFolders` (the temporary folders
    // of the runs under way), then calls `done` on the UI thread, where `receiver` lives,
    // unless `receiver` is gone by then.
    void cleanThen(const QString& folder, const QStringList& busyFolders, QObject* receiver,
                   std::function<void()> done);

    // Whether `folder` is one of `others`: the same text, or the same folder on disk (through a
    // link, another spelling, another mount of it). Asks the file system.
    static bool isOneOf(const QString& folder, const QStringList& others);

private:
    QFuture<void> m_last;
};
