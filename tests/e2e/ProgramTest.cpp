// The real `orvane`, started the way users start it.
#include "BuildConfig.h"
#include "explore/DirectoryConfig.h"
#include "platform/SingleInstance.h"
#include "support/DevService.h"
#include "support/ProgramRunner.h"
#include "support/RootFixtures.h"
#include "support/TestHelpers.h"
#include "support/XClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A system tray on the display: trayer's panel at the top right, as the tray tests expect it.
bool startTray(QProcess& trayer, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    trayer.setProcessEnvironment(env);
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200"});
    return trayer.waitForStarted();
}

// These limits catch a hang, they time nothing: no start or end, even under AddressSanitizer on
// a loaded machine, comes near them.
constexpr int hangLimitMs = 60'000;
constexpr std::chrono::seconds hangLimit(60);

// Points the user's program at `service` and has the simulated daemon record each start: the
// record's path.
QString useServiceAndRecordDaemons(IsolatedUser& user, const DevService& service)
{
    user.setVariable("ORVANE_TEST_SERVICE_URL", service.url().toString());
    const QString record = QDir(user.home()).filePath("daemon-starts.jsonl");
    user.setVariable("ORVANE_SIM_RECORD", record);
    return record;
}

// The demo account stored as a sign-in stores it, so that the program signs in by itself. The
// writer runs as the program will, so that the files are that user's.
::testing::AssertionResult storeDemoSignIn(const IsolatedUser& user)
{
    QProcess writer;
    user.start(writer, qEnvironmentVariable("ORVANE_PREFWRITER"),
               {"--sign-in", user.appSupportFolder(), QDir(user.home()).filePath("config/Orvane/seal.key"),
                DevService::demoName(), DevService::demoKey()});
    if (writer.waitForFinished(hangLimitMs) && writer.exitCode() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << writer.readAllStandardError().toStdString();
}

// The tools these tests drive are installed by tools/install-deps.sh: where they are missing
// the test fails, unless ORVANE_ALLOW_MISSING_TOOLS=1 lets this machine do without them.
#define REQUIRE_TOOLS(available, what)                                                                       \
    do {                                                                                                     \
        if (!(available)) {                                                                                  \
            if (qEnvironmentVariable("ORVANE_ALLOW_MISSING_TOOLS") == QLatin1String("1"))                    \
                GTEST_SKIP() << "needs " what;                                                               \
            FAIL() << "needs " what " (tools/install-deps.sh installs it; ORVANE_ALLOW_MISSING_TOOLS=1 skips)"; \
        }                                                                                                    \
    } while (false)

bool hasProgram(const char* name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

bool waitForClientReady(const IsolatedUser& user)
{
    return waitUntil([&] { return QFile::exists(QDir(user.runtimeFolder()).filePath("Orvane.socket")); }, hangLimit);
}

bool ended(QProcess& process, int ms = hangLimitMs)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

TEST(Program, ASecondStartHandsOverAndEndsWhileTheFirstStays)
{
    IsolatedUser user;
    auto first = startProgram(user);
    ASSERT_TRUE(waitForClientReady(user)) << first->readAllStandardError().toStdString();

    // A later start learns the running client's process id from the lock (on Windows it lets
    // that process take the foreground).
    SingleInstance later(QStringLiteral("Orvane"), user.runtimeFolder());
    ASSERT_FALSE(later.claim());
    EXPECT_EQ(later.runningClientId(), first->processId());

    auto second = startProgram(user);
    ASSERT_TRUE(second->waitForFinished(hangLimitMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(first->waitForFinished(500));

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_EQ(exit->exitCode(), 0);
    ASSERT_TRUE(ended(*first));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST(Program, ExitWithoutARunningClientEndsAtOnceAndShowsNothing)
{
    IsolatedUser user;
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_EQ(exit->exitCode(), 0);
    // It never became the serving client, and it wrote no preference.
    EXPECT_FALSE(QFile::exists(QDir(user.runtimeFolder()).filePath("Orvane.socket")));
    EXPECT_FALSE(QFile::exists(QDir(user.appSupportFolder()).filePath("preferences.json")));
}

TEST(Program, AClientThatCannotServeItsSocketEndsWithAnError)
{
    IsolatedUser user;
    // Something else holds the socket's name: later starts could never reach this client.
    ASSERT_TRUE(QDir(user.runtimeFolder()).mkdir("Orvane.socket"));
    auto client = startProgram(user);
    ASSERT_TRUE(client->waitForFinished(hangLimitMs));
    EXPECT_EQ(client->exitCode(), 1);
    EXPECT_TRUE(client->readAllStandardError().contains("cannot serve"));
    EXPECT_FALSE(QFile::exists(QDir(user.appSupportFolder()).filePath("preferences.json")));
}

bool processGone(qint64 pid)
{
    // A zombie still answers kill(0): ask the process table for its state.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.contains(") Z ");
}

// Whoever asked a client to end (the installer) replaces its files next: "--exit" returns only
// once that client has ended. A client still running right after is caught most times in five.
TEST(Program, ExitReturnsOnlyOnceTheRunningClientHasEnded)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        IsolatedUser user;
        auto client = startProgram(user);
        ASSERT_TRUE(waitForClientReady(user)) << client->readAllStandardError().toStdString();
        const qint64 pid = client->processId();
        auto exit = startProgram(user, {QStringLiteral("--exit")});
        ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
        EXPECT_TRUE(processGone(pid)) << "--exit returned while the client still ran";
        EXPECT_EQ(exit->exitCode(), 0);
        ASSERT_TRUE(ended(*client));
    }
}

// A client that does not end in time: "--exit" says so and fails rather than let files be
// replaced under it.
TEST(Program, ExitGivesUpWithAReasonWhenTheClientDoesNotEnd)
{
    IsolatedUser user;
    auto client = startProgram(user);
    ASSERT_TRUE(waitForClientReady(user));
    ASSERT_EQ(::kill(pid_t(client->processId()), SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(client->processId()), SIGCONT); });
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_EQ(exit->exitCode(), 1);
    const QByteArray said = exit->readAllStandardError();
    EXPECT_TRUE(said.contains("has not ended within 30 s")) << said.toStdString();
    EXPECT_FALSE(processGone(client->processId()));

    // Once it runs again, it takes the request it was sent and ends.
    ::kill(pid_t(client->processId()), SIGCONT);
    ASSERT_TRUE(ended(*client));
    EXPECT_EQ(client->exitCode(), 0);
}

// A stand-in that sleeps under the given executable name, started by this test.
std::unique_ptr<QProcess> startNamedSleeper(const IsolatedUser& user, const QString& name)
{
    const QString program = QDir(user.home()).filePath(name);
    if (!QFile::exists(program) && !QFile::copy(QStandardPaths::findExecutable("sleep"), program))
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->start(program, {QStringLiteral("600")});
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

TEST(Program, ExitEndsEveryProcessNamedLikeTheDaemonAndNothingElse)
{
    IsolatedUser user;
    // Not started by the client: ended all the same, by its executable's name.
    auto daemon = startNamedSleeper(user, QStringLiteral(ORVANE_DAEMON_NAME));
    ASSERT_TRUE(daemon);
    // A test build's client leaves the shipped daemon's name alone: the daemon of a real client
    // or of the demo on this machine is not the tests' to end.
    const bool apart = QLatin1String(ORVANE_DAEMON_NAME) != QLatin1String("orvane_daemon");
    std::unique_ptr<QProcess> machines;
    if (apart) {
        machines = startNamedSleeper(user, QStringLiteral("orvane_daemon"));
        ASSERT_TRUE(machines);
    }

    auto client = startProgram(user);
    ASSERT_TRUE(waitForClientReady(user));
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    ASSERT_TRUE(ended(*client));
    EXPECT_EQ(client->exitCode(), 0);
    ASSERT_TRUE(daemon->waitForFinished(hangLimitMs));
    EXPECT_EQ(daemon->exitStatus(), QProcess::CrashExit); // killed, not ended by itself
    if (machines) {
        // The client has ended, so its exit step is over: whatever it ends, it has ended (a
        // killed child is a zombie until this test's loop collects it).
        EXPECT_FALSE(processGone(machines->processId()));
        machines->kill();
        machines->waitForFinished(hangLimitMs);
    }
}

// The geometry the window manager reports: "WxH+X+Y" and the minimum size hint.
QString windowProperty(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    tool.waitForFinished(hangLimitMs);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// One X connection set up and closed: the client's byte order, protocol 11.0, no authorisation;
// the server's first reply byte is 1 when it accepts.
bool xConnectionAccepted(const QString& display)
{
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("/tmp/.X11-unix/X") + display.mid(1));
    if (!socket.waitForConnected(2000))
        return false;
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    socket.write(setup, sizeof setup);
    if (!socket.waitForBytesWritten(2000))
        return false;
    while (socket.bytesAvailable() < 8) {
        if (!socket.waitForReadyRead(2000))
            return false;
    }
    return socket.read(1) == QByteArray(1, '\1');
}

// Every start of the program under test is a client arriving and leaving; when the last one leaves
// the server must not reset and refuse the next.
TEST(Program, TheVirtualDisplayAcceptsClientsThatComeAndGoInQuickSuccession)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning(), "Xvfb");
    int refused = 0;
    for (int i = 0; i < 300; ++i)
        refused += xConnectionAccepted(display.name()) ? 0 : 1;
    EXPECT_EQ(refused, 0);
}

TEST(Program, TheWindowComesUpCentredAt1024x720WithItsMinimumSize)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning() && hasProgram("xwininfo") && hasProgram("xprop"), "Xvfb, xwininfo and xprop");
    IsolatedUser user;
    user.setDisplay(display.name());
    auto client = startProgram(user);
    QString info;
    ASSERT_TRUE(waitUntil([&] {
        info = windowProperty(display.name(), "xwininfo", {"-name", "Orvane"});
        return info.contains("IsViewable");
    })) << client->readAllStandardError().toStdString();
    auto field = [&](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    EXPECT_EQ(field("Width"), 1024);
    EXPECT_EQ(field("Height"), 720);
    EXPECT_EQ(field("Absolute upper-left X"), (1600 - 1024) / 2);
    EXPECT_EQ(field("Absolute upper-left Y"), (1000 - 720) / 2);
    const QString hints = windowProperty(display.name(), "xprop", {"-name", "Orvane", "WM_NORMAL_HINTS"});
    EXPECT_TRUE(hints.contains("minimum size: 500 by 400")) << hints.toStdString();

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    exit->waitForFinished(hangLimitMs);
    EXPECT_TRUE(ended(*client));
}

