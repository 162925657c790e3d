#include "home/HomeScreen.h"
#include "mining/StatusPoll.h"
#include "mining/UpdateDialog.h"
#include "mining/UpdateOffer.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QFileInfo>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QByteArray installerBytes = QByteArray("#!/bin/sh\necho \"$#\" > \"$0.ran\"\n") + QByteArray(3 << 20, 'x');

QString sha1Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The installer's way (Windows): downloaded, verified and run. Linux only tells of the version.
struct UpdateTest : ::testing::Test {
    QTemporaryDir dir;
    QString served = dir.filePath("served-installer");
    DevService service{DevService::basicScenario()};
    ClientHarness client{service.url()};
    QString installer = QDir(client.downloadsFolder()).filePath("Orvane_Setup.exe");

    void SetUp() override
    {
        ASSERT_TRUE(service.isRunning());
        client.log().runsServiceInstaller = true;
        writeFile(served, installerBytes);
        client.start();
        client.storeDemoAccount();
    }

    void offer(QJsonObject update)
    {
        QJsonObject scenario = DevService::basicScenario();
        if (!update.contains("fileBytes"))
            update.insert("file", served);
        scenario.insert("update", update);
        service.setScenario(scenario);
    }
    int downloads() const
    {
        int count = 0;
        for (const QJsonValue& request : service.requests())
            count += request.toObject().value("path") == "/download/Orvane_Setup.exe";
        return count;
    }
    // Files of the Downloads folder this process holds open: a download's partial file, which on
    // Linux stays unnamed (O_TMPFILE) until the installer is whole.
    int openInDownloads() const
    {
        const QString folder = QDir(client.downloadsFolder()).canonicalPath() + QLatin1Char('/');
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
            if (length > 0)
                count += QString::fromLocal8Bit(target, int(length)).startsWith(folder);
        }
        return count;
    }
    // Only the installer itself may sit in the Downloads folder, never a partial one.
    QStringList downloadsContent() const
    {
        return QDir(client.downloadsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList dialogButtons(HomeScreen* home) const
    {
        QStringList names;
        for (QPushButton* button : home->updateDialog()->findChildren<QPushButton*>())
            names << button->text();
        return names;
    }
};

TEST_F(UpdateTest, AnAnnouncedVersionIsDownloadedVerifiedAndOfferedAboveAShownWindow)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->updateDialog(), nullptr);
    client.window().hide(); // in the tray when the announcement comes
    offer({{"newversion", "1.1.0"}, {"changelog", "Faster exploring."}});
    home->statusPoll().runStatusPoll(false);
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    EXPECT_TRUE(client.window().isVisible());
    EXPECT_TRUE(home->updateDialog()->isModal());
    EXPECT_EQ(readFile(installer), installerBytes);
    EXPECT_EQ(downloadsContent(), QStringList{"Orvane_Setup.exe"});
    EXPECT_EQ(home->updateDialog()->findChild<QLabel*>("newVersion")->text(), "New Version: 1.1.0");
    EXPECT_EQ(home->updateDialog()->findChild<QLabel*>("changelog")->text(), "Faster exploring.");
    EXPECT_EQ(dialogButtons(home), (QStringList{"Skip", "Later", "Update Now"}));
    EXPECT_TRUE(home->updateOffer().updateInProgress());

    // Later polls make no second offer while this one is open: the dialog shown stays the only one.
    const QPointer<UpdateDialog> shown = home->updateDialog();
    const int before = downloads();
    runTask(home->statusPoll().runStatusPoll(false));
    // A second offer would check the installer already on disk on a worker and then replace the
    // dialog: this waits far longer than that takes.
    EXPECT_FALSE(waitUntil([&] { return !shown || !shown->isVisible() || home->updateDialog() != shown; },
                           std::chrono::seconds(5)));
    EXPECT_EQ(client.window().findChildren<UpdateDialog*>().size(), 1);
    EXPECT_EQ(downloads(), before);
}

