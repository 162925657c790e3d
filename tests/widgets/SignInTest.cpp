#include "home/HomeScreen.h"
#include "shell/NewsChecker.h"
#include "shell/PreferenceStore.h"
#include "shell/SignInForm.h"
#include "shell/SignInPage.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"
#include "ui/NoticeLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

QJsonObject scenarioWith(const QString& key, const QJsonValue& value)
{
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert(key, value);
    return scenario;
}

QJsonObject signInAnswer(int status, const QString& body, const QString& contentType = "application/json")
{
    return scenarioWith("responses", QJsonObject{{"/api/signin", QJsonArray{QJsonObject{
                                          {"status", status}, {"body", body}, {"contentType", contentType}}}}});
}

int requestsTo(const DevService& service, const QString& path)
{
    int count = 0;
    for (const QJsonValue& request : service.requests())
        count += request.toObject().value("path").toString() == path;
    return count;
}

// The picture panel shows the picture, not its plain stand-in colour: a plain panel has a
// handful of colours across its middle, the picture hundreds.
bool showsPicture(QWidget* panel)
{
    const QImage shot = panel->grab().toImage();
    QSet<QRgb> colours;
    for (int y = shot.height() * 3 / 10; y < shot.height() * 6 / 10; y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    return colours.size() > 20;
}

struct SignInTest : ::testing::Test {
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};

    void SetUp() override { ASSERT_TRUE(service.isRunning()); }

    SignInForm& form() { return client.app().signInPage().form(); }
    void typeAndSignIn(const QString& name, const QString& key)
    {
        form().nameField()->setText(name);
        form().apiKeyField()->setText(key);
        QTest::mouseClick(form().signInButton(), Qt::LeftButton);
    }
    bool waitForNotice() { return waitUntil([&] { return !client.app().overlay().noticeText().isEmpty(); }); }
    // A news notice that has slid in: centred across the window, wholly inside it.
    static bool atRest(QWidget* notice)
    {
        const QWidget* host = notice->parentWidget();
        return notice->x() == (host->width() - notice->width()) / 2 && host->rect().contains(notice->geometry());
    }
    PreferenceStore& prefs() { return client.app().openPreferences(); }
};

TEST_F(SignInTest, AManualSignInSendsTheFieldsAsTypedStoresThemAndOpensHome)
{
    QJsonObject scenario = signInAnswer(500, R"({"success": true})"); // status is not examined
    scenario.insert("accounts", QJsonObject{{" ann ", "orv-key-7f3a"}}); // so the first poll accepts
    service.setScenario(scenario);
    client.start();
    EXPECT_EQ(client.topPageName(), "signInPage");
    EXPECT_EQ(form().apiKeyField()->echoMode(), QLineEdit::Password);

    typeAndSignIn(" ann ", "orv-key-7f3a");
    EXPECT_TRUE(client.app().overlay().isBusy());
    ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    EXPECT_TRUE(waitUntil([&] { return !client.app().overlay().isBusy(); }));
    EXPECT_EQ(client.app().credentials().userName, " ann ");
    EXPECT_TRUE(form().nameField()->text().isEmpty());
    EXPECT_TRUE(form().apiKeyField()->text().isEmpty());
    EXPECT_EQ(prefs().getText("username"), " ann ");
    EXPECT_EQ(prefs().getText("apikey"), "orv-key-7f3a");
    EXPECT_FALSE(readFile(client.appSupportFolder() + "/preferences.json").contains("orv-key-7f3a"));
    QJsonObject sent;
    for (const QJsonValue& request : service.requests())
        if (request.toObject().value("path") == "/api/signin")
            sent = request.toObject();
    EXPECT_EQ(sent.value("bodyText").toString(), R"({"username":" ann ","apikey":"orv-key-7f3a"})");
    EXPECT_EQ(client.log().relaxDiskTimeoutRuns, 0); // only an automatic sign-in relaxes it
}

