/*
 * Tests the queue that keeps starting exploration runs into the listed folders, first as a pure
 * decision and then with real processes. The plan tests build an input by hand from made-up
 * volumes and compare the starts and folder states that come back. The fixture tests run a
 * simulated daemon through the explore state, with volumes whose free space follows the planet
 * files actually on disk. There the queue works in passes that happen later than the call that
 * asks for them, so the tests wait for a result or for the pass counter to move before they judge.
 * What was launched is read from the daemon's own record.
 */
#include "explore/ExploreQueue.h"
#include "explore/ExploreState.h"
#include "explore/SpaceRules.h"
#include "shell/PreferenceStore.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// 64 bits wide before any multiplication: 2000 * GiB wouldn't fit an int.
constexpr qint64 GiB = qint64(1) << 30;
// The smallest free space that lets a run start, since a volume with exactly the whole bytes of
// destinationBytes counts as full.
constexpr qint64 planetBytes = qint64(SpaceRules::destinationBytes) + 1; // a little over 101.4 GiB
using State = ExploreQueue::FolderState;

// --- the choice alone ---------------------------------------------------------------------------

// Volumes "/v/<name>" with the given free space; every folder lies on the volume named first in
// its path.
struct Disks {
    // Kept in the order of the braces, so tests can change a volume by index: in {"t", "a", "b"}
    // index 1 is a.
    VolumeList volumes;
    Disks(std::initializer_list<std::pair<const char*, qint64>> free)
    {
        // The three sizes are total, used and free. Half of each volume is used, so 120 GiB free
        // means 240 GiB in total.
        for (const auto& [name, bytes] : free)
            volumes.append({QStringLiteral("/v/") + QLatin1String(name), QStringLiteral("/dev/") + QLatin1String(name),
                            bytes * 2, bytes, bytes, QString(), true, true});
    }
    // The volumes are copied into the input, and once more into its lookup. Changes to a Disks
    // object therefore have to come before this call, as the tests do with answered, holdsSystem
    // and fileSystem.
    ExploreQueue::Input input(QStringList directories, QStringList active = {}, int runsAtOnce = 4) const
    {
        ExploreQueue::Input in;
        in.directories = std::move(directories);
        in.temporaryPath = QStringLiteral("/v/t/tmp");
        in.volumes = volumes;
        in.volumeOf = [volumes = volumes](const QString& path) {
            return ::volumeOf(path, volumes, Qt::CaseSensitive);
        };
        in.active = std::move(active);
        in.runsAtOnce = runsAtOnce;
        return in;
    }
};