TEST_F(UpdateTest, SkipIsRememberedUnlessForcedAndCheckUpdateForgetsIt)
{
    offer({{"newversion", "1.1.0"}});
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    home->updateDialog()->findChild<QPushButton*>("skipButton")->click();
    EXPECT_TRUE(waitUntil([&] { return home->updateDialog() == nullptr; }));
    EXPECT_FALSE(home->updateOffer().updateInProgress());
    EXPECT_EQ(client.app().openPreferences().getText("skip"), "1.1.0");
    EXPECT_TRUE(QFile::exists(installer)); // the installer stays

    // The skipped version is not offered again...
    runTask(home->statusPoll().runStatusPoll(false));
    EXPECT_EQ(home->updateDialog(), nullptr);
    EXPECT_FALSE(home->updateOffer().updateInProgress());

    // ...unless the service makes it mandatory: then Update Now is the only way on.
    offer({{"newversion", "1.1.0"}, {"force", true}});
    runTask(home->statusPoll().runStatusPoll(false));
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    EXPECT_EQ(dialogButtons(home), QStringList{"Update Now"});
    home->updateDialog()->reject(); // Escape does not get past a mandatory update
    EXPECT_TRUE(home->updateDialog()->isVisible());
    delete home->updateDialog();

    // A new home screen; "Check Update" clears the skip and offers it again.
    offer({{"newversion", "1.1.0"}});
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->updateDialog(), nullptr);
    home->findChild<QPushButton*>("checkUpdateButton")->click();
    EXPECT_TRUE(client.app().overlay().isBusy());
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    EXPECT_FALSE(client.app().overlay().isBusy());
    EXPECT_EQ(client.app().openPreferences().getText("skip"), QString());
    // The installer already there matched: no second download.
    EXPECT_EQ(downloads(), 1);
}

TEST_F(UpdateTest, AMatchingInstallerInTheDownloadsFolderIsUsedAndRunWithoutArguments)
{
    writeFile(installer, installerBytes);
    QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The digest in capitals still matches.
    offer({{"newversion", "1.1.0"}, {"hash", sha1Hex(installerBytes).toUpper()}});
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    EXPECT_EQ(downloads(), 0);

    home->updateDialog()->findChild<QPushButton*>("updateNowButton")->click();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(installer + ".ran"); }));
    EXPECT_EQ(readFile(installer + ".ran"), "0\n");
    // The dialog stays up and no other offer is made.
    EXPECT_NE(home->updateDialog(), nullptr);
    EXPECT_TRUE(home->updateOffer().updateInProgress());
}

// The system will not start the installer (on Windows: a policy, an antivirus, the elevation
// prompt declined): a mandatory offer says so in the system's words and can be closed.
TEST_F(UpdateTest, AnInstallerTheSystemRefusesIsToldAndTheMandatoryOfferCloses)
{
    writeFile(installer, installerBytes);
    QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner); // not a program
    offer({{"newversion", "1.1.0"}, {"force", true}, {"hash", sha1Hex(installerBytes)}});
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    EXPECT_EQ(dialogButtons(home), QStringList{"Update Now"});

    home->updateDialog()->findChild<QPushButton*>("updateNowButton")->click();
    auto* refusal = home->updateDialog()->findChild<QLabel*>("installerRefusal");
    ASSERT_NE(refusal, nullptr);
    ASSERT_TRUE(waitUntil([&] { return refusal->isVisibleTo(home->updateDialog()); }));
    EXPECT_EQ(refusal->text(), "The installer could not be started: Permission denied");
    EXPECT_EQ(dialogButtons(home), (QStringList{"Update Now", "Close"}));

    home->updateDialog()->findChild<QPushButton*>("closeButton")->click();
    EXPECT_TRUE(waitUntil([&] { return home->updateDialog() == nullptr; }));
    EXPECT_FALSE(home->updateOffer().updateInProgress());
}

