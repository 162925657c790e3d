#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The system's folder picker: no initial folder, the default confirm button.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
};
