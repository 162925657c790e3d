#pragma once

#include <QWidget>

class ToggleSwitch;

// The Settings page: start at log-on, the version with Check Update, and Sign Out.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const QString& appVersion, QWidget* parent = nullptr);
    void setLaunchAtStartup(bool on);
    bool launchAtStartup() const;

signals:
    void launchAtStartupToggled(bool on);
    void checkUpdateClicked();
    void signOutClicked();

private:
    ToggleSwitch* m_switch;
};