// A first start can be slow, and people click again: one installer runs at a time, and once it
// has ended, the button runs it again.
TEST_F(UpdateTest, UpdateNowRunsOneInstallerAtATime)
{
    const QByteArray slowInstaller = "#!/bin/sh\necho start >> \"$0.ran\"\nsleep 2\necho end >> \"$0.ran\"\n";
    writeFile(installer, slowInstaller);
    QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    offer({{"newversion", "1.1.0"}, {"hash", sha1Hex(slowInstaller)}});
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
    auto* updateNow = home->updateDialog()->findChild<QPushButton*>("updateNowButton");
    const QString ran = installer + ".ran";

    updateNow->click();
    updateNow->click(); // while the digest is checked
    ASSERT_TRUE(waitUntil([&] { return readFile(ran).contains("start"); }));
    updateNow->click(); // while it runs
    ASSERT_TRUE(waitUntil([&] { return readFile(ran).contains("end"); }));
    EXPECT_EQ(readFile(ran), "start\nend\n");

    ASSERT_TRUE(waitUntil([&] { return !home->updateOffer().installerRunning(); }));
    updateNow->click();
    ASSERT_TRUE(waitUntil([&] { return readFile(ran).count("start") == 2; }));
}

TEST_F(UpdateTest, AFailedAttemptShowsNothingKeepsNoBadInstallerAndIsTriedAgain)
{
    struct Case {
        const char* name;
        QJsonObject update;
        QByteArray stale; // already in the Downloads folder, or nothing
        bool removeDownloads;
    };
    const Case cases[] = {
        {"stale installer, download answers 404", {{"downloadStatus", 404}}, "old installer", false},
        {"downloaded bytes do not match the digest", {{"hash", QString(40, 'a')}}, {}, false},
        {"digest of the wrong length", {{"hash", "abc"}}, "old installer", false},
        {"no Downloads folder", {}, {}, true}, // then the folder comes: see below
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(client.downloadsFolder()).removeRecursively();
        if (!test.removeDownloads)
            QDir().mkpath(client.downloadsFolder());
        if (!test.stale.isEmpty())
            writeFile(installer, test.stale);
        QJsonObject update = test.update;
        update.insert("newversion", "1.1.0");
        offer(update);
        const int downloadsBefore = downloads();
        HomeScreen* home = client.startSignedIn();
        ASSERT_NE(home, nullptr);
        // The attempt runs on after the start sequence; it ends without a dialog.
        EXPECT_TRUE(waitUntil([&] { return !home->updateOffer().updateInProgress(); }));
        EXPECT_EQ(home->updateDialog(), nullptr);
        EXPECT_FALSE(client.app().overlay().isBusy());
        EXPECT_TRUE(client.notices().isEmpty());
        if (test.stale.isEmpty())
            EXPECT_FALSE(QFile::exists(installer));
        else
            EXPECT_EQ(readFile(installer), test.stale);
        if (test.removeDownloads) {
            // The attempt made no folder of its own; once the user has one, the same announcement
            // is fetched and offered, so the attempt above did run and stopped for want of it.
            EXPECT_FALSE(QFileInfo::exists(client.downloadsFolder()));
            EXPECT_EQ(downloads(), downloadsBefore);
            QDir().mkpath(client.downloadsFolder());
            runTask(home->statusPoll().runStatusPoll(false));
            EXPECT_TRUE(waitUntil([&] { return home->updateDialog() != nullptr; }));
            EXPECT_EQ(downloads(), downloadsBefore + 1);
            EXPECT_EQ(readFile(installer), installerBytes);
        } else {
            EXPECT_EQ(downloadsContent().size(), test.stale.isEmpty() ? 0 : 1);
            // The next poll tries again.
            const int before = downloads();
            runTask(home->statusPoll().runStatusPoll(false));
            EXPECT_TRUE(waitUntil([&] { return downloads() == before + 1; }));
            EXPECT_TRUE(waitUntil([&] { return !home->updateOffer().updateInProgress(); }));
        }
        QFile::remove(installer);
    }
}

