// Many plotting runs at once, read the way the client reads them (a daemon process per run, its
// output through its own pipe, the run-output poller and TaskOutputLines into an ExploreTask):
// lines lost, the reader's CPU, and how late a 10 ms timer on the same thread fires.
//   load_bench DAEMON   (the simulated daemon)
#include "explore/ExploreTask.h"
#include "explore/RunOutputPoller.h"
#include "explore/TaskOutputLines.h"
#include "platform/DaemonProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// The output callbacks keep a raw pointer to their Run, so it must stay at one address while they
// can fire; runPhase therefore holds each one through a unique_ptr.
struct Run {
    QProcess* process = nullptr;
    std::shared_ptr<ChildOutputPipe> output = std::make_shared<ChildOutputPipe>();
    std::unique_ptr<TaskOutputLines> lines;
    ExploreTask task;
    long progressLines = 0;
};

// CPU time of this process over all its threads; the daemons are separate processes and do not
// count.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Phase {
    const char* name;
    int runs;
    long linesEach;
    long perSecond; // 0: as fast as the daemon can
};

// Starts all runs of a phase, serves them from one event loop until the last has ended, prints the
// figures and returns whether exactly the expected number of progress lines arrived.
bool runPhase(const QString& daemon, const Phase& phase)
{
    std::vector<std::unique_ptr<Run>> runs;
    int ended = 0;
    QEventLoop loop; // the thread waits for events, as the client's does
    for (int i = 0; i < phase.runs; ++i) {
        auto run = std::make_unique<Run>();
        Run* self = run.get();
        run->lines = std::make_unique<TaskOutputLines>([self](QStringView line) {
            if (line.startsWith(u"Progress update: "))
                ++self->progressLines;
            self->task.applyOutputLine(line);
        });
        // Moves only the owning pointer: the Run itself stays put, so self remains valid as the
        // vector grows.
        runs.push_back(std::move(run));
    }
    RunOutputPoller poller;
    // Declared after runs, ended, loop and poller, so it is destroyed before them: its child
    // processes go while everything their finished handlers capture still exists.
    QObject owner;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (quint64 i = 0; i < runs.size(); ++i) {
        Run* self = runs[i].get();
        qputenv("ORVANE_SIM_SPAM_LINES", QByteArray::number(qint64(phase.linesEach)));
        qputenv("ORVANE_SIM_SPAM_RATE", QByteArray::number(qint64(phase.perSecond)));
        self->process = new QProcess(&owner);
        poller.add(i, self->output, [self](QByteArrayView chunk) { self->lines->feed(chunk); });
        // The poller finishes this run before the splitter is closed, so a chunk delivered by that
        // step is still fed in time. The last run to end stops the loop.
        QObject::connect(self->process, &QProcess::finished, [self, i, &poller, &ended, &loop, &phase] {
            poller.finish(i);
            self->lines->close();
            if (++ended == phase.runs)
                loop.quit();
        });
        startDaemonProcess(*self->process, daemon, {QStringLiteral("/tmp"), QStringLiteral("/tmp")}, QString(),
                           DaemonOutput::StandardOutputOnly, self->output.get());
    }

    std::vector<double> lateness;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Measures the gap since the previous tick, not drift from a fixed schedule: a 13.5 ms gap
        // counts as 3.5 ms late, a 9.8 ms gap as 0.
        lateness.push_back(std::max(0.0, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0));
        sinceTick.restart();
    });

    sinceTick.start();
    probe.start();
    // Ten minutes at most; lines not received by then count as lost. With the loop as context, the
    // timer dies with it and cannot cut the next phase short.
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit); // a run that never ends
    loop.exec();
    probe.stop();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    long received = 0;
    for (const auto& run : runs)
        received += run->progressLines;
    const long expected = long(phase.runs) * phase.linesEach;
    std::sort(lateness.begin(), lateness.end());
    const auto percentile = [&](double p) {
        // The index is cut down to a whole number: 250 samples at p = 0.99 give 247.5, so entry
        // 247. The min keeps p = 1 on the last entry.
        return lateness.empty() ? 0.0 : lateness[std::min(lateness.size() - 1, size_t(p * double(lateness.size())))];
    };
    std::printf("%-28s lines %ld of %ld (lost %ld)  client CPU %.1f %% of a core over %.1f s  "
                "10 ms timer late p99 %.1f ms, max %.1f ms\n",
                phase.name, received, expected, expected - received, 100.0 * cpu / seconds, seconds, percentile(0.99),
                lateness.empty() ? 0.0 : lateness.back());
    return received == expected;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_bench DAEMON\n");
        return 2;
    }
    const QString daemon = QString::fromLocal8Bit(argv[1]);
    // Each run has 2000 lines at 100 a second, so this phase lasts about 20 s and expects 64,000
    // lines.
    bool complete = runPhase(daemon, {"32 runs x 100 lines/s", 32, 2000, 100});
    // runPhase stands left of && so that this phase runs even when the first one lost lines.
    complete = runPhase(daemon, {"8 runs flat out", 8, 2'000'000, 0}) && complete;
    return complete ? 0 : 1;
}
