#include "home/DashboardPage.h"
#include "explore/ExploreState.h"
#include "home/HomeScreen.h"
#include "home/SideMenu.h"
#include "mining/DashboardPanels.h"
#include "mining/DaemonSupervisor.h"
#include "mining/StatusPoll.h"
#include "shell/SignInForm.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"
#include "ui/RingChart.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(RingGeometryTest, SharesBecomeAnglesAndThicknessesFromTheTop)
{
    const QList<QColor> colors{QColor(0xFF6F42C1), QColor(0xFF3D9970), QColor(0xFFD81B60), QColor(0xFFFFC107)};
    // The sum is 4, so a share of 1 sweeps 360 * 1/4 = 90 degrees and is 30 * 1/4 = 7.5 thick,
    // while the share of 2 gets 180 degrees and 15. Each segment starts where the one before it
    // ended, beginning at -90, and the amount 0 yields no segment.
    const QList<RingSegment> segments = ringSegments({1, 1, 2, 0}, colors);
    ASSERT_EQ(segments.size(), 3);
    // The columns are start angle, sweep and thickness.
    const double expected[][3] = {{-90, 90, 7.5}, {0, 90, 7.5}, {90, 180, 15}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(segments[i].startDegrees, expected[i][0]);
        EXPECT_DOUBLE_EQ(segments[i].sweepDegrees, expected[i][1]);
        EXPECT_DOUBLE_EQ(segments[i].thickness, expected[i][2]);
        EXPECT_EQ(segments[i].color, colors[i]);
    }
    const QList<RingSegment> one = ringSegments({0, 0, 5, 0}, colors);
    ASSERT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one[0].sweepDegrees, 360);
    EXPECT_DOUBLE_EQ(one[0].thickness, 30);
    // A colour belongs to the position in the input, not in the result: the only segment here has
    // index 0 but comes from the third amount, so it takes the third colour.
    EXPECT_EQ(one[0].color, QColor(0xFFD81B60));
    // With a sum of 0 there are no shares to work out, and the result is an empty list.
    EXPECT_TRUE(ringSegments({0, 0, 0, 0}, colors).isEmpty());
}

struct HomeTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The client needs the service's
    // URL, so the service comes first and outlives it, as does the folder its volume points to.
    QTemporaryDir volumes;
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};

    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        // A single volume leaves the automatic folder choice one candidate, which lets the tests
        // predict the folder it picks.
        client.log().volumes = VolumeList{roomyVolume(volumes.path())};
        qputenv("ORVANE_SIM_PLOT_MS", "1500");
        qputenv("ORVANE_SIM_ID_DELAY_MS", "500");
        client.start();
        client.storeDemoAccount();
    }
    void TearDown() override
    {
        // The environment is shared by the whole test process, so values left set would carry over
        // into the next test. This also drops the longer time that the first-run test sets for its
        // second run.
        qunsetenv("ORVANE_SIM_PLOT_MS");
        qunsetenv("ORVANE_SIM_ID_DELAY_MS");
    }
    // Null while another page, such as sign-in, is on top. Ask again after each start or sign-in,
    // because a new home screen may have replaced the one a caller still points to.
    HomeScreen* home() const { return qobject_cast<HomeScreen*>(const_cast<ClientHarness&>(client).app().topPage()); }
    // Resizes the window and waits until the home screen's layouts have taken the new width: the
    // side menu's form and the dashboard's arrangement follow it.
    bool resizeWindow(int width)
    {
        client.window().resize(width, 600);
        HomeScreen* page = home();
        // The compact and wide forms are read from the page itself, so this waits until widths,
        // button style and panel position agree with the form the page reports. Whether that form
        // is right for the width is for the caller to check. The home screen must be on top, as
        // the page is used without a null check.
        return waitUntil([&] {
            const bool compact = page->menu().isCompact();
            const int menuWidth = compact ? SideMenu::compactWidth : SideMenu::fullWidth;
            const QRect card = page->dashboard().cards()[1]->geometry();
            const QRect panel = page->dashboard().panel()->geometry();
            const bool arranged = page->dashboard().isWide() ? panel.left() > card.right()
                                                             : panel.top() > page->dashboard().cards()[3]->geometry().bottom();
            return page->menu().width() == menuWidth && arranged &&
                   page->menu().item(0)->toolButtonStyle() ==
                       (compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        });
    }
    QList<QWidget*> shownRows(const char* name) const
    {
        QList<QWidget*> rows;
        // isHidden() looks at the row's own state and not at its parents, so rows are counted even
        // while the page that holds them is not the one shown.
        for (QWidget* row : home()->findChildren<QWidget*>(QLatin1String(name)))
            if (!row->isHidden())
                rows.append(row);
        return rows;
    }
};

