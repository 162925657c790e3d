#pragma once

#include "SleepBlock.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

class QDBusPendingCallWatcher;

// logind on the system bus: the block is a "sleep" inhibitor in "block" mode, held as long as the
// descriptor logind hands back stays open; the wake is logind's PrepareForSleep(false). Nothing
// waits for the bus: an Inhibit call is answered later, and a release asked for meanwhile closes
// the descriptor as soon as it arrives. Without a system bus, or without logind on it, nothing is
// held and nothing is reported.
class SleepBlockLinux final : public SleepBlock {
    Q_OBJECT
public:
    // The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, or the usual socket.
    explicit SleepBlockLinux(QObject* parent = nullptr);
    ~SleepBlockLinux() override;

    void hold(const QString& reason) override;
    void release() override;

    // Whether logind's descriptor is held now (not while the call is still under way).
    bool isHeld() const { return m_inhibitor.isValid(); }
    bool busConnected() const { return m_bus.isConnected(); }
    // Whether an Inhibit call is still waiting for its answer.
    bool isAsking() const { return m_pending != nullptr; }

private slots:
    void onPrepareForSleep(bool beforeSleep);

private:
    void onInhibitAnswered(QDBusPendingCallWatcher* watcher);

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_wanted = false;
    QDBusPendingCallWatcher* m_pending = nullptr;
    QDBusUnixFileDescriptor m_inhibitor;
};
