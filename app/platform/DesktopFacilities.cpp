/*
 * Opens URLs through Qt's desktop services and asks for a folder in a modal dialog, which holds
 * the caller until it closes.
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
    // A cancelled dialog returns an empty string.
    if (folder.isEmpty())
        co_return std::nullopt;
    co_return QDir::toNativeSeparators(folder);
}