TEST(ExploreQueuePlanTest, EachRuleHoldsBackWhatItMust)
{
    struct Case {
        const char* name;
        ExploreQueue::Input input;
        QStringList starts;
        QHash<QString, State> states;
    };
    // Space is plentiful here on purpose, so that in the cases built on it the rule named by the
    // case decides and not a lack of room.
    const Disks roomy{{"t", 2000 * GiB}, {"a", 500 * GiB}, {"b", 500 * GiB}, {"c", 500 * GiB}};
    ExploreQueue::Input stopped = roomy.input({"/v/a/1", "/v/b/1"});
    stopped.stopped = {"/v/a/1"};
    ExploreQueue::Input removed = roomy.input({"/v/a/1", "/v/b/1"});
    removed.stoppedByYou = {"/v/b/1"};
    // One run at a time with a started last: the turn passes to b, though a stands first in the
    // list.
    ExploreQueue::Input turn = roomy.input({"/v/a/1", "/v/b/1", "/v/c/1"}, {}, 1);
    turn.lastStarted = "/v/a/1";
    ExploreQueue::Input lastGone = turn;
    lastGone.lastStarted = "/v/gone";
    // The lookup still finds /v/a here, so the missing volume list alone must keep the plan from
    // starting anything.
    ExploreQueue::Input noVolumes = roomy.input({"/v/a/1"});
    noVolumes.volumes.reset();
    ExploreQueue::Input noTemporary = roomy.input({"/v/a/1"});
    noTemporary.temporaryPath.clear();
    // With 0 bytes free the folder would read as full; the plan has to look at `answered` before
    // it trusts the figure.
    Disks silent = roomy; // a network share whose server has gone away: its figures did not come
    silent.volumes[1].answered = false;
    silent.volumes[1].freeBytes = 0;
    // Both volumes have the same 120 GiB, more than a planet needs. What makes a full and b not is
    // the reserve kept on the system's volume.
    Disks system{{"t", 2000 * GiB}, {"a", 120 * GiB}, {"b", 120 * GiB}}; // a: the system's, 240 GiB
    system.volumes[1].holdsSystem = true;
    // The roots and device names still differ; the shared file system id is what has to tie the
    // two together.
    Disks subvolumes = roomy; // /v/a and /v/b: two mounts of one file system (subvolumes, a pool)
    subvolumes.volumes[1].fileSystem = subvolumes.volumes[2].fileSystem = QStringLiteral("0:31");

    // The case with "/v/x" has its hand-started run on a volume that isn't listed. It still takes
    // one of the two places, so one is left, and a gets it while b and c wait. In the case that
    // lists /v/a/1 twice the states hold that folder once.
    const Case cases[] = {
        {"folders on one file system take one run at a time", roomy.input({"/v/a/1", "/v/a/2", "/v/b/1"}),
         {"/v/a/1", "/v/b/1"}, {{"/v/a/1", State::Running}, {"/v/a/2", State::Waiting}, {"/v/b/1", State::Running}}},
        {"a run started by hand holds its file system", roomy.input({"/v/a/1", "/v/b/1"}, {"/v/a/hand"}),
         {"/v/b/1"}, {{"/v/a/1", State::Waiting}, {"/v/b/1", State::Running}}},
        {"runs at once counts the runs started by hand", roomy.input({"/v/a/1", "/v/b/1", "/v/c/1"}, {"/v/x"}, 2),
         {"/v/a/1"}, {{"/v/a/1", State::Running}, {"/v/b/1", State::Waiting}, {"/v/c/1", State::Waiting}}},
        {"a folder with a run is running", roomy.input({"/v/a/1", "/v/a/1"}, {"/v/a/1"}),
         {}, {{"/v/a/1", State::Running}}},
        {"a folder stopped after an error stays so", stopped,
         {"/v/b/1"}, {{"/v/a/1", State::Stopped}, {"/v/b/1", State::Running}}},
        {"a folder whose running task the user removed stays stopped", removed,
         {"/v/a/1"}, {{"/v/a/1", State::Running}, {"/v/b/1", State::StoppedByYou}}},
        {"the turn goes to the folder after the last started", turn,
         {"/v/b/1"}, {{"/v/a/1", State::Waiting}, {"/v/b/1", State::Running}, {"/v/c/1", State::Waiting}}},
        {"a last started folder no longer listed: from the top", lastGone,
         {"/v/a/1"}, {{"/v/a/1", State::Running}, {"/v/b/1", State::Waiting}, {"/v/c/1", State::Waiting}}},
        {"without volumes nothing starts", noVolumes, {}, {{"/v/a/1", State::Waiting}}},
        {"without a temporary folder nothing starts", noTemporary, {}, {{"/v/a/1", State::Waiting}}},
        {"a folder on no known volume waits", roomy.input({"/elsewhere", "/v/a/1"}),
         {"/v/a/1"}, {{"/elsewhere", State::Waiting}, {"/v/a/1", State::Running}}},
        {"a folder whose volume did not answer in time waits, not full", silent.input({"/v/a/1", "/v/b/1"}),
         {"/v/b/1"}, {{"/v/a/1", State::Waiting}, {"/v/b/1", State::Running}}},
        {"the system's volume keeps its reserve free", system.input({"/v/a/1", "/v/b/1"}),
         {"/v/b/1"}, {{"/v/a/1", State::Full}, {"/v/b/1", State::Running}}},
        {"two roots on one file system take one run at a time", subvolumes.input({"/v/a/1", "/v/b/1", "/v/c/1"}),
         {"/v/a/1", "/v/c/1"}, {{"/v/a/1", State::Running}, {"/v/b/1", State::Waiting}, {"/v/c/1", State::Running}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ExploreQueue::Plan plan = ExploreQueue::plan(test.input);
        // Order counts in the starts. The states are compared as a whole, so a folder too many or
        // too few fails as well.
        EXPECT_EQ(plan.starts, test.starts);
        EXPECT_EQ(plan.states, test.states);
    }
}

// Each limit is tried from both sides, a byte or so apart. Full means the folder's own volume
// can't take the run; too little room on a separate temporary volume gives Waiting, and so does a
// lack that comes from runs already going.
TEST(ExploreQueuePlanTest, TheSpaceRulesDecideFullAndHowManyTheTemporaryVolumeHolds)
{
    struct Case {
        const char* name;
        qint64 temporaryFree;
        qint64 folderFree; // 0: the folder is on the temporary volume
        int active;        // runs into other volumes already going
        State state;
    };
    // A run into another volume claims t on the temporary volume. One whose planet lands beside
    // the temporary files claims `shared`, which covers both. With two runs going elsewhere, such
    // a run needs more than shared + 2 * t.
    const qint64 t = SpaceRules::temporaryBytes;
    const qint64 shared = qint64(SpaceRules::sharedBytes); // 340.4 GiB, rounded down
    const Case cases[] = {
        {"a planet's room exactly is full", 1000 * GiB, qint64(SpaceRules::destinationBytes), 0, State::Full},
        {"a byte more is not", 1000 * GiB, qint64(SpaceRules::destinationBytes) + 1, 0, State::Running},
        {"beside the temporary folder: 340.4 GiB or full", shared, 0, 0, State::Full},
        {"beside the temporary folder, a byte more", shared + 1, 0, 0, State::Running},
        {"the temporary volume for one run", t, 500 * GiB, 0, State::Running},
        {"a byte less for one run", t - 1, 500 * GiB, 0, State::Waiting},
        {"for three runs at once", 3 * t, 500 * GiB, 2, State::Running},
        {"a byte less for three", 3 * t - 1, 500 * GiB, 2, State::Waiting},
        {"three runs, one planet beside them", shared + 2 * t + 1, 0, 2, State::Running},
        {"a byte less for that", shared + 2 * t - 1, 0, 2, State::Waiting},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The active runs go to x and y, volumes of their own. They take room on t for their
        // temporary files but none where the tested folder lies, and don't block its file system.
        const Disks disks{{"t", test.temporaryFree}, {"f", test.folderFree}, {"x", 500 * GiB}, {"y", 500 * GiB}};
        const QString folder = test.folderFree > 0 ? "/v/f/p" : "/v/t/p";
        // mid(0, 0) gives an empty list, mid(0, 2) both folders.
        const QStringList others = QStringList{"/v/x/p", "/v/y/p"}.mid(0, test.active);
        const ExploreQueue::Plan plan = ExploreQueue::plan(disks.input({folder}, others));
        EXPECT_EQ(plan.states.value(folder), test.state);
        EXPECT_EQ(plan.starts, test.state == State::Running ? QStringList{folder} : QStringList{});
    }
}

// --- the queue with real runs of the simulated daemon --------------------------------------------

struct ExploreQueueTest : ::testing::Test {
    // Declared first and so destroyed last: the folder with the data, the volumes and the daemon's
    // record outlives everything that uses it.
    QTemporaryDir dir;
    PlatformLog log;
    Platform platform = makeTestPlatform(dir.filePath("data/Orvane"), log);
    PreferenceLoader preferences{dir.filePath("data/Orvane"), *platform.sealer};
    QString record = dir.filePath("daemon-starts.jsonl");
    std::unique_ptr<ExploreState> explore;
    std::unique_ptr<ExploreQueue> queue;
    // Volumes whose free space shrinks by a planet's room for every planet on them.
    QHash<QString, qint64> baseFree;

    void SetUp() override
    {
        QDir().mkpath(dir.filePath("data/Orvane"));
        // The settings for the simulated daemon travel in the environment, which the processes
        // started from here inherit. A test that wants longer runs sets the duration again before
        // it starts them.
        qputenv("ORVANE_SIM_RECORD", record.toLocal8Bit());
        qputenv("ORVANE_SIM_PLOT_MS", "300");
        // Runs at every volume query and reads baseFree at that moment, so a test can fill
        // baseFree after SetUp. With room for three planets and two planet files on the volume,
        // the answer is room for one.
        log.liveVolumes = [this] {
            VolumeList volumes;
            for (auto it = baseFree.cbegin(); it != baseFree.cend(); ++it) {
                const QString root = dir.filePath("volumes/" + it.key());
                qint64 free = it.value();
                // Looks into subfolders too: planets in two folders of a volume use up the same
                // free space. Temporary files aren't counted, so free space on t doesn't fall
                // while a run is going.
                QDirIterator planets(root, {"*.planet"}, QDir::Files, QDirIterator::Subdirectories);
                while (planets.hasNext()) {
                    planets.next();
                    free -= planetBytes;
                }
                volumes.append({root, "/dev/" + it.key(), 4000 * GiB, 4000 * GiB - free, free, QString(), true, true});
            }
            sortLongestRootFirst(volumes);
            return volumes;
        };
        explore = std::make_unique<ExploreState>(ExploreState::Context{
            dir.filePath("data/Orvane"), platform.paths.daemonExecutablePath(), dir.filePath("home"),
            *platform.volumes, *platform.folderPicker, *platform.urlLauncher, preferences, [] { return true; },
            [] {}, [](const QString&) {}});
        // The queue keeps a reference to the explore state, which therefore has to exist first.
        queue = std::make_unique<ExploreQueue>(
            ExploreQueue::Context{*explore, *platform.volumes, preferences, [] { return true; }, [] {}});
    }
    void TearDown() override
    {
        // In the reverse order of SetUp: the queue refers to the explore state and must go before
        // it. The variables are cleared so that they don't leak into other tests of this process.
        queue.reset();
        explore.reset();
        for (const char* name : {"ORVANE_SIM_RECORD", "ORVANE_SIM_PLOT_MS"})
            qunsetenv(name);
    }
    // A folder on the named volume, made unless `make` is false.
    QString folderOn(const QString& volume, const QString& sub, bool make = true)
    {
        // With `make` false just the volume's root is made. The folder then lies on a known
        // volume, with room, but doesn't exist.
        const QString path = dir.filePath("volumes/" + volume + "/" + sub);
        QDir().mkpath(make ? path : dir.filePath("volumes/" + volume));
        return path;
    }
    // Lists the folders (in a file the state loads) and sets the temporary folder.
    void listFolders(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            // The fake picker hands out its answers in order, so the answer has to be queued
            // before addDirectory() asks for it.
            log.pickedFolders.push_back(folder);
            runTask(explore->addDirectory());
        }
        // The temporary folder lies on volume t, which is why each test that lists folders gives t
        // an entry in baseFree.
        explore->setTemporaryPath(folderOn("t", "tmp"));
    }
    QStringList startedInto() const
    {
        QStringList destinations;
        // Taken from what the daemon was really started with, in order of start; its second
        // argument is the destination. Failed runs are in here as well.
        for (const QJsonObject& start : recordedDaemonStarts(record))
            destinations.append(start.value("args").toArray().at(1).toString());
        return destinations;
    }
    bool idle() const { return explore->activeDestinations().isEmpty(); }
};

TEST_F(ExploreQueueTest, RunsTakeTurnsOnOneFileSystemUntilItIsFull)
{
    // Room for three planets on volume a, which holds both folders.
    baseFree = {{"t", 1000 * GiB}, {"a", 3 * planetBytes + GiB}};
    const QString first = folderOn("a", "one");
    const QString second = folderOn("a", "two");
    listFolders({first, second});
    // Four would be allowed, so a count of one below comes from the shared file system and not
    // from this limit.
    queue->setRunsAtOnce(4);
    queue->setOn(true);
    queue->start();

    int mostAtOnce = 0;
    ASSERT_TRUE(waitUntil([&] {
        // Sampled each time the condition is tried, to catch two runs going side by side at some
        // point before the end.
        mostAtOnce = std::max(mostAtOnce, int(explore->activeDestinations().size()));
        return explore->tasks().size() == 3 && idle();
    }, std::chrono::seconds(20)));
    EXPECT_EQ(mostAtOnce, 1);
    // Room goes from three planets and 1 GiB down to 1 GiB after the third run, which is too
    // little for a fourth.
    EXPECT_EQ(startedInto(), (QStringList{first, second, first}));
    for (const ExploreTask& task : explore->tasks())
        EXPECT_EQ(task.status, "ok");
    EXPECT_EQ(explore->tasks()[1].destination, second); // the row opens where the planet went
    // The pass after the last end asks where the folders lie before it judges them.
    EXPECT_TRUE(waitUntil([&] { return queue->folderState(first) == State::Full; }));
    EXPECT_EQ(queue->folderState(second), State::Full);
    EXPECT_EQ(queue->summary(), "Keep exploring: 0 running, 2 full");

    // Planets removed: the next look (after a poll) finds room again.
    for (const QString& planet : QDir(first).entryList({"*.planet"}))
        QFile::remove(first + "/" + planet);
    // The last run went to `first`, and two of the three planets lay there. Their removal gives
    // room on the volume for both folders, so what is started next shows whose turn it is.
    queue->reconsider();
    ASSERT_TRUE(waitUntil([&] { return startedInto().size() == 4; }));
    EXPECT_EQ(startedInto().last(), second); // its turn, not the first's
}

TEST_F(ExploreQueueTest, AnErrorStopsThatFolderOnlyUntilTheSwitchOrAHandStart)
{
    baseFree = {{"t", 1000 * GiB}, {"a", 1000 * GiB}, {"b", 1000 * GiB}};
    const QString broken = folderOn("a", "missing", false); // the daemon cannot write there
    const QString good = folderOn("b", "planets");
    listFolders({broken, good});
    queue->setRunsAtOnce(2);
    queue->setOn(true);
    queue->start();
    // Three runs into the good folder give the queue ample occasion to try the broken one again.
    ASSERT_TRUE(waitUntil([&] { return startedInto().count(good) >= 3; }, std::chrono::seconds(20)));
    EXPECT_EQ(startedInto().count(broken), 1); // never retried on its own
    EXPECT_EQ(queue->folderState(broken), State::Stopped);
    // The two first runs start together: find the broken folder's among them.
    const auto failed = std::find_if(explore->tasks().begin(), explore->tasks().end(),
                                     [&](const ExploreTask& task) { return task.destination == broken; });
    ASSERT_NE(failed, explore->tasks().end());
    EXPECT_EQ(failed->status, "error");
    // The start of the text isn't compared, since it depends on whether the good folder has a run
    // going at this moment.
    EXPECT_TRUE(queue->summary().endsWith(", 1 stopped after an error")) << queue->summary().toStdString();

    // Off and on again: the folder gets one more turn, and stops again.
    queue->setOn(false);
    EXPECT_EQ(queue->folderState(broken), std::nullopt);
    EXPECT_EQ(queue->summary(), QString());
    // Switching off doesn't end a run that is going, so the one into the good folder has to finish
    // first.
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    queue->setOn(true);
    // The count alone isn't enough: it rises when the run starts, while the folder becomes Stopped
    // when the run has failed.
    ASSERT_TRUE(waitUntil([&] {
        return startedInto().count(broken) == 2 && queue->folderState(broken) == State::Stopped;
    }));

    // A run started there by hand lifts the stop: with the folder made, the queue goes on there.
    QDir().mkpath(broken);
    explore->selectDestination(broken);
    runTask(explore->startExploreTask());
    EXPECT_NE(queue->folderState(broken), State::Stopped);
    // Two failed runs and the one by hand make three; a fourth can only come from the queue.
    ASSERT_TRUE(waitUntil([&] { return startedInto().count(broken) >= 4; }, std::chrono::seconds(20)));
    EXPECT_NE(queue->folderState(broken), State::Stopped);
    EXPECT_GE(QDir(broken).entryList({"*.planet"}).size(), 1);
}

// Removing a running task is how the user stops it: no new run takes its place there until the
// switch goes off and on or the user starts one there by hand. Removing a finished task changes
// nothing.
TEST_F(ExploreQueueTest, RemovingARunningTaskStopsItsFolder)
{
    // A minute long, so that the run is certainly still going when its task is removed.
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    baseFree = {{"t", 1000 * GiB}, {"a", 1000 * GiB}};
    const QString folder = folderOn("a", "planets");
    listFolders({folder});
    queue->setOn(true);
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return explore->tasks().size() == 1 && !idle(); }));
    explore->removeTask(explore->tasks().front().run);
    EXPECT_EQ(queue->folderState(folder), State::StoppedByYou);
    EXPECT_EQ(queue->summary(), "Keep exploring: 0 running, 1 stopped by you");
    // Passes come later than reconsider(). Without waiting for the count to rise, the check that
    // nothing started would hold simply because nothing had been decided yet.
    const int passes = queue->passes();
    queue->reconsider();
    ASSERT_TRUE(waitUntil([&] { return queue->passes() > passes; }));
    // No run took its place: a launch would count as active at once, before its daemon runs.
    EXPECT_TRUE(idle());
    EXPECT_TRUE(explore->tasks().empty());

    // Off and on again: its turn comes back; a finished task removed stops nothing.
    qputenv("ORVANE_SIM_PLOT_MS", "300");
    // The new duration applies to runs started from here on.
    queue->setOn(false);
    queue->setOn(true);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(explore->tasks().begin(), explore->tasks().end(),
                           [](const ExploreTask& task) { return task.status == "ok"; });
    }, std::chrono::seconds(20)));
    const auto done = std::find_if(explore->tasks().begin(), explore->tasks().end(),
                                   [](const ExploreTask& task) { return task.status == "ok"; });
    // Counted before the removal, so that a run started right after it is seen as new.
    const qsizetype before = startedInto().size();
    explore->removeTask(done->run);
    EXPECT_NE(queue->folderState(folder), State::StoppedByYou);
    ASSERT_TRUE(waitUntil([&] { return startedInto().size() > before; }, std::chrono::seconds(20)));
}