// An installer that arrives whole but is refused (another digest; an antivirus that removes it
// looks the same) is fetched twice, then not again for a day, or until a newer version comes. A
// download that fails on the way is tried at every poll.
TEST_F(UpdateTest, AnInstallerRefusedTwiceWaitsADayOrANewerVersion)
{
    const struct {
        const char* name;
        QJsonObject update;
        int downloadsAfterFourPolls; // the start's attempt and three polls
    } cases[] = {
        {"refused: another digest", {{"hash", QString(40, 'a')}}, 2},
        {"failed on the way: 404", {{"downloadStatus", 404}}, 4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QJsonObject update = test.update;
        update.insert("newversion", "1.1.0");
        offer(update);
        const int first = downloads();
        HomeScreen* home = client.startSignedIn();
        ASSERT_NE(home, nullptr);
        UpdateOffer& updates = home->updateOffer();
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        updates.setClock([&now] { return now; });
        const auto poll = [&] {
            const int before = downloads();
            runTask(home->statusPoll().runStatusPoll(false));
            // A download, if one starts, is seen by the service before the attempt ends.
            waitUntil([&] { return downloads() > before && !updates.updateInProgress(); }, std::chrono::seconds(5));
            EXPECT_TRUE(waitUntil([&] { return !updates.updateInProgress(); }));
        };
        EXPECT_TRUE(waitUntil([&] { return downloads() > first && !updates.updateInProgress(); }));
        for (int i = 0; i < 3; ++i)
            poll();
        EXPECT_EQ(downloads() - first, test.downloadsAfterFourPolls);
        if (test.downloadsAfterFourPolls == 4)
            continue; // the next case starts the client again
        now += UpdateOffer::rejectionPauseMs - 60'000; // not quite a day
        poll();
        EXPECT_EQ(downloads() - first, 2);
        now += 60'000;
        poll();
        EXPECT_EQ(downloads() - first, 3);
        // A newer version is fetched at once.
        update.insert("newversion", "1.2.0");
        offer(update);
        poll();
        EXPECT_EQ(downloads() - first, 4);
    }
}

TEST_F(UpdateTest, SigningOutWhileAStaleInstallerIsHashedEndsTheAttempt)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    // A large stale installer: its digest takes a while on the worker.
    QFile stale(installer);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly) && stale.resize(qint64(1) << 30));
    stale.close();
    offer({{"newversion", "1.1.0"}});
    home->statusPoll().runStatusPoll(false);
    ASSERT_TRUE(waitUntil([&] { return home->updateOffer().updateInProgress(); }));
    const QPointer<HomeScreen> closed(home);
    home->signOut();
    ASSERT_EQ(client.topPageName(), "signInPage");
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); })); // the home screen is gone, its offer with it
    // The digest runs on the shared pool: once that is idle, the attempt has taken its next step,
    // which must not be a download; a request sent then reaches the service at once.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    EXPECT_FALSE(waitUntil([&] { return downloads() > 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(QFileInfo(installer).size(), qint64(1) << 30);
}

