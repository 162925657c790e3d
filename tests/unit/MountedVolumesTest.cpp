// The disk-space query and what is built on it, against file systems mounted for the test:
// btrfs subvolumes, bind mounts, tmpfs, symbolic links between volumes and a share that never
// answers. Needs root, and runs in a mount namespace of its own (tools/run-with-private-mounts.sh,
// the suite mounted_volume_tests) so that nothing else on the machine sees these mounts.
#include "explore/DirectoryConfig.h"
#include "explore/ExploreQueue.h"
#include "explore/ExploreState.h"
#include "explore/LeftoverCleaner.h"
#include "explore/PlanetInventory.h"
#include "mining/StatusPoll.h"
#include "platform/MountTable.h"
#include "platform/SystemCommandsLinux.h"
#include "platform/VolumeSourceLinux.h"
#include "shell/PreferenceStore.h"
#include "support/RootFixtures.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 GiB = qint64(1) << 30;

// Mounts made by one test, undone in reverse order.
class Mounts {
public:
    ~Mounts()
    {
        for (auto point = m_points.crbegin(); point != m_points.crend(); ++point)
            if (!runTool(QStringLiteral("umount"), {*point}).isEmpty())
                runTool(QStringLiteral("umount"), {QStringLiteral("-l"), *point});
    }
    // `mount ARGUMENTS... POINT`; the tool's complaint, or empty.
    QString mount(const QStringList& arguments, const QString& point)
    {
        QDir().mkpath(point);
        const QString error = runTool(QStringLiteral("mount"), arguments + QStringList{point});
        if (error.isEmpty())
            m_points.append(point);
        return error;
    }

private:
    QStringList m_points;
};

// The device a mount point shows in the mount table.
QString sourceOf(const QString& mountPoint)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    for (const MountEntry& entry : parseMountInfo(table.readAll()))
        if (entry.mountPoint == mountPoint)
            return entry.source;
    return {};
}

// Lets the share's questions go after `delay`, and says so in `released`.
std::unique_ptr<QTimer> releaseAfter(HungShare& share, std::chrono::milliseconds delay, bool& released)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [&share, &released] {
        released = true;
        share.release();
    });
    timer->start(delay);
    return timer;
}

struct MountedVolumes : ::testing::Test {
    QTemporaryDir dir;
    PlatformLog log;
    Platform platform = makeTestPlatform(dir.filePath("data/Orvane"), log);
    PreferenceLoader preferences{dir.filePath("data/Orvane"), *platform.sealer};
    QString record = dir.filePath("daemon-starts.jsonl");

    void SetUp() override
    {
        if (qEnvironmentVariable("ORVANE_PRIVATE_MOUNTS") != QLatin1String("1"))
            GTEST_SKIP() << "mounts volumes: runs as the suite mounted_volume_tests, in a mount namespace of its own";
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: mounts volumes";
        QDir().mkpath(dir.filePath("data/Orvane"));
        log.volumes = std::nullopt; // this machine's own volumes, with the test's among them
        qputenv("ORVANE_SIM_RECORD", record.toLocal8Bit());
        qputenv("ORVANE_SIM_PLOT_MS", "100");
    }
    void TearDown() override
    {
        qunsetenv("ORVANE_SIM_RECORD");
        qunsetenv("ORVANE_SIM_PLOT_MS");
    }
    std::unique_ptr<ExploreState> makeState()
    {
        return std::make_unique<ExploreState>(ExploreState::Context{
            dir.filePath("data/Orvane"), platform.paths.daemonExecutablePath(), dir.filePath("home"),
            *platform.volumes, *platform.folderPicker, *platform.urlLauncher, preferences, [] { return true; },
            [] {}, [](const QString&) {}});
    }
    // The volumes the real query lists below the test's folder, longest root first.
    VolumeList ourVolumes(VolumeSourceLinux& source)
    {
        VolumeList ours;
        for (const VolumeInfo& volume : runTask(source.queryVolumes()))
            if (volume.root.startsWith(dir.path() + u'/'))
                ours.append(volume);
        return ours;
    }
    // Launches a run with these folders; whether the daemon started, and the errors shown.
    struct Launch {
        bool started = false;
        QString temporaryError;
        QString destinationError;
    };
    Launch launch(const QString& temporary, const QString& destination)
    {
        QFile::remove(record);
        auto state = makeState();
        state->setTemporaryPath(temporary);
        state->selectDestination(destination);
        runTask(state->startExploreTask());
        Launch result{false, state->temporaryPathError(), state->destinationError()};
        if (result.temporaryError.isEmpty() && result.destinationError.isEmpty()) {
            // Ended, so that nothing holds the volumes when they are unmounted.
            result.started = waitUntil([&] {
                return state->tasks().size() == 1 && !state->tasks()[0].status.isEmpty();
            });
        }
        return result;
    }
};

