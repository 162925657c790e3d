#include "SleepBlockLinux.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
constexpr char logindService[] = "org.freedesktop.login1";
constexpr char logindPath[] = "/org/freedesktop/login1";
constexpr char logindManager[] = "org.freedesktop.login1.Manager";

QString systemBusAddress()
{
    // The address every D-Bus client uses when the environment names none.
    return qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS",
                                QStringLiteral("unix:path=/var/run/dbus/system_bus_socket"));
}

QString connectionNameFor(const void* owner)
{
    return QStringLiteral("orvane-sleep-block-%1").arg(quintptr(owner), 0, 16);
}
} // namespace

// A connection of its own, to the address read now: Qt's shared system bus connection would keep
// the address of its first use for the whole process.
SleepBlockLinux::SleepBlockLinux(QObject* parent)
    : SleepBlock(parent),
      m_connectionName(connectionNameFor(this)),
      m_bus(QDBusConnection::connectToBus(systemBusAddress(), m_connectionName))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QLatin1String(logindService), QLatin1String(logindPath), QLatin1String(logindManager),
                  QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

SleepBlockLinux::~SleepBlockLinux()
{
    m_inhibitor = QDBusUnixFileDescriptor();
    delete m_pending;
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void SleepBlockLinux::hold(const QString& reason)
{
    m_wanted = true;
    if (m_pending || m_inhibitor.isValid() || !m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(logindService), QLatin1String(logindPath),
                                                       QLatin1String(logindManager), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Orvane") << reason << QStringLiteral("block");
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &SleepBlockLinux::onInhibitAnswered);
}

void SleepBlockLinux::release()
{
    m_wanted = false;
    // Closing our copy of the descriptor ends the block; a call still under way is let go of
    // when its answer comes.
    m_inhibitor = QDBusUnixFileDescriptor();
}

void SleepBlockLinux::onInhibitAnswered(QDBusPendingCallWatcher* watcher)
{
    m_pending = nullptr;
    {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // An error (no logind, or it refused) holds nothing; the next hold after a release asks
        // again.
        if (m_wanted && reply.isValid() && !reply.isError())
            m_inhibitor = reply.value();
    }
    // The answer keeps a copy of the descriptor until the watcher goes, right after this signal.
    watcher->deleteLater();
}

void SleepBlockLinux::onPrepareForSleep(bool beforeSleep)
{
    if (!beforeSleep)
        emit resumed();
}