// A window manager on the display, which frames windows with a title bar as desktops do.
class FramingWindowManager {
public:
    explicit FramingWindowManager(const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        m_process.setProcessEnvironment(env);
        m_process.start("openbox", {});
        m_process.waitForStarted();
    }
    ~FramingWindowManager()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// The window's whole frame, title bar included, is on a screen of any size: centred where the
// window fits, shrunk where it does not.
TEST(Program, TheWholeFrameIsOnTheScreenCentredAndShrunkWhereItDoesNotFit)
{
    for (const QSize screen : {QSize(1600, 1000), QSize(1024, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
        VirtualDisplay display(screen);
        REQUIRE_TOOLS(display.isRunning() && hasProgram("openbox") && hasProgram("xwininfo") && hasProgram("xprop"),
                      "Xvfb, openbox, xwininfo and xprop");
        FramingWindowManager windowManager(display.name());
        ASSERT_TRUE(windowManager.isRunning());
        // openbox is ready once it owns the screen's window-manager selection.
        ASSERT_TRUE(waitUntil([&] {
            return windowProperty(display.name(), "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        }));
        IsolatedUser user;
        user.setDisplay(display.name());
        auto client = startProgram(user);
        QRect placed;
        QMargins frame;
        const QRect area(QPoint(), screen);
        // Framed by openbox, then placed again by the client once it knows the frame.
        const auto settled = [&] {
            const QString info = windowProperty(display.name(), "xwininfo", {"-name", "Orvane"});
            const QString extents = windowProperty(display.name(), "xprop", {"-name", "Orvane", "_NET_FRAME_EXTENTS"});
            const QStringList border = extents.section('=', 1).split(','); // left, right, top, bottom
            if (!info.contains("IsViewable") || border.size() != 4)
                return false;
            const auto field = [&](const char* name) {
                const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
                return pattern.match(info).captured(1).toInt();
            };
            frame = QMargins(border[0].trimmed().toInt(), border[2].trimmed().toInt(), border[1].trimmed().toInt(),
                             border[3].trimmed().toInt());
            placed = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
            const QRect whole = placed.marginsAdded(frame);
            return area.contains(whole) && std::abs(whole.center().x() - area.center().x()) <= 1 &&
                   std::abs(whole.center().y() - area.center().y()) <= 1;
        };
        EXPECT_TRUE(waitUntil(settled, hangLimit))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in a frame of "
            << frame.left() << "," << frame.top() << "," << frame.right() << "," << frame.bottom() << "\n"
            << client->readAllStandardError().toStdString();
        EXPECT_GT(frame.top(), 0) << "openbox draws a title bar";
        const QSize room(screen.width() - frame.left() - frame.right(), screen.height() - frame.top() - frame.bottom());
        EXPECT_EQ(placed.size(), QSize(1024, 720).boundedTo(room));

        auto exit = startProgram(user, {QStringLiteral("--exit")});
        exit->waitForFinished(hangLimitMs);
        EXPECT_TRUE(ended(*client));
    }
}

// The mining daemon's process id once the signed-in client has started it.
qint64 miningDaemonPid(const QString& record)
{
    for (const QJsonObject& start : recordedDaemonStarts(record)) {
        if (start.value("args").toArray().size() == 4)
            return start.value("pid").toInteger();
    }
    return 0;
}

TEST(Program, ASignedInClientShowsItsTrayIconAndNoDaemonOutlivesIt)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning() && hasProgram("trayer") && hasProgram("xwininfo"), "Xvfb, trayer and xwininfo");
    // A service of this test's own on a free port, never the demo's.
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());

    QProcess trayer;
    ASSERT_TRUE(startTray(trayer, display.name()));

    IsolatedUser user;
    user.setDisplay(display.name());
    const QString record = useServiceAndRecordDaemons(user, service);
    ASSERT_TRUE(storeDemoSignIn(user));

    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "client killed" : "client ended with --exit");
        QFile::remove(record);
        auto client = startProgram(user);
        qint64 daemon = 0;
        ASSERT_TRUE(waitUntil([&] { return (daemon = miningDaemonPid(record)) != 0; }, hangLimit))
            << client->readAllStandardError().toStdString();
        ASSERT_FALSE(processGone(daemon));
        if (!killed) {
            ASSERT_EQ(trayer.state(), QProcess::Running);
            // The icon sits in the tray program's panel.
            QString tree;
            EXPECT_TRUE(waitUntil([&] {
                tree = windowProperty(display.name(), "xwininfo", {"-root", "-tree"});
                const qsizetype panel = tree.indexOf("\"panel\"");
                return panel >= 0 && tree.indexOf("(\"orvane\" \"orvane\")", panel) > panel;
            }, hangLimit)) << tree.toStdString();
        }
        if (killed) {
            ::kill(pid_t(client->processId()), SIGKILL);
        } else {
            auto exit = startProgram(user, {QStringLiteral("--exit")});
            exit->waitForFinished(hangLimitMs);
        }
        EXPECT_TRUE(ended(*client));
        EXPECT_TRUE(waitUntil([&] { return processGone(daemon); }, hangLimit));
    }
    trayer.kill();
    trayer.waitForFinished(2000);
}

// The main window's X id and whether it is on the screen, as xwininfo reports them.
struct MainWindowState {
    quint32 id = 0;
    bool viewable = false;
};
MainWindowState mainWindow(const QString& display)
{
    const QString info = windowProperty(display, "xwininfo", {"-name", "Orvane"});
    static const QRegularExpression id(QStringLiteral("Window id: (0x[0-9a-fA-F]+)"));
    return {id.match(info).captured(1).toUInt(nullptr, 16), info.contains("IsViewable")};
}

bool isViewable(const QString& display, quint32 window)
{
    return windowProperty(display, "xwininfo", {"-id", QString::number(window)}).contains("IsViewable");
}

// Hidden in the tray, the window comes back by a second start, by a left click on the icon and by
// the menu's Show Window; the menu's Exit ends the client. Clicks are real pointer input.
TEST(Program, AWindowInTheTrayComesBackByASecondStartAndByTheIconAndItsMenuEnds)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning() && hasProgram("trayer") && hasProgram("xwininfo"), "Xvfb, trayer and xwininfo");
    XClient x(display.name());
    ASSERT_TRUE(x.isOpen()) << "the X server refused, or has no XTEST";
    QProcess trayer;
    ASSERT_TRUE(startTray(trayer, display.name()));