#define REQUIRE_TOOL(name)                                                                                     \
    do {                                                                                                       \
        if (QStandardPaths::findExecutable(QStringLiteral(name), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})   \
                .isEmpty()) {                                                                                  \
            if (qEnvironmentVariable("ORVANE_ALLOW_MISSING_TOOLS") == QLatin1String("1"))                      \
                GTEST_SKIP() << "needs " name;                                                                 \
            FAIL() << "needs " name " (tools/install-deps.sh installs it; ORVANE_ALLOW_MISSING_TOOLS=1 skips)"; \
        }                                                                                                      \
    } while (false)

// A default Fedora install: root and home are two subvolumes of one btrfs. Here a third mount
// of its top level and a bind mount of a folder of the home subvolume come on top.
TEST_F(MountedVolumes, OneBtrfsMountedFourTimesIsOneVolumeForThePollAndTheSpaceRules)
{
    REQUIRE_TOOL("mkfs.btrfs");
    REQUIRE_TOOL("btrfs");
    Mounts mounts;
    const QString image = dir.filePath("btrfs.img");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(300 * GiB));
    file.close();
    ASSERT_EQ(runTool("mkfs.btrfs", {"-q", "-K", image}), "");
    const QString top = dir.filePath("top");
    ASSERT_EQ(mounts.mount({"-o", "loop", image}, top), "");
    ASSERT_EQ(runTool("btrfs", {"subvolume", "create", top + "/root"}), "");
    ASSERT_EQ(runTool("btrfs", {"subvolume", "create", top + "/home"}), "");
    QDir().mkpath(top + "/home/ann/planets");
    const QString device = sourceOf(top);
    ASSERT_FALSE(device.isEmpty());
    ASSERT_EQ(mounts.mount({"-o", "subvol=root", device}, dir.filePath("sys")), "");
    ASSERT_EQ(mounts.mount({"-o", "subvol=home", device}, dir.filePath("sys/home")), "");
    ASSERT_EQ(mounts.mount({"--bind", dir.filePath("sys/home/ann/planets")}, dir.filePath("planets")), "");

    VolumeSourceLinux source;
    const VolumeList ours = ourVolumes(source);
    ASSERT_EQ(ours.size(), 4);
    for (const VolumeInfo& volume : ours) {
        EXPECT_EQ(volume.fileSystem, ours[0].fileSystem) << volume.root.toStdString();
        EXPECT_TRUE(volume.holdsPlanets && volume.answered) << volume.root.toStdString();
    }
    // Counted once, named by the first of its mounts in the volume order.
    const qint64 planets = qint64(std::trunc(double(ours[0].freeBytes) / (101.4 * double(GiB))));
    ASSERT_EQ(planets, 2);
    EXPECT_EQ(freePlanetSlots(ours), planets);
    ASSERT_EQ(countedOnce(ours).size(), 1);
    EXPECT_EQ(countedOnce(ours)[0].root, ours[0].root);

    // 300 GiB: room for a temporary folder (239G) or a destination (101.4G), not for both. A
    // temporary folder like /var/tmp on the root subvolume and a destination in the home one
    // share it.
    QDir().mkpath(dir.filePath("sys/var/tmp"));
    const Launch shared = launch(dir.filePath("sys/var/tmp"), dir.filePath("planets"));
    EXPECT_FALSE(shared.started);
    EXPECT_EQ(shared.temporaryError, ExploreState::sharedVolumeTooSmall);

    // Nor does the automatic choice put the temporary folder on the file system of the
    // destination it has just chosen, through another of its mounts. It is shown the test's
    // volumes only: it makes folders.
    log.volumes = ours;
    auto state = makeState();
    runTask(state->autoSelectDirectories());
    EXPECT_TRUE(state->destination().has_value());
    EXPECT_EQ(state->temporaryPath(), QString());
}