TEST_F(HomeTest, TheLayoutFollowsTheWindowWidth)
{
    HomeScreen* page = client.startSignedIn();
    ASSERT_NE(page, nullptr);
    // The widths sit on both sides of each limit: the panel moves from beside the cards to below
    // them between 850 and 849, and the menu turns compact between 600 and 599.
    const struct {
        int width;
        bool compactMenu;
        bool panelBeside;
    } cases[] = {{1024, false, true}, {850, false, true}, {849, false, false}, {600, false, false}, {599, true, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        EXPECT_TRUE(resizeWindow(test.width));
        EXPECT_EQ(page->menu().isCompact(), test.compactMenu);
        EXPECT_EQ(page->menu().width(), test.compactMenu ? SideMenu::compactWidth : SideMenu::fullWidth);
        EXPECT_EQ(page->menu().item(0)->toolButtonStyle(), test.compactMenu ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        EXPECT_EQ(page->dashboard().isWide(), test.panelBeside);
        const QRect card = page->dashboard().cards()[1]->geometry();
        const QRect panel = page->dashboard().panel()->geometry();
        // QRect::right() and bottom() name the last pixel inside the rectangle. A card at x 0 that
        // is 100 wide has right() 99, so the panel has to start at 115 or later.
        if (test.panelBeside)
            EXPECT_GE(panel.left(), card.right() + 16);
        else
            EXPECT_GE(panel.top(), page->dashboard().cards()[3]->geometry().bottom() + 16);
    }
}

TEST_F(HomeTest, TheDashboardShowsTheCountersAndLeadsWhereEachTapSays)
{
    QJsonObject scenario = DevService::basicScenario();
    // The four amounts at the end feed the panel: 1 + 1 + 2 + 0 gives the centre text 4.0, and the
    // amount 0 gets neither a segment nor a row, which leaves three of each.
    scenario.insert("data", QJsonObject{{"count", QString("a very long count text that cannot fit in two lines of the "
                                                          "card however wide the window is made by the user today")},
                                        {"eventcount", 0}, {"crystal", 12.5}, {"invitee", 1},
                                        {"moreonline", 1}, {"morepeople", 1}, {"morespace", 2}, {"addspace", 0}});
    service.setScenario(scenario);
    HomeScreen* page = client.startSignedIn();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(resizeWindow(1024));
    DashboardPage& dashboard = page->dashboard();
    const QStringList lines = dashboard.cards()[0]->valueLabel()->visibleLines();
    EXPECT_EQ(lines.size(), 2);
    // U+2026 is the ellipsis that marks text cut off after the second line.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(dashboard.cards()[2]->valueLabel()->text(), "12.5");
    ASSERT_TRUE(dashboard.panel()->isVisibleTo(page));
    EXPECT_EQ(dashboard.panel()->chart()->centreText(), "4.0");
    EXPECT_EQ(dashboard.panel()->chart()->segments().size(), 3);
    ASSERT_EQ(dashboard.panel()->rows().size(), 3);
    EXPECT_EQ(dashboard.panel()->rows()[2]->findChild<QLabel*>("amount")->text(), "2.0");

    // Online Planets and Use free space lead to Explore; the others open the service's pages.
    QTest::mouseClick(dashboard.cards()[0], Qt::LeftButton);
    EXPECT_EQ(page->shownPage(), HomeScreen::Explore);
    EXPECT_TRUE(client.log().openedUrls.isEmpty());
    // Back to the dashboard, so that the Explore page seen after the next three taps can only come
    // from them.
    page->showPage(HomeScreen::Dashboard);
    QTest::mouseClick(dashboard.cards()[2], Qt::LeftButton);
    QTest::mouseClick(dashboard.panel()->rows()[1], Qt::LeftButton);
    // This tap comes last because it leaves the dashboard. It opens no address, which is why only
    // two are logged after three taps.
    QTest::mouseClick(dashboard.panel()->rows()[2], Qt::LeftButton);
    EXPECT_EQ(page->shownPage(), HomeScreen::Explore);
    ASSERT_EQ(client.log().openedUrls.size(), 2);
    EXPECT_EQ(client.log().openedUrls[0], service.url().resolved(QUrl("/crystal/history")));
    EXPECT_EQ(client.log().openedUrls[1], service.url().resolved(QUrl("/user/invite")));

    // The menu highlights the page it shows.
    for (int item : {2, 0, 1}) {
        QTest::mouseClick(page->menu().item(item), Qt::LeftButton);
        // The item's index is compared with the page directly, so the menu's order has to match
        // the values of HomeScreen::Page.
        EXPECT_EQ(page->shownPage(), item);
        EXPECT_TRUE(page->menu().item(item)->isChecked());
        EXPECT_EQ(page->menu().current(), item);
    }

    // Amounts all 0: no panel at all.
    QJsonObject data = scenario.value("data").toObject();
    for (const char* name : {"moreonline", "morepeople", "morespace"})
        data.insert(name, 0);
    // toObject() returned a copy, so the changed amounts reach the scenario only when they are put
    // back.
    scenario.insert("data", data);
    service.setScenario(scenario);
    runTask(page->statusPoll().runStatusPoll(false));
    EXPECT_FALSE(dashboard.panel()->isVisibleTo(page));
}

TEST_F(HomeTest, TheAutomaticFolderChoiceIsShownAtOnceEvenWhenTheFirstPollFails)
{
    // Volumes that take a moment, and a first poll that fails: nothing else redraws the page.
    client.log().volumesDelay = std::chrono::milliseconds(300);
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("responses", QJsonObject{{"/api/update", QJsonArray{QJsonObject{{"body", "not json"}, {"repeat", true}}}}});
    service.setScenario(scenario);
    // SetUp has already stored the account, so this start signs in by itself and reads the volumes
    // with the delay set above.
    client.start();
    HomeScreen* page = home();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->startFinished(); }));
    // Wait for the chosen path before comparing: while it is still empty, an empty field would
    // equal it and the check below would pass without showing anything.
    ASSERT_TRUE(waitUntil([&] { return !page->explore().temporaryPath().isEmpty(); }));
    auto* field = page->findChild<QLineEdit*>("temporaryPath");
    EXPECT_TRUE(waitUntil([&] { return field->text() == page->explore().temporaryPath(); }))
        << field->text().toStdString() << " / " << page->explore().temporaryPath().toStdString();
}

