/*
 * Sends notifications over the session bus and reports clicks on them. The first one subscribes to
 * the service's signals and asks for its capabilities; the answer, kept in m_markup, decides
 * whether later bodies are escaped. Calls are asynchronous, and a failed one runs the caller's
 * fallback. Ids from successful replies gather in m_shown, which the signal handlers use to tell
 * this client's notifications from others.
 */
#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

namespace {
constexpr char service[] = "org.freedesktop.Notifications";
constexpr char path[] = "/org/freedesktop/Notifications";
constexpr char interface[] = "org.freedesktop.Notifications";
// As long as the tray's balloon stays up; the service may shorten or lengthen it.
constexpr int expireMs = 10'000;

QDBusMessage callOf(const char* method)
{
    return QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                                          QLatin1String(method));
}
} // namespace

void DesktopNotifications::show(const QString& title, const QString& text, const QString& iconPath,
                                std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the fallback runs before show() returns; in the other failures it runs later,
    // from the event loop.
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    if (!m_listening) {
        // Only the service's own signals: the bus delivers those of its owner alone, so no other
        // program on the session bus can pass for a click.
        m_listening = true;
        bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                    QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                    QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    }
    // Tests whether the service has been asked, not what it answered: a stored false also takes
    // this short way. Notifications shown before the first answer arrives each ask for themselves.
    if (m_markup) {
        notify(title, text, iconPath, std::move(fallback));
        return;
    }
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(callOf("GetCapabilities")), this);
    // The lambda is mutable so that `fallback` can be moved on to notify() rather than copied. The
    // watcher is a child of this object: if the object goes first, neither the notification nor
    // the fallback follows.
    connect(asked, &QDBusPendingCallWatcher::finished, this,
            [this, title, text, iconPath, fallback = std::move(fallback)](QDBusPendingCallWatcher* call) mutable {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    // No service now; a later notification asks again, as one may start.
                    fallback();
                    return;
                }
                m_markup = reply.value().contains(QStringLiteral("body-markup"));
                notify(title, text, iconPath, std::move(fallback));
            });
}

void DesktopNotifications::notify(const QString& title, const QString& text, const QString& iconPath,
                                  std::function<void()> fallback)
{
    QDBusMessage call = callOf("Notify");
    QVariantMap hints;
    // A uchar travels as a D-Bus byte, the type the hint has in the notification specification; a
    // plain int would go out as another type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    if (!iconPath.isEmpty())
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(iconPath).toString());
    // The texts name tasks and counters as they came: shown as text, never read as markup.
    const QString body = m_markup.value_or(false) ? text.toHtmlEscaped() : text;
    // The order and the exact types form the D-Bus signature: uint(0) replaces no earlier
    // notification, the empty string is the icon name, and the action list holds pairs of key and
    // label. The key "default" is the one onActionInvoked() compares with.
    call << QStringLiteral("Orvane") << uint(0) << QString() << title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << expireMs;
    auto* sent = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(sent, &QDBusPendingCallWatcher::finished, this,
            [this, fallback = std::move(fallback)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<uint> reply = *answered;
                if (reply.isError()) {
                    // Forgets the capabilities too, so the next show() asks whichever service is
                    // there by then.
                    m_markup.reset();
                    fallback();
                    return;
                }
                m_shown.insert(reply.value());
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action)
{
    // The service's signals may concern other programs' notifications, so the id must be one that
    // a reply gave to this client.
    if (action == QLatin1String("default") && m_shown.contains(id))
        emit clicked();
}

void DesktopNotifications::onClosed(uint id, uint /*reason*/)
{
    m_shown.remove(id);
}