// Folders are judged by the file system that holds them: a tmpfs by itself (and unfit, it is
// memory), a folder reached through a symbolic link by the link's target.
TEST_F(MountedVolumes, AFolderIsJudgedByTheFileSystemThatHoldsItNotByTheWayToIt)
{
    LoopVolume big(dir.filePath("big.img"), dir.filePath("big"), 600);
    ASSERT_TRUE(big.isMounted()) << big.error().toStdString();
    LoopVolume small(dir.filePath("small.img"), dir.filePath("small"), 50);
    ASSERT_TRUE(small.isMounted()) << small.error().toStdString();
    Mounts mounts;
    ASSERT_EQ(mounts.mount({"-t", "tmpfs", "-o", "size=2T", "tmpfs"}, dir.filePath("big/ram")), "");
    for (const char* folder : {"big/tmp", "big/planets", "small/t", "big/ram/tmp"})
        QDir().mkpath(dir.filePath(folder));
    ASSERT_TRUE(QFile::link(dir.filePath("big/planets"), dir.filePath("small/to-big")));
    ASSERT_TRUE(QFile::link(dir.filePath("small/t"), dir.filePath("big/to-small")));

    struct Case {
        const char* name;
        const char* temporary;
        const char* destination;
        QString temporaryError;
        QString destinationError;
    };
    const Case cases[] = {
        {"temporary folder on a tmpfs inside a big volume", "big/ram/tmp", "big/planets",
         ExploreState::temporaryTooSmall, ""},
        {"destination on that tmpfs", "big/tmp", "big/ram", "", ExploreState::destinationTooSmall},
        {"destination through a link on the small volume into the big one", "big/tmp", "small/to-big", "", ""},
        {"temporary folder below a link into the small volume, not made yet", "big/to-small/later/tmp",
         "big/planets", ExploreState::temporaryTooSmall, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Launch result = launch(dir.filePath(test.temporary), dir.filePath(test.destination));
        EXPECT_EQ(result.temporaryError, test.temporaryError);
        EXPECT_EQ(result.destinationError, test.destinationError);
        EXPECT_EQ(result.started, test.temporaryError.isEmpty() && test.destinationError.isEmpty());
    }

    // The tmpfs adds nothing to the free space sent to the service.
    VolumeSourceLinux source;
    const VolumeList ours = ourVolumes(source);
    ASSERT_EQ(ours.size(), 3);
    EXPECT_EQ(ours[0].root, dir.filePath("big/ram"));
    EXPECT_FALSE(ours[0].holdsPlanets);
    EXPECT_EQ(freePlanetSlots(ours), freePlanetSlots({ours[1]}) + freePlanetSlots({ours[2]}));
}

// FAT holds no file of 4 GiB or more: however much room a FAT32 volume has, no planet and no
// run's temporary files go there. The kernel's name for the file system says so.
TEST_F(MountedVolumes, FatVolumesAreRefusedByNameAndPassedOverByTheAutomaticChoice)
{
    REQUIRE_TOOL("mkfs.fat");
    // FAT is a module of its own, which a small kernel (a virtual machine's) may leave out.
    QFile known(QStringLiteral("/proc/filesystems"));
    const QByteArray kinds = known.open(QIODevice::ReadOnly) ? known.readAll() : QByteArray();
    if (!kinds.contains("\tvfat\n") || !kinds.contains("\tmsdos\n"))
        GTEST_SKIP() << "this kernel mounts no vfat or msdos";
    LoopVolume big(dir.filePath("big.img"), dir.filePath("big"), 600);
    ASSERT_TRUE(big.isMounted()) << big.error().toStdString();
    Mounts mounts;
    // A FAT32 volume as large as the ext4 one (sparse: only its tables are written), and a
    // small FAT one mounted as "msdos".
    const auto fatImage = [&](const char* name, qint64 size, const QStringList& format) {
        const QString image = dir.filePath(name);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return QStringLiteral("cannot make ") + image;
        file.close();
        return runTool("mkfs.fat", format + QStringList{image});
    };
    ASSERT_EQ(fatImage("fat32.img", 600 * GiB, {"-F", "32", "-s", "64"}), "");
    ASSERT_EQ(fatImage("fat16.img", GiB, {"-F", "16"}), "");
    ASSERT_EQ(mounts.mount({"-o", "loop", dir.filePath("fat32.img")}, dir.filePath("fat")), "");
    ASSERT_EQ(mounts.mount({"-t", "msdos", "-o", "loop", dir.filePath("fat16.img")}, dir.filePath("dos")), "");
    for (const char* folder : {"big/tmp", "big/planets", "fat/tmp", "fat/planets", "dos/tmp"})
        QDir().mkpath(dir.filePath(folder));

    VolumeSourceLinux source;
    const VolumeList ours = ourVolumes(source);
    ASSERT_EQ(ours.size(), 3);
    const auto fat = std::find_if(ours.begin(), ours.end(), [&](const VolumeInfo& v) { return v.root == dir.filePath("fat"); });
    ASSERT_NE(fat, ours.end());
    EXPECT_EQ(fat->fileSystemType, "vfat");
    ASSERT_GT(double(fat->freeBytes), 365'501'716'889.6); // room enough for both folders

    struct Case {
        const char* temporary;
        const char* destination;
        QString temporaryError;
        QString destinationError;
    };
    const QString vfat = "vfat";
    const Case cases[] = {
        {"fat/tmp", "big/planets", QString(ExploreState::temporaryOnSmallFiles).arg(vfat), ""},
        {"big/tmp", "fat/planets", "", QString(ExploreState::destinationOnSmallFiles).arg(vfat)},
        {"fat/tmp", "fat/planets", QString(ExploreState::temporaryOnSmallFiles).arg(vfat), ""},
        // Its name, not its want of room, is what the small one is refused for.
        {"dos/tmp", "big/planets", QString(ExploreState::temporaryOnSmallFiles).arg("msdos"), ""},
        {"big/tmp", "big/planets", "", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.temporary) + " -> " + test.destination);
        const Launch result = launch(dir.filePath(test.temporary), dir.filePath(test.destination));
        EXPECT_EQ(result.temporaryError, test.temporaryError);
        EXPECT_EQ(result.destinationError, test.destinationError);
        EXPECT_EQ(result.started, test.temporaryError.isEmpty() && test.destinationError.isEmpty());
    }

    // The FAT32 volume first in order: the automatic choice takes the ext4 one for both.
    log.volumes = VolumeList{*fat};
    for (const VolumeInfo& volume : ours)
        if (volume.root != fat->root)
            log.volumes->append(volume);
    auto state = makeState();
    runTask(state->autoSelectDirectories());
    EXPECT_EQ(state->destination(), dir.filePath("big/Orvane"));
    EXPECT_EQ(state->temporaryPath(), dir.filePath("big/Orvane"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("fat/Orvane")));
}

// The volumes that hold / and the home keep a reserve of 10 % of their size, at most 30 GiB, free
// after the automatic choice's run: a 360 GiB volume with room for both folders takes only the
// destination when it holds the home.
TEST_F(MountedVolumes, TheVolumesOfRootAndTheHomeKeepAReserveFromTheAutomaticChoice)
{
    LoopVolume disk(dir.filePath("disk.img"), dir.filePath("disk"), 360);
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QByteArray home = qgetenv("HOME");
    struct RestoreHome {
        QByteArray value;
        ~RestoreHome() { qputenv("HOME", value); }
    } restore{home};

    for (const bool homeOnIt : {false, true}) {
        SCOPED_TRACE(homeOnIt ? "the home on the volume" : "the home elsewhere");
        QDir(dir.filePath("disk/Orvane")).removeRecursively();
        qputenv("HOME", homeOnIt ? dir.filePath("disk/ann").toLocal8Bit() : dir.filePath("ann").toLocal8Bit());
        VolumeSourceLinux source;
        const VolumeList all = runTask(source.queryVolumes());
        const auto root = std::find_if(all.begin(), all.end(), [](const VolumeInfo& v) { return v.root == "/"; });
        ASSERT_NE(root, all.end());
        EXPECT_TRUE(root->holdsSystem);
        const VolumeList ours = ourVolumes(source);
        ASSERT_EQ(ours.size(), 1);
        EXPECT_EQ(ours[0].fileSystemType, "ext4"); // the kernel's name, which tells FAT too
        EXPECT_EQ(ours[0].holdsSystem, homeOnIt);
        // Room for both folders, but not with the reserve kept besides.
        ASSERT_GT(double(ours[0].freeBytes), 365'501'716'889.6);
        ASSERT_LT(double(ours[0].freeBytes), 365'501'716'889.6 + 30.0 * GiB);

        log.volumes = ours;
        auto state = makeState();
        runTask(state->autoSelectDirectories());
        EXPECT_EQ(state->destination(), dir.filePath("disk/Orvane"));
        EXPECT_EQ(state->temporaryPath(), homeOnIt ? QString() : dir.filePath("disk/Orvane"));
    }
}

// Helper programs that this process started and that have not been reaped.
int helpersOfThisProcess()
{
    int count = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        count += line.contains("(" + QByteArray(VolumeSourceLinux::helperName) + ")") && fields.size() > 1 &&
            fields[1].toLongLong() == ::getpid();
    }
    return count;
}

QString helperProgram()
{
    return stagePath(QStringLiteral("data/") + QLatin1String(VolumeSourceLinux::helperName));
}

// A hard-mounted network share whose server has gone away: no question to it returns, not even
// whether a folder on it exists, and a process that asked cannot end, killed or not. Such
// questions go to helper programs, which are left behind; this process asks nothing itself.
TEST_F(MountedVolumes, AShareThatNeverAnswersHoldsUpNoQueryAndIsAskedOnceAtATime)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("nas")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("local")));
    for (const char* name : {"local/a.planet", "local/b.planet", "local/c.tmp"})
        writeFile(dir.filePath(name), "x");
    HungShare share(dir.filePath("nas"));
    ASSERT_TRUE(share.isMounted()) << share.error().toStdString();
    // Should a query wait for the share after all, the share is cut loose so the test ends.
    bool cutLoose = false;
    const auto watchdog = releaseAfter(share, std::chrono::seconds(30), cutLoose);

    const QString onShare = dir.filePath("nas/planets");
    const QString local = dir.filePath("local");
    VolumeSourceLinux source(std::chrono::milliseconds(300), helperProgram());
    for (int query = 1; query <= 2; ++query) {
        SCOPED_TRACE(query);
        const VolumeList volumes = runTask(source.queryVolumes());
        const FolderPlaces places = runTask(source.placesOf({onShare, local}));
        const QHash<QString, qint64> counts = runTask(source.entryCounts({onShare, local}, ".planet"));
        ASSERT_FALSE(cutLoose) << "a query waited for the share";

        // The share is listed, unanswered; every other volume has its figures.
        const auto nas = source.volumeOfPlace(dir.filePath("nas"), volumes);
        ASSERT_TRUE(nas.has_value());
        EXPECT_EQ(nas->root, dir.filePath("nas"));
        EXPECT_FALSE(nas->answered);
        EXPECT_EQ(spaceForPlanets(*nas), 0);
        const auto system = source.volumeOfPlace(QStringLiteral("/"), volumes);
        ASSERT_TRUE(system.has_value());
        EXPECT_TRUE(system->answered);
        EXPECT_GT(system->totalBytes, 0);

        // Of the folders, the one on the share is left out; the local one is answered.
        EXPECT_FALSE(places.contains(onShare));
        EXPECT_FALSE(source.volumeOf(onShare, volumes, places).has_value());
        EXPECT_EQ(places.value(local).path, QFileInfo(local).canonicalFilePath());
        EXPECT_TRUE(places.value(local).isFolder);
        EXPECT_FALSE(counts.contains(onShare));
        EXPECT_EQ(counts.value(local, -1), 2);

        // Each question is asked once, however many queries come while it does not answer: its
        // helper is still stuck, and this process holds none of them itself.
        EXPECT_EQ(share.statfsRequests(), 1);
        EXPECT_EQ(source.queriesInFlight(), 1);
        EXPECT_EQ(source.folderQuestionsUnderWay(), 2);
        EXPECT_EQ(helpersOfThisProcess(), 3);
    }
    // Back (here: the connection cut, so it refuses), the stuck helpers end and are reaped, and
    // the next query asks again and gets an answer.
    share.release();
    EXPECT_TRUE(waitUntil([&] { return source.queriesInFlight() == 0 && source.folderQuestionsUnderWay() == 0; }));
    EXPECT_EQ(helpersOfThisProcess(), 0);
    const FolderPlaces places = runTask(source.placesOf({onShare}));
    EXPECT_TRUE(places.contains(onShare));
    EXPECT_FALSE(places.value(onShare).isFolder);
}