// A disk that answers late at the first start (spinning up, a machine busy after its first
// boot): the choice waits for it under the busy overlay, and the first start's question comes.
// Disks that do not answer at all: nothing is chosen, and the choice is made again after a
// later poll once they answer.
TEST_F(HomeTest, TheFirstChoiceWaitsForALateDiskAndOneWithoutAnswersIsMadeAgain)
{
    const auto firstStart = [&] {
        QFile::remove(QDir(client.appSupportFolder()).filePath("preferences.json"));
        client.start();
        client.storeDemoAccount();
        client.start();
    };
    client.log().figuresLate = std::chrono::seconds(5);
    firstStart();
    HomeScreen* page = home();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return client.log().patientQueries == 1; }));
    QTest::qWait(2000); // the first poll is over by now; the disk is not
    EXPECT_TRUE(client.app().overlay().isBusy());
    EXPECT_FALSE(page->startFinished());
    ASSERT_TRUE(waitUntil([&] { return page->questionDialog() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_FALSE(client.app().overlay().isBusy());
    const QString folder = QDir(volumes.path()).filePath("Orvane");
    EXPECT_EQ(page->explore().temporaryPath(), folder);
    EXPECT_EQ(page->explore().destination(), folder);
    page->questionDialog()->findChild<QPushButton*>("cancelButton")->click();

    // Signed in again with neither folder, while the disks give no answer at all.
    client.log().figuresLate = {};
    client.log().figuresLost = true;
    ASSERT_TRUE(QFile::remove(page->explore().configPath()));
    firstStart();
    page = home();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->startFinished(); }));
    EXPECT_TRUE(page->explore().temporaryPath().isEmpty());
    EXPECT_FALSE(page->explore().destination());
    EXPECT_TRUE(page->explore().autoChoiceLacksAnswers());
    client.log().figuresLost = false;
    runTask(page->statusPoll().runStatusPoll(false));
    ASSERT_TRUE(waitUntil([&] { return page->explore().destination().has_value(); }));
    EXPECT_EQ(page->explore().temporaryPath(), folder);
    EXPECT_FALSE(page->explore().autoChoiceLacksAnswers());
}

