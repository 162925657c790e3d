#include "mining/CounterHistory.h"
#include "support/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00Z"), Qt::ISODate);

struct CounterHistoryTest : ::testing::Test {
    QTemporaryDir dir;
    QDateTime now = start;
    CounterHistory history{dir.path(), [this] { return now; }};

    QStringList counters(const QString& crystals, const QString& planets = QStringLiteral("3"))
    {
        return {planets, QStringLiteral("0"), crystals, QStringLiteral("1")};
    }
};

TEST_F(CounterHistoryTest, OnlyChangedCountersAddARowAsSentWithUtcTimes)
{
    EXPECT_TRUE(history.record(counters("12.5")));
    now = now.addSecs(600);
    EXPECT_FALSE(history.record(counters("12.5"))); // the same four: no row
    now = now.addSecs(600);
    EXPECT_TRUE(history.record(counters("15")));
    now = now.addSecs(600);
    EXPECT_TRUE(history.record({"2", "0", "15", "1"}));
    now = now.addSecs(600);
    // Values keep the service's text, commas and quotes included.
    EXPECT_TRUE(history.record({"2", "null", "1,5", "a \"b\""}));
    EXPECT_EQ(readFile(history.filePath()), "time,planets,critical_events,crystals,invitees\n"
                                            "2026-03-01T08:00:00Z,3,0,12.5,1\n"
                                            "2026-03-01T08:20:00Z,3,0,15,1\n"
                                            "2026-03-01T08:30:00Z,2,0,15,1\n"
                                            "2026-03-01T08:40:00Z,2,null,\"1,5\",\"a \"\"b\"\"\"\n");
    const QList<CounterRow> rows = history.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3].values, QStringList({"2", "null", "1,5", "a \"b\""}));
    EXPECT_EQ(rows[1].time, start.addSecs(1200));
}

TEST_F(CounterHistoryTest, ATornLastLineIsDroppedAndTheNextRowRepairsTheFile)
{
    // Cut inside its last value: all five columns are there, the invitees 12 read as 1.
    writeFile(history.filePath(), "time,planets,critical_events,crystals,invitees\n"
                                  "2026-03-01T07:00:00Z,3,0,10,1\n"
                                  "2026-03-01T07:10:00Z,3,0,11,1");
    ASSERT_EQ(history.rows().size(), 1);
    EXPECT_EQ(history.rows()[0].values[2], "10");
    EXPECT_TRUE(history.record(counters("11")));
    EXPECT_EQ(readFile(history.filePath()), "time,planets,critical_events,crystals,invitees\n"
                                            "2026-03-01T07:00:00Z,3,0,10,1\n"
                                            "2026-03-01T08:00:00Z,3,0,11,1\n");
}

TEST_F(CounterHistoryTest, OffWritesNothingAndClearEmptiesIt)
{
    history.setEnabled(false);
    EXPECT_FALSE(history.record(counters("1")));
    EXPECT_FALSE(QFile::exists(history.filePath()));
    history.setEnabled(true);
    EXPECT_TRUE(history.record(counters("1")));
    EXPECT_TRUE(history.clear());
    EXPECT_FALSE(QFile::exists(history.filePath()));
    EXPECT_TRUE(history.rows().isEmpty());
    EXPECT_TRUE(history.clear()); // nothing to clear is no failure
    // After a clear the same counters are a first row again.
    EXPECT_TRUE(history.record(counters("1")));
}