TEST_F(SignInTest, WhileASignInRunsTheKeyboardCannotReachThePageAndHomeIsOpenedOnce)
{
    QJsonObject scenario = scenarioWith("responses", QJsonObject{{"/api/signin", QJsonArray{QJsonObject{
        {"body", R"({"success": true})"}, {"delay", 0.6}, {"repeat", true}}}}});
    service.setScenario(scenario);
    client.start();
    typeAndSignIn(DevService::demoName(), DevService::demoKey());
    ASSERT_TRUE(client.app().overlay().isBusy());

    // Tab, Enter and Space while the request runs: none of them reaches a field or the button.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Enter}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_FALSE(form().isAncestorOf(focus)) << focus->objectName().toStdString();
        QTest::keyClick(focus, key);
    }
    ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    QTest::qWait(1500); // long enough for a second answer to have come
    EXPECT_EQ(requestsTo(service, "/api/signin"), 1);
    EXPECT_EQ(client.app().findChildren<HomeScreen*>().size(), 1);

    // The page table itself keeps "home" on the stack once.
    QWidget* home = client.app().topPage();
    EXPECT_EQ(client.app().pushNamed("home"), nullptr);
    EXPECT_EQ(client.app().topPage(), home);
    EXPECT_EQ(client.app().findChildren<HomeScreen*>().size(), 1);
}

TEST_F(SignInTest, ManualFailuresShowTheirMessageAndKeepTheFields)
{
    const struct {
        QJsonObject scenario;
        const char* message;
    } cases[] = {
        {DevService::basicScenario(), SignInPage::manualRejection},
        {signInAnswer(200, R"({"success": "true"})"), SignInPage::manualRejection},
        {signInAnswer(502, "<html>Bad gateway</html>", "text/html"), SignInPage::networkError},
        {signInAnswer(200, R"(["success"])"), SignInPage::networkError},
    };
    client.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        service.setScenario(c.scenario);
        typeAndSignIn("ann", "wrong key");
        ASSERT_TRUE(waitForNotice());
        EXPECT_EQ(client.app().overlay().noticeText(), QString::fromUtf8(c.message));
        EXPECT_EQ(client.topPageName(), "signInPage");
        EXPECT_EQ(form().nameField()->text(), "ann");
        EXPECT_EQ(form().apiKeyField()->text(), "wrong key");
        EXPECT_EQ(client.app().credentials().apiKey, "wrong key");
        EXPECT_FALSE(prefs().getText("username").has_value());
        client.app().overlay().hideBusy();
        ASSERT_TRUE(waitUntil([&] { return client.app().overlay().noticeText().isEmpty(); }));
    }
    // Empty fields are sent as empty texts.
    service.setScenario(DevService::basicScenario());
    typeAndSignIn("", "");
    ASSERT_TRUE(waitForNotice());
    EXPECT_EQ(service.requests().last().toObject().value("bodyText").toString(),
              R"({"username":"","apikey":""})");
}

TEST_F(SignInTest, AutomaticSignInWithStoredCredentials)
{
    // Accepted: home opens and the disk idle time-out is relaxed once.
    client.start();
    client.storeDemoAccount();
    client.start();
    EXPECT_EQ(client.topPageName(), "homeScreen");
    EXPECT_EQ(client.log().relaxDiskTimeoutRuns, 1);

    // Rejected: the short message, the stored credentials stay, the fields stay empty.
    service.setScenario(signInAnswer(200, R"({"success": false})"));
    client.start();
    EXPECT_EQ(client.topPageName(), "signInPage");
    EXPECT_EQ(client.app().overlay().noticeText(), QString::fromUtf8(SignInPage::automaticRejection));
    EXPECT_EQ(prefs().getText("apikey"), DevService::demoKey());
    EXPECT_TRUE(form().nameField()->text().isEmpty());
    // The picture, held back while the page expected to move on, shows once it stays.
    EXPECT_TRUE(showsPicture(client.app().signInPage().findChild<QWidget*>("picturePanel")));

    // Accepted, but the system program cannot run: home is open and "Network Error" shows.
    service.setScenario(DevService::basicScenario());
    client.log().relaxDiskTimeoutFails = true;
    client.start();
    EXPECT_EQ(client.topPageName(), "homeScreen");
    EXPECT_EQ(client.notices(), QStringList{QString::fromUtf8(SignInPage::networkError)});
}

TEST_F(SignInTest, OnlyOneStoredCredentialMeansNoAutomaticSignInAndNoMessage)
{
    client.start();
    prefs().setText("username", DevService::demoName());
    prefs().setText("apikey", QString());
    client.start();
    EXPECT_EQ(client.topPageName(), "signInPage");
    EXPECT_EQ(requestsTo(service, "/api/signin"), 0);
    EXPECT_TRUE(client.app().overlay().noticeText().isEmpty());
}

// A keyring stand-in that counts how often it is asked and answers once the test lets it.
struct ScriptedKeyring {
    struct Shared {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        std::atomic<int> asks = 0;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    QByteArray key = QByteArray(32, 'K');

