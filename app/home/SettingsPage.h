#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class ToggleSwitch;

// The Settings page: start at log-on, keeping the computer awake while creating planets and while
// mining, the history of the counters, the version with Check Update, Sign Out, and the
// notifications (one switch per kind and "Pause all").
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const QString& appVersion, QWidget* parent = nullptr);
    void setLaunchAtStartup(bool on);
    bool launchAtStartup() const;
    void setKeepAwake(bool whileCreating, bool whileMining);
    // The switches kept in the preference store under their keys, with the value of an absent key.
    static QList<QPair<const char*, bool>> storedFlags();
    void setFlag(const char* key, bool on);

signals:
    void launchAtStartupToggled(bool on);
    void keepAwakeWhileCreatingToggled(bool on);
    void keepAwakeWhileMiningToggled(bool on);
    void checkUpdateClicked();
    void signOutClicked();
    void clearHistoryClicked();
    // One of the `storedFlags` switches.
    void flagToggled(const char* key, bool on);

private:
    ToggleSwitch* m_switch;
    ToggleSwitch* m_awakeWhileCreating;
    ToggleSwitch* m_awakeWhileMining;
    ToggleSwitch* m_keepHistory;
    ToggleSwitch* m_paused;
    QList<ToggleSwitch*> m_kinds;
};
