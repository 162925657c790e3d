#include "home/DashboardPage.h"
#include "home/HomeScreen.h"
#include "mining/DashboardPanels.h"
#include "shell/AccountRecords.h"
#include "mining/DaemonSupervisor.h"
#include "mining/StatusPoll.h"
#include "shell/SignInForm.h"
#include "shell/SignInPage.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Used space always equals free space, because the total is set to twice the free bytes: 250 GiB
// gives 268435456000 bytes free, the same used, and 536870912000 in total.
VolumeInfo volumeWithFreeGiB(const QString& root, double gib)
{
    VolumeInfo volume;
    volume.root = root;
    volume.device = root;
    volume.freeBytes = qint64(gib * 1024 * 1024 * 1024);
    volume.totalBytes = volume.freeBytes * 2;
    volume.usedBytes = volume.totalBytes - volume.freeBytes;
    return volume;
}

// Member order matters: the client's initializer needs the service's address, and the record path
// needs the directory. Destruction runs backwards, so the client goes before the service it talks
// to.
struct StatusPollTest : ::testing::Test {
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};
    QTemporaryDir dir;
    QString record = dir.filePath("starts.jsonl");

    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        // Set before a daemon can start, because a child process gets its environment at its
        // start. TearDown takes it out again, so later tests in this process don't inherit a path
        // into a deleted directory.
        qputenv("ORVANE_SIM_RECORD", record.toLocal8Bit());
        client.log().volumes = VolumeList{volumeWithFreeGiB("/a", 250), volumeWithFreeGiB("/b", 100),
                                          volumeWithFreeGiB("/c", 1000)};
        // Stored credentials: the client signs in by itself and opens the home screen.
        client.start();
        // Stored after start(), so the sign-in waits for the test body, which can still change the
        // scenario that the first poll will meet.
        client.storeDemoAccount();
    }
    void TearDown() override { qunsetenv("ORVANE_SIM_RECORD"); }

    // Gives the argument list of each recorded start, oldest first. The file is read anew at every
    // call, so the method can be used as a waitUntil condition.
    QList<QJsonArray> daemonStarts() const
    {
        QList<QJsonArray> all;
        for (const QJsonObject& start : recordedDaemonStarts(record))
            all.append(start.value("args").toArray());
        return all;
    }
};

TEST_F(StatusPollTest, TheFirstPollReportsSpaceFillsTheCountersAndStartsTheDaemon)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(client.app().overlay().isBusy());
    QJsonObject update;
    for (const QJsonValue& request : service.requests())
        if (request.toObject().value("path") == "/api/update")
            update = request.toObject();
    // Compares the raw body, so the order of the keys and the space being sent as text, not as a
    // number, are fixed too. The figure comes from the three volumes set up in SetUp.
    EXPECT_EQ(update.value("bodyText").toString(),
              R"({"version":"1.0.5","ext":"exe","username":"ann","apikey":"orv-key-7f3a","space":"11"})");
    const AccountRecords& records = client.app().records();
    EXPECT_EQ(records.accountCounters[0].valueText, "3");
    EXPECT_EQ(records.accountCounters[2].valueText, "12.5");
    EXPECT_DOUBLE_EQ(records.extraCrystalItems[2].amount, 2.0);
    EXPECT_EQ(home->dashboard().cards()[2]->valueLabel()->text(), "12.5");
    ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == 1; }));
    EXPECT_EQ(daemonStarts()[0].at(0).toString(), "127.0.0.1");
    EXPECT_EQ(daemonStarts()[0].at(1).toString(), "9000");
    EXPECT_TRUE(home->statusPoll().timerActive());
}

TEST_F(StatusPollTest, RejectedCredentialsClearTheStoreCloseHomeAndEndTheDaemon)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() != nullptr; }));
    // Taken while the process object exists: it goes away with the home screen, and the number is
    // needed afterwards to see that the daemon ended.
    const qint64 daemonPid = home->supervisor().daemonProcess()->processId();
    // The text "true" must be rejected just like false: only a JSON boolean counts as success. The
    // first pass rejects a poll of an open home screen, the second the first poll after a fresh
    // sign-in.
    for (const QJsonValue& success : {QJsonValue(false), QJsonValue("true")}) {
        SCOPED_TRACE(success.toVariant().toString().toStdString());
        QJsonObject scenario = DevService::basicScenario();
        scenario.insert("extra", QJsonObject{{"success", success}});
        service.setScenario(scenario);
        if (!home) {
            // The first pass emptied the stored credentials, so they have to be put back before
            // the client can sign in by itself again.
            client.storeDemoAccount();
            client.start();
            // The sign-in is accepted; its first poll rejects.
            ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "signInPage"; }));
        } else {
            QPointer<HomeScreen> watched(home);
            home->statusPoll().runStatusPoll(false);
            ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
            // The object is deleted by now. Clearing the pointer also sends the next pass into the
            // sign-in branch.
            home = nullptr;
            // Signal 0 delivers nothing and just tests whether the process exists. An ended child
            // that nobody has waited for still counts as existing, so this also needs the daemon
            // to be reaped.
            ASSERT_TRUE(waitUntil([&] { return ::kill(pid_t(daemonPid), 0) != 0; }));
        }
        EXPECT_EQ(client.topPageName(), "signInPage");
        EXPECT_EQ(client.app().overlay().noticeText(), "Invalid Credentials");
        // getText gives an optional, so this needs an entry that is present and empty; a missing
        // entry would not compare equal.
        EXPECT_EQ(client.app().openPreferences().getText("username"), QString());
        EXPECT_EQ(client.app().openPreferences().getText("apikey"), QString());
    }
}