TEST_F(UpdateTest, SigningOutEndsADownloadUnderWay)
{
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("update", QJsonObject{{"newversion", "1.1.0"}, {"file", served}});
    // The first bytes of the installer, then nothing more for as long as the client waits.
    scenario.insert("responses", QJsonObject{{"/download/Orvane_Setup.exe",
                                              QJsonArray{QJsonObject{{"body", QString(1024, 'x')},
                                                                     {"contentLength", int(installerBytes.size())},
                                                                     {"contentType", "application/octet-stream"},
                                                                     {"stall", true}}}}});
    service.setScenario(scenario);
    home->statusPoll().runStatusPoll(false);
    // The download has begun: its partial file is open.
    ASSERT_TRUE(waitUntil([&] { return downloads() == 1 && openInDownloads() == 1; })) << downloads();
    const QPointer<HomeScreen> closed(home);
    home->signOut();
    ASSERT_TRUE(waitUntil([&] { return closed.isNull(); }));
    // Ended with its offer, long before its 30 s stall limit would end it.
    EXPECT_TRUE(waitUntil([&] { return openInDownloads() == 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(downloadsContent().isEmpty()) << downloadsContent().join(", ").toStdString();
}

TEST_F(UpdateTest, PartialDownloadsOfAnEarlierRunAreRemovedAtStart)
{
    const QDir downloads(client.downloadsFolder());
    for (const char* name : {".Orvane_Setup-a1B2c3.part", ".Orvane_Setup-zzzzzz.part", "Orvane_Setup.exe",
                             ".Orvane_Setup-toolong1.part", ".Other-a1B2c3.part", "notes.part"})
        writeFile(downloads.filePath(name), "x");
    client.start();
    QStringList left = downloadsContent();
    left.sort();
    EXPECT_EQ(left, QStringList({".Orvane_Setup-toolong1.part", ".Other-a1B2c3.part", "Orvane_Setup.exe", "notes.part"}))
        << left.join(", ").toStdString();
}

TEST_F(UpdateTest, AStalledDownloadHoldsUpNeitherTheStartNorThePollTimer)
{
    QTemporaryDir volumes;
    client.log().volumes = VolumeList{roomyVolume(volumes.path())};
    client.app().openPreferences().setFlag("isFirst", true);
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("update", QJsonObject{{"newversion", "1.1.0"}, {"file", served}});
    scenario.insert("responses", QJsonObject{{"/download/Orvane_Setup.exe", QJsonArray{QJsonObject{{"hang", true}}}}});
    service.setScenario(scenario);
    client.start();
    auto* home = qobject_cast<HomeScreen*>(client.app().topPage());
    ASSERT_NE(home, nullptr);
    // Before the download's stall limit (30 s) ends the download: the start has ended, the timer
    // runs, the question is up.
    EXPECT_TRUE(waitUntil([&] { return home->startFinished(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(home->statusPoll().timerActive());
    EXPECT_NE(home->questionDialog(), nullptr);
    EXPECT_FALSE(client.app().overlay().isBusy());
    EXPECT_TRUE(home->updateOffer().updateInProgress()); // the download is still under way
}

// The service's installer is a Windows program: on Linux it is neither fetched nor run, and a
// notice the user cannot act on here does not come back at every poll.
TEST_F(UpdateTest, WhereTheInstallerCannotRunEachVersionIsToldOfOnceWithItsChangelog)
{
    client.log().runsServiceInstaller = false;
    auto dialogComes = [&](HomeScreen* home) {
        return waitUntil([&] { return home->updateDialog() != nullptr; }, std::chrono::milliseconds(1500));
    };
    auto click = [&](HomeScreen* home, const char* name) {
        auto* button = home->updateDialog()->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        EXPECT_TRUE(waitUntil([&] { return home->updateDialog() == nullptr; }));
        EXPECT_FALSE(home->updateOffer().updateInProgress());
    };
    offer({{"newversion", "1.1.0"}, {"changelog", "Faster exploring."}});
    HomeScreen* home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(dialogComes(home));
    EXPECT_EQ(home->updateDialog()->findChild<QLabel*>("newVersion")->text(), "New Version: 1.1.0");
    EXPECT_EQ(home->updateDialog()->findChild<QLabel*>("changelog")->text(), "Faster exploring.");
    QStringList texts;
    for (QLabel* label : home->updateDialog()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(UpdateDialog::installElsewhere)) << texts.join(" | ").toStdString();
    EXPECT_EQ(dialogButtons(home), (QStringList{"Skip", "Later"}));

    // Later: not again at the next poll of this run, but again when asked for.
    click(home, "laterButton");
    runTask(home->statusPoll().runStatusPoll(false));
    EXPECT_FALSE(dialogComes(home));
    home->findChild<QPushButton*>("checkUpdateButton")->click();
    ASSERT_TRUE(dialogComes(home));
    click(home, "laterButton");

    // A newer version is told of; Skip keeps it quiet in later runs too.
    offer({{"newversion", "1.2.0"}});
    runTask(home->statusPoll().runStatusPoll(false));
    ASSERT_TRUE(dialogComes(home));
    EXPECT_EQ(home->updateDialog()->findChild<QLabel*>("newVersion")->text(), "New Version: 1.2.0");
    click(home, "skipButton");
    EXPECT_EQ(client.app().openPreferences().getText("skip"), "1.2.0");
    home = client.startSignedIn();
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(dialogComes(home));

    // Mandatory or not, nothing here can install it: the notice closes with OK.
    offer({{"newversion", "1.3.0"}, {"force", true}});
    runTask(home->statusPoll().runStatusPoll(false));
    ASSERT_TRUE(dialogComes(home));
    EXPECT_EQ(dialogButtons(home), QStringList{"OK"});
    click(home, "okButton");
    runTask(home->statusPoll().runStatusPoll(false));
    EXPECT_FALSE(dialogComes(home));

    // Nothing was fetched, and the service heard what it hears from any client.
    EXPECT_EQ(downloads(), 0);
    EXPECT_TRUE(downloadsContent().isEmpty());
    for (const QJsonValue& request : service.requests()) {
        if (request.toObject().value("path") == "/api/update") {
            EXPECT_EQ(request.toObject().value("bodyText").toString(),
                      R"({"version":"1.0.5","ext":"exe","username":"ann","apikey":"orv-key-7f3a","space":"0"})");
        }
    }
}

TEST_F(UpdateTest, TheDialogShowsWhatTheAnswerLeftOut)
{
    struct Case {
        nlohmann::json answer;
        QString version;
        std::optional<QString> changelog; // nothing: no changelog section
    };
    const Case cases[] = {
        {{{"update", true}}, "New Version: null", "null"},
        {{{"update", true}, {"newversion", 2}, {"changelog", ""}}, "New Version: 2", std::nullopt},
        {{{"update", true}, {"newversion", "3.0"}, {"changelog", std::string(200'000, 'c')}},
         "New Version: 3.0", QString(longTextChars, 'c')}, // cut when the answer is read
    };
    QWidget parent;
    for (const Case& test : cases) {
        UpdateDialog dialog(UpdateAnnouncement::fromAnswer(test.answer), true, &parent);
        EXPECT_EQ(dialog.findChild<QLabel*>("newVersion")->text(), test.version);
        auto* changelog = dialog.findChild<QLabel*>("changelog");
        EXPECT_EQ(changelog != nullptr, test.changelog.has_value());
        if (changelog && test.changelog) {
            EXPECT_EQ(changelog->text(), *test.changelog);
        }
        // However long the changelog, the dialog fits on the screen and scrolls.
        EXPECT_LT(dialog.sizeHint().height(), 720);
    }
}

// A line that fits the dialog's width stays on one line: a wrapping label must not be held to
// its preferred width, which wraps it after a few words.
TEST_F(UpdateTest, AShortLineOfTheOfferIsNotWrapped)
{
    QWidget parent;
    UpdateDialog dialog(UpdateAnnouncement::fromAnswer({{"update", true}, {"newversion", "1.0.6"}}), true, &parent);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLabel* first = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        first = label->text() == QLatin1String("A new version of this app is available.") ? label : first;
    ASSERT_NE(first, nullptr);
    ASSERT_LT(first->fontMetrics().horizontalAdvance(first->text()), first->parentWidget()->width());
    EXPECT_LT(first->height(), 2 * first->fontMetrics().lineSpacing()) << first->width() << " wide";
}

} // namespace
