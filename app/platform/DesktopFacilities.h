#pragma once

#include "FolderPicker.h"
#include "UrlLauncher.h"

// The desktop's URL handler (browser, file manager).
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override;
};

// The system's folder picker dialog.
class DialogFolderPicker final : public FolderPicker {
public:
    QCoro::Task<std::optional<QString>> pickFolder() override;
    QCoro::Task<std::optional<QString>> pickSaveFile(QString suggested) override;
};
