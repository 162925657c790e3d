/*
 * Tests how folders for planets and temporary files are chosen, checked for room and handed to the
 * daemon, and how the daemon's runs are followed to their end. The space rules are also checked on
 * bare numbers; other tests drive an ExploreState that the fixture builds on a test platform,
 * whose log supplies volumes and picked folders and notes opened URLs. A launch goes from the
 * volume list through startExploreTask to a real process, which writes its arguments to a record
 * file that the tests poll. Environment variables steer that process, so they must be set before
 * the launch they are meant for.
 */
#include "explore/DirectoryConfig.h"
#include "explore/ExploreState.h"
#include "explore/PlanetInventory.h"
#include "explore/SpaceRules.h"
#include "shell/PreferenceStore.h"
#include "support/TestHelpers.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The cast comes before the shift, so products such as 4000 * GiB are worked out in 64 bits; a
// 32-bit int would already overflow at 2 GiB.
constexpr qint64 GiB = qint64(1) << 30;

TEST(SpaceRulesTest, ThresholdsAtTheirExactByteValues)
{
    using namespace SpaceRules;
    // 256,624,295,936 bytes are exactly 239 GiB. A launch by hand accepts that value, while the
    // automatic choice wants at least one byte more, so the two rules differ at this single value
    // and must not be merged into one comparison.
    EXPECT_TRUE(launchAcceptsTemporary(256'624'295'936));
    EXPECT_FALSE(autoAcceptsTemporary(256'624'295'936));
    EXPECT_TRUE(autoAcceptsTemporary(256'624'295'937));
    EXPECT_FALSE(launchAcceptsTemporary(256'624'295'935));
    // 101.4 GiB come to 108,877,420,953.6 bytes, so the first whole number of bytes with enough
    // room ends in 954. Rounding the limit down would let 953 through.
    EXPECT_FALSE(acceptsDestination(108'877'420'953));
    EXPECT_TRUE(acceptsDestination(108'877'420'954));
    // With both folders on one volume the two needs add up: 239 GiB + 101.4 GiB = 340.4 GiB, or
    // 365,501,716,889.6 bytes, so 890 is the first value to pass.
    EXPECT_FALSE(acceptsShared(365'501'716'889));
    EXPECT_TRUE(acceptsShared(365'501'716'890));
}

TEST(SpaceRulesTest, TheSystemReserveIsATenthOfTheVolumeAtMost30GiB)
{
    struct Case {
        qint64 totalBytes;
        bool holdsSystem;
        qint64 reserve;
    };
    // A tenth of 300 GiB is exactly the 30 GiB cap, so 299 GiB is the case just below it:
    // 321,048,805,376 / 10 = 32,104,880,537.6, cut to 32,104,880,537 on both sides of the
    // comparison. From 300 GiB upwards the reserve stays at 30 GiB, and a volume without the
    // system has none.
    const Case cases[] = {
        {100 * GiB, true, 10 * GiB},
        {299 * GiB, true, qint64(29.9 * double(GiB))},
        {300 * GiB, true, 30 * GiB},
        {4000 * GiB, true, 30 * GiB},
        {4000 * GiB, false, 0},
    };
    for (const Case& test : cases) {
        VolumeInfo volume;
        volume.totalBytes = test.totalBytes;
        volume.holdsSystem = test.holdsSystem;
        EXPECT_EQ(SpaceRules::systemReserve(volume), test.reserve) << test.totalBytes;
    }
}

struct ExploreTest : ::testing::Test {
    // Members are initialised in the order they are declared and destroyed in reverse: dir has to
    // come first because the paths below are built from it, log before the platform that takes it,
    // and the platform before the preferences that use its sealer.
    QTemporaryDir dir;
    PlatformLog log;
    Platform platform = makeTestPlatform(dir.filePath("data/Orvane"), log);
    PreferenceLoader preferences{dir.filePath("data/Orvane"), *platform.sealer};
    QString record = dir.filePath("daemon-starts.jsonl");
    // Just a path: the fixture doesn't create this folder. A test that wants a home on a certain
    // volume assigns a new path before makeState, which passes the value on in the context.
    QString home = dir.filePath("home");
    QStringList notices;
    int redraws = 0;
    std::unique_ptr<ExploreState> state;

    void SetUp() override
    {
        QDir().mkpath(dir.filePath("data/Orvane"));
        // The daemon appends its starts to this file, which is how a test learns the arguments and
        // the working folder a process really received.
        qputenv("ORVANE_SIM_RECORD", record.toLocal8Bit());
        // Runs last about 200 ms by default, short enough to wait for their end; tests that need a
        // run still under way raise this to 60000.
        qputenv("ORVANE_SIM_PLOT_MS", "200");
        // This machine's own disks stay out of reach: the automatic choice would make folders there.
        ASSERT_TRUE(runTask(platform.volumes->queryVolumes()).isEmpty());
        state = makeState();
    }
    void TearDown() override
    {
        // The state goes first, while the platform and preferences it refers to still exist. The
        // variables are unset afterwards because they belong to the whole test process and would
        // otherwise reach the next test.
        state.reset();
        for (const char* name : {"ORVANE_SIM_RECORD", "ORVANE_SIM_PLOT_MS", "ORVANE_SIM_EXIT_CODE", "ORVANE_SIM_GARBAGE",
                                 "ORVANE_SIM_TEMP_FILE"})
            qunsetenv(name);
    }
    std::unique_ptr<ExploreState> makeState()
    {
        // In "state = makeState()" the new state is built before the old one is destroyed, so for
        // a moment both share the same preferences and platform. What a new state knows of earlier
        // ones comes from the configuration file and the preferences, which is why loops clear
        // both between cases.
        return std::make_unique<ExploreState>(ExploreState::Context{
            dir.filePath("data/Orvane"), platform.paths.daemonExecutablePath(), home, *platform.volumes,
            *platform.folderPicker, *platform.urlLauncher, preferences, [] { return true; },
            [this] { ++redraws; }, [this](const QString& text) { notices.append(text); }});
    }
    // A volume whose root is a real folder, so the automatic choice can prepare "Orvane" in it.
    VolumeInfo volume(const QString& name, qint64 freeBytes)
    {
        const QString root = dir.filePath("volumes/" + name);
        QDir().mkpath(root);
        // The total is twice the free space, so used and free are both freeBytes. The file system
        // type stays empty; tests about FAT or the system volume overwrite the fields they need
        // afterwards.
        return {root, "/dev/" + name, freeBytes * 2, freeBytes, freeBytes, QString(), true, true};
    }
    QString folderOn(const QString& volumeName, const QString& sub)
    {
        // Creates the folder as well as naming it, so calling it again inside an expectation is
        // harmless but does make the folder exist. Use dir.filePath where a test must find out
        // whether the code made it.
        const QString path = dir.filePath("volumes/" + volumeName + "/" + sub);
        QDir().mkpath(path);
        return path;
    }
    QList<QJsonArray> daemonStarts() const
    {
        // The record is read afresh on each call, so this can be polled from waitUntil while
        // daemons are still starting.
        QList<QJsonArray> all;
        for (const QJsonObject& start : recordedDaemonStarts(record))
            all.append(start.value("args").toArray());
        return all;
    }
    QString configText() const { return QString::fromUtf8(readFile(state->configPath())); }
    bool allEnded() const
    {
        // An empty status means the run is still going. With no tasks at all the answer is true,
        // so callers that wait for an end also check the number of tasks; otherwise the wait could
        // be over before the run is listed.
        for (const ExploreTask& task : state->tasks())
            if (task.status.isEmpty())
                return false;
        return true;
    }
};

TEST_F(ExploreTest, LoadingChoosesTheFirstListedFolderWithRoomForAPlanet)
{
    // The first volume is one byte short of the destination's limit and the second has exactly
    // enough, so "over" wins although "big" has far more room.
    log.volumes = VolumeList{volume("under", 108'877'420'953), volume("over", 108'877'420'954),
                             volume("big", 2000 * GiB)};
    writeFile(state->configPath(), DirectoryConfig::format({folderOn("under", "p"), "/on/no/volume",
                                                            folderOn("over", "p"), folderOn("big", "p")}));
    // Not the biggest, the first that qualifies; a folder on no known volume stops the walk.
    runTask(state->loadDirectoryConfig());
    EXPECT_EQ(state->directories().size(), 4);
    EXPECT_EQ(state->destination(), std::nullopt);

    writeFile(state->configPath(), DirectoryConfig::format({folderOn("under", "p"), folderOn("over", "p"),
                                                            folderOn("big", "p")}));
    // A fresh state, so that the missing destination of the first load can't carry over into the
    // second.
    state = makeState();
    runTask(state->loadDirectoryConfig());
    EXPECT_EQ(state->destination(), folderOn("over", "p"));

    // No file, or a file that is not a list: nothing loaded, no destination.
    for (const QByteArray& content : {QByteArray(), QByteArray("directories: 5\n")}) {
        // A null array stands for no file at all; the other content is a readable file whose
        // "directories" entry is a number instead of a list.
        if (content.isNull())
            QFile::remove(state->configPath());
        else
            writeFile(state->configPath(), content);
        state = makeState();
        runTask(state->loadDirectoryConfig());
        EXPECT_TRUE(state->directories().isEmpty());
        EXPECT_EQ(state->destination(), std::nullopt);
    }
}

TEST_F(ExploreTest, ListOperationsKeepTheFileAndTheDestinationInStep)
{
    log.volumes = VolumeList{volume("a", 500 * GiB)};
    const QString first = folderOn("a", "First");
    const QString apostrophe = folderOn("a", "it's mine");
    writeFile(first + "/one.planet", "p");
    // One answer for each time the picker opens, in order: four for the addDirectory calls and two
    // for the addDestination calls below. An added or removed call shifts all the answers after
    // it.
    log.pickedFolders = {std::nullopt, first, first, first.toLower(), apostrophe, first};

    runTask(state->addDirectory()); // cancelled
    EXPECT_FALSE(QFile::exists(state->configPath()));
    runTask(state->addDirectory());
    EXPECT_EQ(state->localPlanetCount(), 1);
    runTask(state->addDirectory()); // already listed: nothing
    runTask(state->addDirectory()); // differs in letter case: a second entry
    EXPECT_EQ(state->directories(), (QStringList{first, first.toLower()}));
    // Adding a directory only lists it; it takes addDestination to select one as well.
    EXPECT_EQ(state->destination(), std::nullopt);

    runTask(state->addDestination());
    EXPECT_EQ(state->destination(), apostrophe);
    EXPECT_EQ(DirectoryConfig::load(state->configPath()), (QStringList{first, first.toLower(), apostrophe}));
    EXPECT_TRUE(configText().contains("\"" + apostrophe + "\""));

    // An already listed folder picked with "Add...": selected, the file not written.
    QFile::remove(state->configPath());
    runTask(state->addDestination());
    EXPECT_EQ(state->destination(), first);
    EXPECT_FALSE(QFile::exists(state->configPath()));

    runTask(state->removeDirectory(first));
    EXPECT_EQ(state->destination(), std::nullopt); // the selection went with it
    EXPECT_EQ(state->localPlanetCount(), 0);
    // The removal writes the file again from the list in memory, so the two remaining folders are
    // back in it although the file was deleted a few steps earlier.
    EXPECT_EQ(DirectoryConfig::load(state->configPath()), (QStringList{first.toLower(), apostrophe}));
    EXPECT_TRUE(QFile::exists(first + "/one.planet")); // the folder itself is not touched

    runTask(state->openFolder(apostrophe));
    runTask(state->openFolder(dir.filePath("gone")));
    // Two calls but one opened URL: a folder that doesn't exist is not passed to the launcher.
    ASSERT_EQ(log.openedUrls.size(), 1);
    EXPECT_EQ(log.openedUrls[0], QUrl::fromLocalFile(apostrophe));
}

TEST_F(ExploreTest, TheAutomaticChoiceFillsOnlyWhatIsMissing)
{
    struct Case {
        const char* name;
        QList<QPair<QString, qint64>> volumes;
        QString temporaryOn; // volume name of the Orvane folder chosen, or empty
        QString destinationOn;
        QString error;
    };
    // The destination is placed first and needs 101.4 GiB, the temporary folder more than 239, and
    // both together 340.4. So 400 GiB holds both, while 300 GiB holds just the destination. With b
    // (120) before a (300), b takes the destination and a the temporary folder; the other way
    // round a is used up by the destination and b is too small.
    const Case cases[] = {
        {"one volume with room for both", {{"a", 400 * GiB}}, "a", "a", ""},
        {"one volume too small for both", {{"a", 300 * GiB}}, "", "a", ExploreState::temporaryPathEmpty},
        {"destination first in order, then a temporary elsewhere", {{"b", 120 * GiB}, {"a", 300 * GiB}}, "a", "b", ""},
        {"the destination's volume is not taken again", {{"a", 300 * GiB}, {"b", 120 * GiB}}, "", "a", ExploreState::temporaryPathEmpty},
        {"nothing with room", {{"a", 100 * GiB}}, "", "", ExploreState::temporaryPathEmpty},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(dir.filePath("volumes")).removeRecursively();
        // The record is cleared for each case so that the wait for exactly one start below doesn't
        // count starts of earlier cases.
        QFile::remove(record);
        VolumeList volumes;
        for (const auto& [name, free] : test.volumes)
            volumes.append(volume(name, free));
        log.volumes = volumes;
        // The chosen temporary folder is saved in the preferences, which outlive the state. Left
        // in place, it would count as already set in the next case and the choice would skip it.
        preferences.openPreferences().setText("lastTempPath", QString());
        state = makeState();
        runTask(state->startExploreTask());

        const QString temporary = test.temporaryOn.isEmpty() ? QString() : dir.filePath("volumes/" + test.temporaryOn + "/Orvane");
        EXPECT_EQ(state->temporaryPath(), temporary);
        EXPECT_EQ(preferences.openPreferences().getText("lastTempPath").value_or(QString()), temporary);
        if (test.destinationOn.isEmpty()) {
            EXPECT_EQ(state->destination(), std::nullopt);
        } else {
            const QString destination = dir.filePath("volumes/" + test.destinationOn + "/Orvane");
            EXPECT_EQ(state->destination(), destination);
            EXPECT_TRUE(QFileInfo(destination).isDir());
            EXPECT_EQ(DirectoryConfig::load(state->configPath()), QStringList{destination});
        }
        EXPECT_EQ(state->temporaryPathError(), test.error);
        if (test.error.isEmpty()) {
            // The daemon writes the record itself once its process is running, which is later than
            // the return of startExploreTask, so the start has to be polled for.
            ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == 1; }));
            // The order of the arguments is fixed: the temporary folder first, then the
            // destination.
            EXPECT_EQ(daemonStarts()[0], (QJsonArray{temporary, *state->destination()}));
        }
        // The automatic choice also saved its destination here; the next case must start without a
        // list.
        QFile::remove(state->configPath());
    }

    // A file named Orvane at a root makes that volume unusable; a folder already set stays.
    QDir(dir.filePath("volumes")).removeRecursively();
    // The blocked volume has plenty of room and fails just because its folder can't be made. The
    // small one, at 50 GiB, is below the destination's 101.4 GiB, so no destination is left, yet
    // the temporary folder set by hand there is kept without regard to its room.
    log.volumes = VolumeList{volume("blocked", 500 * GiB), volume("small", 50 * GiB)};
    writeFile(dir.filePath("volumes/blocked/Orvane"), "not a folder");
    state = makeState();
    state->setTemporaryPath(folderOn("small", "tmp"));
    runTask(state->startExploreTask());
    EXPECT_EQ(state->temporaryPath(), folderOn("small", "tmp"));
    EXPECT_EQ(state->destination(), std::nullopt);
    EXPECT_EQ(state->destinationError(), ExploreState::destinationEmpty);
}

// What the automatic choice passes over, whatever their room: FAT, network shares and disks in
// memory; and on the volume that holds the system, the reserve stays free besides the run.
TEST_F(ExploreTest, TheAutomaticChoiceKeepsTheSystemReserveAndSkipsFatSharesAndMemory)
{
    // The defaults describe an ordinary local volume, so a case spells out just what makes its
    // volume special.
    struct Volume {
        const char* name;
        qint64 totalBytes;
        qint64 freeBytes;
        const char* type = "ext4";
        bool remoteOrMemory = false;
        bool holdsSystem = false;
    };
    struct Case {
        const char* name;
        QList<Volume> volumes;
        const char* temporaryOn; // volume name of the Orvane folder chosen, or empty
        const char* destinationOn;
    };
    // Valid for volumes of 300 GiB or more. The 200 GiB cases spell out their own tenth, 20 GiB,
    // because this constant would be wrong for them.
    constexpr qint64 reserve = 30 * GiB; // of every system volume below, 300 GiB or more
    // The reserve is taken off the free space before the limits apply. On a system volume 380 - 30
    // = 350 GiB still covers the 340.4 GiB for both folders, but 360 - 30 = 330 covers the
    // destination alone; without the system on it, the same 360 GiB take both. The temporary edge
    // uses 256,624,295,937 because the automatic choice needs one byte more than 239 GiB.
    const Case cases[] = {
        {"a system volume with room for both and its reserve", {{"c", 1000 * GiB, 380 * GiB, "NTFS", false, true}}, "c", "c"},
        {"room for both, not with the reserve: the destination alone",
         {{"c", 1000 * GiB, 360 * GiB, "NTFS", false, true}}, "", "c"},
        {"the same volume not the system's takes both", {{"c", 1000 * GiB, 360 * GiB, "NTFS"}}, "c", "c"},
        {"the reserve at the destination's edge, one byte short",
         {{"c", 1000 * GiB, reserve + 108'877'420'953, "NTFS", false, true}}, "", ""},
        {"the reserve at the destination's edge", {{"c", 1000 * GiB, reserve + 108'877'420'954, "NTFS", false, true}}, "", "c"},
        {"a tenth of a small system volume", {{"c", 200 * GiB, 20 * GiB + 108'877'420'954, "ext4", false, true}}, "", "c"},
        {"one byte short of it", {{"c", 200 * GiB, 20 * GiB + 108'877'420'953, "ext4", false, true}}, "", ""},
        {"the temporary folder's edge on a system volume",
         {{"d", 200 * GiB, 150 * GiB}, {"c", 1000 * GiB, reserve + 256'624'295'937, "NTFS", false, true}}, "c", "d"},
        {"one byte short of it", {{"d", 200 * GiB, 150 * GiB}, {"c", 1000 * GiB, reserve + 256'624'295'936, "NTFS", false, true}},
         "", "d"},
        {"FAT32, vfat and msdos first in order are passed over",
         {{"f", 2000 * GiB, 1900 * GiB, "FAT32"}, {"v", 2000 * GiB, 1900 * GiB, "vfat"}, {"m", 2000 * GiB, 1900 * GiB, "msdos"},
          {"e", 1000 * GiB, 400 * GiB, "exFAT"}},
         "e", "e"},
        {"a share and a RAM disk first in order are passed over",
         {{"n", 9000 * GiB, 8000 * GiB, "cifs", true}, {"r", 800 * GiB, 800 * GiB, "NTFS", true}, {"e", 1000 * GiB, 400 * GiB}},
         "e", "e"},
        {"nothing but FAT, shares and memory", {{"f", 2000 * GiB, 1900 * GiB, "FAT"}, {"n", 9000 * GiB, 8000 * GiB, "nfs4", true}},
         "", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(dir.filePath("volumes")).removeRecursively();
        VolumeList volumes;
        for (const Volume& spec : test.volumes) {
            // volume() makes the root folder and fills in the sizes from the free space; the total
            // has to be replaced because the reserve depends on it, and the used bytes with it so
            // that the three numbers agree.
            VolumeInfo info = volume(spec.name, spec.freeBytes);
            info.totalBytes = spec.totalBytes;
            info.usedBytes = spec.totalBytes - spec.freeBytes;
            info.fileSystemType = spec.type;
            info.remoteOrMemory = spec.remoteOrMemory;
            info.holdsSystem = spec.holdsSystem;
            volumes.append(info);
        }
        log.volumes = volumes;
        state = makeState();
        runTask(state->autoSelectDirectories());
        // Hides the fixture's folderOn on purpose: this one creates nothing, and an empty name
        // gives an empty string, which stands for "no folder chosen" in both comparisons.
        const auto folderOn = [&](const char* name) {
            return *name ? dir.filePath(QStringLiteral("volumes/") + name + "/Orvane") : QString();
        };
        EXPECT_EQ(state->temporaryPath(), folderOn(test.temporaryOn));
        EXPECT_EQ(state->destination().value_or(QString()), folderOn(test.destinationOn));
        // Both places where a choice is stored are cleared, or the next case would begin with this
        // one's folders.
        QFile::remove(state->configPath());
        preferences.openPreferences().setText("lastTempPath", QString());
    }
}

TEST_F(ExploreTest, TheAutomaticFoldersArePreparedOffTheUiThread)
{
    // Preparing a folder asks the file system about each candidate volume, a network drive's
    // included: the page must not freeze meanwhile.
    log.volumes = VolumeList{volume("small", 50 * GiB), volume("a", 400 * GiB)};
    QList<QThread*> threads;
    QStringList prepared;
    std::mutex guard;
    // The preparer runs on other threads than the test's, so the lists it fills are guarded by a
    // mutex. It passes on to the real prepareOwnFolder, so the folders are really made and the
    // choice goes through as usual.
    state->setFolderPreparer([&](const QString& folder, bool atVolumeRoot) {
        const std::lock_guard lock(guard);
        threads.append(QThread::currentThread());
        prepared.append(folder);
        return ExploreState::prepareOwnFolder(folder, atVolumeRoot);
    });
    runTask(state->autoSelectDirectories());

    const QString chosen = dir.filePath("volumes/a/Orvane");
    EXPECT_EQ(state->destination(), chosen);
    EXPECT_EQ(state->temporaryPath(), chosen);
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    const std::lock_guard lock(guard);
    // One entry although the volume serves both purposes: the folder is prepared once. This also
    // makes sure that the thread check below has something to look at, since an empty list would
    // pass it without testing anything.
    EXPECT_EQ(prepared, QStringList{chosen}); // the small volume is never asked
    for (QThread* thread : threads)
        EXPECT_NE(thread, QThread::currentThread());
}

// A normal user on Linux cannot write to the roots of most volumes; the client has to find its
// folder in the home folder or not at all.
TEST_F(ExploreTest, AVolumeWhoseRootIsNotTheUsersGetsTheFolderInTheHomeOnItOrNone)
{
    // Permission bits don't stop root, so a root folder made read-only here would still be
    // writable and the cases would mean nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write in every folder: logic_tests_as_user runs this as a user";
    // Reading and entering stay allowed: the home inside a read-only root must remain reachable,
    // and only creating entries in the root itself has to fail.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    struct Volume {
        QString name;
        qint64 free;
        bool rootWritable;
        bool holdsHome;
    };
    struct Case {
        const char* name;
        QList<Volume> volumes;
        QString temporary; // relative to the test folder, or empty
        QString destination;
    };
    // In the second case the first volume offers neither a writable root nor the home, so its 500
    // GiB don't count. The other has 150 GiB, enough for the destination's 101.4 but not for the
    // temporary folder's 239. The third volume holds the home as well, and its writable root still
    // comes first.
    const Case cases[] = {
        {"the home's volume, root not writable", {{"sys", 400 * GiB, false, true}},
         "volumes/sys/home/Orvane", "volumes/sys/home/Orvane"},
        // Were the home taken for the first volume as well, both folders would go there.
        {"a volume with neither is passed over", {{"data", 500 * GiB, false, false}, {"sys", 150 * GiB, false, true}},
         "", "volumes/sys/home/Orvane"},
        {"a root the user may write to keeps the folder", {{"stick", 400 * GiB, true, true}},
         "volumes/stick/Orvane", "volumes/stick/Orvane"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VolumeList volumes;
        for (const Volume& spec : test.volumes) {
            volumes.append(volume(spec.name, spec.free));
            // The home has to be made before the root loses its write permission, as it is a new
            // entry in that root. The new path reaches the code through makeState further down.
            if (spec.holdsHome)
                home = folderOn(spec.name, "home");
            if (!spec.rootWritable) {
                ASSERT_TRUE(QFile::setPermissions(volumes.last().root, readOnly));
            }
        }
        log.volumes = volumes;
        preferences.openPreferences().setText("lastTempPath", QString());
        state = makeState();
        runTask(state->startExploreTask());
        const QString temporary = test.temporary.isEmpty() ? QString() : dir.filePath(test.temporary);
        EXPECT_EQ(state->temporaryPath(), temporary);
        EXPECT_EQ(state->destination(), dir.filePath(test.destination));
        EXPECT_TRUE(QFileInfo(dir.filePath(test.destination)).isDir());
        EXPECT_EQ(state->temporaryPathError(), temporary.isEmpty() ? ExploreState::temporaryPathEmpty : "");
        if (!temporary.isEmpty()) {
            // The run's planet lands there: the folder is this user's to write.
            ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 1 && allEnded(); }));
            EXPECT_EQ(QDir(dir.filePath(test.destination)).entryList({"*.planet"}).size(), 1);
        }
        // Entries of a folder can't be deleted without write permission on it, so the permission
        // comes back before the volumes are removed.
        for (const VolumeInfo& made : volumes)
            QFile::setPermissions(made.root, readOnly | QFileDevice::WriteOwner);
        QDir(dir.filePath("volumes")).removeRecursively();
        QFile::remove(state->configPath());
    }

    // Another's folder at a root the user may write to is no place for planets either.
    log.volumes = VolumeList{volume("shared", 500 * GiB)};
    // The folder exists but can't be written to, and the volume's free 500 GiB don't help: neither
    // purpose gets it, and no other place on the volume is tried, since the home isn't on it.
    QDir().mkpath(dir.filePath("volumes/shared/Orvane"));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("volumes/shared/Orvane"), readOnly));
    state = makeState();
    runTask(state->startExploreTask());
    EXPECT_EQ(state->destination(), std::nullopt);
    EXPECT_EQ(state->temporaryPath(), QString());
    // Restored so that the temporary directory can be cleaned up at the end of the test.
    QFile::setPermissions(dir.filePath("volumes/shared/Orvane"), readOnly | QFileDevice::WriteOwner);
}

// A root the user may write to may be shared with other local accounts, who can put an Orvane
// there before this user's first run: a link into the user's own folders, or a folder of theirs.
TEST_F(ExploreTest, AnOrvaneEntryPlantedAtAWritableRootIsNotTaken)
{
    // The link in the first case leads here. The folder must still be empty after each case, which
    // shows that nothing was written through the link.
    const QString mine = folderOn("elsewhere", "documents");
    struct Case {
        const char* name;
        std::function<bool(const QString&)> plant; // makes the entry; false: cannot be made as this user
        bool taken;
    };
    const Case cases[] = {
        {"a link to a folder of the user's", [&](const QString& at) { return QFile::link(mine, at); }, false},
        {"another account's folder, open to everyone",
         [](const QString& at) {
             // The check for root comes first, so that a normal user makes no folder before the
             // plant gives up. The mode is set with chmod because mkdir's own mode is reduced by
             // the umask and would not reliably stay open to everyone.
             return ::geteuid() == 0 && QDir().mkdir(at) && ::chown(QFile::encodeName(at).constData(), 4242, 4242) == 0 &&
                    ::chmod(QFile::encodeName(at).constData(), 0777) == 0;
         },
         false},
        {"the user's own folder, open to everyone",
         [](const QString& at) { return QDir().mkdir(at) && ::chmod(QFile::encodeName(at).constData(), 0777) == 0; }, false},
        {"the user's own folder", [](const QString& at) { return QDir().mkdir(at); }, true},
    };
    // A plant decides whether the folder may be used by more than its owner: even the user's own
    // folder is refused once everyone may write to it, and just the plain one made by the user is
    // taken.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QDir(dir.filePath("volumes/shared")).removeRecursively();
        log.volumes = VolumeList{volume("shared", 500 * GiB)};
        const QString planted = dir.filePath("volumes/shared/Orvane");
        if (!test.plant(planted))
            continue; // another account's folder needs root to make
        state = makeState();
        runTask(state->startExploreTask());
        // The accepted folder serves both purposes, as 500 GiB is above the 340.4 GiB for the two,
        // and a run really starts. It is waited for so that it has ended before the next case
        // removes the volume.
        if (test.taken) {
            EXPECT_EQ(state->destination(), planted);
            EXPECT_EQ(state->temporaryPath(), planted);
            ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 1 && allEnded(); }));
        } else {
            EXPECT_EQ(state->destination(), std::nullopt);
            EXPECT_EQ(state->temporaryPath(), QString());
            EXPECT_EQ(state->temporaryPathError(), ExploreState::temporaryPathEmpty);
        }
        EXPECT_TRUE(QDir(mine).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QFile::remove(state->configPath());
    }
}

TEST_F(ExploreTest, TheLaunchAppliesTheSpaceRulesToTheChosenFolders)
{
    struct Case {
        qint64 temporaryFree;
        qint64 destinationFree; // 0: both folders on the temporary volume
        QString temporaryError;
        QString destinationError;
    };
    // Edges of the rules for a launch by hand: exactly 239 GiB passes here, unlike in the
    // automatic choice. On one shared volume 300 GiB is too little although it would do for either
    // folder alone, and the shortage is reported at the temporary folder, not at the destination.
    const Case cases[] = {
        {256'624'295'936, 120 * GiB, "", ""},
        {256'624'295'935, 120 * GiB, ExploreState::temporaryTooSmall, ""},
        {300 * GiB, 108'877'420'953, "", ExploreState::destinationTooSmall},
        {300 * GiB, 108'877'420'954, "", ""},
        {300 * GiB, 0, ExploreState::sharedVolumeTooSmall, ""},
        {365'501'716'889, 0, ExploreState::sharedVolumeTooSmall, ""},
        {365'501'716'890, 0, "", ""},
    };
    // The record is kept across the cases, so this is a running total. The first case has to be
    // one that launches, because the last() below would fail on an empty list.
    int launches = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(QString::number(test.temporaryFree).toStdString() + " / " + QString::number(test.destinationFree).toStdString());
        VolumeList volumes{volume("t", test.temporaryFree)};
        if (test.destinationFree > 0)
            volumes.append(volume("d", test.destinationFree));
        log.volumes = volumes;
        state = makeState();
        // Typed folders, one of them not existing: the daemon gets them as they are.
        state->setTemporaryPath(dir.filePath("volumes/t/not yet 'made\""));
        state->selectDestination(folderOn(test.destinationFree > 0 ? "d" : "t", "dest"));
        runTask(state->startExploreTask());
        EXPECT_EQ(state->temporaryPathError(), test.temporaryError);
        EXPECT_EQ(state->destinationError(), test.destinationError);
        if (test.temporaryError.isEmpty() && test.destinationError.isEmpty())
            ++launches;
        // For a refused case the total is reached at once, from earlier starts. The next check
        // then looks at an earlier start as well, which works because all the cases use the same
        // temporary path.
        ASSERT_TRUE(waitUntil([&] { return daemonStarts().size() == launches; }));
        EXPECT_EQ(daemonStarts().last().at(0).toString(), state->temporaryPath());
    }
    // Every run works in the daemon's own folder, never in whatever folder the client was
    // started from (on Windows, System32 when the system starts it at log-on).
    for (const QJsonObject& start : recordedDaemonStarts(record))
        EXPECT_EQ(QDir(start.value("cwd").toString()).canonicalPath(),
                  QFileInfo(platform.paths.daemonExecutablePath()).canonicalPath());
}

// A run started by hand is refused on FAT, named; one that would leave the system's volume below
// its reserve asks first, and starts once the user says yes.
TEST_F(ExploreTest, TheLaunchRefusesFatAndAsksBeforeEatingIntoTheSystemReserve)
{
    struct Volume {
        qint64 freeBytes;
        const char* type = "ext4";
        bool holdsSystem = false;
    };
    struct Case {
        const char* name;
        Volume temporary;
        std::optional<Volume> destination; // none: both folders on the temporary volume
        QString temporaryError;
        QString destinationError;
        QString question;
    };
    const QString fat = ExploreState::temporaryOnSmallFiles;
    const QString fatDestination = ExploreState::destinationOnSmallFiles;
    const QString question = ExploreState::reserveText;
    const QString volumes = QDir::toNativeSeparators(dir.filePath("volumes/"));
    // What counts is the room left after the run on a 1000 GiB volume with a reserve of 30. Both
    // folders: 360 - 340.4 = 19.6 asks, 371 - 340.4 = 30.6 doesn't. The temporary folder alone:
    // 250 - 239 = 11 asks. The destination alone: 120 - 101.4 = 18.6 asks. FAT is reported before
    // missing room, and a refusal for the temporary folder leaves the destination's error empty
    // even if that one is too small too.
    const Case cases[] = {
        {"temporary folder on FAT32", {2000 * GiB, "FAT32"}, Volume{500 * GiB}, fat.arg("FAT32"), "", ""},
        {"destination on vfat", {500 * GiB}, Volume{2000 * GiB, "vfat"}, "", fatDestination.arg("vfat"), ""},
        {"both on one FAT volume", {2000 * GiB, "FAT"}, std::nullopt, fat.arg("FAT"), "", ""},
        {"FAT before the room", {GiB, "msdos"}, Volume{GiB}, fat.arg("msdos"), "", ""},
        {"exFAT is fine", {500 * GiB, "exFAT"}, Volume{500 * GiB, "exFAT"}, "", "", ""},
        {"both on the system's volume, below its reserve", {360 * GiB, "NTFS", true}, std::nullopt, "", "",
         question.arg("30", volumes + "t")},
        {"both on the system's volume, the reserve kept", {371 * GiB, "NTFS", true}, std::nullopt, "", "", ""},
        {"temporary folder on the system's volume", {250 * GiB, "NTFS", true}, Volume{500 * GiB}, "", "",
         question.arg("30", volumes + "t")},
        {"destination on the system's volume", {500 * GiB}, Volume{120 * GiB, "ext4", true}, "", "",
         question.arg("30", volumes + "d")},
        {"the space rules come first", {200 * GiB, "NTFS", true}, Volume{500 * GiB}, ExploreState::temporaryTooSmall, "", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(record);
        // The total is fixed at 1000 GiB for each volume, so the reserve is always the 30 GiB that
        // the question names, whatever free space the case sets.
        const auto make = [&](const char* name, const Volume& spec) {
            VolumeInfo info = volume(name, spec.freeBytes);
            info.totalBytes = 1000 * GiB;
            info.fileSystemType = spec.type;
            info.holdsSystem = spec.holdsSystem;
            return info;
        };
        log.volumes = VolumeList{make("t", test.temporary)};
        if (test.destination)
            log.volumes->append(make("d", *test.destination));
        state = makeState();
        // The spy is tied to this case's state and has to be there before the launch, or a
        // question asked during it would be missed.
        QSignalSpy asked(state.get(), &ExploreState::reserveQuestion);
        state->setTemporaryPath(folderOn("t", "tmp"));
        state->selectDestination(folderOn(test.destination ? "d" : "t", "planets"));
        runTask(state->startExploreTask());
        EXPECT_EQ(state->temporaryPathError(), test.temporaryError);
        EXPECT_EQ(state->destinationError(), test.destinationError);
        const bool passes = test.temporaryError.isEmpty() && test.destinationError.isEmpty();
        if (!passes || !test.question.isEmpty()) {
            // That nothing starts can't be polled for, so a daemon started by mistake gets 100 ms
            // to show up in the record first.
            QTest::qWait(100);
            EXPECT_TRUE(daemonStarts().isEmpty());
        }
        // Stops the test on a wrong number of questions, since the next lines read the first one.
        ASSERT_EQ(asked.size(), test.question.isEmpty() ? 0 : 1);
        if (!test.question.isEmpty()) {
            EXPECT_EQ(asked[0][0].toString(), test.question);
            // The same call with true skips the question and launches; everything chosen before is
            // still set in the state, so nothing has to be entered again.
            runTask(state->startExploreTask(true)); // the question's OK
        }
        if (passes) {
            EXPECT_TRUE(waitUntil([&] { return daemonStarts().size() == 1; }));
        }
    }
}

TEST_F(ExploreTest, RunsAreTrackedInStartOrderUntilTheyEnd)
{
    log.volumes = VolumeList{volume("a", 1000 * GiB)};
    const QString target = folderOn("a", "planets ü");
    state->setTemporaryPath(folderOn("a", "tmp"));
    state->selectDestination(target);
    QSignalSpy again(state.get(), &ExploreState::exploreAgainRequested);
    // Set for the first run alone and switched off before the second. Both must end with "ok", so
    // the setting may not disturb how a run is read.
    qputenv("ORVANE_SIM_GARBAGE", "1");
    runTask(state->startExploreTask());
    qputenv("ORVANE_SIM_GARBAGE", "0");
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 2 && allEnded(); }));
    const ExploreTask& first = state->tasks()[0];
    const ExploreTask& second = state->tasks()[1];
    // The process pointer is cleared when a run ends, while its status, progress, label and
    // destination stay. Code that reads the process has to check for null first.
    EXPECT_TRUE(first.process.isNull());
    EXPECT_EQ(first.status, "ok");
    EXPECT_EQ(second.status, "ok");
    EXPECT_DOUBLE_EQ(first.progress, 1.0);
    EXPECT_EQ(first.label.size(), 16);
    EXPECT_NE(first.label, second.label);
    EXPECT_EQ(first.destination, target);
    // The label is also the base name of the planet file, which ties the entry in the list to what
    // lies on the disk.
    EXPECT_TRUE(QFile::exists(target + "/" + first.label + ".planet"));
    EXPECT_EQ(again.size(), 2); // one offer per success

    // A failing run: red, no offer. A removed running run: gone, its process ended, no offer.
    qputenv("ORVANE_SIM_EXIT_CODE", "3");
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 3 && allEnded(); }));
    EXPECT_EQ(state->tasks()[2].status, "error");
    // The exit code is back to success and the run is made very long, so that it is certainly
    // still under way when it is removed.
    qputenv("ORVANE_SIM_EXIT_CODE", "0");
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 4 && state->tasks()[3].process; }));
    // The process id and a guarded pointer are taken before the removal, because the task that
    // holds them is gone afterwards.
    const qint64 pid = state->tasks()[3].process->processId();
    const QPointer<QProcess> removed = state->tasks()[3].process;
    state->removeTask(state->tasks()[3].run);
    EXPECT_EQ(state->tasks().size(), 3);
    // Signal 0 sends nothing and just asks whether the process exists. A child that has ended but
    // hasn't been collected by its parent still counts as existing, so this waits for both.
    ASSERT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }));
    // The run's end has been handled once its process object is gone.
    ASSERT_TRUE(waitUntil([&] { return removed.isNull(); }));
    EXPECT_EQ(again.size(), 2);
    EXPECT_EQ(state->tasks().size(), 3);
}

// A Qt message handler is a plain function and can't carry a reference to the test, so the
// collected texts live outside it and the test clears them before use.
QStringList capturedWarnings;
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings.append(text);
}

TEST_F(ExploreTest, ARunThatEndsOkIsCountedAtOnceAndItsEndWarnsOfNothing)
{
    log.volumes = VolumeList{volume("a", 1000 * GiB)};
    const QString target = folderOn("a", "planets");
    // The folder is picked through addDestination so that it is listed as well as selected: the
    // planet count follows the listed folders, and the run's planet should show up in it.
    log.pickedFolders = {target};
    runTask(state->addDestination());
    state->setTemporaryPath(folderOn("a", "tmp"));
    ASSERT_EQ(state->localPlanetCount(), 0);
    const int redrawsBefore = redraws;

    capturedWarnings.clear();
    // Installed right before the launch, so that warnings from setting up the test don't count.
    // The former handler is kept to be put back.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 1 && allEnded(); }));
    EXPECT_TRUE(waitUntil([&] { return state->localPlanetCount() == 1; }));
    // Until the run's process object is gone, its end may still warn.
    EXPECT_TRUE(waitUntil([&] { return state->findChildren<QProcess*>().isEmpty(); }));
    qInstallMessageHandler(previous);
    EXPECT_EQ(state->tasks()[0].status, "ok");
    // Only an increase is asked for, as the number of redraws depends on how often the run reports
    // progress.
    EXPECT_GT(redraws, redrawsBefore);
    EXPECT_TRUE(capturedWarnings.isEmpty()) << capturedWarnings.join("\n").toStdString();
}

TEST_F(ExploreTest, ADaemonThatCannotStartMakesNoTaskAndDisposalEndsEveryRun)
{
    log.volumes = VolumeList{volume("a", 1000 * GiB)};
    state->setTemporaryPath(folderOn("a", "tmp"));
    state->selectDestination(folderOn("a", "dest"));
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    runTask(state->startExploreTask());
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 2; }));
    // Collected while the runs are alive: after the reset there are neither tasks nor process
    // objects left to ask.
    QList<pid_t> pids;
    for (const ExploreTask& task : state->tasks())
        pids.append(pid_t(task.process->processId()));
    // TearDown resets the pointer again later, which does nothing on a null one.
    state.reset(); // the home screen goes away
    for (pid_t pid : pids)
        EXPECT_TRUE(waitUntil([pid] { return ::kill(pid, 0) != 0; }));

    // A missing program fails after start has returned here; an empty one inside start, as
    // every failed start does on Windows. Either way the run leaves nothing behind.
    for (const QString& program : {dir.filePath("no-daemon"), QString()}) {
        // A separate context with its own program path and empty callbacks, so that failures here
        // don't add to the fixture's notices or redraws. The platform and the preferences are
        // shared with the fixture.
        ExploreState::Context context{dir.filePath("data/Orvane"), program, home, *platform.volumes,
                                      *platform.folderPicker, *platform.urlLauncher, preferences,
                                      [] { return true; }, [] {}, [](const QString&) {}};
        ExploreState missing(context);
        missing.setTemporaryPath(folderOn("a", "tmp"));
        missing.selectDestination(folderOn("a", "dest"));
        QSignalSpy failed(&missing, &ExploreState::runFailed);
        runTask(missing.startExploreTask());
        // Both ways of failing must give exactly one signal, and the destination must no longer
        // count as in use, or a later launch there would be judged as if a run were going on.
        EXPECT_TRUE(waitUntil([&] { return failed.size() == 1 && missing.activeDestinations().isEmpty(); }))
            << program.toStdString();
        EXPECT_TRUE(waitUntil([&] { return missing.findChildren<QProcess*>().isEmpty(); })) << program.toStdString();
        EXPECT_TRUE(missing.tasks().empty());
        EXPECT_TRUE(missing.temporaryPathError().isEmpty());
    }
}

TEST_F(ExploreTest, PlanetRunsGoBelowNormalPriorityForTheProcessorAndTheDisks)
{
    log.volumes = VolumeList{volume("a", 1000 * GiB)};
    state->setTemporaryPath(folderOn("a", "tmp"));
    state->selectDestination(folderOn("a", "dest"));
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 1 && state->tasks()[0].process; }));
    const qint64 pid = state->tasks()[0].process->processId();
    // A run gets nice value 10, or the client's own if that is already higher: a client at 0 gives
    // 10, one at 15 stays at 15, because a normal user can't lower a nice value.
    EXPECT_EQ(niceOfProcess(pid), std::max(10, ::getpriority(PRIO_PROCESS, 0)));
    // ioprio_get(2): the class above bit 13, the level below it.
    constexpr int whoProcess = 1, classShift = 13, bestEffort = 2, idle = 3;
    // Called by number because the C library offers no function for it. Process 0 means the
    // caller, and a negative result means the call failed, which is ruled out below before the
    // bits are read.
    const long own = ::syscall(SYS_ioprio_get, whoProcess, 0);
    const long run = ::syscall(SYS_ioprio_get, whoProcess, int(pid));
    ASSERT_GE(run, 0);
    if (own >> classShift == idle) // a client in the idle class passes that on
        EXPECT_EQ(run >> classShift, idle);
    else
        EXPECT_EQ(run, (bestEffort << classShift) | 7);
}

// What runs killed with the client leave in the temporary folder goes before the next run
// starts there, exactly what "Clean Temporary Files" removes; the files of a run still under way
// in that folder stay, also when the folder is named another way.
TEST_F(ExploreTest, ALaunchRemovesTheLeftoversOfEarlierRunsAndNothingElse)
{
    log.volumes = VolumeList{volume("a", 1000 * GiB)};
    const QString temporary = folderOn("a", "tmp");
    const QString sameFolder = dir.filePath("tmp-link");
    ASSERT_TRUE(QFile::link(temporary, sameFolder));
    writeFile(dir.filePath("outside"), "kept");
    for (const char* name : {"old.tmp", "A.TMP", "a.planet", "notes.txt", "sub/inner.tmp"})
        writeFile(temporary + "/" + name, "x");
    QDir().mkpath(temporary + "/x.tmp");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), temporary + "/link.tmp"));
    // What has to survive the cleaning: the upper-case ending doesn't match, "sub" and "x.tmp" are
    // folders, and the others have different endings. So old.tmp and the link link.tmp are the
    // entries to go.
    const QStringList foreign{"A.TMP", "a.planet", "notes.txt", "sub", "x.tmp"};
    // Both this list and the expected ones go through the same sort, so that the comparison
    // doesn't depend on the order in which QDir returns names. QDir::System also shows links that
    // lead nowhere, which would otherwise go unnoticed.
    const auto entries = [&] {
        QStringList names = QDir(temporary).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };
    // The file each run keeps in the temporary folder while it runs.
    const auto runFile = [](const ExploreTask& task) { return QStringLiteral("run-%1.tmp").arg(task.process->processId()); };

    state->setTemporaryPath(temporary);
    state->selectDestination(folderOn("a", "dest"));
    qputenv("ORVANE_SIM_PLOT_MS", "60000");
    qputenv("ORVANE_SIM_TEMP_FILE", "1");
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 1 && state->tasks()[0].process; }));
    const QString first = runFile(state->tasks()[0]);
    // The run's file appears after the cleaning, so once it exists the folder can be compared as a
    // whole.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(temporary + "/" + first); }));
    QStringList expected = foreign;
    expected.append(first);
    expected.sort();
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(QFile::exists(temporary + "/sub/inner.tmp"));
    EXPECT_EQ(readFile(dir.filePath("outside")), "kept"); // the link went, not what it leads to

    // A second run in the same folder, named through a link: the first run's file stays.
    writeFile(temporary + "/planted.tmp", "x");
    state->setTemporaryPath(sameFolder);
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 2 && state->tasks()[1].process; }));
    const QString second = runFile(state->tasks()[1]);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(temporary + "/" + second); }));
    EXPECT_TRUE(QFile::exists(temporary + "/" + first));
    EXPECT_TRUE(QFile::exists(temporary + "/planted.tmp"));

    // Both runs killed leave their files; the next run into the folder finds it without a run
    // and removes them.
    while (!state->tasks().empty())
        state->removeTask(state->tasks().front().run);
    // Removed runs end a little later than their tasks disappear. The next launch may clean the
    // folder only when no run works there any more, so the process objects have to be gone first.
    ASSERT_TRUE(waitUntil([&] { return state->findChildren<QProcess*>().isEmpty(); }));
    // Makes sure there really is a leftover; without it the final comparison would pass even if
    // nothing were cleaned.
    ASSERT_TRUE(QFile::exists(temporary + "/" + first));
    state->setTemporaryPath(temporary);
    runTask(state->startExploreTask());
    ASSERT_TRUE(waitUntil([&] { return state->tasks().size() == 1 && state->tasks()[0].process; }));
    const QString third = runFile(state->tasks()[0]);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(temporary + "/" + third); }));
    expected = foreign;
    expected.append(third);
    expected.sort();
    // first, second and planted.tmp are all gone, and just the third run's file has joined the
    // files that must survive.
    EXPECT_EQ(entries(), expected);
}

