/*
 * Drives the whole client against a test service and simulated plotting processes, to check when
 * one exploring run leads to the next. The fixture starts the client once so that the account and
 * preferences can be written; each test then lists its planet folders and starts the client again,
 * so what was stored beforehand decides how that second start behaves. Conditions are polled with
 * waitUntil because runs, polls and dialogs progress on their own time. The second test also takes
 * process ids from a record file of starts, to check that sign-out ends the processes themselves.
 */
#include "explore/DirectoryConfig.h"
#include "explore/ExploreQueue.h"
#include "explore/ExploreState.h"
#include "home/HomeScreen.h"
#include "mining/DaemonSupervisor.h"
#include "mining/StatusPoll.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A signed-in user with a temporary folder and planet folders on volumes of their own, who has
// been here before (no first-run question).
struct KeepExploringTest : ::testing::Test {
    // Members are initialised in this order and destroyed in reverse: record needs this folder's
    // path, client needs the service's address, and the folder is removed last.
    QTemporaryDir volumes;
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};
    QString record = QDir(volumes.path()).filePath("daemon-starts.jsonl");

    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        VolumeList list;
        // "t" has to come first, because the temporary volume is picked out below by its position,
        // list[0].
        for (const char* name : {"t", "a", "b"}) {
            QDir().mkpath(root(name));
            list.append(roomyVolume(root(name)));
        }
        // 1000 << 30 is 1,073,741,824,000 bytes; without the ll suffix the shift would overflow a
        // 32-bit int.
        list[0].freeBytes = 1000ll << 30; // the temporary volume: room for four runs at once
        client.log().volumes = list;
        // These variables belong to the whole test process, so they are set before the client
        // starts and removed again in TearDown.
        qputenv("ORVANE_SIM_RECORD", record.toLocal8Bit());
        qputenv("ORVANE_SIM_PLOT_MS", "300");
        client.start();
        client.storeDemoAccount();
        PreferenceStore& store = client.app().openPreferences();
        store.setFlag("isFirst", false);
        store.setText("lastTempPath", root("t"));
    }
    void TearDown() override
    {
        client.stop();
        qunsetenv("ORVANE_SIM_RECORD");
        qunsetenv("ORVANE_SIM_PLOT_MS");
    }
    QString root(const char* volume) const { return QDir(volumes.path()).filePath(QLatin1String(volume)); }
    QString folder(const char* volume) const
    {
        const QString path = QDir(root(volume)).filePath("planets");
        QDir().mkpath(path);
        return path;
    }
    // A failed assertion here returns from this helper only; the calling test is marked as failed
    // but carries on.
    void listFolders(const QStringList& folders)
    {
        QDir().mkpath(client.appSupportFolder());
        ASSERT_TRUE(DirectoryConfig::save(QDir(client.appSupportFolder()).filePath("config.yaml"), folders));
    }
    HomeScreen* home() { return qobject_cast<HomeScreen*>(client.app().topPage()); }
    bool questionShown(HomeScreen* page) const { return page->questionDialog() && page->questionDialog()->isVisible(); }
    // Picks the plotting runs out of all recorded starts by their two arguments. Runs that have
    // ended still count, so the size is the number of runs ever started.
    QList<qint64> plottingPids() const
    {
        QList<qint64> pids;
        for (const QJsonObject& start : recordedDaemonStarts(record))
            if (start.value("args").toArray().size() == 2)
                pids.append(start.value("pid").toInteger());
        return pids;
    }
    QStringList folderStates(HomeScreen* page) const
    {
        QStringList texts;
        // isVisibleTo leaves out labels hidden within the page, whether or not the page itself is
        // on screen.
        for (QLabel* label : page->findChildren<QLabel*>("folderState"))
            if (label->isVisibleTo(page))
                texts.append(label->text());
        return texts;
    }
};

