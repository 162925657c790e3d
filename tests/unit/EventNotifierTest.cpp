/*
 * Checks which tray notices two successive counter answers produce, and when a notifier lets a
 * notice reach the tray. The first test compares pairs of answers through a plain function. The
 * others drive one notifier through a clock and an in-sight flag that the test changes by hand,
 * and through preferences read from a temporary folder. Outcomes are read from the platform log,
 * where the fake tray appends each message it shows as "title: text".
 */
#include "mining/EventNotifier.h"
#include "shell/PreferenceStore.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CounterNotices, WhichNoticeForWhichPairOfAnswers)
{
    // Online planets, critical events, crystals, invitees.
    struct Case {
        QStringList before;
        QStringList after;
        QStringList notices; // "title: text"
    };
    // The second row guards the rounding: 0.3 - 0.1 in doubles gives 0.19999999999999998, yet the
    // text must read +0.2. The last row, where three counters change at once, fixes the order of
    // the notices: crystals, planets, critical events.
    const Case cases[] = {
        {{"3", "0", "12.5", "1"}, {"3", "0", "15", "1"}, {"Crystals: +2.5 crystals — 15 in all"}},
        {{"3", "0", "0.1", "1"}, {"3", "0", "0.3", "1"}, {"Crystals: +0.2 crystals — 0.3 in all"}},
        {{"3", "0", "15", "1"}, {"3", "0", "12", "1"}, {}}, // spent: no notice
        {{"3", "0", "15", "1"}, {"2", "0", "15", "1"}, {"Planets online: Planets online: 3 → 2. A disk may be missing."}},
        {{"2", "0", "15", "1"}, {"3", "0", "15", "1"}, {}},
        {{"3", "1", "15", "1"}, {"3", "3", "15", "1"}, {"Critical events: Critical events: 1 → 3."}},
        {{"3", "3", "15", "1"}, {"3", "0", "15", "1"}, {}},
        {{"3", "0", "15", "1"}, {"3", "0", "15", "9"}, {}}, // invitees tell nothing
        // Before the first answer the cards show "...": nothing to compare.
        {{"...", "...", "...", "..."}, {"3", "2", "15", "1"}, {}},
        {{"3", "0", "15", "1"}, {"null", "0", "abc", "1"}, {}},
        {{"4", "0", "1", "1"},
         {"1", "2", "3", "1"},
         {"Crystals: +2 crystals — 3 in all", "Planets online: Planets online: 4 → 1. A disk may be missing.",
          "Critical events: Critical events: 0 → 2."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(',').toStdString() + " -> " + c.after.join(',').toStdString());
        QStringList got;
        for (const Notice& notice : counterNotices(c.before, c.after))
            got.append(notice.title + ": " + notice.text);
        EXPECT_EQ(got, c.notices);
    }
}

// Members are built in the order they are declared, and that order matters: the platform takes the
// log, the preferences take the platform's sealer, and the notifier takes the tray and the
// preferences.
struct EventNotifierTest : ::testing::Test {
    QTemporaryDir dir;
    PlatformLog log;
    Platform platform = makeTestPlatform(dir.filePath("data/Orvane"), log);
    PreferenceLoader preferences{dir.filePath("data/Orvane"), *platform.sealer};
    FakeTray tray{log};
    bool inSight = false;
    // Milliseconds. The notifier reads this through a lambda, so a test's `now +=` counts from its
    // next call on.
    qint64 now = 1'000'000;
    EventNotifier notifier{{&tray, preferences, [this] { return inSight; }, [this] { return now; }}};

    // The two crystals notices share a kind and differ in their text, so a test can tell which of
    // them was shown.
    const Notice crystals{NoticeKind::Crystals, "Crystals", "+1 crystals — 2 in all"};
    const Notice moreCrystals{NoticeKind::Crystals, "Crystals", "+1 crystals — 3 in all"};
    const Notice planets{NoticeKind::PlanetsDown, "Planets online", "Planets online: 3 → 2."};
};

TEST_F(EventNotifierTest, OneAMinutePerKindTheLatestWaitingForItsMinute)
{
    notifier.notify(crystals);
    now += 10'000;
    notifier.notify(planets); // another kind: at once
    notifier.notify(crystals);
    notifier.notify(moreCrystals); // replaces the one waiting
    EXPECT_EQ(log.trayMessages, QStringList({"Crystals: +1 crystals — 2 in all", "Planets online: Planets online: 3 → 2."}));
    // 10'000 + 49'999 = 59'999 ms since the first crystals notice: one short of its minute, so it
    // still waits.
    now += 49'999;
    notifier.showDue();
    EXPECT_EQ(log.trayMessages.size(), 2);
    // At exactly 60'000 ms the notice is due, and the text shown is that of the later one.
    now += 1;
    notifier.showDue();
    ASSERT_EQ(log.trayMessages.size(), 3);
    EXPECT_EQ(log.trayMessages[2], "Crystals: +1 crystals — 3 in all");
    EXPECT_EQ(notifier.lastShown(), NoticeKind::Crystals);
    // Its minute starts anew from the one shown last.
    now += 30'000;
    // 90 s after the first crystals notice but 30 s after the second: it has to wait, which shows
    // that the minute counts from the latest one shown.
    notifier.notify(crystals);
    notifier.showDue();
    EXPECT_EQ(log.trayMessages.size(), 3);
    // The window came into sight meanwhile: what waits is not shown.
    inSight = true;
    // 90 s have now passed since the last one, so the minute no longer holds the notice back;
    // being in sight does.
    now += 60'000;
    notifier.showDue();
    EXPECT_EQ(log.trayMessages.size(), 3);
}

TEST_F(EventNotifierTest, TheWaitingNoticeIsShownByTheTimer)
{
    // The clock runs for real here, its minute nearly over when the second notice comes.
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 offset = 0;
    notifier.setClock([&] { return elapsed.elapsed() + offset; });
    notifier.notify(crystals);
    // Leaves about 200 ms of the minute, so the test needn't wait a whole one.
    offset += EventNotifier::perKindMs - 200;
    notifier.notify(moreCrystals);
    EXPECT_EQ(log.trayMessages.size(), 1);
    // Nothing here calls showDue(): the notifier has to come back to the waiting notice by itself.
    ASSERT_TRUE(waitUntil([&] { return log.trayMessages.size() == 2; }));
    EXPECT_EQ(log.trayMessages[1], "Crystals: +1 crystals — 3 in all");
}

TEST_F(EventNotifierTest, NothingWhileInSightSwitchedOffOrPaused)
{
    inSight = true;
    notifier.notify(crystals);
    EXPECT_TRUE(log.trayMessages.isEmpty());
    inSight = false;
    // The notifier was built before this change, so it has to look the flag up when a notice
    // comes. Planets have their own flag and still get through.
    preferences.openPreferences().setFlag(PrefKey::notifyCrystals, false);
    notifier.notify(crystals);
    notifier.notify(planets);
    EXPECT_EQ(log.trayMessages, QStringList({"Planets online: Planets online: 3 → 2."}));
    preferences.openPreferences().setFlag(PrefKey::notificationsPaused, true);
    // Two minutes on, the limit per kind can't be what silences the next notice; the pause is.
    now += 120'000;
    notifier.notify(planets);
    EXPECT_EQ(log.trayMessages.size(), 1);
    preferences.openPreferences().setFlag(PrefKey::notificationsPaused, false);
    // Shown at the same clock time as the paused attempt, so that attempt didn't use up the
    // minute.
    notifier.notify(planets);
    EXPECT_EQ(log.trayMessages.size(), 2);
}

TEST_F(EventNotifierTest, ServiceAfterThreeUnansweredPollsAndWhenItAnswersAgain)
{
    // The answer in the middle restarts the count, and since no outage was told before it, it
    // raises no "answers again" either.
    for (bool answered : {false, false, true, false, false})
        notifier.serviceAnswered(answered);
    EXPECT_TRUE(log.trayMessages.isEmpty()); // never three in a row
    notifier.serviceAnswered(false);
    notifier.serviceAnswered(false); // a fourth tells nothing new
    ASSERT_EQ(log.trayMessages.size(), 1);
    EXPECT_TRUE(log.trayMessages[0].startsWith("No answer from the service: "));
    now += 600'000;
    notifier.serviceAnswered(true);
    notifier.serviceAnswered(true);
    ASSERT_EQ(log.trayMessages.size(), 2);
    EXPECT_EQ(log.trayMessages[1], "The service answers again: Orvane reaches the service again.");
}

TEST_F(EventNotifierTest, MiningStoppedByItselfAndBack)
{
    // The arguments read as: whether mining runs, whether it is down against the client's will,
    // and the status text.
    notifier.miningChanged(false, true, "Mining: could not start"); // never ran: no "stopped"
    notifier.miningChanged(true, false, {});                         // ... nor "back"
    now += 60'000;
    notifier.miningChanged(false, false, {}); // the client's own stop
    notifier.miningChanged(true, false, {});
    EXPECT_TRUE(log.trayMessages.isEmpty());
    notifier.miningChanged(false, true, "Mining: the daemon ended (code 3); trying again in 10 s");
    // The countdown changes the text on each call, but the state is the same, so one notice is all
    // that comes, with the first text.
    notifier.miningChanged(false, true, "Mining: the daemon ended (code 3); trying again in 9 s");
    ASSERT_EQ(log.trayMessages.size(), 1);
    EXPECT_EQ(log.trayMessages[0], "Mining stopped: Mining: the daemon ended (code 3); trying again in 10 s");
    now += 60'000;
    notifier.miningChanged(true, false, {});
    ASSERT_EQ(log.trayMessages.size(), 2);
    EXPECT_EQ(log.trayMessages[1], "Mining is back: The mining daemon runs again.");
}

} // namespace
