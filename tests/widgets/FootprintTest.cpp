// What the client gives back to the system, and that a window closed to the tray comes back
// exactly as it was.
#include "home/HomeScreen.h"
#include "mining/StatusPoll.h"
#include "shell/FootprintKeeper.h"
#include "shell/SignInForm.h"
#include "shell/SignInPage.h"
#include "shell/TrayDialogs.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QBackingStore>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct FootprintTest : ::testing::Test {
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};

    void SetUp() override { ASSERT_TRUE(service.isRunning()); }
    QStringList& steps() { return client.log().workingSetSteps; }
};

// What the window shows, as its image was last put on the screen.
QImage onScreen(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

TEST_F(FootprintTest, InTheTrayTheWindowLetsGoOfItsImageAndComesBackTheSame)
{
    QApplication::setCursorFlashTime(0); // a caret that blinks would change the picture
    client.start();
    client.app().openPreferences().setFlag("showMinimized", true);
    // The sign-in page's start is done with the window in sight: only the free heap goes back.
    EXPECT_EQ(steps(), QStringList{"heap"});
    QLineEdit* name = client.app().signInPage().form().nameField();
    QTest::keyClicks(name, "ann");
    QWidget& window = client.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Which window is active after a show is the window manager's doing, and the offscreen
    // platform has none: the picture is compared without a focused field.
    name->clearFocus();
    QTest::qWait(300);
    const QImage before = onScreen(window);
    ASSERT_FALSE(before.isNull());

    steps().clear();
    window.close(); // the close button: to the tray at once
    ASSERT_FALSE(window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !steps().isEmpty(); }));
    EXPECT_EQ(steps(), QStringList{"trim"});
    EXPECT_EQ(window.backingStore()->size(), QSize(1, 1)); // the window's image is gone
    EXPECT_TRUE(onScreen(window).isNull());
    // Work done in the tray (a poll) gives back what it brought in.
    client.app().footprint().workDone();
    EXPECT_EQ(steps(), (QStringList{"trim", "trim"}));

    fakeTrayOf(client.app().platform())->pressLeftButton();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return onScreen(window).size() == before.size(); }));
    QTest::qWait(300);
    EXPECT_TRUE(onScreen(window) == before);
    EXPECT_EQ(name->text(), "ann");
    client.app().footprint().workDone();
    EXPECT_EQ(steps().last(), "heap");
}

TEST_F(FootprintTest, TheSignedInStartEndsWithATrimAndShownPollsGiveBackTheHeap)
{
    client.start();
    client.storeDemoAccount();
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return client.app().signInPage().started(); }));
    EXPECT_EQ(steps().count("trim"), 1);
    EXPECT_TRUE(steps().contains("heap"));
    // A poll with the window in sight gives back only the free heap.
    steps().clear();
    runTask(home->statusPoll().runStatusPoll());
    EXPECT_EQ(steps(), QStringList{"heap"});
}

// The application style sheet, and all Qt keeps per widget for it, is let go while the client
// waits in the tray. A dialog shown from the tray and the window shown again are drawn with it,
// exactly as before.
TEST_F(FootprintTest, InTheTrayTheStyleSheetIsLetGoAndEveryWindowShowsWithItAgain)
{
    qApp->setStyleSheet(Theme::styleSheet());
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    QApplication::setCursorFlashTime(0);
    client.start();
    client.app().openPreferences().setFlag("showMinimized", true); // the first close's notice seen
    client.storeDemoAccount();
    ASSERT_NE(client.startSignedIn(), nullptr);
    QWidget& window = client.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    const QImage before = onScreen(window);
    ASSERT_FALSE(before.isNull());
    const auto dialogPicture = [] {
        MessageDialog dialog(QString(), TrayDialogs::exitTitle, QString(), {TrayDialogs::exitText1, TrayDialogs::exitText2},
                             {"Cancel", "Exit"}, nullptr);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100);
        return onScreen(dialog);
    };
    const QImage dialogBefore = dialogPicture();

    steps().clear();
    window.close();
    ASSERT_TRUE(waitUntil([&] { return !steps().isEmpty(); }));
    EXPECT_TRUE(client.app().footprint().styleSheetReleased());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    const QImage dialogAfter = dialogPicture();
    EXPECT_TRUE(dialogAfter == dialogBefore);
    EXPECT_EQ(qApp->styleSheet(), Theme::styleSheet());
    client.app().footprint().workDone(); // a poll in the tray, the dialog gone
    EXPECT_TRUE(client.app().footprint().styleSheetReleased());

    fakeTrayOf(client.app().platform())->pressLeftButton();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(client.app().footprint().styleSheetReleased());
    ASSERT_TRUE(waitUntil([&] { return onScreen(window).size() == before.size(); }));
    QTest::qWait(300);
    EXPECT_TRUE(onScreen(window) == before);
}

} // namespace