TEST_F(ExploreQueueTest, RunsStartedByHandCountAndTheTemporaryVolumeLimitsTheRest)
{
    // Room for three runs' temporary files at once.
    baseFree = {{"t", 3 * SpaceRules::temporaryBytes}, {"a", 1000 * GiB}, {"b", 1000 * GiB}, {"c", 1000 * GiB},
                {"d", 1000 * GiB}};
    // None of these runs ends during the test, so the set of active ones changes only by what the
    // test does.
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    const QString a = folderOn("a", "p"), b = folderOn("b", "p"), c = folderOn("c", "p"), d = folderOn("d", "p");
    listFolders({a, b, c, d});
    explore->selectDestination(c);
    runTask(explore->startExploreTask()); // by hand, before the switch
    ASSERT_EQ(explore->activeDestinations(), QStringList{c});

    queue->setRunsAtOnce(2);
    queue->setOn(true);
    queue->start();
    // Two active runs show that the queue has added one to the run by hand; the pass counter shows
    // that it has judged the folders.
    ASSERT_TRUE(waitUntil([&] { return queue->passes() > 0 && explore->activeDestinations().size() == 2; }));
    EXPECT_EQ(explore->activeDestinations(), (QStringList{c, a}));
    EXPECT_EQ(queue->folderState(b), State::Waiting);
    // The queue didn't start this run, yet the folder reads as running.
    EXPECT_EQ(queue->folderState(c), State::Running);

    // More runs at once: the temporary volume holds one more, not two.
    const int passes = queue->passes();
    // The new limit has to bring about a pass by itself. Free space on t still reads three shares,
    // as the simulated volumes don't subtract temporary files, so the queue must count the active
    // runs: c and a hold two shares, b gets the third, and d waits although four runs are allowed.
    queue->setRunsAtOnce(4);
    ASSERT_TRUE(waitUntil([&] { return queue->passes() > passes; }));
    EXPECT_EQ(explore->activeDestinations(), (QStringList{c, a, b}));
    EXPECT_EQ(queue->folderState(d), State::Waiting);
    EXPECT_EQ(queue->summary(), "Keep exploring: 3 running, 1 waiting");

    // Both choices are kept for the next start.
    PreferenceStore& store = preferences.openPreferences();
    EXPECT_EQ(store.getFlag("keepExploring"), true);
    EXPECT_EQ(store.getText("runsAtOnce"), "4");
    // A second queue on the same store, never started: it shows what was written, not what the
    // first one remembers.
    ExploreQueue reread({*explore, *platform.volumes, preferences, [] { return true; }, [] {}});
    reread.loadSettings();
    EXPECT_TRUE(reread.isOn());
    EXPECT_EQ(reread.runsAtOnce(), 4);

    // Off: no new run, the active ones go on.
    queue->setOn(false);
    // A launch counts as active at once, but its row in the task list may come later; front()
    // below needs the rows to be there.
    ASSERT_TRUE(waitUntil([&] { return explore->tasks().size() == 3; }));
    // The run by hand came first, so this ends the one into c. A place and a temporary share are
    // now free and d is waiting, so nothing but the switch holds a new run back.
    explore->removeTask(explore->tasks().front().run);
    EXPECT_EQ(explore->activeDestinations(), (QStringList{a, b}));
    queue->reconsider();
    QCoreApplication::processEvents();
    EXPECT_EQ(explore->activeDestinations(), (QStringList{a, b}));
}

