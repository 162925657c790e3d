/*
 * Runs the staged program as a separate process in a throw-away user environment and, when a test
 * needs a real screen, starts a display server for it. An IsolatedUser turns its folder and
 * settings into a full process environment at each start, so a setter affects only programs
 * started after it. The two server classes start their process in the constructor and set the
 * socket path or display name last; while that is empty, isRunning() is false. A test checks this
 * before passing the value to the user, and keeps the server alive as long as its clients.
 */
#include "ProgramRunner.h"

#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// QTemporaryDir replaces the XXXXXX with random characters, so users made under the same parent
// never share a home.
IsolatedUser::IsolatedUser(const QString& parent)
    : m_dir(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/orvane-user-XXXXXX")
                             : QDir(parent).filePath(QStringLiteral("orvane-user-XXXXXX")))
{
    for (const char* sub : {"data", "config", "cache", "run", "Downloads"})
        QDir(m_dir.path()).mkpath(QLatin1String(sub));
    // XDG asks for a runtime folder that its owner alone can enter (0700), while mkpath leaves the
    // mode to the umask.
    QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
}

QString IsolatedUser::runtimeFolder() const
{
    return m_dir.filePath(QStringLiteral("run"));
}

QString IsolatedUser::appSupportFolder() const
{
    // Must stay below the folder that environment() names as XDG_DATA_HOME. The constructor makes
    // data, but not this folder.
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
    // The inherited address would lead the program to the session bus of whoever runs the tests.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // No service unless a test starts one: a closed port, so a test build's client never talks to
    // the service its build names (the demo's, when one runs here).
    env.insert(QStringLiteral("ORVANE_TEST_SERVICE_URL"), QStringLiteral("http://127.0.0.1:1"));
    // A Wayland socket wins over an X display when both are set, and with neither the program
    // draws offscreen. The socket has to be an absolute path because it lies in the compositor's
    // runtime folder, not in this user's.
    if (!m_wayland.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_wayland);
        env.remove(QStringLiteral("DISPLAY"));
    } else if (m_display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
    }
    // Inserted last, so a test's own variables replace everything set above, the closed service
    // address included.
    env.insert(m_extra);
    return env;
}

void IsolatedUser::start(QProcess& process, const QString& program, const QStringList& arguments) const
{
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With the launcher {"setpriv", "--reuid=1001"}, setpriv is the process started, and
    // --reuid=1001, the program and its arguments follow as its arguments.
    if (m_launcher.isEmpty())
        process.start(program, arguments);
    else
        process.start(m_launcher.first(), m_launcher.mid(1) + QStringList{program} + arguments);
}

std::unique_ptr<QProcess> startProgram(const IsolatedUser& user, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    user.start(*process, stagePath(QStringLiteral("orvane")), arguments);
    // A failed start is not reported here: the caller gets a process that is not running.
    // Destroying the returned object kills a program that still runs.
    process->waitForStarted();
    return process;
}

HeadlessCompositor::HeadlessCompositor()
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty() || !m_runtime.isValid())
        return;
    // The socket appears in this private runtime folder, apart from any compositor of the desktop
    // the tests run on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Pixman draws what clients show, as a real output would; --debug lets weston-debug read the
    // scene graph; --idle-time=0: the output never blanks.
    m_server.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                            QStringLiteral("--socket=wayland-orvane"),
                            QStringLiteral("--width=1600"), QStringLiteral("--height=1000"),
                            QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"), QStringLiteral("--debug")});
    if (!m_server.waitForStarted())
        return;
    // The wait also ends when weston exits, so a failed start does not use up the whole time
    // limit; the second check tells the two outcomes apart.
    const QString socket = QDir(m_runtime.path()).filePath(QStringLiteral("wayland-orvane"));
    // The lock file comes with the socket; the shell is up a moment later.
    if (!waitUntil([&] { return QFile::exists(socket) || m_server.state() == QProcess::NotRunning; })
        || m_server.state() == QProcess::NotRunning)
        return;
    m_socket = socket;
}

HeadlessCompositor::~HeadlessCompositor()
{
    // Runs before the members go, so weston has normally ended by the time its runtime folder is
    // removed.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        m_server.waitForFinished(1000);
    }
}

QString HeadlessCompositor::log() const
{
    // Reading empties the buffer: each call returns only the output that came since the last one.
    return QString::fromUtf8(m_server.readAll());
}

QString HeadlessCompositor::sceneGraph() const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-orvane"));
    tool.setProcessEnvironment(env);
    // Blocks for up to five seconds. The result is empty when the tool cannot be started.
    tool.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    tool.waitForFinished(5000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

VirtualDisplay::VirtualDisplay(QSize screen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // -displayfd 1: the server picks a free display and prints its number when it is ready.
    // -noreset: without it the server resets whenever its last client leaves, and a program
    // that connects during that reset is refused.
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                          QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted())
        return;
    // Waits for a whole line, so a display number is never read half-written.
    if (!waitUntil([this] { return m_server.canReadLine(); }, std::chrono::seconds(10)))
        return;
    // The server's line "7" becomes the display name ":7".
    m_name = u':' + QString::fromLatin1(m_server.readLine().trimmed());
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // A server still running after this is killed by QProcess's own destructor.
        m_server.waitForFinished(3000);
    }
}
