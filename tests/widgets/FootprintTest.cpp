// What the client gives back to the system, and that a window closed to the tray comes back
// exactly as it was.
#include "home/HomeScreen.h"
#include "mining/StatusPoll.h"
#include "shell/FootprintKeeper.h"
#include "shell/SignInForm.h"
#include "shell/SignInPage.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QBackingStore>
#include <QLineEdit>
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

} // namespace