    AesGcmSealer::KeyringKeySource source() const
    {
        return [shared = shared, key = key]() -> std::optional<QByteArray> {
            ++shared->asks;
            std::unique_lock lock(shared->mutex);
            shared->released.wait(lock, [&] { return shared->open; });
            return key;
        };
    }
    void answer()
    {
        std::lock_guard lock(shared->mutex);
        shared->open = true;
        shared->released.notify_all();
    }
    void holdBack()
    {
        std::lock_guard lock(shared->mutex);
        shared->open = false;
    }
    int asks() const { return shared->asks; }
};

struct KeyringSignInTest : SignInTest {
    ScriptedKeyring keyring;

    void SetUp() override
    {
        SignInTest::SetUp();
        client.log().keyring = keyring.source();
    }
    ~KeyringSignInTest() override { keyring.answer(); } // no worker is left waiting
    // ann's sign-in stored under the keyring's key, as a start whose keyring answered leaves it.
    void storeUnderKeyring()
    {
        keyring.answer();
        client.start();
        const QFuture<void> prepared = client.app().platform().sealer->prepare();
        ASSERT_TRUE(waitUntil([&] { return prepared.isFinished(); }));
        client.storeDemoAccount();
        ASSERT_TRUE(client.app().openPreferences().needsPreparedSealer("apikey"));
        keyring.holdBack();
    }
};

// The start waits for the keyring with the form live: a sign-in typed meanwhile is the one that
// counts, and the stored one does not run after it.
TEST_F(KeyringSignInTest, ASignInTypedWhileTheStartWaitsForTheKeyringIsTheOneThatHolds)
{
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("accounts", QJsonObject{{DevService::demoName(), DevService::demoKey()}, {"bob", "orv-bob"}});
    service.setScenario(scenario);
    storeUnderKeyring();
    const int signInsBefore = requestsTo(service, "/api/signin");
    client.begin();
    ASSERT_TRUE(waitUntil([&] { return keyring.asks() == 2; })); // this start asks
    typeAndSignIn("bob", "orv-bob");
    // Accepted; it waits for the keyring to seal the key. A second press starts nothing.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(service, "/api/signin") == signInsBefore + 1 &&
                                       !client.app().overlay().isBusy(); }));
    QTest::mouseClick(form().signInButton(), Qt::LeftButton);
    keyring.answer();
    ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    ASSERT_TRUE(waitUntil([&] { return client.app().signInPage().started(); }));
    EXPECT_EQ(requestsTo(service, "/api/signin"), signInsBefore + 1);
    EXPECT_EQ(client.app().credentials().userName, "bob");
    EXPECT_EQ(prefs().getText("username"), "bob");
    EXPECT_EQ(prefs().getText("apikey"), "orv-bob");
    EXPECT_TRUE(client.notices().isEmpty()) << client.notices().join(", ").toStdString();
}

// A keyring unlocked after the start stopped waiting still signs the stored account in.
TEST_F(KeyringSignInTest, AKeyThatComesAfterTheWaitStillSignsIn)
{
    storeUnderKeyring();
    client.log().keyringDeadline = std::chrono::milliseconds(300);
    client.start(); // waits until the start has gone on without the key
    ASSERT_TRUE(client.app().signInPage().started());
    EXPECT_EQ(client.topPageName(), "signInPage");
    keyring.answer();
    EXPECT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    EXPECT_EQ(client.app().credentials().apiKey, DevService::demoKey());
}

// The keyring may prompt: it is asked only when a value it sealed is to be opened or a key is
// to be sealed, never by starts with nothing to open nor by sign-out.
TEST_F(KeyringSignInTest, TheKeyringIsAskedOnlyToOpenOrSealAKey)
{
    keyring.answer();
    client.start();
    client.start();
    EXPECT_EQ(keyring.asks(), 0) << "starts with nothing stored";
    typeAndSignIn(DevService::demoName(), DevService::demoKey());
    ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    EXPECT_EQ(keyring.asks(), 1) << "the typed key sealed";
    ASSERT_TRUE(prefs().needsPreparedSealer("apikey"));

    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(keyring.asks(), 2) << "the stored key opened";
    home->signOut();
    client.start();
    EXPECT_EQ(keyring.asks(), 2) << "sign-out and the start after it";
}

