#pragma once

#include "Tray.h"

#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class QTimer;

// The tray through Qt's system tray icon. On a desktop without a tray it watches for one.
class SystemTray final : public Tray {
    Q_OBJECT
public:
    // The largest image of an icon file that the tray icon keeps.
    static constexpr int largestIconSide = 64;

    SystemTray();
    ~SystemTray() override;

    // The images of an icon file up to largestIconSide, read as its name says.
    static QIcon iconFromFile(const QString& path);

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