    IsolatedUser user;
    user.setDisplay(display.name());
    // A close hides at once: no first-close explanation to click away.
    writeFile(QDir(user.appSupportFolder()).filePath("preferences.json"), R"({"showMinimized": true})");
    auto client = startProgram(user);
    MainWindowState window;
    ASSERT_TRUE(waitUntil([&] { return (window = mainWindow(display.name())).viewable; }, hangLimit))
        << client->readAllStandardError().toStdString();
    // The icon in the tray program's panel, looked up again before each click: the panel lays its
    // icons out afresh whenever one comes or goes.
    XWindowInfo icon;
    QString tree; // the last one looked at, for the failure messages
    const auto findIcon = [&] {
        return waitUntil([&] {
            tree = windowProperty(display.name(), "xwininfo", {"-root", "-tree"});
            bool inPanel = false;
            for (const XWindowInfo& w : windowsIn(tree)) {
                inPanel = inPanel || w.name == QLatin1String("\"panel\"");
                if (inPanel && w.classes == QLatin1String("\"orvane\" \"orvane\"") && !w.absolute.isEmpty() &&
                    isViewable(display.name(), w.id)) {
                    icon = w;
                    return true;
                }
            }
            return false;
        }, hangLimit);
    };
    ASSERT_TRUE(findIcon()) << tree.toStdString();
    const auto closeWindow = [&] {
        return x.requestClose(window.id) &&
               waitUntil([&] { return !mainWindow(display.name()).viewable; }, hangLimit);
    };
    const auto shown = [&] { return waitUntil([&] { return mainWindow(display.name()).viewable; }, hangLimit); };

