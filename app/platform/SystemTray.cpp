/*
 * Drives Qt's system tray icon and its context menu, and turns their events into the Tray signals.
 * Menu clicks come back as the key of the entry. When no tray exists at construction, a timer
 * looks for one every two seconds until it appears.
 */
#include "SystemTray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

SystemTray::SystemTray() : m_icon(std::make_unique<QSystemTrayIcon>()), m_menu(std::make_unique<QMenu>())
{
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The right button's menu is the icon's context menu; it opens by itself.
        if (reason == QSystemTrayIcon::Trigger)
            emit leftButtonPressed();
    });
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, &Tray::messageClicked);
    // Nothing tells us when a tray program starts: look now and then while there is none.
    m_watch = new QTimer(this);
    m_watch->setInterval(2000);
    connect(m_watch, &QTimer::timeout, this, [this] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        // Stopping first means becameAvailable is raised at most once; it is not raised at all
        // when a tray was there from the start.
        m_watch->stop();
        emit becameAvailable();
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        m_watch->start();
}

// Defined here, where the icon and menu types are complete, because the header only declares them
// and unique_ptr needs the full type to delete.
SystemTray::~SystemTray() = default;

void SystemTray::setIcon(const QString& path)
{
    m_icon->setIcon(QIcon(path));
}

void SystemTray::setMenu(const QList<MenuEntry>& entries)
{
    // Clearing deletes the old actions and with them their connections, so a key from an earlier
    // menu can no longer be reported.
    m_menu->clear();
    for (const MenuEntry& entry : entries) {
        if (entry.key.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(entry.label);
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { emit menuItemClicked(key); });
    }
}

void SystemTray::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void SystemTray::show()
{
    m_icon->show();
}

void SystemTray::remove()
{
    m_icon->hide();
}

bool SystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::showMessage(const QString& title, const QString& text)
{
    // The time is in milliseconds, so ten seconds; the desktop may treat it as a hint.
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, 10'000);
}
