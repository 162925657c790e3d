#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The desktop's notification service (org.freedesktop.Notifications on the session bus), as
// GNOME, KDE, Xfce and notification daemons such as dunst offer it. The session bus is reached
// only at the first notification.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows a notification under the name "Orvane" with `iconPath` as its image. Where the
    // session has no such service, or it refuses, `fallback` runs instead (later, once the bus
    // has answered).
    void show(const QString& title, const QString& text, const QString& iconPath, std::function<void()> fallback);

signals:
    // One of this client's notifications was clicked (its default action).
    void clicked();

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void notify(const QString& title, const QString& text, const QString& iconPath, std::function<void()> fallback);

    bool m_listening = false;
    std::optional<bool> m_markup; // whether the service reads the body as markup, once asked
    QSet<uint> m_shown;
};