    // A second start hands over, ends, and the window is back.
    ASSERT_TRUE(closeWindow());
    auto second = startProgram(user);
    ASSERT_TRUE(second->waitForFinished(hangLimitMs));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(shown());

    // A left click on the icon.
    ASSERT_TRUE(closeWindow());
    ASSERT_TRUE(findIcon()) << tree.toStdString();
    ASSERT_TRUE(x.click(icon.absolute.center(), 1));
    ASSERT_TRUE(shown()) << "clicked at " << icon.absolute.center().x() << "," << icon.absolute.center().y() << "\n"
                         << tree.toStdString();

    // The right button opens the menu; its first entry shows the window, its last ends the client.
    const auto openMenu = [&]() -> std::optional<XWindowInfo> {
        if (!findIcon() || !x.click(icon.absolute.center(), 3))
            return std::nullopt;
        std::optional<XWindowInfo> menu;
        waitUntil([&] {
            tree = windowProperty(display.name(), "xwininfo", {"-root", "-tree"});
            for (const XWindowInfo& w : windowsIn(tree)) {
                if (w.classes == QLatin1String("\"orvane\" \"orvane\"") && w.id != window.id && w.id != icon.id &&
                    w.absolute.height() > 30 && w.absolute.height() < 300 && isViewable(display.name(), w.id)) {
                    menu = w;
                    return true;
                }
            }
            return false;
        }, hangLimit);
        return menu;
    };
    ASSERT_TRUE(closeWindow());
    std::optional<XWindowInfo> menu = openMenu();
    ASSERT_TRUE(menu) << tree.toStdString();
    ASSERT_TRUE(x.click({menu->absolute.center().x(), menu->absolute.top() + 12}, 1)); // Show Window
    ASSERT_TRUE(shown());

    menu = openMenu();
    ASSERT_TRUE(menu) << tree.toStdString();
    ASSERT_TRUE(x.click({menu->absolute.center().x(), menu->absolute.bottom() - 12}, 1)); // Exit
    // Nobody is signed in: no question, the client ends at once.
    ASSERT_TRUE(ended(*client));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0) << client->readAllStandardError().toStdString();
    trayer.kill();
    trayer.waitForFinished(hangLimitMs);
}