// The share is taken away (detached lazily, its question still stuck) and a disk is mounted at
// the same point: the new mount is asked at once, not held up behind the old one's question.
TEST_F(MountedVolumes, ADiskMountedWhereAStuckShareWasIsAskedAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("nas")));
    HungShare share(dir.filePath("nas"));
    ASSERT_TRUE(share.isMounted()) << share.error().toStdString();
    bool cutLoose = false;
    const auto watchdog = releaseAfter(share, std::chrono::seconds(30), cutLoose);
    VolumeSourceLinux source(std::chrono::milliseconds(300), helperProgram());
    const VolumeList before = runTask(source.queryVolumes());
    const auto stuck = source.volumeOfPlace(dir.filePath("nas"), before);
    ASSERT_TRUE(stuck.has_value());
    ASSERT_FALSE(stuck->answered);
    ASSERT_EQ(source.queriesInFlight(), 1);

    ASSERT_EQ(::umount2(QFile::encodeName(dir.filePath("nas")).constData(), MNT_DETACH), 0);
    LoopVolume disk(dir.filePath("disk.img"), dir.filePath("nas"), 1);
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const VolumeList after = runTask(source.queryVolumes());
    ASSERT_FALSE(cutLoose) << "the query waited for the detached share";
    const auto fresh = source.volumeOfPlace(dir.filePath("nas"), after);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(fresh->answered);
    EXPECT_GT(fresh->totalBytes, 0);
    EXPECT_EQ(source.queriesInFlight(), 1); // the old share's question, still stuck
}

