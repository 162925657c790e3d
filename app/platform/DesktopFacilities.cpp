/*
 * Hands URLs to the desktop through Qt and asks for a folder or a save path in dialogs that block
 * until answered, so these coroutines never suspend. An empty answer (cancelled) becomes nullopt;
 * a chosen path gets native separators.
 */
#include "DesktopFacilities.h"

#include <QDesktopServices>
#include <QFileDialog>

bool DesktopUrlLauncher::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QCoro::Task<std::optional<QString>> DialogFolderPicker::pickFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, QString(), QString());
    if (folder.isEmpty())
        co_return std::nullopt;
    co_return QDir::toNativeSeparators(folder);
}

QCoro::Task<std::optional<QString>> DialogFolderPicker::pickSaveFile(QString suggested)
{
    const QString file =
        QFileDialog::getSaveFileName(nullptr, QString(), suggested, QStringLiteral("CSV files (*.csv)"));
    if (file.isEmpty())
        co_return std::nullopt;
    co_return QDir::toNativeSeparators(file);
}
