#include "home/HomeScreen.h"
#include "platform/SystemTray.h"
#include "platform/WindowManager.h"
#include "shell/SignInPage.h"
#include "shell/TrayDialogs.h"
#include "shell/WindowBehaviour.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"

#include <QGuiApplication>
#include <QScreen>

#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// No account is stored here, so SetUp ends on the sign-in page. A test that needs the home screen
// stores the account and starts again.
struct TrayTest : ::testing::Test {
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};

    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        client.start();
    }
    // Looked up at each call and not kept, because client.start() can replace the objects behind
    // it. The same goes for tray().
    WindowBehaviour& behaviour() { return *client.app().signInPage().windowBehaviour(); }
    FakeTray& tray() { return *fakeTrayOf(client.app().platform()); }
    void closeWindow() { client.window().close(); }
    // Finds the button by its object name, such as "dialogButton1" for index 1. The index must
    // exist, since the result is used unchecked. click() runs the handlers before it returns, so
    // callers check the outcome without waiting.
    void clickDialogButton(MessageDialog* dialog, int index)
    {
        dialog->findChild<QPushButton*>(QStringLiteral("dialogButton%1").arg(index))->click();
    }
};

// A client started at log-on only prepares its window; whatever its size meanwhile, the first
// reveal (the tray icon, a later start) brings it up as a first show would. Later reveals keep the
// size the user gave it.
TEST(WindowManagerTest, AWindowNeverShownComesUpAtTheStartSizeAtItsFirstReveal)
{
    QWidget window;
    WindowManager manager(&window);
    manager.prepare();
    EXPECT_FALSE(window.isVisible());
    // The start size, as far as the screen has room for it with the frame: the offscreen
    // platform's screen is 800 pixels wide.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize prepared = window.size();
    EXPECT_EQ(prepared.height(), WindowManager::startSize.height());
    EXPECT_LT(prepared.width(), WindowManager::startSize.width());
    EXPECT_TRUE(area.contains(window.frameGeometry())) << area.width() << " x " << area.height();
    window.resize(300, 200);
    manager.reveal();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), prepared);
    EXPECT_EQ(window.windowTitle(), "Orvane");

    window.resize(640, 480);
    manager.hide();
    manager.reveal();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(640, 480));
}

// The tray icon keeps the small images of its file, each drawn as the file has it, and not the
// large one; a file of large images only still gives an icon.
TEST(TrayIconTest, KeepsTheSmallImagesOfTheFileAsTheyAre)
{
    const QString file = stagePath(QStringLiteral("data/tessel_assets/images/tray_icon.ico"));
    const QIcon icon = SystemTray::iconFromFile(file);
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {20, 20}, {24, 24}, {32, 32}, {40, 40}, {48, 48}}));
    const auto readImage = [&](int index) {
        QImageReader reader(file);
        reader.jumpToImage(index);
        return reader.read();
    };
    const auto imageOfFile = [&](int index) { return readImage(index).convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    const auto pixels = [](const QIcon& of, int side) {
        return of.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    ASSERT_EQ(imageOfFile(3).size(), QSize(32, 32));
    EXPECT_EQ(pixels(icon, 32), imageOfFile(3));

    // Windows' tray shows the small-icon size (16 px at 100 %, 20 at 125 %, 24 at 150 %, 32 at
    // 200 %, 40 at 250 %): the one image drawn for it, alone, so that Qt, which asks the icon at
    // that size and multiplies by the scale again, finds nothing larger to resample.
    const std::pair<int, int> sideAndImage[] = {{16, 0}, {20, 1}, {24, 2}, {32, 3}, {40, 4}};
    for (const auto& [side, index] : sideAndImage) {
        SCOPED_TRACE(side);
        const QIcon sized = SystemTray::iconFromFile(file, side);
        EXPECT_EQ(sized.availableSizes(), QList<QSize>{QSize(side, side)});
        EXPECT_EQ(pixels(sized, side), imageOfFile(index));
        EXPECT_EQ(sized.pixmap(sized.actualSize(QSize(side, side)), 1.5).size(), QSize(side, side));
    }
    // A size the file has no image for: the next larger one, shrunk.
    const QIcon between = SystemTray::iconFromFile(file, 36);
    EXPECT_EQ(between.availableSizes(), QList<QSize>{QSize(36, 36)});
    EXPECT_EQ(pixels(between, 36), readImage(4)
                                        .scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied));

    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.png"));
    QImage picture(128, 128, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(large));
    EXPECT_EQ(SystemTray::iconFromFile(large).availableSizes(), QList<QSize>{QSize(128, 128)});
    EXPECT_TRUE(SystemTray::iconFromFile(dir.filePath(QStringLiteral("missing.ico"))).isNull());
}

