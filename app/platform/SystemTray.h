#pragma once

#include "Tray.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// The tray through Qt's system tray icon. On a desktop without a tray it watches for one.
class SystemTray final : public Tray {
    Q_OBJECT
public:
    SystemTray();
    ~SystemTray() override;

    void setIcon(const QString& path) override;
    void setMenu(const QList<MenuEntry>& entries) override;
    void setToolTip(const QString& text) override;
    void show() override;
    void remove() override;
    void showMessage(const QString& title, const QString& text) override;
    bool isAvailable() const override;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QTimer* m_watch;
};