// The main window's place on the screen as xwininfo reports it; empty while it is not shown.
QRect shownWindowGeometry(const QString& display)
{
    const QString info = windowProperty(display, "xwininfo", {"-name", "Orvane"});
    if (!info.contains("IsViewable"))
        return {};
    const auto field = [&](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

// A tray program is up once it owns the screen's tray selection: only then does a starting client
// find a tray.
bool trayReady(XClient& x)
{
    return waitUntil([&] { return x.selectionOwner("_NET_SYSTEM_TRAY_S0").value_or(0) != 0; }, hangLimit);
}

// Started at log-on with a tray on the desktop, the client signs in and mines with its icon in the
// tray and no window; the entry run again changes nothing; a plain start shows the window, sized
// and centred as at any first show. A start that cannot sign in shows its sign-in page.
TEST(Program, StartedAtLogOnTheClientWaitsInTheTrayUntilAPlainStartShowsIt)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning() && hasProgram("trayer") && hasProgram("xwininfo"), "Xvfb, trayer and xwininfo");
    XClient x(display.name());
    ASSERT_TRUE(x.isOpen());
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    QProcess trayer;
    ASSERT_TRUE(startTray(trayer, display.name()));
    ASSERT_TRUE(trayReady(x));

    IsolatedUser user;
    user.setDisplay(display.name());
    const QString record = useServiceAndRecordDaemons(user, service);

    // Nobody to sign in: the start ends on the sign-in page, which shows.
    {
        auto notSignedIn = startProgram(user, {QStringLiteral("--background")});
        EXPECT_TRUE(waitUntil([&] { return mainWindow(display.name()).viewable; }, hangLimit))
            << notSignedIn->readAllStandardError().toStdString();
        auto exit = startProgram(user, {QStringLiteral("--exit")});
        ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
        ASSERT_TRUE(ended(*notSignedIn));
    }

    ASSERT_TRUE(storeDemoSignIn(user));
    auto client = startProgram(user, {QStringLiteral("--background")});
    ASSERT_TRUE(waitUntil([&] { return miningDaemonPid(record) != 0; }, hangLimit))
        << client->readAllStandardError().toStdString();
    QString tree;
    ASSERT_TRUE(waitUntil([&] {
        tree = windowProperty(display.name(), "xwininfo", {"-root", "-tree"});
        const qsizetype panel = tree.indexOf("\"panel\"");
        return panel >= 0 && tree.indexOf("(\"orvane\" \"orvane\")", panel) > panel;
    }, hangLimit)) << tree.toStdString();
    // The window's first show was due long before the sign-in that started the daemon.
    EXPECT_FALSE(mainWindow(display.name()).viewable);

    auto again = startProgram(user, {QStringLiteral("--background")});
    ASSERT_TRUE(again->waitForFinished(hangLimitMs));
    EXPECT_EQ(again->exitCode(), 0);
    // Nothing tells when the running client has read the hand-over: a window it showed would be up
    // within moments.
    EXPECT_FALSE(waitUntil([&] { return mainWindow(display.name()).viewable; }, std::chrono::seconds(3)));

    auto plain = startProgram(user);
    ASSERT_TRUE(plain->waitForFinished(hangLimitMs));
    EXPECT_EQ(plain->exitCode(), 0);
    QRect shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = shownWindowGeometry(display.name())).isEmpty(); }, hangLimit));
    EXPECT_EQ(shown, QRect(QPoint((1600 - 1024) / 2, (1000 - 720) / 2), QSize(1024, 720)));

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_EQ(exit->exitCode(), 0);
    EXPECT_TRUE(ended(*client));
    trayer.kill();
    trayer.waitForFinished(hangLimitMs);
}

// Without a tray a window left hidden could never be reached: the log-on start shows it.
// A session bus of its own with a real notification service on it (dunst, on the display).
class NotificationService {
public:
    explicit NotificationService(const QString& display)
    {
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForStarted() || !waitUntil([&] { return m_bus.canReadLine(); }, std::chrono::seconds(10)))
            return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        env.insert("XDG_CONFIG_HOME", m_config.path()); // the system's dunstrc, nobody's own
        m_dunst.setProcessEnvironment(env);
        m_dunst.start("dunst", {});
        m_dunst.waitForStarted();
        m_environment = env;
    }
    ~NotificationService()
    {
        for (QProcess* process : {&m_dunst, &m_bus}) {
            process->terminate();
            process->waitForFinished(3000);
        }
    }
    QString address() const { return m_address; }
    // What dunstctl prints for these arguments.
    QString control(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start("dunstctl", arguments);
        tool.waitForFinished(hangLimitMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    bool isRunning() const
    {
        return !m_address.isEmpty() && m_dunst.state() == QProcess::Running && control({"is-paused"}) == "false";
    }

private:
    QTemporaryDir m_config;
    QProcess m_bus;
    QProcess m_dunst;
    QString m_address;
    QProcessEnvironment m_environment;
};

// Beside an XEmbed tray, which draws no notifications of its own, a notice while the window is
// out of sight goes to the desktop's notification service, and a click on it brings the window.
TEST(Program, WhileHiddenANoticeGoesThroughTheNotificationServiceAndItsClickShowsTheWindow)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning() && hasProgram("trayer") && hasProgram("xwininfo") && hasProgram("dunst") &&
                      hasProgram("dunstctl") && hasProgram("dbus-daemon"),
                  "Xvfb, trayer, xwininfo, dunst and dbus-daemon");
    XClient x(display.name());
    ASSERT_TRUE(x.isOpen());
    QProcess trayer;
    ASSERT_TRUE(startTray(trayer, display.name()));
    ASSERT_TRUE(trayReady(x));
    NotificationService notifications(display.name());
    ASSERT_TRUE(waitUntil([&] { return notifications.isRunning(); }));
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());

    IsolatedUser user;
    user.setDisplay(display.name());
    user.setVariable("DBUS_SESSION_BUS_ADDRESS", notifications.address());
    const QString record = useServiceAndRecordDaemons(user, service);
    ASSERT_TRUE(storeDemoSignIn(user));
    auto client = startProgram(user, {QStringLiteral("--background")});
    qint64 daemon = 0;
    ASSERT_TRUE(waitUntil([&] { return (daemon = miningDaemonPid(record)) != 0; }, hangLimit))
        << client->readAllStandardError().toStdString();
    ASSERT_FALSE(mainWindow(display.name()).viewable);

    // Mining stops without the client asking: that is told.
    ::kill(pid_t(daemon), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return notifications.control({"count", "displayed"}) == "1"; }, hangLimit))
        << client->readAllStandardError().toStdString();
    EXPECT_FALSE(mainWindow(display.name()).viewable);
    // Its default action, as a click on it runs it.
    notifications.control({"action", "0"});
    EXPECT_TRUE(waitUntil([&] { return mainWindow(display.name()).viewable; }, hangLimit));
    // Closed by the click, it is in the service's history, under the client's name.
    QJsonObject shown;
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray history = QJsonDocument::fromJson(notifications.control({"history"}).toUtf8())
                                       .object().value("data").toArray().at(0).toArray();
        shown = history.isEmpty() ? QJsonObject() : history.first().toObject();
        return !shown.isEmpty();
    }));
    EXPECT_EQ(shown.value("appname").toObject().value("data").toString(), "Orvane");
    EXPECT_EQ(shown.value("summary").toObject().value("data").toString(), "Mining stopped");
    EXPECT_TRUE(shown.value("body").toObject().value("data").toString().startsWith("Mining: the daemon"))
        << QJsonDocument(shown).toJson().toStdString();

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_TRUE(ended(*client));
}

