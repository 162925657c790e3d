#include "LeftoverCleaner.h"

#include "PlanetInventory.h"
#include "platform/BackgroundThread.h"
#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>
#include <vector>

#ifdef Q_OS_WIN
#include "platform/win/LongPaths.h"
#endif

bool LeftoverCleaner::sameFolder(const QString& folder, const QString& other)
{
    if (folder == other)
        return true;
#ifdef Q_OS_WIN
    return win::sameFile(folder.toStdWString(), other.toStdWString()); // at any length
#else
    std::error_code error;
    return std::filesystem::equivalent(nativePath(folder), nativePath(other), error);
#endif
}

void LeftoverCleaner::cleanThen(const QString& folder, const QStringList& busyFolders, QObject* receiver,
                                std::function<void()> done)
{
    // The requests of the busy folders under their other names, as they stand now: only earlier
    // requests, so two requests never wait for each other.
    std::vector<std::pair<QString, QFuture<void>>> others;
    for (const QString& busy : busyFolders)
        if (busy != folder && m_requests.contains(busy))
            others.emplace_back(busy, m_requests.value(busy));
    QPointer<QObject> target(receiver);
    auto clean = [folder, busyFolders, others, target, done = std::move(done)]() mutable {
        bool busy = busyFolders.contains(folder);
        for (const QString& other : busyFolders)
            busy = busy || sameFolder(folder, other);
        if (busy) {
            for (auto& [other, request] : others)
                if (sameFolder(folder, other))
                    request.waitForFinished();
        } else {
            PlanetInventory::removeTemporaryFiles({folder});
        }
        // Handed to the UI thread, where alone it is safe to ask whether the receiver still lives.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [target, done] {
                    if (target)
                        done();
                },
                Qt::QueuedConnection);
    };
    // After the folder's earlier request, on a thread of its own.
    QFuture<void> previous = m_requests.value(folder, QtFuture::makeReadyFuture());
    m_requests.insert(folder, BackgroundThread::run([previous, clean = std::move(clean)]() mutable {
                          previous.waitForFinished();
                          clean();
                      }));
}
