#include "home/DashboardPage.h"
#include "explore/ExploreDialogs.h"
#include "explore/ExploreState.h"
#include "home/HomeScreen.h"
#include "mining/DaemonSupervisor.h"
#include "mining/DashboardPanels.h"
#include "mining/EventNotifier.h"
#include "mining/StatusPoll.h"
#include "shell/SignInForm.h"
#include "shell/SignInPage.h"
#include "support/ClientHarness.h"
#include "support/DemoClientTest.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

namespace {

struct ExtrasTest : DemoClientTest {
    void TearDown() override
    {
        for (const char* name : {"ORVANE_SIM_PLOT_MS", "ORVANE_SIM_EXIT_CODE"})
            qunsetenv(name);
    }
    static QString accessibleName(QWidget* widget)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }
    // The focus chain from `first`, as far as it stays inside `scope`.
    static QList<QWidget*> tabChain(QWidget* first, QWidget* scope, int limit = 40)
    {
        QList<QWidget*> chain{first};
        for (QWidget* next = first->nextInFocusChain(); next != first && chain.size() < limit; next = next->nextInFocusChain())
            if (scope->isAncestorOf(next) && next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(scope))
                chain.append(next);
        return chain;
    }
};

TEST_F(ExtrasTest, TheDashboardSaysWhetherTheDaemonMinesTheMomentItChanges)
{
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("endpoints", QJsonArray{QJsonArray{"", ""}});
    service.setScenario(scenario);
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    auto* status = home->findChild<QLabel*>("miningStatus");
    EXPECT_EQ(status->text(), "Mining: waiting for the service to name a server");

    service.setScenario(DevService::basicScenario());
    runTask(home->statusPoll().runStatusPoll(false));
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() != nullptr; }));
    EXPECT_EQ(status->text(), "Mining: running, started less than a minute ago");
    ::kill(pid_t(home->supervisor().daemonProcess()->processId()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return home->supervisor().daemonProcess() == nullptr; }));
    EXPECT_EQ(status->text(), "Mining: the daemon crashed (signal 9); trying again in 10 s");
    // The wait counts down on the line, between the minute's redraws.
    EXPECT_TRUE(waitUntil([&] {
        return status->text().startsWith("Mining: the daemon crashed (signal 9); trying again in ") &&
               !status->text().endsWith(" 10 s");
    })) << status->text().toStdString();
    // The exit, which ends every daemon by name, drops the pending start.
    ASSERT_TRUE(home->supervisor().restartPending());
    emit client.app().exiting();
    EXPECT_FALSE(home->supervisor().restartPending());
}

TEST_F(ExtrasTest, AHiddenWindowGetsOneNotificationPerEndedRunAndItsClickShowsExplore)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    qint64 now = 0;
    home->notifier().setClock([&now] { return now; });
    const QString folder = QDir(volumes.path()).filePath("planets");
    QDir().mkpath(folder);
    home->explore().setTemporaryPath(folder);
    home->explore().selectDestination(folder);
    qputenv("ORVANE_SIM_PLOT_MS", "300");

    runTask(home->explore().startExploreTask()); // window shown: the row tells, not the tray
    ASSERT_TRUE(waitUntil([&] { return !home->explore().tasks().empty() && home->explore().tasks()[0].status == "ok"; }));
    EXPECT_TRUE(client.log().trayMessages.isEmpty());
    if (home->questionDialog())
        home->questionDialog()->close();

    client.window().hide();
    runTask(home->explore().startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return home->explore().tasks().size() == 2 && home->explore().tasks()[1].status == "ok"; }));
    ASSERT_EQ(client.log().trayMessages.size(), 1);
    EXPECT_EQ(client.log().trayMessages[0], "Planet finished: " + home->explore().tasks()[1].label);
    now += EventNotifier::perKindMs; // one notification a minute of a kind
    qputenv("ORVANE_SIM_EXIT_CODE", "3");
    runTask(home->explore().startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return home->explore().tasks().size() == 3 && home->explore().tasks()[2].status == "error"; }));
    ASSERT_EQ(client.log().trayMessages.size(), 2);
    EXPECT_TRUE(client.log().trayMessages[1].startsWith("Exploring failed: "));

    home->showPage(HomeScreen::Dashboard);
    fakeTrayOf(client.app().platform())->clickMessage();
    EXPECT_TRUE(client.window().isVisible());
    EXPECT_EQ(home->shownPage(), HomeScreen::Explore);
}