TEST_F(SignInTest, ThePictureGoesAboveTheFormAt730AndBesideItAt731)
{
    client.start();
    SignInPage& page = client.app().signInPage();
    auto* picture = page.findChild<QWidget*>("picturePanel");
    auto* formArea = page.findChild<QWidget*>("formArea");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(formArea, nullptr);
    for (const int width : {730, 731}) {
        SCOPED_TRACE(width);
        client.window().resize(width, 600);
        const bool narrow = width <= SignInPage::narrowWidth;
        // The layouts settle after the resize: wait for the arrangement, then look at it.
        const auto arranged = [&] {
            if (page.isNarrow() != narrow)
                return false;
            return narrow ? picture->geometry().bottom() < formArea->geometry().top() &&
                                picture->height() == qRound(page.height() * 0.4)
                          : picture->geometry().left() > formArea->geometry().left() &&
                                std::abs(picture->width() - formArea->width()) <= 1;
        };
        EXPECT_TRUE(waitUntil(arranged)) << "picture " << picture->geometry().x() << "," << picture->geometry().y()
                                         << " " << picture->width() << "x" << picture->height() << ", form "
                                         << formArea->geometry().x() << "," << formArea->geometry().y() << " "
                                         << formArea->width() << "x" << formArea->height();
    }
}

TEST_F(SignInTest, ApplyNowOpensTheKeyPageWithTheShippedInviteCode)
{
    client.start();
    auto* line = client.app().signInPage().findChild<QLabel*>("applyLine");
    ASSERT_NE(line, nullptr);
    emit line->linkActivated("apply");
    ASSERT_EQ(client.log().openedUrls.size(), 1);
    EXPECT_EQ(client.log().openedUrls[0].toString(),
              service.url().toString() + "/user/apikey?invite=ORV-FOUNDERS");
}

struct NewsTest : SignInTest {};

TEST_F(NewsTest, ANoticeIsShownOnceAndNotAgainAfterARestart)
{
    service.setScenario(scenarioWith("news", QJsonObject{{"id", "n-1"}, {"title", "Double crystals"},
                                                         {"action", "Read more"},
                                                         {"url", "https://example.org/news/1"}}));
    client.start();
    ASSERT_EQ(client.app().notices().notices().size(), 1);
    QWidget* notice = client.app().notices().notices().first();
    EXPECT_EQ(notice->findChild<QLabel*>("noticeTitle")->text(), "Double crystals");
    auto* action = notice->findChild<QPushButton*>("noticeAction");
    EXPECT_EQ(action->text(), "Read more");
    EXPECT_EQ(prefs().getText("newsID"), "n-1");
    const QJsonObject request = service.requests().last().toObject();
    EXPECT_EQ(request.value("bodyText").toString(), R"({"ext":"exe","version":"1.0.5"})");

    // The action closes the notice and opens its page; the page underneath stays.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_TRUE(client.app().notices().notices().isEmpty());
    ASSERT_EQ(client.log().openedUrls.size(), 1);
    EXPECT_EQ(client.log().openedUrls[0], QUrl("https://example.org/news/1"));
    EXPECT_EQ(client.topPageName(), "signInPage");

    client.start(); // a new run: the same notice is not shown again
    EXPECT_EQ(requestsTo(service, "/api/news"), 2);
    EXPECT_TRUE(client.app().notices().notices().isEmpty());
}