TEST_F(CounterHistoryTest, RowsOlderThanThirtyDaysKeepTheLastOfEachDay)
{
    // Every two hours for 40 days.
    QList<CounterRow> rows;
    for (int i = 0; i < 40 * 12; ++i)
        rows.append({start.addSecs(i * 7200), counters(QString::number(i))});
    const QDateTime at = rows.last().time;
    const QList<CounterRow> kept = CounterHistory::kept(rows, at);
    const QDateTime fullFrom = at.addDays(-CounterHistory::fullDays);
    QHash<QDate, int> oldPerDay;
    int recent = 0;
    for (const CounterRow& row : kept) {
        if (row.time < fullFrom)
            ++oldPerDay[row.time.date()];
        else
            ++recent;
    }
    for (auto it = oldPerDay.cbegin(); it != oldPerDay.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toString().toStdString();
    EXPECT_EQ(oldPerDay.size(), 11); // ten whole days and the part of the eleventh before the cut
    EXPECT_EQ(recent, 30 * 12 + 1);
    // The day's last row is the one kept: 08:00 start, every two hours, so 22:00 ends day one.
    EXPECT_EQ(kept.first().time, start.addSecs(7 * 7200));
    EXPECT_EQ(kept.first().values[2], "7");
}

TEST_F(CounterHistoryTest, TheFileStaysUnderOneMebibyteByDroppingTheOldest)
{
    const QString longText(2000, QLatin1Char('9'));
    QList<CounterRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows.append({start.addSecs(i * 60), {QString::number(i), "0", longText, "1"}});
    const QList<CounterRow> kept = CounterHistory::kept(rows, rows.last().time);
    EXPECT_LT(CounterHistory::format(kept).size(), CounterHistory::maxBytes);
    EXPECT_GT(CounterHistory::format(kept).size(), CounterHistory::maxBytes - 2100);
    EXPECT_EQ(kept.last(), rows.last());
    EXPECT_EQ(kept.first(), rows[rows.size() - kept.size()]);

    // Through the file as well.
    writeFile(history.filePath(), CounterHistory::format(rows.mid(0, 999)));
    now = rows.last().time;
    EXPECT_TRUE(history.record(rows.last().values));
    EXPECT_LT(QFile(history.filePath()).size(), CounterHistory::maxBytes);
    EXPECT_EQ(history.rows().last(), rows.last());
}

TEST(CounterDays, CrystalsGainedPerDayAndPlanetsAtTheDaysEnd)
{
    auto at = [](const char* text) { return QDateTime::fromString(QLatin1String(text), Qt::ISODate); };
    auto row = [&](const char* time, const char* planets, const char* crystals) {
        return CounterRow{at(time), {planets, "0", crystals, "0"}};
    };
    const QList<CounterRow> rows = {
        row("2026-03-01T10:00:00Z", "2", "10"),   // the history's first day: from its first row
        row("2026-03-01T20:00:00Z", "3", "12.5"), //
        row("2026-03-03T00:00:00Z", "3", "13"),   // midnight belongs to the day it starts
        row("2026-03-03T23:59:59Z", "1", "20"),   //
        row("2026-03-04T12:00:00Z", "1", "null"), // not a number: neither counted nor a baseline
        row("2026-03-05T06:00:00Z", "4", "18"),   // crystals may go down (spent)
    };
    struct Case {
        const char* day;
        double gained;
        std::optional<double> planets;
    };
    const Case cases[] = {
        {"2026-02-28", 0, std::nullopt}, // before the history
        {"2026-03-01", 2.5, 3},
        {"2026-03-02", 0, 3}, // no rows: nothing gained, planets carried
        {"2026-03-03", 7.5, 1},
        {"2026-03-04", 0, 1},
        {"2026-03-05", -2, 4},
        {"2026-03-06", 0, 4},
    };
    const QList<CounterDay> days =
        counterDays(rows, QDate::fromString("2026-03-06", Qt::ISODate), 7, QTimeZone::utc());
    ASSERT_EQ(days.size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(cases[i].day);
        EXPECT_EQ(days[i].day, QDate::fromString(QLatin1String(cases[i].day), Qt::ISODate));
        EXPECT_DOUBLE_EQ(days[i].crystalsGained, cases[i].gained);
        EXPECT_EQ(days[i].planetsOnline, cases[i].planets);
    }
    // Days are the user's: two hours east, the 23:59 row of the 3rd counts on the 4th.
    const QList<CounterDay> east =
        counterDays(rows, QDate(2026, 3, 4), 2, QTimeZone(2 * 3600));
    EXPECT_DOUBLE_EQ(east[0].crystalsGained, 0.5);
    EXPECT_DOUBLE_EQ(east[1].crystalsGained, 7);
}

} // namespace