TEST_F(ExtrasTest, TabFollowsTheReadingOrderAndEveryControlHasAName)
{
    // Sign-in: the two fields, then Sign In; Enter in a field signs in.
    client.app().openPreferences().setText("apikey", QString());
    client.start();
    SignInForm& form = client.app().signInPage().form();
    auto* name = form.findChild<QLineEdit*>("nameField");
    const QList<QWidget*> signIn = tabChain(name, &form);
    ASSERT_GE(signIn.size(), 3);
    EXPECT_EQ(signIn[1], form.findChild<QLineEdit*>("apiKeyField"));
    EXPECT_EQ(signIn[2], form.signInButton());
    name->setText(DevService::demoName());
    form.findChild<QLineEdit*>("apiKeyField")->setText(DevService::demoKey());
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HomeScreen*>(client.app().topPage()) != nullptr; }));
    auto* home = qobject_cast<HomeScreen*>(client.app().topPage());
    ASSERT_TRUE(waitUntil([&] { return home->startFinished(); }));

    // Explore, with a task row and a directory row made after the buttons around them.
    const QString folder = QDir(volumes.path()).filePath("planets");
    QDir().mkpath(folder);
    client.log().pickedFolders = {folder};
    runTask(home->explore().addDirectory());
    home->explore().setTemporaryPath(folder);
    home->explore().selectDestination(folder);
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    runTask(home->explore().startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return home->explore().tasks().size() == 1; }));
    home->showPage(HomeScreen::Explore);
    QCoreApplication::processEvents();
    QWidget* page = home->findChild<QWidget*>("explorePage");
    QStringList order;
    for (QWidget* widget : tabChain(home->findChild<QLineEdit*>("temporaryPath"), page))
        order << widget->objectName();
    EXPECT_EQ(order, (QStringList{"temporaryPath", "browseButton", "destination", "addDestinationButton", "startTaskButton",
                                  "cleanButton", "keepExploring", "runsAtOnce", "openTaskFolder", "removeTask",
                                  // the folder chosen automatically at the start, then the one added
                                  "openDirectory", "removeDirectory", "openDirectory", "removeDirectory",
                                  "addDirectoryButton"}));
    order.clear();
    for (QWidget* widget : tabChain(home->findChild<QWidget*>("launchAtStartup"), home->findChild<QWidget*>("settingsPage")))
        order << widget->objectName();
    EXPECT_EQ(order, (QStringList{"launchAtStartup", "keepAwakeWhileCreating", "keepAwakeWhileMining", "keepHistory",
                                  "clearHistoryButton", "checkUpdateButton", "signOutButton", "notificationsPaused",
                                  "notifyCrystals", "notifyPlanetsDown", "notifyCriticalEvents", "notifyMining",
                                  "notifyExploring", "notifyUpdate", "notifyService"}));

    // Every control a screen reader meets has a name, on every page and on the sign-in page.
    QStringList unnamed;
    for (QWidget* root : {static_cast<QWidget*>(home), static_cast<QWidget*>(&client.app().signInPage())}) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                                 qobject_cast<QComboBox*>(widget) || widget->focusPolicy() & Qt::TabFocus;
            // Pop-up lists belong to their drop-down, which carries the name.
            if (control && !widget->isHidden() && widget->window() == &client.window() &&
                accessibleName(widget).trimmed().isEmpty())
                unnamed << widget->objectName() + "(" + widget->metaObject()->className() + ")";
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

