#include "home/DashboardPage.h"
#include "home/HomeScreen.h"
#include "mining/CounterHistory.h"
#include "mining/EventNotifier.h"
#include "mining/HistoryChart.h"
#include "mining/StatusPoll.h"
#include "shell/PreferenceStore.h"
#include "support/DemoClientTest.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"
#include "ui/ToggleSwitch.h"

#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct HistoryTest : DemoClientTest {
    HomeScreen* home = nullptr;
    qint64 now = 0;

    void SetUp() override
    {
        DemoClientTest::SetUp();
        home = client.startSignedIn();
        ASSERT_NE(home, nullptr);
        home->notifier().setClock([this] { return now; });
    }

    // The next answers carry these online planets and crystals.
    void answer(int planets, double crystals)
    {
        QJsonObject scenario = DevService::basicScenario();
        QJsonObject data = scenario.value("data").toObject();
        data.insert("count", planets);
        data.insert("crystal", crystals);
        scenario.insert("data", data);
        service.setScenario(scenario);
    }
    void poll()
    {
        now += EventNotifier::perKindMs;
        runTask(home->statusPoll().runStatusPoll());
    }
    QStringList crystalsInFile() const
    {
        QStringList crystals;
        for (const CounterRow& row : home->history().rows())
            crystals.append(row.values[CounterHistory::crystalsColumn]);
        return crystals;
    }
    void click(const char* name) { home->findChild<QAbstractButton*>(name)->click(); }
};

TEST_F(HistoryTest, PollsFillTheHistoryTheChartAndTheTrayWhoseClickOpensTheDashboard)
{
    // The start's poll wrote the first row.
    EXPECT_EQ(crystalsInFile(), QStringList({"12.5"}));
    HistoryChart* chart = home->dashboard().history();
    EXPECT_EQ(chart->summary(), "Crystals: +0 over 7 days; planets online: 3");

    client.window().hide();
    answer(2, 15);
    poll();
    EXPECT_EQ(client.log().trayMessages,
              QStringList({"Crystals: +2.5 crystals — 15 in all",
                           "Planets online: Planets online: 3 → 2. A disk may be missing."}));
    EXPECT_EQ(crystalsInFile(), QStringList({"12.5", "15"}));
    EXPECT_EQ(chart->summary(), "Crystals: +2.5 over 7 days; planets online: 2");
    poll(); // the same counters: no row, no message
    EXPECT_EQ(crystalsInFile().size(), 2);
    EXPECT_EQ(client.log().trayMessages.size(), 2);

    home->showPage(HomeScreen::Explore);
    fakeTrayOf(client.app().platform())->clickMessage();
    EXPECT_TRUE(client.window().isVisible());
    EXPECT_EQ(home->shownPage(), HomeScreen::Dashboard);

    // The history switch off: stored, and nothing written; Clear empties the file and the chart.
    click(PrefKey::keepHistory);
    EXPECT_EQ(client.app().openPreferences().getFlag(PrefKey::keepHistory), false);
    answer(3, 15); // more planets online: a change, which tells nothing
    poll();
    EXPECT_EQ(crystalsInFile(), QStringList({"12.5", "15"}));
    click("clearHistoryButton");
    EXPECT_FALSE(QFile::exists(home->history().filePath()));
    EXPECT_EQ(chart->summary(), "Crystals: +0 over 7 days");

    // Pause all, and a kind's switch, keep the tray quiet while hidden.
    client.window().hide();
    click(PrefKey::notificationsPaused);
    answer(3, 20);
    poll();
    click(PrefKey::notificationsPaused);
    click(PrefKey::notifyCrystals);
    answer(3, 21);
    poll();
    EXPECT_EQ(client.log().trayMessages.size(), 2) << client.log().trayMessages.join(" | ").toStdString();
    answer(1, 21);
    poll();
    ASSERT_EQ(client.log().trayMessages.size(), 3);
    EXPECT_TRUE(client.log().trayMessages[2].startsWith("Planets online: "));
}

TEST_F(HistoryTest, ThreePollsWithoutAnAnswerAndTheAnswerAfterThemAreTold)
{
    client.window().hide();
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("responses",
                    QJsonObject{{"/api/update", QJsonArray{QJsonObject{{"status", 503}, {"body", "down"}, {"repeat", 3}}}}});
    service.setScenario(scenario);
    poll();
    poll();
    EXPECT_TRUE(client.log().trayMessages.isEmpty());
    poll();
    ASSERT_EQ(client.log().trayMessages.size(), 1);
    EXPECT_TRUE(client.log().trayMessages[0].startsWith("No answer from the service: "));
    poll();
    ASSERT_EQ(client.log().trayMessages.size(), 2);
    EXPECT_EQ(client.log().trayMessages[1], "The service answers again: Orvane reaches the service again.");
}

TEST_F(HistoryTest, ExportSavesTheHistoryWhereTheUserChooses)
{
    answer(3, 14);
    poll();
    const QString target = volumes.filePath("export.csv");
    client.log().pickedSaveFiles = {std::nullopt, target};
    click("exportHistoryButton"); // cancelled: nothing written
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(client.log().suggestedSaveFiles.size(), 1);
    EXPECT_TRUE(client.log().suggestedSaveFiles[0].endsWith("/history.csv"));
    click("exportHistoryButton");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }));
    EXPECT_EQ(readFile(target), readFile(home->history().filePath()));
    EXPECT_EQ(CounterHistory::parse(readFile(target)).size(), 2);

    // A place that cannot be written says so.
    client.log().pickedSaveFiles = {volumes.filePath("no/such/folder/export.csv")};
    click("exportHistoryButton");
    ASSERT_TRUE(waitUntil([&] { return client.app().overlay().noticeText().contains("could not be saved"); }));
}

} // namespace