TEST_F(NewsTest, ANoticeShownAtStartStaysAboveTheHomeScreenOpenedAfterIt)
{
    service.setScenario(scenarioWith("news", QJsonObject{{"id", "n-3"}, {"title", "Maintenance tonight"},
                                                         {"action", "Details"}, {"url", "https://example.org/n/3"}}));
    client.start();
    ASSERT_EQ(client.app().notices().notices().size(), 1);
    QPointer<QWidget> notice = client.app().notices().notices().first();
    typeAndSignIn(DevService::demoName(), DevService::demoKey());
    ASSERT_TRUE(waitUntil([&] { return client.topPageName() == "homeScreen"; }));
    ASSERT_TRUE(waitUntil([&] { return !client.app().overlay().isBusy(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil([&] { return atRest(notice); }));

    // What a click on the notice's close control lands on is that control, not the page.
    auto* closeButton = notice->findChild<QWidget*>("noticeClose");
    const QPoint spot = closeButton->mapTo(&client.app(), closeButton->rect().center());
    EXPECT_EQ(client.app().childAt(spot), closeButton);
    EXPECT_TRUE(notice->isVisible());

    // The sign-in page shown again by Sign Out stays under it as well.
    qobject_cast<HomeScreen*>(client.app().topPage())->signOut();
    ASSERT_EQ(client.topPageName(), "signInPage");
    EXPECT_EQ(client.app().childAt(spot), closeButton);
}

TEST_F(NewsTest, TheServiceTextsAreShownAsWrittenAndOnlyWebAddressesAreOpened)
{
    const struct {
        const char* url;
        bool opened;
    } cases[] = {{"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"HTTPS://example.org/a", true},
                 {"http://example.org/b", true}};
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        service.setScenario(scenarioWith("news", QJsonObject{{"id", QString::number(++id)}, {"title", "<b>Bold</b> & <i>x</i>"},
                                                             {"action", "Q&A"}, {"url", c.url}}));
        client.log().openedUrls.clear();
        client.start();
        ASSERT_EQ(client.app().notices().notices().size(), 1);
        QWidget* notice = client.app().notices().notices().first();
        auto* title = notice->findChild<QLabel*>("noticeTitle");
        auto* action = notice->findChild<QPushButton*>("noticeAction");
        // What a reader (or a screen reader) gets: the texts as the service wrote them.
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(action)->text(QAccessible::Name), "Q&A");
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
        QTest::mouseClick(action, Qt::LeftButton);
        EXPECT_EQ(client.log().openedUrls.size(), c.opened ? 1 : 0);
    }
}

TEST_F(NewsTest, AHugeIdAndTitleAreCutAndTheCutIdStillMatchesNextTime)
{
    const QString id(100000, u'i'); // both within the cap on a whole answer
    service.setScenario(scenarioWith("news", QJsonObject{{"id", id}, {"title", QString(100000, u't')},
                                                         {"action", "Go"}, {"url", "https://example.org"}}));
    client.start();
    ASSERT_EQ(client.app().notices().notices().size(), 1);
    EXPECT_LE(client.app().notices().notices().first()->findChild<QLabel*>("noticeTitle")->text().size(), 1024);
    EXPECT_LT(readFile(client.appSupportFolder() + "/preferences.json").size(), 4096);
    client.start(); // the same news: not shown again
    EXPECT_TRUE(client.app().notices().notices().isEmpty());
}

TEST_F(NewsTest, AnswersWithoutATextIdShowNothingAndStoreNothing)
{
    const QJsonValue answers[] = {
        QJsonValue::Null, // the service answers {}
        QJsonObject{{"id", 7}, {"title", "t"}, {"action", "a"}, {"url", "https://example.org"}},
    };
    for (const QJsonValue& news : answers) {
        service.setScenario(scenarioWith("news", news));
        client.start();
        EXPECT_TRUE(client.app().notices().notices().isEmpty());
        EXPECT_FALSE(prefs().getText("newsID").has_value());
    }
    // A title of the wrong type: the id is taken up, the notice is lost.
    service.setScenario(scenarioWith("news", QJsonObject{{"id", "n-2"}, {"title", 5}, {"action", "a"}}));
    client.start();
    EXPECT_TRUE(client.app().notices().notices().isEmpty());
    EXPECT_EQ(prefs().getText("newsID"), "n-2");
}

TEST_F(NewsTest, TheTimerChecksAgainAndNoticesStack)
{
    ClientConfig config;
    config.newsInterval = std::chrono::milliseconds(300);
    service.setScenario(scenarioWith("news", QJsonObject{{"id", "a"}, {"title", "First"}, {"action", "Go"}, {"url", "x:"}}));
    client.start(config);
    ASSERT_EQ(client.app().notices().notices().size(), 1);
    service.setScenario(scenarioWith("news", QJsonObject{{"id", "b"}, {"title", "Second"}, {"action", "Go"}, {"url", "x:"}}));
    ASSERT_TRUE(waitUntil([&] { return client.app().notices().notices().size() == 2; }));
    const auto notices = client.app().notices().notices();
    // Both slide in from the right edge to rest centred at the bottom, the later one above.
    ASSERT_TRUE(waitUntil([&] { return atRest(notices[0]) && atRest(notices[1]); }))
        << notices[0]->x() << " " << notices[1]->x();
    EXPECT_LT(notices[1]->geometry().bottom(), notices[0]->geometry().top());
    EXPECT_TRUE(notices[0]->parentWidget()->rect().contains(notices[0]->geometry()));
}

} // namespace