TEST(ExtraCrystalsPanelTest, ARedrawKeepsTheRowsSoAClickAndTheFocusOnOneSurviveIt)
{
    QList<int> taps;
    ExtraCrystalsPanel panel([&taps](int i) { taps.append(i); });
    QList<ExtraCrystalItem> items = AccountRecords().extraCrystalItems;
    items[0].amount = 20;
    items[2].amount = 10;
    panel.resize(360, 520);
    panel.display(items);
    panel.show();
    ASSERT_EQ(panel.rows().size(), 2);
    QPointer<ExtraCrystalRow> row = panel.rows()[1];
    row->setFocus();

    // Press, a redraw with a new amount (as a running task causes every frame), release.
    QTest::mousePress(row, Qt::LeftButton);
    items[2].amount = 12.5;
    panel.display(items);
    ASSERT_FALSE(row.isNull());
    QTest::mouseRelease(row, Qt::LeftButton);
    EXPECT_EQ(taps, QList<int>{2});
    EXPECT_EQ(row->findChild<QLabel*>("amount")->text(), "12.5");
    EXPECT_EQ(panel.focusWidget(), row.data());

    // A way that goes out of use takes its row with it.
    items[0].amount = 0;
    panel.display(items);
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_EQ(panel.rows()[0]->accessibleName(), "Use free space");
}

TEST_F(ExtrasTest, TheFirstRunQuestionLivesInsideTheWindowAndKeepsThePageUnderItOutOfReach)
{
    client.app().openPreferences().setFlag("isFirst", true);
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->questionDialog() != nullptr; }));
    QPointer<QuestionDialog> question = home->questionDialog();
    EXPECT_FALSE(question->isWindow());
    EXPECT_EQ(question->window(), &client.window());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(question->geometry(), home->rect());

    // Tab cycles through the question's buttons and never reaches the page under it.
    QWidget* ok = question->findChild<QPushButton*>("okButton");
    EXPECT_EQ(QApplication::focusWidget(), ok);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(question->isAncestorOf(QApplication::focusWidget()));
    }

    // Hidden in the tray, the question waits in the window, not on the desktop.
    client.window().hide();
    EXPECT_FALSE(question->isVisible());
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
    client.window().show();
    EXPECT_TRUE(question->isVisible());

    // A click beside the card, over the menu, closes the question and changes no page.
    const HomeScreen::Page before = home->shownPage();
    QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(5, question->height() / 2));
    EXPECT_TRUE(question.isNull() || !question->isVisible());
    EXPECT_EQ(home->shownPage(), before);
}

// The real autostart entry: written at the first start (and again at each start while it is on),
// and the Settings switch shows what is on disk at each start, whoever changed it.
TEST_F(ExtrasTest, TheStartAtLogOnSwitchFollowsTheRealEntry)
{
    QTemporaryDir config;
    client.log().autostartFolder = config.filePath("autostart");
    const QString entry = config.filePath("autostart/Orvane.desktop");
    client.app().openPreferences().setFlag("isFirst", true);
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    const QStringList lines = QString::fromUtf8(readFile(entry)).split(u'\n');
    const QString exec = "Exec=\"" + QCoreApplication::applicationFilePath() + "\" --background";
    EXPECT_TRUE(lines.contains(exec)) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.contains("Name=Orvane"));
    auto settingsSwitch = [&] { return home->findChild<QAbstractButton*>("launchAtStartup"); };
    EXPECT_TRUE(settingsSwitch()->isChecked());

    // An entry of an earlier version, without the argument, is written afresh at the next start.
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Orvane\nExec=\"" +
                         QCoreApplication::applicationFilePath().toUtf8() + "\"\n");
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(QString::fromUtf8(readFile(entry)).split(u'\n').contains(exec)) << readFile(entry).toStdString();
    EXPECT_TRUE(settingsSwitch()->isChecked());

    // Removed outside the client (the desktop's own settings): off at the next start.
    ASSERT_TRUE(QFile::remove(entry));
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(settingsSwitch()->isChecked());
    EXPECT_FALSE(QFile::exists(entry)); // only the first start writes it unasked

    // The switch writes and removes the entry, and the next start shows what it left.
    home->showPage(HomeScreen::Settings);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        settingsSwitch()->click();
        EXPECT_EQ(QFile::exists(entry), on);
        home = client.startSignedIn();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(settingsSwitch()->isChecked(), on);
        home->showPage(HomeScreen::Settings);
    }
}