TEST_F(ExploreQueueTest, StoredChoicesOutsideTheirRangeReadAsTheDefaults)
{
    struct Case {
        std::optional<bool> on;
        std::optional<QString> runs;
        bool expectOn;
        int expectRuns;
    };
    // "0" and "5" fall back to the default of 1 and aren't moved to the nearest allowed value: "5"
    // doesn't become 4. A bad number leaves the switch as stored.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, 1}, {true, QString("3"), true, 3}, {false, QString("0"), false, 1},
        {true, QString("5"), true, 1},           {true, QString("two"), true, 1},
    };
    for (const Case& test : cases) {
        PreferenceStore& store = preferences.openPreferences();
        // Empties the store between cases. Otherwise a case that sets nothing would read what the
        // case before it had stored.
        writeFile(store.filePath(), "{}");
        store.load();
        if (test.on)
            store.setFlag("keepExploring", *test.on);
        if (test.runs)
            store.setText("runsAtOnce", *test.runs);
        ExploreQueue reread({*explore, *platform.volumes, preferences, [] { return true; }, [] {}});
        reread.loadSettings();
        EXPECT_EQ(reread.isOn(), test.expectOn);
        EXPECT_EQ(reread.runsAtOnce(), test.expectRuns);
    }
    // A value of the other type is no choice either.
    PreferenceStore& store = preferences.openPreferences();
    // Each key gets the type of the other: a text where a flag belongs and a flag where a text
    // belongs. Both must read as if nothing were stored.
    store.setText("keepExploring", "yes");
    store.setFlag("runsAtOnce", true);
    ExploreQueue reread({*explore, *platform.volumes, preferences, [] { return true; }, [] {}});
    reread.loadSettings();
    EXPECT_FALSE(reread.isOn());
    EXPECT_EQ(reread.runsAtOnce(), 1);
}

} // namespace