TEST_F(HomeTest, AFirstRunOffersToExploreFollowsTheRunAndSignOutEndsEverything)
{
    // SetUp's start and stored account come before this, so the file is removed, the client
    // started without it, and the account stored again for the start that follows.
    QFile::remove(QDir(client.appSupportFolder()).filePath("preferences.json"));
    client.start();
    client.storeDemoAccount();
    client.start(); // the first start of this user, signed in by the stored credentials
    HomeScreen* page = home();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->questionDialog() != nullptr; }));
    EXPECT_EQ(client.busyShows(), 2); // the automatic sign-in, then the start sequence
    EXPECT_FALSE(client.app().overlay().isBusy());
    EXPECT_TRUE(client.log().launchAtStartupEnabled);
    EXPECT_EQ(page->questionDialog()->findChild<QLabel*>("dialogTitle")->text(), "Start to Explore New Planets?");
    const QString folder = QDir(volumes.path()).filePath("Orvane");
    // Both folders come from the one volume on offer, so the temporary folder and the destination
    // are the same.
    EXPECT_EQ(page->explore().temporaryPath(), folder);
    EXPECT_EQ(page->explore().destination(), folder);

    page->questionDialog()->findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(page->shownPage(), HomeScreen::Explore);
    ASSERT_TRUE(waitUntil([&] { return shownRows("taskRow").size() == 1; }));
    QWidget* row = shownRows("taskRow").first();
    EXPECT_EQ(row->findChild<QLabel*>("taskTitle")->text(), "Initializing");
    EXPECT_EQ(shownRows("directoryRow").size(), 1);
    EXPECT_TRUE(page->findChild<QLabel*>("noTasks")->isHidden());

    // The run names its planet, moves its bar to the end and offers the next one.
    ASSERT_TRUE(waitUntil([&] { return page->explore().tasks().front().status == "ok"; }));
    // The row is looked up again instead of reusing the earlier pointer, so the check does not
    // depend on the page keeping the same widget while the run goes on.
    row = shownRows("taskRow").first();
    EXPECT_EQ(row->findChild<QLabel*>("taskTitle")->text(), page->explore().tasks().front().label);
    EXPECT_EQ(row->findChild<QLabel*>("taskTitle")->text().size(), 16);
    auto* bar = row->findChild<QProgressBar*>("taskProgress");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->property("state").toString(), "ok");
    // The dialog can be absent or present but hidden, so both are tested before its title is read.
    ASSERT_TRUE(waitUntil([&] { return page->questionDialog() && page->questionDialog()->isVisible(); }));
    EXPECT_EQ(page->questionDialog()->findChild<QLabel*>("dialogTitle")->text(), "Explore Another Planet?");

    // OK starts another run and stays open; then Sign Out ends the run and the mining daemon.
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    // The longer time has to be in the environment before this click starts the run. It keeps the
    // run alive until Sign Out, so that its end can be put down to signing out.
    page->questionDialog()->findChild<QPushButton*>("okButton")->click();
    ASSERT_TRUE(waitUntil([&] { return page->explore().tasks().size() == 2 && page->explore().tasks()[1].process; }));
    ASSERT_TRUE(waitUntil([&] { return page->supervisor().daemonProcess() != nullptr; }));
    // The process ids are copied now because the process objects may not survive the sign-out.
    const QList<pid_t> pids{pid_t(page->explore().tasks()[1].process->processId()),
                            pid_t(page->supervisor().daemonProcess()->processId())};
    page->questionDialog()->close();
    page->showPage(HomeScreen::Settings);
    page->findChild<QPushButton*>("signOutButton")->click();
    EXPECT_EQ(client.topPageName(), "signInPage");
    // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended
    // but has not been waited for still counts as existing, so this also waits for the client to
    // collect it.
    for (pid_t pid : pids)
        EXPECT_TRUE(waitUntil([pid] { return ::kill(pid, 0) != 0; }));
    EXPECT_EQ(client.app().openPreferences().getText("apikey"), QString());

    // Signing in again: a fresh home screen without tasks.
    auto* form = client.app().findChild<SignInForm*>();
    form->findChild<QLineEdit*>("nameField")->setText(DevService::demoName());
    form->findChild<QLineEdit*>("apiKeyField")->setText(DevService::demoKey());
    form->signInButton()->click();
    // home() is asked on every round and tested for null first, since the sign-in page stays on
    // top until the sign-in succeeds. The old page pointer must not be used from here on.
    ASSERT_TRUE(waitUntil([&] { return home() && home()->startFinished(); }));
    EXPECT_FALSE(home()->findChild<QLabel*>("noTasks")->isHidden());
    EXPECT_TRUE(home()->explore().tasks().empty());
}

