#include "LeftoverCleaner.h"

#include "PlanetInventory.h"
#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>

LeftoverCleaner::LeftoverCleaner() : m_last(QtFuture::makeReadyFuture()) {}

bool LeftoverCleaner::isOneOf(const QString& folder, const QStringList& others)
{
    for (const QString& other : others) {
        if (other == folder)
            return true;
        std::error_code error;
        if (std::filesystem::equivalent(nativePath(folder), nativePath(other), error))
            return true;
    }
    return false;
}

void LeftoverCleaner::cleanThen(const QString& folder, const QStringList& busyFolders, QObject* receiver,
                                std::function<void()> done)
{
    QPointer<QObject> target(receiver);
    auto clean = [folder, busyFolders, target, done = std::move(done)] {
        if (!isOneOf(folder, busyFolders))
            PlanetInventory::removeTemporaryFiles({folder});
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
    m_last = m_last.then(QtFuture::Launch::Async, std::move(clean));
}