// A rejection that comes after the user signed out and in as someone else is not theirs.
TEST_F(StatusPollTest, ALateRejectionClearsOnlyTheAccountItWasFor)
{
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("accounts", QJsonObject{{DevService::demoName(), DevService::demoKey()}, {"bob", "orv-bob"}});
    service.setScenario(scenario);
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    // The next poll, ann's, is rejected late.
    scenario.insert("responses", QJsonObject{{"/api/update", QJsonArray{QJsonObject{
                                                                 {"body", R"({"success": false})"}, {"delay", 1.5}}}}});
    service.setScenario(scenario);
    // The request goes out with ann's credentials and its answer is held back 1.5 s, which leaves
    // time to sign out and sign in as bob. The delayed answer has no "repeat", so bob's own polls
    // are not rejected by it.
    home->statusPoll().runStatusPoll(false);
    home->signOut();
    ASSERT_EQ(client.topPageName(), "signInPage");
    SignInForm& form = client.app().signInPage().form();
    form.nameField()->setText("bob");
    form.apiKeyField()->setText("orv-bob");
    client.app().signInPage().signIn();
    ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    // Joins both entries into one text, so a change to either is noticed. A missing entry reads as
    // empty here.
    const auto stored = [&] {
        return client.app().openPreferences().getText("username").value_or(QString()) + "/" +
               client.app().openPreferences().getText("apikey").value_or(QString());
    };
    ASSERT_EQ(stored(), "bob/orv-bob");
    // Long enough for ann's answer to come and be read.
    EXPECT_FALSE(waitUntil([&] { return stored() != "bob/orv-bob"; }, std::chrono::seconds(5))) << stored().toStdString();
    EXPECT_EQ(client.topPageName(), "homeScreen");
    EXPECT_TRUE(client.notices().isEmpty()) << client.notices().join(", ").toStdString();
}

TEST_F(StatusPollTest, ANonNumberAmountStopsThePollBeforeTheRedraw)
{
    // A poll of its own after the start, whose other parts (the folder choice, the queue) redraw
    // the page when they are done, as any later redraw shows what the records hold.
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == 1; }));
    const QString shown = home->dashboard().cards()[0]->valueLabel()->text();
    ASSERT_NE(shown, "many");
    QJsonObject scenario = DevService::basicScenario();
    QJsonObject data = scenario.value("data").toObject();
    data.insert("count", "many");
    data.insert("moreonline", "lots");
    scenario.insert("data", data);
    scenario.insert("omit", QJsonArray{"serverIP"});
    service.setScenario(scenario);
    runTask(home->statusPoll().runStatusPoll());
    // The counters were written, the amounts and the redraw were not.
    EXPECT_EQ(client.app().records().accountCounters[0].valueText, "many");
    EXPECT_EQ(home->dashboard().cards()[0]->valueLabel()->text(), shown);
    // The endpoint came before: without "serverIP" the daemon gets the address "null".
    ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == 2; }));
    EXPECT_EQ(daemonStarts()[1].at(0).toString(), "null");
}

