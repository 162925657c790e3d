// The real `orvane`, started the way users start it.
#include "BuildConfig.h"
#include "explore/DirectoryConfig.h"
#include "platform/SingleInstance.h"
#include "support/DevService.h"
#include "support/ProgramRunner.h"
#include "support/RootFixtures.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool waitForClientReady(const IsolatedUser& user)
{
    return waitUntil([&] { return QFile::exists(QDir(user.runtimeFolder()).filePath("Orvane.socket")); });
}

bool ended(QProcess& process, int ms = 5000)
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
    ASSERT_TRUE(second->waitForFinished(3000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(first->waitForFinished(500));

    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(3000));
    EXPECT_EQ(exit->exitCode(), 0);
    ASSERT_TRUE(ended(*first));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST(Program, ExitWithoutARunningClientEndsAtOnceAndShowsNothing)
{
    IsolatedUser user;
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(5000));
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
    ASSERT_TRUE(client->waitForFinished(5000));
    EXPECT_EQ(client->exitCode(), 1);
    EXPECT_TRUE(client->readAllStandardError().contains("cannot serve"));
    EXPECT_FALSE(QFile::exists(QDir(user.appSupportFolder()).filePath("preferences.json")));
}

TEST(Program, ExitEndsEveryProcessNamedLikeTheDaemon)
{
    IsolatedUser user;
    // Not started by the client: ended all the same, by its executable's name.
    const QString fakeDaemon = QDir(user.home()).filePath("orvane_daemon");
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), fakeDaemon));
    QProcess daemon;
    daemon.start(fakeDaemon, {QStringLiteral("600")});
    ASSERT_TRUE(daemon.waitForStarted());

    auto client = startProgram(user);
    ASSERT_TRUE(waitForClientReady(user));
    auto exit = startProgram(user, {QStringLiteral("--exit")});
    ASSERT_TRUE(exit->waitForFinished(3000));
    ASSERT_TRUE(ended(*client));
    EXPECT_EQ(client->exitCode(), 0);
    ASSERT_TRUE(daemon.waitForFinished(3000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::CrashExit); // killed, not ended by itself
}

// The geometry the window manager reports: "WxH+X+Y" and the minimum size hint.
QString windowProperty(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    tool.waitForFinished(5000);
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
    if (!display.isRunning())
        GTEST_SKIP() << "needs Xvfb";
    int refused = 0;
    for (int i = 0; i < 300; ++i)
        refused += xConnectionAccepted(display.name()) ? 0 : 1;
    EXPECT_EQ(refused, 0);
}