// "Keep exploring" with one listed folder on that share and one on a roomy volume: the share's
// folder waits (it is not full: nothing is known of it), the other one gets its run, and later
// passes go on without asking the share again while its question is stuck.
TEST_F(MountedVolumes, AFolderOnAShareThatNeverAnswersWaitsInTheQueueWhileTheOthersRun)
{
    LoopVolume big(dir.filePath("big.img"), dir.filePath("big"), 600);
    ASSERT_TRUE(big.isMounted()) << big.error().toStdString();
    QDir().mkpath(dir.filePath("big/tmp"));
    QDir().mkpath(dir.filePath("big/planets"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("nas")));
    HungShare share(dir.filePath("nas"));
    ASSERT_TRUE(share.isMounted()) << share.error().toStdString();
    bool cutLoose = false;
    const auto watchdog = releaseAfter(share, std::chrono::seconds(30), cutLoose);

    const QString onShare = dir.filePath("nas/planets");
    const QString roomy = dir.filePath("big/planets");
    VolumeSourceLinux source(std::chrono::milliseconds(300), helperProgram());
    ExploreState state({dir.filePath("data/Orvane"), platform.paths.daemonExecutablePath(), dir.filePath("home"), source,
                        *platform.folderPicker, *platform.urlLauncher, preferences, [] { return true; }, [] {},
                        [](const QString&) {}});
    ASSERT_TRUE(DirectoryConfig::save(state.configPath(), {roomy, onShare}));
    runTask(state.loadDirectoryConfig());
    ASSERT_FALSE(cutLoose) << "loading the list waited for the share";
    EXPECT_EQ(state.destination(), std::optional<QString>(roomy));
    runTask(state.countLocalPlanets());
    ASSERT_FALSE(cutLoose) << "counting the planets waited for the share";
    state.setTemporaryPath(dir.filePath("big/tmp"));

    ExploreQueue queue({state, source, preferences, [] { return true; }, [] {}});
    queue.setOn(true);
    queue.start();
    ASSERT_TRUE(waitUntil([&] { return queue.passes() >= 1; }));
    ASSERT_FALSE(cutLoose) << "the queue waited for the share";
    EXPECT_EQ(queue.folderState(onShare), ExploreQueue::FolderState::Waiting);
    EXPECT_EQ(queue.folderState(roomy), ExploreQueue::FolderState::Running);
    EXPECT_EQ(queue.summary(), "Keep exploring: 1 running, 1 waiting");
    const int asked = share.unansweredRequests();

    const int passes = queue.passes();
    queue.reconsider();
    ASSERT_TRUE(waitUntil([&] { return queue.passes() > passes; }));
    ASSERT_FALSE(cutLoose);
    EXPECT_EQ(queue.folderState(onShare), ExploreQueue::FolderState::Waiting);
    EXPECT_EQ(share.unansweredRequests(), asked);

    // Nothing more is started; the runs end before the volume goes.
    queue.halt();
    EXPECT_TRUE(waitUntil([&] { return state.activeDestinations().isEmpty(); }));
    share.release();
}