// A run started by hand that would leave the system's volume below its reserve asks first; OK
// starts it after all.
TEST_F(HomeTest, ARunThatEatsIntoTheSystemReserveAsksFirst)
{
    VolumeInfo system = roomyVolume(volumes.path());
    system.totalBytes = 1000ll << 30;
    system.freeBytes = 360ll << 30; // room for a run's 340.4 GiB, not with 30 GiB besides
    system.usedBytes = system.totalBytes - system.freeBytes;
    system.holdsSystem = true;
    client.log().volumes = VolumeList{system};
    client.start();
    HomeScreen* page = home();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->startFinished() && page->explore().destination(); }));
    // The automatic choice kept the reserve: the destination alone went there.
    EXPECT_EQ(page->explore().temporaryPath(), QString());
    if (page->questionDialog())
        page->questionDialog()->close();
    page->explore().setTemporaryPath(*page->explore().destination());
    page->showPage(HomeScreen::Explore);
    page->findChild<QPushButton*>("startTaskButton")->click();
    ASSERT_TRUE(waitUntil([&] { return page->questionDialog() && page->questionDialog()->isVisible(); }));
    EXPECT_EQ(page->questionDialog()->findChild<QLabel*>("dialogTitle")->text(), ExploreState::reserveTitle);
    EXPECT_TRUE(page->explore().tasks().empty());
    page->questionDialog()->findChild<QPushButton*>("okButton")->click();
    EXPECT_TRUE(waitUntil([&] { return page->explore().tasks().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !page->questionDialog() || !page->questionDialog()->isVisible(); }));
}

} // namespace