// The Explore page as a user drives it: a typed temporary folder, Start New Task with each of its
// messages shown on the page, and Browse... remembered for the next start.
TEST_F(ExtrasTest, TheExplorePageDrivenByHand)
{
    constexpr qint64 GiB = qint64(1) << 30;
    client.log().volumes = VolumeList{}; // nothing chosen automatically
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    home->showPage(HomeScreen::Explore);
    auto* temporary = home->findChild<QLineEdit*>("temporaryPath");
    auto* temporaryError = home->findChild<QLabel*>("temporaryPathError");
    auto* destinationError = home->findChild<QLabel*>("destinationError");
    auto* start = home->findChild<QPushButton*>("startTaskButton");
    const auto shown = [](QLabel* label) { return label->isVisible() ? label->text() : QString(); };

    // Nothing typed, nothing chosen, no volume to choose from: the first missing folder is named.
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shown(temporaryError).isEmpty(); }));
    EXPECT_EQ(shown(temporaryError), ExploreState::temporaryPathEmpty);
    EXPECT_EQ(shown(destinationError), QString());

    // A temporary folder typed, still no destination.
    const QString tempRoot = QDir(volumes.path()).filePath("t");
    const QString destRoot = QDir(volumes.path()).filePath("d");
    const QString typed = tempRoot + "/scratch space";
    temporary->setFocus();
    QTest::keyClicks(temporary, typed);
    EXPECT_EQ(home->explore().temporaryPath(), typed);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(destinationError) == ExploreState::destinationEmpty; }))
        << shown(destinationError).toStdString();
    EXPECT_EQ(shown(temporaryError), QString());

    // A destination added with Add...; the volumes under the two folders decide.
    QDir().mkpath(destRoot + "/planets");
    client.log().pickedFolders = {destRoot + "/planets"};
    QTest::mouseClick(home->findChild<QPushButton*>("addDestinationButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home->explore().destination() == destRoot + "/planets"; }));

    const auto volumeAt = [](const QString& root, qint64 free) {
        return VolumeInfo{root, root, 2 * free, free, free, QString(), true, true};
    };
    const struct {
        const char* name;
        VolumeList volumes;
        QString temporaryMessage;
        QString destinationMessage;
    } cases[] = {
        {"temporary volume too small", {volumeAt(tempRoot, 200 * GiB), volumeAt(destRoot, 500 * GiB)},
         ExploreState::temporaryTooSmall, ""},
        {"destination volume too small", {volumeAt(tempRoot, 500 * GiB), volumeAt(destRoot, 100 * GiB)},
         "", ExploreState::destinationTooSmall},
        {"one volume for both, too small", {volumeAt(volumes.path(), 300 * GiB)}, ExploreState::sharedVolumeTooSmall, ""},
        {"room for the run", {volumeAt(tempRoot, 500 * GiB), volumeAt(destRoot, 500 * GiB)}, "", ""},
    };
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        client.log().volumes = test.volumes;
        const int tasksBefore = int(home->explore().tasks().size());
        QTest::mouseClick(start, Qt::LeftButton);
        const bool launches = test.temporaryMessage.isEmpty() && test.destinationMessage.isEmpty();
        EXPECT_TRUE(waitUntil([&] {
            return shown(temporaryError) == test.temporaryMessage && shown(destinationError) == test.destinationMessage &&
                   int(home->explore().tasks().size()) == tasksBefore + (launches ? 1 : 0);
        })) << shown(temporaryError).toStdString() << " / " << shown(destinationError).toStdString();
    }
    // The run started with the typed folder, which is not remembered: only Browse... is.
    ASSERT_EQ(home->explore().tasks().size(), 1u);
    EXPECT_EQ(client.app().openPreferences().getText("lastTempPath").value_or(QString()), QString());

    const QString browsed = QDir(volumes.path()).filePath("browsed 'tmp'");
    QDir().mkpath(browsed);
    client.log().pickedFolders = {browsed};
    QTest::mouseClick(home->findChild<QPushButton*>("browseButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return temporary->text() == browsed; }));
    EXPECT_EQ(client.app().openPreferences().getText("lastTempPath"), browsed);
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->findChild<QLineEdit*>("temporaryPath")->text(), browsed);
}

TEST_F(ExtrasTest, EscapeClosesTheQuestionsThatAClickOutsideWouldClose)
{
    client.app().openPreferences().setFlag("isFirst", true);
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->questionDialog() != nullptr; }));
    QPointer<QuestionDialog> question = home->questionDialog();
    QTest::keyClick(question->findChild<QPushButton*>("okButton"), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return question.isNull() || !question->isVisible(); }));
}

} // namespace