TEST_F(ExploreTest, CountingAndCleaningLookAtTheTopLevelOnly)
{
    const QString planets = dir.filePath("planets");
    const QString temporary = dir.filePath("tmp");
    for (const char* name : {"a.planet", "b.planet", "c.planet.part", "D.PLANET", "x.tmp", "Y.TMP", "keep.txt"})
        writeFile(planets + "/" + name, "x");
    QDir().mkpath(planets + "/folder.planet/inner.planet");
    QDir().mkpath(planets + "/folder.tmp");
    writeFile(temporary + "/run.tmp", "x");
    // The link is made before its target exists, which a symbolic link allows; the folder itself
    // is already there because of run.tmp above.
    QFile::link(temporary + "/keep.txt", temporary + "/link.tmp");
    writeFile(temporary + "/keep.txt", "target");

    // 3 for the folder, 0 for the missing one and 3 again for the repeated folder: a missing
    // folder is no error, and a folder named twice is counted twice.
    EXPECT_EQ(PlanetInventory::countPlanets({planets, dir.filePath("missing"), planets}), 6);
    EXPECT_EQ(runTask(PlanetInventory::countPlanetsInBackground({planets})), 3);

    state->cleanTemporaryFiles(); // no folders at all: nothing visible
    EXPECT_TRUE(notices.isEmpty());
    state->setTemporaryPath(temporary);
    state->cleanTemporaryFiles();
    // The notice is there as soon as the call returns, while the files are waited for below: it
    // says that the cleaning was ordered, not that it has finished.
    EXPECT_EQ(notices, QStringList{ExploreState::cleanedNotice});
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(temporary + "/run.tmp"); }));
    // Asks about the link itself, since an exists check would follow it to keep.txt, which must
    // stay.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo(temporary + "/link.tmp").isSymLink(); }));
    EXPECT_EQ(readFile(temporary + "/keep.txt"), "target");

    // Called directly, this removes the files before it returns, so the checks need no waiting.
    // The match is case-sensitive and takes files only: Y.TMP and the folder named folder.tmp are
    // left.
    PlanetInventory::removeTemporaryFiles({planets});
    EXPECT_FALSE(QFile::exists(planets + "/x.tmp"));
    EXPECT_TRUE(QFile::exists(planets + "/Y.TMP"));
    EXPECT_TRUE(QFileInfo(planets + "/folder.tmp").isDir());
    EXPECT_TRUE(QFile::exists(planets + "/keep.txt"));
}

} // namespace
