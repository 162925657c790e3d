#include "StandInLogind.h"

#include "TestHelpers.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
constexpr char variable[] = "DBUS_SYSTEM_BUS_ADDRESS";
} // namespace

PrivateSystemBus::PrivateSystemBus()
{
    // Kept as an optional so that the destructor can tell a variable that was unset from one that
    // was set but empty.
    if (qEnvironmentVariableIsSet(variable))
        m_previousAddress = qgetenv(variable);
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    writeFile(config, QString::fromLatin1(busConfig).arg(m_dir.path()).toUtf8());
    // As root without the right to raise its descriptor limit, it says so at every start.
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child before dbus-daemon replaces it: the kernel then kills the daemon when the
    // thread that started it ends, so a crashed test leaves no bus behind.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                   QStringLiteral("--print-address=1"),
                                                   QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted())
        return;
    // A daemon that gives up exits without printing a line; without the state check the wait would
    // then last its full limit. Returning early leaves the address empty, which is what
    // isRunning() reports on.
    if (!waitUntil([this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!m_address.isEmpty())
        qputenv(variable, m_address.toUtf8());
}

PrivateSystemBus::~PrivateSystemBus()
{
    if (m_previousAddress)
        qputenv(variable, *m_previousAddress);
    else
        qunsetenv(variable);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
    }
}

StandInLogind::StandInLogind(const QString& busAddress)
    : m_connectionName(QStringLiteral("standin-logind-%1").arg(quintptr(this), 0, 16)),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    // The object is registered before the service name is taken, so a client that sees the name
    // appear finds the object already answering.
    m_serving = m_bus.isConnected() &&
                m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots) &&
                m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

StandInLogind::~StandInLogind()
{
    // An enabled notifier still has its descriptor open. A disabled one had it closed in the
    // handler, and the number may since belong to something else.
    for (const auto& readEnd : m_readEnds)
        if (readEnd->isEnabled())
            ::close(int(readEnd->socket()));
    m_readEnds.clear();
    // Qt closes a named connection only once no QDBusConnection object refers to it, so the member
    // lets go before the disconnect.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

int StandInLogind::openInhibitors() const
{
    return int(std::count_if(m_inhibitors.begin(), m_inhibitors.end(), [](const Inhibitor& inhibitor) { return !inhibitor.closed; }));
}

QDBusUnixFileDescriptor StandInLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode, const QDBusMessage& message)
{
    if (!m_holdAnswers)
        return newInhibitor(what, who, why, mode);
    // With a delayed reply Qt sends nothing for the returned value; the caller stays blocked or
    // pending until the stored message is answered.
    message.setDelayedReply(true);
    m_waiting.append({message, {what, who, why, mode}});
    return {};
}

// A held call enters inhibitors() only here, when its pipe is made; until then it counts in
// waitingCalls() alone.
void StandInLogind::answerWaitingCalls()
{
    for (const Waiting& waiting : std::exchange(m_waiting, {})) {
        const Inhibitor& asked = waiting.inhibitor;
        m_bus.send(waiting.call.createReply(QVariant::fromValue(newInhibitor(asked.what, asked.who, asked.why, asked.mode))));
    }
}

QDBusUnixFileDescriptor StandInLogind::newInhibitor(const QString& what, const QString& who, const QString& why,
                                                    const QString& mode)
{
    int ends[2];
    // Close-on-exec keeps programs started later from inheriting the write end, which would hold
    // the inhibitor open after its owner let go. On failure no entry is recorded.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    // The handler keeps an index, not a reference: a growing list may move its entries, but none
    // is ever removed, so the index stays right.
    const qsizetype index = m_inhibitors.size();
    m_inhibitors.append({what, who, why, mode, false});
    // The read end sees the end of the file once no copy of the write end is left open anywhere.
    auto notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    QSocketNotifier* raw = notifier.get();
    connect(raw, &QSocketNotifier::activated, this, [this, raw, index] {
        char byte;
        // A byte written into the pipe is no release. End of file (0) goes on to mark the entry
        // closed, and so does a read error (-1).
        if (::read(int(raw->socket()), &byte, 1) > 0)
            return;
        // Disabled before the close so that the notifier never watches a closed descriptor; the
        // destructor also goes by this flag.
        raw->setEnabled(false);
        ::close(int(raw->socket()));
        m_inhibitors[index].closed = true;
    });
    m_readEnds.push_back(std::move(notifier));
    // The answer carries its own copy: ours goes now.
    QDBusUnixFileDescriptor answer(ends[1]);
    ::close(ends[1]);
    return answer;
}

void StandInLogind::prepareForSleep(bool beforeSleep)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << beforeSleep;
    m_bus.send(signal);
}
