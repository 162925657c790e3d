#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The system's folder picker: no initial folder, the default confirm button. Also its dialog
// that asks where to save a file.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
    // `suggested`: the path the dialog starts with (a folder and a file name).
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(QString suggested) = 0;
};
