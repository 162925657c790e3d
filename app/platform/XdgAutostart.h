#pragma once

#include <optional>

#include "LaunchAtStartup.h"

// Start at log-on through the desktop's autostart folder (~/.config/autostart/<name>.desktop).
class XdgAutostart final : public LaunchAtStartup {
public:
    explicit XdgAutostart(QString autostartFolder = {});
    void setup(const QString& appName, const QString& programPath) override;
    bool enable() override;
    bool disable() override;
    bool isEnabled() const override;

    QString entryPath() const;
    // The Exec= value that starts `path`, or none when the format cannot name it.
    static std::optional<QString> execValue(const QString& path);

private:
    QString m_folder;
    QString m_appName;
    QString m_programPath;
};