// The client's end kills every daemon and waits until they are gone. One stuck in the kernel
// on a share that never answers outlives its kill until the share is cut: meanwhile the event
// loop runs (here it is what cuts the share).
TEST_F(MountedVolumes, TheEndWaitsForAStuckDaemonWithTheEventLoopRunning)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("nas")));
    HungShare share(dir.filePath("nas"));
    ASSERT_TRUE(share.isMounted()) << share.error().toStdString();
    const QString daemon = dir.filePath("orvstuck");
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("stat"), daemon));
    QProcess stuck;
    stuck.start(daemon, {"-f", dir.filePath("nas")});
    ASSERT_TRUE(stuck.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return share.statfsRequests() == 1; }));
    SystemCommandsLinux commands(QStringLiteral("orvstuck"));
    ASSERT_EQ(commands.daemonProcesses(), QList<int>{int(stuck.processId())});

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool released = false;
    const auto release = releaseAfter(share, std::chrono::milliseconds(300), released);

    EXPECT_TRUE(runTask(commands.endAllDaemons()));
    EXPECT_TRUE(released) << "the event loop stood still while the end waited";
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(commands.daemonProcesses().isEmpty());
    share.release();
    // Already reaped while the end waited, or now.
    EXPECT_TRUE(stuck.state() == QProcess::NotRunning || stuck.waitForFinished(5000));
}

// Work stuck on a share that no longer answers ("Clean Temporary Files", the clean-up before a
// run) holds threads of its own. Qt's application waits at its end for every thread of Qt's
// global pool: work stuck there would keep the client from ever ending.
TEST_F(MountedVolumes, WorkStuckOnAShareHoldsNoThreadTheEndWaitsFor)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("nas")));
    HungShare share(dir.filePath("nas"));
    ASSERT_TRUE(share.isMounted()) << share.error().toStdString();
    bool cutLoose = false;
    const auto watchdog = releaseAfter(share, std::chrono::seconds(30), cutLoose);
    PlanetInventory::removeTemporaryFilesInBackground({dir.filePath("nas/temporary")});
    LeftoverCleaner cleaner;
    QObject receiver;
    cleaner.cleanThen(dir.filePath("nas/run"), {}, &receiver, [] {});
    // Both stuck: the first question to the share is never answered, and the other waits behind it.
    ASSERT_TRUE(waitUntil([&] { return share.unansweredRequests() >= 1; }));

    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(200)); // what the application's end does
    EXPECT_FALSE(cutLoose);
    share.release();
}

} // namespace
