// Keeping the computer awake while planets are created (and, when asked, while mining), and what
// the client does when the computer wakes up.
#include "explore/ExploreState.h"
#include "home/HomeScreen.h"
#include "mining/DaemonSupervisor.h"
#include "mining/StatusPoll.h"
#include "support/ClientHarness.h"
#include "support/DemoClientTest.h"
#include "support/DevService.h"
#include "support/StandInLogind.h"
#include "support/TestHelpers.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct AwakeTest : DemoClientTest {
    void TearDown() override
    {
        client.stop();
        qunsetenv("ORVANE_SIM_PLOT_MS");
    }
    // A planet run by hand, into a folder of the test's volume, that takes `ms` to finish.
    void startRun(HomeScreen* home, int ms)
    {
        const QString folder = QDir(volumes.path()).filePath("planets");
        QDir().mkpath(folder);
        home->explore().setTemporaryPath(folder);
        home->explore().selectDestination(folder);
        qputenv("ORVANE_SIM_PLOT_MS", QByteArray::number(ms));
        runTask(home->explore().startExploreTask());
    }
    static bool runsUnderWay(HomeScreen* home) { return !home->explore().activeDestinations().isEmpty(); }
    int polls() const
    {
        int count = 0;
        for (const QJsonValue& request : service.requests())
            count += request.toObject().value("path") == "/api/update";
        return count;
    }
    static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(300)); }
    static QAbstractButton* settingsSwitch(HomeScreen* home, const char* name)
    {
        return home->findChild<QAbstractButton*>(QLatin1String(name));
    }
};

// The real block against a stand-in logind: taken for a run, let go when it ends; a wake polls
// at once and starts the ended daemon again.
TEST_F(AwakeTest, ARunKeepsTheComputerAwakeUntilItEndsAndAWakePollsAndStartsTheDaemon)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.isRunning());
    StandInLogind logind(bus.address());
    ASSERT_TRUE(logind.isServing());
    client.log().systemSleepBlock = true;
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() != nullptr; }));
    settle();
    EXPECT_TRUE(logind.inhibitors().isEmpty()); // mining alone keeps nothing awake by default

    startRun(home, 1500);
    ASSERT_TRUE(runsUnderWay(home));
    ASSERT_TRUE(waitUntil([&] { return logind.openInhibitors() == 1; }));
    EXPECT_EQ(logind.inhibitors()[0].why, "Creating planets");
    ASSERT_TRUE(waitUntil([&] { return !runsUnderWay(home); }));
    EXPECT_TRUE(waitUntil([&] { return logind.openInhibitors() == 0; }));
    EXPECT_EQ(logind.inhibitors().size(), 1);

    // The daemon ended while the computer slept.
    ::kill(pid_t(home->supervisor().daemonProcess()->processId()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() == nullptr; }));
    const int pollsBefore = polls();
    logind.prepareForSleep(true);
    settle();
    EXPECT_EQ(polls(), pollsBefore);
    EXPECT_EQ(home->supervisor().daemonProcess(), nullptr);
    logind.prepareForSleep(false);
    // Well before a restart after an end would come by itself.
    EXPECT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() != nullptr; }, std::chrono::seconds(5)));
    EXPECT_TRUE(waitUntil([&] { return polls() == pollsBefore + 1; }));
    settle();
    EXPECT_EQ(polls(), pollsBefore + 1);
}

TEST_F(AwakeTest, TheSwitchesChooseWhatKeepsTheComputerAwakeAndAreRemembered)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    home->showPage(HomeScreen::Settings);
    QAbstractButton* creating = settingsSwitch(home, "keepAwakeWhileCreating");
    QAbstractButton* mining = settingsSwitch(home, "keepAwakeWhileMining");
    ASSERT_TRUE(creating && mining);
    EXPECT_TRUE(creating->isChecked());
    EXPECT_FALSE(mining->isChecked());
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() != nullptr; }));
    const QStringList& steps = client.log().sleepBlockSteps;
    EXPECT_TRUE(steps.isEmpty());

    // While mining: on at once while the daemon runs, off at once.
    mining->click();
    EXPECT_EQ(steps, QStringList{"hold: Mining"});
    EXPECT_EQ(client.app().openPreferences().getFlag("keepAwakeWhileMining"), true);
    creating->click();
    EXPECT_EQ(client.app().openPreferences().getFlag("keepAwakeWhileCreating"), false);
    mining->click();
    EXPECT_EQ(steps, (QStringList{"hold: Mining", "release"}));

    // Creating planets switched off: a run keeps nothing awake.
    startRun(home, 300);
    ASSERT_TRUE(runsUnderWay(home));
    ASSERT_TRUE(waitUntil([&] { return !runsUnderWay(home); }));
    EXPECT_EQ(steps.size(), 2);

    // The next start shows what was stored; switched on during a run, it holds for the run.
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    creating = settingsSwitch(home, "keepAwakeWhileCreating");
    mining = settingsSwitch(home, "keepAwakeWhileMining");
    EXPECT_FALSE(creating->isChecked());
    EXPECT_FALSE(mining->isChecked());
    client.log().sleepBlockSteps.clear();
    startRun(home, 1500);
    ASSERT_TRUE(runsUnderWay(home));
    EXPECT_TRUE(steps.isEmpty());
    home->showPage(HomeScreen::Settings);
    creating->click();
    EXPECT_EQ(steps, QStringList{"hold: Creating planets"});
    ASSERT_TRUE(waitUntil([&] { return !runsUnderWay(home); }));
    EXPECT_EQ(steps, (QStringList{"hold: Creating planets", "release"}));
}

TEST_F(AwakeTest, SignOutAndExitLetGoAndTheRunsTheyEndTakeNothingAgain)
{
    client.app().openPreferences().setFlag("keepAwakeWhileMining", true);
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    const QStringList& steps = client.log().sleepBlockSteps;
    ASSERT_TRUE(waitUntil([&] { return !steps.isEmpty(); }));
    EXPECT_EQ(steps, QStringList{"hold: Mining"});
    startRun(home, 3000);
    ASSERT_TRUE(runsUnderWay(home));
    home->signOut();
    ASSERT_TRUE(waitUntil([&] { return steps.size() >= 2; }));
    EXPECT_EQ(steps, (QStringList{"hold: Mining", "release"}));
    settle(); // the run and the daemon end meanwhile
    EXPECT_EQ(steps.size(), 2);

    client.storeDemoAccount();
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return steps.size() == 3; }));
    EXPECT_EQ(steps.last(), "hold: Mining");
    runTask(client.app().exitClient());
    EXPECT_EQ(client.exitRequests(), 1);
    EXPECT_EQ(steps.size(), 4);
    EXPECT_EQ(steps.last(), "release");
}

TEST_F(AwakeTest, AWakePollsOnceAndLeavesARunningDaemonAlone)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() != nullptr; }));
    const qint64 daemon = home->supervisor().daemonProcess()->processId();
    const int pollsBefore = polls();
    const int completed = home->statusPoll().completedPolls();
    fakeSleepBlockOf(client.app().platform())->wake();
    ASSERT_TRUE(waitUntil([&] { return home->statusPoll().completedPolls() == completed + 1; }));
    EXPECT_EQ(polls(), pollsBefore + 1);
    EXPECT_TRUE(home->statusPoll().timerActive());
    settle();
    ASSERT_NE(home->supervisor().daemonProcess(), nullptr);
    EXPECT_EQ(home->supervisor().daemonProcess()->processId(), daemon);
    EXPECT_EQ(home->statusPoll().completedPolls(), completed + 1);
}

} // namespace