TEST(Program, StartedAtLogOnWithoutATrayTheClientShowsItsWindow)
{
    VirtualDisplay display;
    REQUIRE_TOOLS(display.isRunning() && hasProgram("xwininfo"), "Xvfb and xwininfo");
    IsolatedUser user;
    user.setDisplay(display.name());
    auto client = startProgram(user, {QStringLiteral("--background")});
    QRect shown;
    ASSERT_TRUE(waitUntil([&] { return !(shown = shownWindowGeometry(display.name())).isEmpty(); }, hangLimit))
        << client->readAllStandardError().toStdString();
    EXPECT_EQ(shown.size(), QSize(1024, 720));

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_TRUE(ended(*client));
}

// The Exec= value of a desktop entry as the desktop reads it: the string escapes, then the
// arguments, quoted ones with their own escapes, then "%%" as "%".
QStringList execArguments(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == u's' ? u' ' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next;
    }
    QStringList arguments;
    QString current;
    bool quoted = false, inArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == u'\\' && i + 1 < text.size()) {
            current += text[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == u' ' && !quoted) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// Installed in a folder whose path has blanks, quotes and a dollar, the first signed-in start
// writes the start-at-log-on entry, and what the desktop reads from it starts that program.
TEST(Program, TheStartAtLogOnEntryStartsTheProgramFromAnAwkwardPath)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    IsolatedUser user;
    user.setVariable("ORVANE_TEST_SERVICE_URL", service.url().toString());
    const QString folder = QDir(user.home()).filePath(R"(My "Apps" $HOME 100%)");
    QProcess copy;
    copy.start("cp", {"-a", stagePath(), folder});
    ASSERT_TRUE(copy.waitForFinished(hangLimitMs) && copy.exitCode() == 0) << copy.readAllStandardError().toStdString();
    const QString program = QDir(folder).filePath("orvane");
    ASSERT_TRUE(storeDemoSignIn(user));

    QProcess client;
    client.setProcessEnvironment(user.environment());
    client.start(program, {});
    ASSERT_TRUE(client.waitForStarted());
    const QString entry = QDir(user.home()).filePath("config/autostart/Orvane.desktop");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(entry); }, hangLimit)) << client.readAllStandardError().toStdString();
    QString exec;
    for (const QString& line : QString::fromUtf8(readFile(entry)).split(u'\n'))
        if (line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
    const QStringList arguments = execArguments(exec);
    ASSERT_EQ(arguments, (QStringList{program, QStringLiteral("--background")})) << exec.toStdString();

    // What the desktop would start: a second start of this program, which hands over to the first.
    QProcess fromEntry;
    fromEntry.setProcessEnvironment(user.environment());
    fromEntry.start(arguments.first(), arguments.mid(1));
    ASSERT_TRUE(fromEntry.waitForFinished(hangLimitMs));
    EXPECT_EQ(fromEntry.exitCode(), 0);
    EXPECT_EQ(client.state(), QProcess::Running);

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(hangLimitMs));
    ASSERT_TRUE(ended(client));
    EXPECT_EQ(client.exitCode(), 0);
}

// How many status polls the service has had: only a signed-in home screen polls.
int statusPolls(const DevService& service)
{
    int polls = 0;
    for (const QJsonValue& request : service.requests())
        polls += request.toObject().value("path") == "/api/update";
    return polls;
}

QString storedText(const QString& appSupportFolder, const char* key)
{
    const QJsonObject values =
        QJsonDocument::fromJson(readFile(QDir(appSupportFolder).filePath("preferences.json"))).object();
    return values.value(QLatin1String(key)).toString();
}

