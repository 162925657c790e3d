// The Linux sleep block against a stand-in logind on a bus of the test's own.
#include "platform/SleepBlockLinux.h"
#include "support/StandInLogind.h"
#include "support/TestHelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Everything Qt reports while it lives (warnings included), so that "no error" can be checked.
struct CapturedMessages {
    CapturedMessages()
    {
        messages().clear();
        previous = qInstallMessageHandler(&CapturedMessages::record);
    }
    ~CapturedMessages() { qInstallMessageHandler(previous); }
    static void record(QtMsgType, const QMessageLogContext&, const QString& text) { messages().append(text); }
    static QStringList& messages()
    {
        static QStringList all;
        return all;
    }
    QtMessageHandler previous;
};

struct SleepBlockTest : ::testing::Test {
    PrivateSystemBus bus;
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }
};

TEST_F(SleepBlockTest, HoldTakesOneSleepInhibitorAndReleaseClosesIt)
{
    StandInLogind logind(bus.address());
    ASSERT_TRUE(logind.isServing());
    SleepBlockLinux block;
    ASSERT_TRUE(block.busConnected());

    block.hold("Creating planets");
    ASSERT_TRUE(waitUntil([&] { return block.isHeld(); }));
    ASSERT_EQ(logind.inhibitors().size(), 1);
    const StandInLogind::Inhibitor& taken = logind.inhibitors()[0];
    EXPECT_EQ(taken.what, "sleep");
    EXPECT_EQ(taken.who, "Orvane");
    EXPECT_EQ(taken.why, "Creating planets");
    EXPECT_EQ(taken.mode, "block");
    // Held means held: the descriptor stays open while the client waits, and holding again asks
    // for no second one.
    block.hold("Mining");
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(logind.inhibitors().size(), 1);
    EXPECT_EQ(logind.openInhibitors(), 1);

    block.release();
    EXPECT_FALSE(block.isHeld());
    EXPECT_TRUE(waitUntil([&] { return logind.openInhibitors() == 0; }));

    // A later hold takes a new one.
    block.hold("Mining");
    ASSERT_TRUE(waitUntil([&] { return logind.openInhibitors() == 1; }));
    ASSERT_EQ(logind.inhibitors().size(), 2);
    EXPECT_EQ(logind.inhibitors()[1].why, "Mining");
}

// logind answers when it answers: what counts is what the client wants when the answer comes.
TEST_F(SleepBlockTest, AnAnswerThatComesAfterAReleaseIsClosedAtOnce)
{
    StandInLogind logind(bus.address());
    ASSERT_TRUE(logind.isServing());
    logind.holdAnswers(true);
    struct Case {
        const char* name;
        bool holdAgainBeforeTheAnswer;
    };
    for (const Case& c : {Case{"released", false}, Case{"released, then held again", true}}) {
        SCOPED_TRACE(c.name);
        SleepBlockLinux block;
        const qsizetype before = logind.inhibitors().size();
        block.hold("Creating planets");
        ASSERT_TRUE(waitUntil([&] { return logind.waitingCalls() == 1; }));
        block.release();
        if (c.holdAgainBeforeTheAnswer)
            block.hold("Creating planets");
        logind.answerWaitingCalls();
        ASSERT_TRUE(waitUntil([&] { return logind.inhibitors().size() == before + 1; }));
        if (c.holdAgainBeforeTheAnswer) {
            EXPECT_TRUE(waitUntil([&] { return block.isHeld(); }));
            waitUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_EQ(logind.openInhibitors(), 1);
            EXPECT_EQ(logind.waitingCalls(), 0); // one call for both holds
            block.release();
        } else {
            EXPECT_TRUE(waitUntil([&] { return logind.openInhibitors() == 0; }));
            EXPECT_FALSE(block.isHeld());
        }
        EXPECT_TRUE(waitUntil([&] { return logind.openInhibitors() == 0; }));
    }
}

TEST_F(SleepBlockTest, AWakeIsToldWhenLogindSaysTheSleepIsOver)
{
    StandInLogind logind(bus.address());
    ASSERT_TRUE(logind.isServing());
    SleepBlockLinux block;
    QSignalSpy woken(&block, &SleepBlock::resumed);
    logind.prepareForSleep(true);
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(woken.count(), 0);
    logind.prepareForSleep(false);
    EXPECT_TRUE(waitUntil([&] { return woken.count() == 1; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(woken.count(), 1);
}

// Where there is no system bus, or no logind on it, nothing is held and nothing is reported;
// once logind is there, the next hold takes its block.
TEST(SleepBlockWithoutLogind, HoldsNothingAndReportsNothing)
{
    CapturedMessages captured;
    {
        QTemporaryDir nowhere;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + nowhere.filePath("no-bus")).toUtf8());
        SleepBlockLinux block;
        EXPECT_FALSE(block.busConnected());
        block.hold("Creating planets");
        block.release();
        EXPECT_FALSE(block.isHeld());
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.isRunning());
    SleepBlockLinux block;
    ASSERT_TRUE(block.busConnected());
    block.hold("Creating planets");
    ASSERT_TRUE(waitUntil([&] { return !block.isAsking(); }));
    EXPECT_FALSE(block.isHeld());
    block.release();

    StandInLogind logind(bus.address());
    ASSERT_TRUE(logind.isServing());
    block.hold("Creating planets");
    EXPECT_TRUE(waitUntil([&] { return block.isHeld() && logind.openInhibitors() == 1; }));
    EXPECT_TRUE(CapturedMessages::messages().isEmpty()) << CapturedMessages::messages().join("\n").toStdString();
}

} // namespace
