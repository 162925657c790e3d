/*
 * Follows the output of child processes from a pipe through a poller into one sink per run, and
 * from there into a line splitter. A run is added under a key with its pipe and sink; the sink
 * gets raw chunks that may end in the middle of a line. finish() hands over what the pipe still
 * holds, while remove() drops a run at once, even from inside its own sink.
 */
#include "explore/RunOutputPoller.h"
#include "explore/TaskOutputLines.h"
#include "platform/DaemonProcess.h"
#include "platform/ChildOutputPipe.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ChildOutputPipeTest, ReadsWhatIsWaitingWithoutBlockingAndEndsWithItsWriter)
{
    ChildOutputPipe pipe;
    ASSERT_TRUE(pipe.isOpen());
    char buffer[16];
    // 0 means that nothing is waiting but the write end is still open; -1, at the end of this
    // test, means that it is closed and the pipe is drained. A reader that took 0 for the end
    // would lose later output.
    EXPECT_EQ(pipe.readWaiting(buffer, sizeof buffer), 0);
    ASSERT_EQ(::write(pipe.childEnd(), "abc", 3), 3);
    EXPECT_EQ(pipe.readWaiting(buffer, sizeof buffer), 3);
    EXPECT_EQ(QByteArray(buffer, 3), "abc");
    EXPECT_EQ(pipe.readWaiting(buffer, sizeof buffer), 0);
    pipe.closeChildEnd();
    EXPECT_EQ(pipe.readWaiting(buffer, sizeof buffer), -1);
}

TEST(RunOutputPollerTest, EveryLineOfRunsPrintingFlatOutArrivesInOrder)
{
    // Far more than a pipe holds: the daemons wait on full pipes and the poller reads again at once.
    constexpr long linesEach = 50'000; // 1.5 MB each
    QTemporaryDir dir;
    PlatformLog log;
    Platform platform = makeTestPlatform(dir.filePath("data"), log);
    // A child gets its environment when it starts, so both variables must be set before the loop
    // and may be cleared right after it, before they reach processes of other tests.
    qputenv("ORVANE_SIM_SPAM_LINES", QByteArray::number(qint64(linesEach)));
    qputenv("ORVANE_SIM_SPAM_RATE", "0");
    RunOutputPoller poller;
    QObject owner;
    struct Run {
        long lines = 0;
        bool inOrder = true;
        bool ended = false;
        std::unique_ptr<TaskOutputLines> splitter;
    };
    Run runs[2];
    for (quint64 i = 0; i < 2; ++i) {
        Run& run = runs[i];
        run.splitter = std::make_unique<TaskOutputLines>([&run](QStringView line) {
            // run.lines is the number expected next: the third line must end in 0.000000002. A
            // lost, doubled or swapped line clears inOrder, and nothing sets it again.
            run.inOrder = run.inOrder && line == QString::asprintf("Progress update: 0.%09ld", run.lines);
            ++run.lines;
        });
        auto pipe = std::make_shared<ChildOutputPipe>();
        auto* process = new QProcess(&owner);
        poller.add(i, pipe, [&run](QByteArrayView chunk) { run.splitter->feed(chunk); });
        QObject::connect(process, &QProcess::finished, [&, i] {
            // finish() comes before close(): the last bytes still have to pass through the
            // splitter, which takes nothing once it is closed.
            poller.finish(i);
            run.splitter->close();
            run.ended = true;
        });
        startDaemonProcess(*process, platform.paths.daemonExecutablePath(), {dir.path(), dir.path()}, QString(),
                           DaemonOutput::StandardOutputOnly, pipe.get());
    }
    qunsetenv("ORVANE_SIM_SPAM_LINES");
    qunsetenv("ORVANE_SIM_SPAM_RATE");
    ASSERT_TRUE(waitUntil([&] { return runs[0].ended && runs[1].ended; }, std::chrono::seconds(60)));
    for (const Run& run : runs) {
        EXPECT_EQ(run.lines, linesEach);
        EXPECT_TRUE(run.inOrder);
    }
    EXPECT_TRUE(poller.isEmpty());
}

TEST(RunOutputPollerTest, ASinkMayEndItsOwnRun)
{
    RunOutputPoller poller;
    auto pipe = std::make_shared<ChildOutputPipe>();
    ASSERT_EQ(::write(pipe->childEnd(), "ID: 1\r\n", 7), 7);
    QByteArray seen;
    poller.add(7, pipe, [&](QByteArrayView chunk) {
        seen.append(chunk);
        // This removes the entry whose sink is running at that moment, so the poller must not
        // touch that entry when the call returns.
        poller.remove(7);
    });
    ASSERT_TRUE(waitUntil([&] { return poller.isEmpty(); }));
    EXPECT_EQ(seen, "ID: 1\r\n");

    // The same while the last output is drained at the end of a run.
    auto last = std::make_shared<ChildOutputPipe>();
    const QByteArray some(4096, 'x');
    poller.add(8, last, [&](QByteArrayView chunk) {
        seen = chunk.toByteArray();
        poller.remove(8);
    });
    ASSERT_EQ(::write(last->childEnd(), some.constData(), some.size()), 4096);
    last->closeChildEnd();
    poller.finish(8);
    EXPECT_EQ(seen.size(), 4096);
    EXPECT_TRUE(poller.isEmpty());
}

} // namespace