TEST_F(TrayTest, TheIconIsSetUpAndTheFirstCloseExplainsBeforeHiding)
{
    EXPECT_TRUE(client.log().trayShown);
    EXPECT_EQ(client.log().trayToolTip, "Orvane");
    // Menu entries are logged as key and label joined by a colon; the middle entry has neither.
    EXPECT_EQ(client.log().trayMenu, (QStringList{"show:Show Window", ":", "exit:Exit"}));
    EXPECT_TRUE(tray().iconPath.endsWith("data/tessel_assets/images/tray_icon.ico"));

    closeWindow();
    closeWindow(); // a second close while the explanation is up adds nothing
    ASSERT_NE(behaviour().minimizeDialog(), nullptr);
    // Dialogs are counted under both the app and the window, so a second one is found whichever of
    // them is its parent.
    EXPECT_EQ(client.app().findChildren<MessageDialog*>().size() + client.window().findChildren<MessageDialog*>().size(), 1);
    EXPECT_EQ(behaviour().minimizeDialog()->findChild<QLabel*>("dialogTitle")->text(),
              "This app will be minimized to the system tray.");
    EXPECT_TRUE(client.window().isVisible());
    clickDialogButton(behaviour().minimizeDialog(), 1); // OK
    EXPECT_FALSE(client.window().isVisible());
    EXPECT_TRUE(client.log().trayShown);
    EXPECT_FALSE(behaviour().closeDialogShowing());

    // The icon brings the window back; the next close explains again.
    tray().pressLeftButton();
    EXPECT_TRUE(client.window().isVisible());
    closeWindow();
    ASSERT_TRUE(behaviour().closeDialogShowing());
    clickDialogButton(behaviour().minimizeDialog(), 0); // Never Show Again
    EXPECT_FALSE(client.window().isVisible());
    // Button 0 hides the window like OK does, but also stores this flag, which later closes read
    // to skip the explanation.
    EXPECT_EQ(client.app().openPreferences().getFlag("showMinimized"), true);

    // From then on, also in a new process, the close hides at once.
    client.start();
    ASSERT_TRUE(client.window().isVisible());
    closeWindow();
    EXPECT_FALSE(client.window().isVisible());
    EXPECT_FALSE(behaviour().closeDialogShowing());
    tray().choose(WindowBehaviour::showKey);
    EXPECT_TRUE(client.window().isVisible());
}

TEST_F(TrayTest, ExitEndsAtOnceWhenNobodyIsSignedInAndAsksOnceOtherwise)
{
    tray().choose(WindowBehaviour::exitKey);
    EXPECT_EQ(client.log().endAllDaemonsRuns, 1);
    EXPECT_EQ(client.exitRequests(), 1);
    EXPECT_FALSE(client.log().trayShown);
    // The icon goes first: the daemons' end may take a while, and no icon offers a client that is ending.
    EXPECT_EQ(client.log().exitSteps, (QStringList{"tray removed", "daemons ended"}));

    client.storeDemoAccount();
    client.start();
    auto* home = qobject_cast<HomeScreen*>(client.app().topPage());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->startFinished(); }));
    // Hidden on purpose: the exit question must bring the window up, or the user would never see
    // what is being asked.
    client.window().hide();
    tray().choose(WindowBehaviour::exitKey);
    tray().choose(WindowBehaviour::exitKey);
    EXPECT_TRUE(client.window().isVisible());
    ASSERT_NE(behaviour().exitDialog(), nullptr);
    EXPECT_TRUE(behaviour().exitDialog()->isVisible());
    EXPECT_EQ(client.window().findChildren<MessageDialog*>().size(), 1);
    QStringList texts;
    for (QLabel* label : behaviour().exitDialog()->findChildren<QLabel*>("dialogText"))
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"You won't get any crystals while the planets are offline.",
                                  "All the tasks will be terminated."}));
    // Still the one run from the signed-out exit above: asking alone ends no daemon, and neither
    // does Cancel.
    EXPECT_EQ(client.log().endAllDaemonsRuns, 1);

    clickDialogButton(behaviour().exitDialog(), 0); // Cancel
    EXPECT_FALSE(behaviour().exitDialogShowing());
    EXPECT_EQ(client.log().endAllDaemonsRuns, 1);
    // Asks anew, which shows that Cancel leaves the question usable. The exit count is 0 because
    // it restarted with the client.
    tray().choose(WindowBehaviour::exitKey);
    EXPECT_EQ(client.exitRequests(), 0);
    // The log still holds the two steps of the first exit; without clearing, the comparison below
    // would see four.
    client.log().exitSteps.clear();
    clickDialogButton(behaviour().exitDialog(), 1); // OK
    EXPECT_EQ(client.log().endAllDaemonsRuns, 2);
    EXPECT_EQ(client.exitRequests(), 1);
    EXPECT_EQ(client.log().exitSteps, (QStringList{"tray removed", "daemons ended"}));
}

TEST_F(TrayTest, WithoutATrayTheCloseMinimizesAndTheIconComesWithTheTray)
{
    client.log().trayAvailable = false;
    // SetUp's start already set this to true, so it is reset to show that a start without a tray
    // puts up no icon.
    client.log().trayShown = false;
    client.start();
    // With the explanation switched off, the close acts at once, so the test sees the bare choice
    // between minimizing and hiding.
    client.app().openPreferences().setFlag("showMinimized", true);
    EXPECT_FALSE(client.log().trayShown);
    closeWindow();
    // Minimized, not hidden: without an icon, a hidden window would leave the user no way to bring
    // it back.
    EXPECT_TRUE(client.window().isMinimized());
    tray().appear();
    EXPECT_TRUE(client.log().trayShown);
    // Undoes the minimizing first, so that the next close starts from a normal window and its
    // hiding can be told apart.
    client.window().showNormal();
    closeWindow();
    EXPECT_FALSE(client.window().isVisible());
}

} // namespace