TEST_F(KeepExploringTest, WhileOnTheNextRunFollowsWithoutAQuestionAndWhileOffTheQuestionIsAsBefore)
{
    listFolders({folder("a")});
    HomeScreen* page = client.startSignedIn();
    ASSERT_NE(page, nullptr);
    page->showPage(HomeScreen::Explore);
    auto* keep = page->findChild<QAbstractButton*>("keepExploring");
    auto* summary = page->findChild<QLabel*>("queueSummary");
    ASSERT_TRUE(keep && summary);
    EXPECT_FALSE(keep->isChecked());
    EXPECT_TRUE(summary->isHidden());
    EXPECT_TRUE(folderStates(page).isEmpty());

    // Off: a run by hand ends with the question, as it always has.
    page->findChild<QPushButton*>("startTaskButton")->click();
    ASSERT_TRUE(waitUntil([&] { return questionShown(page); }));
    EXPECT_EQ(page->questionDialog()->findChild<QLabel*>("dialogTitle")->text(), "Explore Another Planet?");
    // Left open, this dialog would be taken for a new question on the first pass of the wait
    // below.
    page->questionDialog()->close();

    // On: runs follow one another, and nobody is asked.
    keep->click();
    EXPECT_EQ(client.app().openPreferences().getFlag("keepExploring"), true);
    // Latched on every pass of the wait, so a question that shows and goes away again before the
    // fourth task still counts.
    bool asked = false;
    ASSERT_TRUE(waitUntil([&] {
        asked |= questionShown(page);
        return page->explore().tasks().size() >= 4;
    }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(summary->isHidden());
    EXPECT_TRUE(summary->text().startsWith("Keep exploring: ")) << summary->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return folderStates(page) == QStringList{"Running"}; }));
    // With four tasks this checks indexes 1 and 2; the last may still be running. Writing i + 1 <
    // size() avoids the unsigned wrap of size() - 1 on an empty list.
    for (size_t i = 1; i + 1 < page->explore().tasks().size(); ++i)
        EXPECT_EQ(page->explore().tasks()[i].status, "ok");

    // Off again: the active run finishes, asks as before, and no run follows it.
    ASSERT_TRUE(waitUntil([&] { return !page->explore().activeDestinations().isEmpty(); }));
    // The click has to fall within a run, hence the wait before it: only a run that then finishes
    // can bring up the question.
    keep->click();
    EXPECT_EQ(client.app().openPreferences().getFlag("keepExploring"), false);
    EXPECT_TRUE(summary->isHidden());
    // Counted with the switch already off, so an equal count once the question shows means that
    // nothing followed the active run.
    const size_t runs = page->explore().tasks().size();
    ASSERT_TRUE(waitUntil([&] { return questionShown(page); }));
    EXPECT_TRUE(page->explore().activeDestinations().isEmpty());
    EXPECT_EQ(page->explore().tasks().size(), runs);
}

TEST_F(KeepExploringTest, AStartWithTheSwitchOnResumesAfterTheFirstPollAndSignOutEndsEverything)
{
    listFolders({folder("a"), folder("b")});
    {
        PreferenceStore& store = client.app().openPreferences();
        store.setFlag("keepExploring", true);
        // Two folders and two runs at once let both folders be busy together, which the checks
        // below count on.
        store.setText("runsAtOnce", "2");
    }
    // Replaces the fixture's 300 before the next start, so that the runs are still going at
    // sign-out and do not end by themselves first.
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    // The first poll's answer takes a while: no run may start before it has come.
    QJsonObject scenario = DevService::basicScenario();
    const QByteArray answer = QJsonDocument(QJsonObject{{"success", true}, {"serverIP", "127.0.0.1"},
                                                        {"serverPort", 9000}, {"update", false}})
                                  .toJson(QJsonDocument::Compact);
    scenario.insert("responses", QJsonObject{{"/api/update", QJsonArray{QJsonObject{{"body", QString::fromUtf8(answer)},
                                                                                  {"delay", 1.5}}}}});
    service.setScenario(scenario);

    client.start();
    bool early = false;
    ASSERT_TRUE(waitUntil([&] {
        HomeScreen* page = home();
        if (!page)
            return false;
        const bool running = !page->explore().activeDestinations().isEmpty();
        // Looked at on every pass, not just the last: one active run seen with zero completed
        // polls sets early for good, even if the poll completes before the second run starts.
        early |= running && page->statusPoll().completedPolls() == 0;
        return page->explore().activeDestinations().size() == 2;
    }));
    EXPECT_FALSE(early);
    // Sign-out destroys the page; the QPointer then turns null, which the test waits for, where a
    // plain pointer would dangle.
    QPointer<HomeScreen> page = home();
    page->showPage(HomeScreen::Explore);
    EXPECT_TRUE(page->findChild<QAbstractButton*>("keepExploring")->isChecked());
    EXPECT_EQ(page->findChild<QComboBox*>("runsAtOnce")->currentText(), "2");
    EXPECT_EQ(page->findChild<QLabel*>("queueSummary")->text(), "Keep exploring: 2 running");
    EXPECT_EQ(folderStates(page), (QStringList{"Running", "Running"}));

    // Sign Out: both runs and the mining daemon end, and nothing starts again.
    ASSERT_TRUE(waitUntil([&] { return plottingPids().size() == 2 && page->supervisor().daemonProcess(); }));
    QList<qint64> pids = plottingPids();
    pids.append(page->supervisor().daemonProcess()->processId());
    page->showPage(HomeScreen::Settings);
    page->findChild<QPushButton*>("signOutButton")->click();
    EXPECT_EQ(client.topPageName(), "signInPage");
    // Signal 0 delivers nothing and only tests whether the process exists. An ended child exists
    // until it is reaped, so the test is repeated until it fails.
    for (qint64 pid : pids)
        EXPECT_TRUE(waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; })) << pid;
    ASSERT_TRUE(waitUntil([&] { return page.isNull(); }));
    // The two ended runs stay in the record, so a third entry would mean that a run started after
    // sign-out.
    EXPECT_EQ(plottingPids().size(), 2);
}

} // namespace
