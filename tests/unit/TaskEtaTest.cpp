#include "explore/TaskEta.h"

#include <QList>
#include <QPair>
#include <gtest/gtest.h>

namespace {

// A recorded timeline: (seconds since the start, progress) pairs.
using Timeline = QList<QPair<double, double>>;

TaskEta replay(const Timeline& timeline)
{
    TaskEta eta;
    for (const auto& [seconds, progress] : timeline)
        eta.update(progress, qint64(seconds * 1000));
    return eta;
}

TEST(TaskEtaTest, RecordedTimelines)
{
    const struct {
        const char* name;
        Timeline timeline;
        QString text;
    } cases[] = {
        {"one update: nothing to tell yet", {{0, 0.1}}, ""},
        {"steady 10 % a minute", {{0, 0.1}, {60, 0.2}, {120, 0.3}}, "30% \u00b7 about 7 min left"},
        {"hours", {{0, 0.0}, {600, 0.01}, {1200, 0.02}}, "2% \u00b7 about 16 h 20 min left"},
        {"nearly done", {{0, 0.9}, {30, 0.99}}, "99% \u00b7 less than a minute left"},
        {"never moved", {{0, 0.2}, {60, 0.2}}, "20%"},
        {"went back: starts over", {{0, 0.5}, {60, 0.6}, {120, 0.1}}, ""},
        {"went back, then two updates", {{0, 0.5}, {60, 0.6}, {120, 0.1}, {180, 0.2}}, "20% \u00b7 about 8 min left"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(replay(test.timeline).text(), test.text);
    }
}

TEST(TaskEtaTest, OneOddStepMovesTheEstimateOnlyALittle)
{
    Timeline timeline;
    for (int minute = 0; minute <= 5; ++minute)
        timeline.append({minute * 60.0, minute * 0.01}); // 1 % a minute
    const double steady = *replay(timeline).secondsLeft();
    EXPECT_NEAR(steady, 95 * 60.0, 1.0);

    // A stall of a minute, then a burst: the estimate moves, but nowhere near the raw rates
    // (a stall alone would say "never", the burst alone "in half an hour").
    Timeline stalled = timeline;
    stalled.append({360, 0.05});
    const double afterStall = *replay(stalled).secondsLeft();
    EXPECT_GT(afterStall, steady);
    EXPECT_LT(afterStall, steady * 1.5);
    Timeline burst = timeline;
    burst.append({360, 0.08});
    const double afterBurst = *replay(burst).secondsLeft();
    EXPECT_LT(afterBurst, steady);
    EXPECT_GT(afterBurst, steady * 0.5);

    // Two lines within the same millisecond change nothing.
    Timeline same = timeline;
    same.append({300, 0.06});
    EXPECT_EQ(replay(same).secondsLeft(), replay(timeline).secondsLeft());
}

} // namespace