TEST(Program, TheWindowComesUpCentredAt1024x720WithItsMinimumSize)
{
    VirtualDisplay display;
    if (!display.isRunning() || QStandardPaths::findExecutable("xwininfo").isEmpty())
        GTEST_SKIP() << "needs Xvfb and xwininfo";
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
    exit->waitForFinished(3000);
    EXPECT_TRUE(ended(*client));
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

bool processGone(qint64 pid)
{
    // A zombie still answers kill(0): ask the process table for its state.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.contains(") Z ");
}

TEST(Program, ASignedInClientShowsItsTrayIconAndNoDaemonOutlivesIt)
{
    VirtualDisplay display;
    if (!display.isRunning())
        GTEST_SKIP() << "needs Xvfb";
    // The service the program is built for, on loopback.
    const QUrl builtIn(QStringLiteral(ORVANE_SERVICE_URL_TEXT));
    if (builtIn.host() != QLatin1String("127.0.0.1"))
        GTEST_SKIP() << "the program is built for a remote service";
    DevService service(DevService::basicScenario(), DevService::Scheme::Http, builtIn.port());
    ASSERT_TRUE(service.isRunning());

    QProcess trayer;
    QProcessEnvironment displayEnv = QProcessEnvironment::systemEnvironment();
    displayEnv.insert("DISPLAY", display.name());
    trayer.setProcessEnvironment(displayEnv);
    if (!QStandardPaths::findExecutable("trayer").isEmpty())
        trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200"});

    IsolatedUser user;
    user.setDisplay(display.name());
    const QString record = QDir(user.home()).filePath("daemon-starts.jsonl");
    user.setVariable("ORVANE_SIM_RECORD", record);
    QProcess writer;
    writer.start(qEnvironmentVariable("ORVANE_PREFWRITER"),
                 {"--sign-in", user.appSupportFolder(), QDir(user.home()).filePath("config/Orvane/seal.key"),
                  DevService::demoName(), DevService::demoKey()});
    ASSERT_TRUE(writer.waitForFinished(5000) && writer.exitCode() == 0) << writer.readAllStandardError().toStdString();

    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "client killed" : "client ended with --exit");
        QFile::remove(record);
        auto client = startProgram(user);
        qint64 daemon = 0;
        ASSERT_TRUE(waitUntil([&] { return (daemon = miningDaemonPid(record)) != 0; }, std::chrono::seconds(20)))
            << client->readAllStandardError().toStdString();
        ASSERT_FALSE(processGone(daemon));
        if (trayer.state() == QProcess::Running && !killed) {
            // The icon sits in the tray program's panel.
            QString tree;
            EXPECT_TRUE(waitUntil([&] {
                tree = windowProperty(display.name(), "xwininfo", {"-root", "-tree"});
                const qsizetype panel = tree.indexOf("\"panel\"");
                return panel >= 0 && tree.indexOf("(\"orvane\" \"orvane\")", panel) > panel;
            })) << tree.toStdString();
        }
        if (killed) {
            ::kill(pid_t(client->processId()), SIGKILL);
        } else {
            auto exit = startProgram(user, {QStringLiteral("--exit")});
            exit->waitForFinished(5000);
        }
        EXPECT_TRUE(ended(*client));
        EXPECT_TRUE(waitUntil([&] { return processGone(daemon); }));
    }
    trayer.kill();
    trayer.waitForFinished(2000);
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
    const QUrl builtIn(QStringLiteral(ORVANE_SERVICE_URL_TEXT));
    if (builtIn.host() != QLatin1String("127.0.0.1"))
        GTEST_SKIP() << "the program is built for a remote service";
    ThrowawayUser account;
    if (!account.exists())
        GTEST_SKIP() << "no throw-away account: " << account.error().toStdString();
    QProcess probe;
    probe.start(account.launcher().first(), account.launcher().mid(1) + QStringList{"test", "-x", stagePath("orvane")});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        GTEST_SKIP() << "another account cannot reach the build in " << stagePath().toStdString();
    DevService service(DevService::basicScenario(), DevService::Scheme::Http, builtIn.port());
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
        ASSERT_TRUE(account.give(user.home()));
        user.setLauncher(account.launcher());
        QProcess writer;
        user.start(writer, qEnvironmentVariable("ORVANE_PREFWRITER"),
                   {"--sign-in", user.appSupportFolder(), QDir(user.home()).filePath("config/Orvane/seal.key"),
                    DevService::demoName(), DevService::demoKey()});
        ASSERT_TRUE(writer.waitForFinished(5000) && writer.exitCode() == 0) << writer.readAllStandardError().toStdString();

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

// Qt's warnings are what this test reads: every line the client writes to its error output.
TEST(Program, UnderAWaylandCompositorTheClientSignsInShowsTheDashboardAndEndsWithExit)
{
    HeadlessCompositor compositor;
    if (!compositor.isRunning())
        GTEST_SKIP() << "needs weston: " << compositor.log().toStdString();
    const QUrl builtIn(QStringLiteral(ORVANE_SERVICE_URL_TEXT));
    if (builtIn.host() != QLatin1String("127.0.0.1"))
        GTEST_SKIP() << "the program is built for a remote service";
    DevService service(DevService::basicScenario(), DevService::Scheme::Http, builtIn.port());
    ASSERT_TRUE(service.isRunning());

    IsolatedUser user;
    user.setWaylandSocket(compositor.socketPath());
    user.setVariable("QT_LOGGING_RULES", "");
    const QString record = QDir(user.home()).filePath("daemon-starts.jsonl");
    user.setVariable("ORVANE_SIM_RECORD", record);
    QProcess writer;
    writer.start(qEnvironmentVariable("ORVANE_PREFWRITER"),
                 {"--sign-in", user.appSupportFolder(), QDir(user.home()).filePath("config/Orvane/seal.key"),
                  DevService::demoName(), DevService::demoKey()});
    ASSERT_TRUE(writer.waitForFinished(5000) && writer.exitCode() == 0) << writer.readAllStandardError().toStdString();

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