// A normal user's first run on real volumes: the client, run as a throw-away account, chooses
// its folders itself. The roots of most volumes are root's; removable media are the user's.
TEST(Program, AUsersFirstRunPutsTheFoldersWhereThatUserMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts volumes and makes an account";
    ThrowawayUser account;
    if (!account.exists())
        GTEST_SKIP() << "no throw-away account: " << account.error().toStdString();
    QProcess probe;
    probe.start(account.launcher().first(), account.launcher().mid(1) + QStringList{"test", "-x", stagePath("orvane")});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        GTEST_SKIP() << "another account cannot reach the build in " << stagePath().toStdString();
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());

    struct Case {
        const char* name;
        bool removable; // mounted under /media/<user>, its root the user's; else root's, with the home on it
    };
    for (const Case& test : {Case{"home on a volume whose root is root's", false},
                             Case{"removable media under /media/<user>", true}}) {
        SCOPED_TRACE(test.name);
        QTemporaryDir work;
        QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString media = "/media/" + account.name();
        const auto removeMedia = qScopeGuard([&] { QDir().rmdir(media); });
        const QString mountPoint = test.removable ? media + "/ORVANE" : work.filePath("volume");
        LoopVolume volume(work.filePath("volume.img"), mountPoint, 600, test.removable ? account.owner() : QString());
        if (!volume.isMounted())
            GTEST_SKIP() << "no loop-mounted volume: " << volume.error().toStdString();
        QDir().mkpath(mountPoint + "/home");
        IsolatedUser user(test.removable ? work.path() : mountPoint + "/home");
        user.setVariable("ORVANE_TEST_SERVICE_URL", service.url().toString());
        ASSERT_TRUE(account.give(user.home()));
        user.setLauncher(account.launcher());
        ASSERT_TRUE(storeDemoSignIn(user));

        const QString config = QDir(user.appSupportFolder()).filePath("config.yaml");
        const int polls = statusPolls(service);
        auto client = startProgram(user);
        EXPECT_TRUE(waitUntil([&] { return statusPolls(service) > polls && QFile::exists(config); },
                              std::chrono::seconds(20)))
            << client->readAllStandardError().toStdString();
        auto exit = startProgram(user, {QStringLiteral("--exit")});
        exit->waitForFinished(5000);
        ASSERT_TRUE(ended(*client));

        const QString folder = (test.removable ? mountPoint : user.home()) + "/Orvane";
        EXPECT_EQ(DirectoryConfig::load(config).value_or(QStringList()).join('|').toStdString(), folder.toStdString());
        EXPECT_EQ(storedText(user.appSupportFolder(), "lastTempPath").toStdString(), folder.toStdString());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(QFileInfo(folder).ownerId(), account.uid());
        if (!test.removable) {
            EXPECT_FALSE(QFileInfo::exists(mountPoint + "/Orvane"));
        }
    }
}

// The helper programs that ask network and FUSE file systems for clients, and have not ended
// (ended ones that nobody has reaped yet are not counted).
QList<qint64> fileHelpers()
{
    QList<qint64> pids;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        const QByteArray stat = readFile("/proc/" + pid + "/stat");
        if (stat.contains("(orvane_fsask) ") && !stat.contains("(orvane_fsask) Z"))
            pids.append(pid.toLongLong());
    }
    return pids;
}

// A hard-mounted network share whose server has gone away, beside the client's volumes, with a
// listed folder on it and "Keep exploring" on: no question to the share returns, not even
// whether the folder exists, and a process that asked cannot end, killed or not. The client
// still counts its planets, polls, mines, answers a second start and ends with --exit, leaving
// its questions behind in helpers stuck on the share. Runs as the suite
// mounted_volume_program_tests, in a mount namespace of its own (the share would hang every
// other program on the machine that lists volumes).
TEST(MountedVolumes, AClientWithAFolderOnAShareThatNeverAnswersKeepsExploringPollsMinesAndEnds)
{
    if (qEnvironmentVariable("ORVANE_PRIVATE_MOUNTS") != QLatin1String("1"))
        GTEST_SKIP() << "mounts a share: runs as the suite mounted_volume_program_tests";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts a share";
    QTemporaryDir work;
    const QString nas = work.filePath("nas");
    ASSERT_TRUE(QDir().mkpath(nas));
    ASSERT_TRUE(QDir().mkpath(work.filePath("tmp")));
    HungShare share(nas);
    ASSERT_TRUE(share.isMounted()) << share.error().toStdString();
    const auto release = qScopeGuard([&] { share.release(); });
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());

    IsolatedUser user;
    const QString record = useServiceAndRecordDaemons(user, service);
    ASSERT_TRUE(storeDemoSignIn(user));
    const QString preferences = QDir(user.appSupportFolder()).filePath("preferences.json");
    QJsonObject values = QJsonDocument::fromJson(readFile(preferences)).object();
    values.insert("isFirst", false);
    values.insert("lastTempPath", work.filePath("tmp"));
    values.insert("keepExploring", true);
    writeFile(preferences, QJsonDocument(values).toJson());
    ASSERT_TRUE(DirectoryConfig::save(QDir(user.appSupportFolder()).filePath("config.yaml"), {nas + "/planets"}));

    auto client = startProgram(user);
    EXPECT_TRUE(waitUntil([&] { return statusPolls(service) > 0 && miningDaemonPid(record) != 0; }, hangLimit))
        << client->readAllStandardError().toStdString();
    EXPECT_GE(share.unansweredRequests(), 1); // the client did ask the share
    EXPECT_FALSE(fileHelpers().isEmpty());    // through a helper, which the share holds
    const qint64 daemon = miningDaemonPid(record);

    auto second = startProgram(user);
    ASSERT_TRUE(second->waitForFinished(hangLimitMs));
    EXPECT_EQ(second->exitCode(), 0);
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    EXPECT_TRUE(exit->waitForFinished(hangLimitMs));
    EXPECT_TRUE(ended(*client));
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return daemon == 0 || processGone(daemon); }));
    // The helpers outlived the client, still held by the share; cut loose, they end.
    EXPECT_FALSE(fileHelpers().isEmpty());
    share.release();
    EXPECT_TRUE(waitUntil([&] { return fileHelpers().isEmpty(); }));
}

