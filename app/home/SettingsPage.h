#pragma once

#include <QWidget>

class ToggleSwitch;

// The Settings page: start at log-on, keeping the computer awake while creating planets and while
// mining, the version with Check Update, and Sign Out.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const QString& appVersion, QWidget* parent = nullptr);
    void setLaunchAtStartup(bool on);
    bool launchAtStartup() const;
    void setKeepAwake(bool whileCreating, bool whileMining);

signals:
    void launchAtStartupToggled(bool on);
    void keepAwakeWhileCreatingToggled(bool on);
    void keepAwakeWhileMiningToggled(bool on);
    void checkUpdateClicked();
    void signOutClicked();

private:
    ToggleSwitch* m_switch;
    ToggleSwitch* m_awakeWhileCreating;
    ToggleSwitch* m_awakeWhileMining;
};
