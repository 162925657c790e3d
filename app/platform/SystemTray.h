#pragma once

#include "Tray.h"

#include <memory>

class DesktopNotifications;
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

    // `iconSide`: the pixels the tray shows its icon at, where the system tells (Windows' small
    // icon); 0 where the tray itself picks among the icon's images.
    explicit SystemTray(int iconSide = 0);
    ~SystemTray() override;

    // The images of an icon file up to largestIconSide, read as its name says. With a `side`,
    // the one image drawn for that many pixels, alone: asked at any size and scale, such an
    // icon gives that image as it is and never one resampled from another size.
    static QIcon iconFromFile(const QString& path, int side = 0);

    void setIcon(const QString& path) override;
    void setMenu(const QList<MenuEntry>& entries) override;
    void setToolTip(const QString& text) override;
    void show() override;
    void remove() override;
    void showMessage(const QString& title, const QString& text) override;
    bool isAvailable() const override;

private:
    int m_iconSide;
    QString m_iconPath;
    DesktopNotifications* m_notifications = nullptr; // Linux: made at the first notification
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QTimer* m_watch;
};
