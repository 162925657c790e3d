#include "ProgramRunner.h"

#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

IsolatedUser::IsolatedUser()
{
    for (const char* sub : {"data", "config", "cache", "run", "Downloads"})
        QDir(m_dir.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
}

QString IsolatedUser::runtimeFolder() const
{
    return m_dir.filePath(QStringLiteral("run"));
}

QString IsolatedUser::appSupportFolder() const
{
    return m_dir.filePath(QStringLiteral("data/Orvane"));
}

QProcessEnvironment IsolatedUser::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    env.insert(QStringLiteral("XDG_DOWNLOAD_DIR"), m_dir.filePath(QStringLiteral("Downloads")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // No service unless a test starts one: a closed port, so a test build's client never talks to
    // the service its build names (the demo's, when one runs here).
    env.insert(QStringLiteral("ORVANE_TEST_SERVICE_URL"), QStringLiteral("http://127.0.0.1:1"));
    if (m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
    }
    env.insert(m_extra);
    return env;
}

std::unique_ptr<QProcess> startProgram(const IsolatedUser& user, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(user.environment());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(stagePath(QStringLiteral("orvane")), arguments);
    process->waitForStarted();
    return process;
}

VirtualDisplay::VirtualDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // -displayfd 1: the server picks a free display and prints its number when it is ready.
    // -noreset: without it the server resets whenever its last client leaves, and a program
    // that connects during that reset is refused.
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted())
        return;
    if (!waitUntil([this] { return m_server.canReadLine(); }, std::chrono::seconds(10)))
        return;
    m_name = u':' + QString::fromLatin1(m_server.readLine().trimmed());
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }
}