// The client's main loop: the timer's ticks poll again; an endpoint that changes restarts the
// daemon once, one that stays restarts nothing; a tick never blocks the window.
TEST_F(StatusPollTest, TheTimerPollsAgainAndOnlyAChangedEndpointRestartsTheDaemon)
{
    QJsonObject scenario = DevService::basicScenario();
    // The start's poll and the first tick name port 9000, every later answer 9001.
    scenario.insert("endpoints", QJsonArray{QJsonArray{"127.0.0.1", 9000}, QJsonArray{"127.0.0.1", 9000},
                                            QJsonArray{"127.0.0.1", 9001}});
    service.setScenario(scenario);
    ClientConfig config;
    config.pollInterval = std::chrono::milliseconds(200);
    HomeScreen* home = client.startSignedIn(config);
    ASSERT_NE(home, nullptr);
    // Read after the start, which shows the busy overlay at least once. The same number at the end
    // proves that no timer tick showed it again.
    const int busyAtStart = client.busyShows();
    ASSERT_GE(busyAtStart, 1);

    // Five polls pass the change of port with room to spare: polls one and two answer 9000, three
    // to five answer 9001. One start for 9000 and one for 9001 make the two starts expected below.
    ASSERT_TRUE(waitUntil([&] { return home->statusPoll().completedPolls() >= 5; }, std::chrono::seconds(30)));
    int updates = 0;
    for (const QJsonValue& request : service.requests())
        updates += request.toObject().value("path") == "/api/update";
    EXPECT_GE(updates, 5);
    ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == 2; }));
    EXPECT_EQ(daemonStarts()[0].at(1).toString(), "9000");
    EXPECT_EQ(daemonStarts()[1].at(1).toString(), "9001");
    // Ticks after the change keep that daemon: no third start is under way.
    EXPECT_EQ(home->supervisor().serverPort(), "9001");
    const int pollsNow = home->statusPoll().completedPolls();
    ASSERT_TRUE(waitUntil([&] { return home->statusPoll().completedPolls() >= pollsNow + 2; }, std::chrono::seconds(30)));
    // The replaced daemon's process object must be gone as well, so one object means one daemon,
    // with neither a leftover nor a third start.
    EXPECT_EQ(home->supervisor().findChildren<QProcess*>().size(), 1);
    EXPECT_EQ(daemonStarts().size(), 2);
    EXPECT_EQ(client.busyShows(), busyAtStart);
    EXPECT_FALSE(client.app().overlay().isBusy());
}

// Builds a scenario that gives the same response to every /api/update request. "repeat" is set on
// a copy and overrides a value the caller put there; without it the response would not serve for
// all the polls of a test.
QJsonObject updateAnswers(const QJsonObject& response)
{
    QJsonObject scenario = DevService::basicScenario();
    QJsonObject repeated = response;
    repeated.insert("repeat", true);
    scenario.insert("responses", QJsonObject{{"/api/update", QJsonArray{repeated}}});
    return scenario;
}

TEST_F(StatusPollTest, AnAnswerThatIsNotAnObjectFailsThePollAndLeavesTheDaemonAlone)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    // The first daemon must be recorded before the answers change, or its late start could be
    // mistaken for one caused by a bad answer.
    ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == 1; }));
    const QString before = client.app().records().accountCounters[0].valueText;
    // The last body wraps a valid-looking endpoint in an array: it must be refused as a whole, not
    // searched for an object inside.
    for (const char* body : {"[]", "null", "0", R"("x")", R"([{"serverIP": "10.0.0.1"}])"}) {
        SCOPED_TRACE(body);
        service.setScenario(updateAnswers(QJsonObject{{"body", body}}));
        // A failed poll counts as completed too, so waiting for one more shows that the bad answer
        // was read before the checks run.
        const int done = home->statusPoll().completedPolls();
        home->statusPoll().runStatusPoll(false);
        ASSERT_TRUE(waitUntil([&] { return home->statusPoll().completedPolls() == done + 1; }));
        EXPECT_EQ(client.topPageName(), "homeScreen");
        EXPECT_EQ(client.app().records().accountCounters[0].valueText, before);
    }
    // A daemon start makes its process object at once: one object means no second start.
    EXPECT_EQ(home->supervisor().findChildren<QProcess*>().size(), 1);
    EXPECT_EQ(daemonStarts().size(), 1);
}

TEST_F(StatusPollTest, AnAnswerThatComesAfterTheHomeScreenClosedStillFillsTheCounters)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    service.setScenario(updateAnswers(QJsonObject{
        {"body", R"({"serverIP": "10.0.0.9", "serverPort": 1, "data": {"count": 77, "eventcount": 1, "crystal": 2,
                    "invitee": 3, "moreonline": 4, "morepeople": 5, "morespace": 6, "addspace": 7}})"},
        {"delay", 0.5}}));
    // The poll is still waiting for its answer when signOut() closes the home screen. The counters
    // belong to the app's records, which outlive that screen, so they can still be filled.
    home->statusPoll().runStatusPoll(false);
    home->signOut();
    ASSERT_EQ(client.topPageName(), "signInPage");
    EXPECT_TRUE(waitUntil([&] { return client.app().records().accountCounters[0].valueText == "77"; }));
    // Needs no wait of its own: the amounts are written in the same go as the counters, and
    // "addspace": 7 lands at index 3.
    EXPECT_DOUBLE_EQ(client.app().records().extraCrystalItems[3].amount, 7.0);
    // The closed home screen's endpoint is not applied: no daemon for 10.0.0.9.
    for (const QJsonArray& args : daemonStarts())
        EXPECT_NE(args.at(0).toString(), "10.0.0.9");
}

} // namespace