// With "Keep exploring" stored as on, the program creates planet after planet by itself: each
// run starts once the one before it has ended, without a click.
TEST(Program, WithKeepExploringOnRunsFollowOneAnotherWithoutAClick)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts a volume with room for planets";
    QTemporaryDir work;
    LoopVolume volume(work.filePath("volume.img"), work.filePath("volume"), 600);
    if (!volume.isMounted())
        GTEST_SKIP() << "no loop-mounted volume: " << volume.error().toStdString();
    const QString planets = volume.mountPoint() + "/planets";
    const QString temporary = volume.mountPoint() + "/tmp";
    QDir().mkpath(planets);
    QDir().mkpath(temporary);
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());

    IsolatedUser user;
    const QString record = useServiceAndRecordDaemons(user, service);
    user.setVariable("ORVANE_SIM_PLOT_MS", "800");
    ASSERT_TRUE(storeDemoSignIn(user));
    // Been here before, the temporary folder chosen, the folder listed, the switch on.
    const QString preferences = QDir(user.appSupportFolder()).filePath("preferences.json");
    QJsonObject values = QJsonDocument::fromJson(readFile(preferences)).object();
    values.insert("isFirst", false);
    values.insert("lastTempPath", temporary);
    values.insert("keepExploring", true);
    writeFile(preferences, QJsonDocument(values).toJson());
    ASSERT_TRUE(DirectoryConfig::save(QDir(user.appSupportFolder()).filePath("config.yaml"), {planets}));

    auto client = startProgram(user);
    QList<qint64> runs;
    bool overlapped = false;
    qsizetype planetsAtThirdStart = -1;
    EXPECT_TRUE(waitUntil([&] {
        QList<qint64> started;
        for (const QJsonObject& start : recordedDaemonStarts(record))
            if (start.value("args").toArray() == QJsonArray{temporary, planets})
                started.append(start.value("pid").toInteger());
        // Each new run finds the one before it gone.
        for (qsizetype i = runs.size(); i < started.size(); ++i)
            overlapped |= i > 0 && !processGone(started[i - 1]);
        if (started.size() >= 3 && runs.size() < 3)
            planetsAtThirdStart = QDir(planets).entryList({"*.planet"}).size();
        runs = started;
        return runs.size() >= 3;
    }, hangLimit)) << client->readAllStandardError().toStdString();
    EXPECT_FALSE(overlapped);
    EXPECT_GE(planetsAtThirdStart, 2);

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    exit->waitForFinished(hangLimitMs);
    EXPECT_TRUE(ended(*client));
    for (qint64 pid : runs)
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, hangLimit));
}

// Qt's warnings are what this test reads: every line the client writes to its error output.
TEST(Program, UnderAWaylandCompositorTheClientSignsInShowsTheDashboardAndEndsWithExit)
{
    HeadlessCompositor compositor;
    if (!compositor.isRunning())
        GTEST_SKIP() << "needs weston: " << compositor.log().toStdString();
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());

    IsolatedUser user;
    user.setWaylandSocket(compositor.socketPath());
    user.setVariable("QT_LOGGING_RULES", "");
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's EGL, which Qt asks at the first show, keeps an allocation in the DRI driver it unloads
    // at exit. Its libraries have no frame pointers: only a full unwind reaches the libEGL_mesa
    // frames that the leak suppressions name.
    user.setVariable("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":fast_unwind_on_malloc=0"));
#endif
    const QString record = useServiceAndRecordDaemons(user, service);
    ASSERT_TRUE(storeDemoSignIn(user));

    auto client = startProgram(user);
    QString scene;
    // Signed in: the home screen, whose first page is the dashboard, polls and starts mining.
    EXPECT_TRUE(waitUntil([&] { return statusPolls(service) > 0 && miningDaemonPid(record) != 0; },
                          std::chrono::seconds(20)))
        << client->readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        scene = compositor.sceneGraph();
        return scene.contains(QStringLiteral("top-level window 'Orvane'"));
    })) << scene.toStdString();

    // A second start hands over to the running client, which comes forward as far as Wayland lets it.
    auto second = startProgram(user);
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(client->waitForFinished(500));

    const qint64 daemon = miningDaemonPid(record);
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(5000));
    EXPECT_EQ(exit->exitCode(), 0);
    ASSERT_TRUE(ended(*client));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return daemon == 0 || processGone(daemon); }));
    // Centring and focusing are the compositor's: the client does not ask, so nothing is refused.
    const QString errors = QString::fromLocal8Bit(client->readAllStandardError());
    EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
}

} // namespace
