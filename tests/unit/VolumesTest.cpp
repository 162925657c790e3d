/*
 * Mount tables, path lookups and slow or failing file questions are checked here from parsed text
 * up to whole volume queries. Mount lines become entries, filters pick the ones that hold storage,
 * and volume lists built by hand show how shared space is counted once and how a path finds its
 * volume. The asynchronous parts run through runTask, which drives a coroutine to its end inside
 * an ordinary test. Some tests use fixed text and so give the same result on any machine, while
 * the two volume queries read the real mount table and skip when it has no fitting mount.
 */
#include "platform/BackgroundThread.h"
#include "platform/DeadlineQuery.h"
#include "platform/FileAnswers.h"
#include "platform/FileAskHelper.h"
#include "platform/MountTable.h"
#include "platform/VolumeSourceLinux.h"
#include "support/TestHelpers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace {

// Fields not set here keep their defaults, and the tests on counting rely on that: a volume counts
// unless its test sets holdsPlanets or answered to false.
VolumeInfo volume(const QString& root, const QString& device = {})
{
    VolumeInfo v;
    v.root = root;
    v.device = device;
    return v;
}

TEST(MountTable, KeepsBlockDevicesAndNetworkSharesOnly)
{
    // The type and source stand after the lone dash, and optional fields such as shared:5 may come
    // before it, so their position in the line is not fixed. The text \040 is the kernel's octal
    // form of a space and has to come out as "My Disk". A line that does not parse adds no entry.
    const QByteArray mountInfo =
        "21 27 0:20 / /proc rw - proc proc rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "30 25 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
        "31 27 0:40 / /var/lib/docker/x rw - overlay overlay rw,lowerdir=/a\n"
        "32 27 8:17 / /media/ann/My\\040Disk rw shared:5 - exfat /dev/sdb1 rw\n"
        "33 27 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
        "34 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
        "garbage line\n";
    QStringList kept;
    for (const MountEntry& entry : parseMountInfo(mountInfo))
        if (isStorageMount(entry))
            kept << entry.mountPoint + u'=' + entry.source;
    EXPECT_EQ(kept, (QStringList{"/=/dev/vda", "/media/ann/My Disk=/dev/sdb1", "/mnt/nas=nas:/export"}));
}

TEST(MountTable, TellsTheKernelsRamDisksFromDisks)
{
    // A RAM disk's source is a device name with a number, ram0 or zram12. The last line guards
    // against too loose a match: its source ends in "ramdisk" but is a label link to some disk, so
    // it must not be taken for one.
    const QByteArray mountInfo =
        "40 27 1:0 / /mnt/ram rw - ext4 /dev/ram0 rw\n"
        "41 27 252:1 / /mnt/z rw - xfs /dev/zram12 rw\n"
        "42 27 8:17 / /mnt/disk rw - ext4 /dev/sdb1 rw\n"
        "43 27 8:18 / /mnt/name rw - ext4 /dev/disk/by-label/ramdisk rw\n";
    QStringList ram;
    for (const MountEntry& entry : parseMountInfo(mountInfo))
        if (isRamDiskMount(entry))
            ram << entry.mountPoint;
    EXPECT_EQ(ram, (QStringList{"/mnt/ram", "/mnt/z"}));
}

TEST(MountTable, NamesEachFileSystemByItsDeviceAndKeepsOnlyTheTopMountOfAPoint)
{
    // Two subvolumes and a bind mount of one btrfs; /mnt/x mounted over with another disk.
    const QByteArray mountInfo =
        "27 1 0:31 /@ / rw - btrfs /dev/nvme0n1p3 rw,subvol=/@\n"
        "28 27 0:31 /@home /home rw - btrfs /dev/nvme0n1p3 rw,subvol=/@home\n"
        "29 28 0:31 /@home/ann/big /srv/big rw - btrfs /dev/nvme0n1p3 rw\n"
        "40 27 8:17 / /mnt/x rw - ext4 /dev/sdb1 rw\n"
        "41 40 8:33 / /mnt/x rw - ext4 /dev/sdc1 rw\n";
    // The mount id shows which of two mounts at one point survived: 41 names 40 as its parent and
    // lies on top of it at /mnt/x, so 40 is dropped. The three btrfs mounts all stay, with the
    // same device 0:31 that lets them be counted as one later.
    QStringList seen;
    for (const MountEntry& entry : parseMountInfo(mountInfo))
        seen << entry.mountId + u' ' + entry.mountPoint + u'=' + entry.device;
    EXPECT_EQ(seen, (QStringList{"27 /=0:31", "28 /home=0:31", "29 /srv/big=0:31", "41 /mnt/x=8:33"}));

    // Each ZFS dataset has a device number of its own, but its space is its pool's: the datasets
    // of one pool are one file system, counted once.
    const QByteArray zfs =
        "25 1 0:24 / / rw - zfs rpool/ROOT/ubuntu_abc rw,xattr\n"
        "26 25 0:25 / /home rw - zfs rpool/USERDATA/ann_abc rw,xattr\n"
        "27 25 0:26 / /var/lib rw - zfs rpool/ROOT/ubuntu_abc/var/lib rw,xattr\n"
        "28 25 0:27 / /boot rw - zfs bpool/BOOT/ubuntu_abc rw,xattr\n"
        "29 25 0:28 / /tank rw - zfs tank rw,xattr\n";
    // Every dataset gets the same 500 GiB, as datasets of one pool would report. Counted singly,
    // the three on rpool would claim 1500 GiB; only the first, "/", may remain, next to one each
    // for bpool and tank. The ll suffix makes the shift 64 bits wide, as 500 << 30 does not fit in
    // an int.
    VolumeList volumes;
    for (const MountEntry& entry : parseMountInfo(zfs)) {
        VolumeInfo v = volume(entry.mountPoint);
        v.fileSystem = entry.device;
        v.freeBytes = 500ll << 30;
        volumes.append(v);
    }
    QStringList once;
    for (const VolumeInfo& v : countedOnce(volumes))
        once << v.root;
    EXPECT_EQ(once, (QStringList{"/", "/boot", "/tank"}));
}

TEST(CountedOnce, EachFileSystemOnceByItsFirstVolumeAndNothingUnfitOrUnanswered)
{
    auto on = [](const QString& root, const QString& fileSystem, qint64 freeGiB) {
        VolumeInfo v = volume(root);
        v.fileSystem = fileSystem;
        v.freeBytes = freeGiB << 30;
        return v;
    };
    // At 4000 GiB this would outweigh all the other volumes together if it were counted by
    // mistake.
    VolumeInfo ram = on("/tmp", "0:40", 4000);
    ram.holdsPlanets = false;
    VolumeInfo gone = on("/mnt/nas", "0:50", 0);
    gone.answered = false;
    // Three volumes share 0:31, and list order decides which one stands for them: /srv/big comes
    // first, so /home and "/" are left out although their roots are shorter.
    const VolumeList volumes = {on("/srv/big", "0:31", 500), on("/home", "0:31", 500), ram, gone,
                                on("/media/usb", "8:17", 250), on("/", "0:31", 500)};
    QStringList once;
    for (const VolumeInfo& v : countedOnce(volumes))
        once << v.root;
    EXPECT_EQ(once, (QStringList{"/srv/big", "/media/usb"}));
    EXPECT_EQ(spaceForPlanets(ram), 0);
    EXPECT_EQ(spaceForPlanets(gone), 0);
    // Without device numbers (Windows drive letters) each root is a file system of its own.
    EXPECT_TRUE(sameFileSystem(volume("C:"), volume("C:")));
    // Neither volume has a file system name here, so comparing that field alone would merge two
    // separate drives. The root has to decide in that case.
    EXPECT_FALSE(sameFileSystem(volume("C:"), volume("D:")));
}

TEST(VolumeOf, MatchesRootsAndDevicesAtComponentBoundaries)
{
    VolumeList volumes = {volume("/"), volume("/home"), volume("/media/usb", "/dev/sdb1"),
                          volume("/srv/data")};
    // Once sorted, the deepest root that covers a path comes before the shallower ones. For
    // /media/usb/p, a search from the front meets /media/usb before "/", which covers it as well.
    sortLongestRootFirst(volumes);
    EXPECT_EQ(volumes.first().root, "/media/usb");
    EXPECT_EQ(volumes.last().root, "/");

    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"/home/ann/planets", "/home"},
        {"/home", "/home"},
        {"/homework/x", "/"},       // "/home" must not claim "/homework"
        {"/media/usb/p", "/media/usb"},
        {"/media/usb2/p", "/"},
        {"/dev/sdb1", "/media/usb"}, // by its device
        {"/srv/data/../data/x", "/srv/data"},
        {"/Home/ann", "/"},          // Linux paths are case-sensitive
    };
    // The lookup works on text, so none of these paths need exist. In /srv/data/../data/x the dots
    // are resolved first, giving /srv/data/x. The ASSERT on the result has to come before found is
    // dereferenced.
    for (const auto& c : cases) {
        const auto found = volumeOf(QString::fromUtf8(c.path), volumes, Qt::CaseSensitive);
        ASSERT_TRUE(found.has_value()) << c.path;
        EXPECT_EQ(found->root, QString::fromUtf8(c.root)) << c.path;
    }
    // With no root that covers the path, or no volumes at all, the result is empty; there is no
    // fallback volume.
    EXPECT_FALSE(volumeOf("/x", {volume("/home")}, Qt::CaseSensitive).has_value());
    EXPECT_FALSE(volumeOf("/x", {}, Qt::CaseSensitive).has_value());
}

TEST(VolumeOf, DriveLettersCompareWithoutRegardToCase)
{
    // A network share mapped to a letter has the share path as its root and the letter as its
    // device, so Z:\p has to lead to the share. The last check shows that the caller's case
    // setting holds for share names too: \\NAS does not match \\nas when case counts.
    const VolumeList volumes = {volume("\\\\nas\\share", "Z:"), volume("D:", "D:"), volume("C:", "C:")};
    EXPECT_EQ(volumeOf("d:\\planets", volumes, Qt::CaseInsensitive)->root, "D:");
    EXPECT_EQ(volumeOf("Z:\\p", volumes, Qt::CaseInsensitive)->root, "\\\\nas\\share");
    EXPECT_EQ(volumeOf("\\\\NAS\\share\\p", volumes, Qt::CaseSensitive).has_value(), false);
}

// A local disk that answers late (spinning up, a busy machine): the usual query lists it
// unanswered after its deadline; the query for a choice that stays made waits for it.
TEST(QueryVolumes, AQueryForTheChoiceWaitsForALateLocalDisk)
{
    QFile mountInfo("/proc/self/mountinfo");
    ASSERT_TRUE(mountInfo.open(QIODevice::ReadOnly));
    QString late;
    // The isEmpty test keeps the first local storage mount and passes over later ones, so a single
    // disk is slowed.
    for (const MountEntry& entry : parseMountInfo(mountInfo.readAll()))
        if (isStorageMount(entry) && !isRemoteMount(entry) && late.isEmpty())
            late = entry.mountPoint;
    if (late.isEmpty())
        GTEST_SKIP() << "this machine mounts no local disk";
    // The late root is captured by value because the call can still be sleeping after the query
    // has given up on it. Its 1500 ms lie well past the 200 ms deadline and well within the 20 s
    // one, while other roots answer at once.
    const auto slowFigures = [late](const QString& root) -> std::optional<VolumeFiguresQuery::Figures> {
        if (root == late)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return VolumeFiguresQuery::Figures{1000, 400};
    };
    VolumeSourceLinux source(std::chrono::milliseconds(200), {}, slowFigures, std::chrono::seconds(20));
    // The list passed in is a temporary that dies at the end of the calling statement, so the
    // volume is returned as a copy, not as a pointer or iterator.
    const auto find = [&](const VolumeList& volumes) {
        const auto it = std::find_if(volumes.begin(), volumes.end(), [&](const VolumeInfo& v) { return v.root == late; });
        return it == volumes.end() ? std::optional<VolumeInfo>() : std::optional<VolumeInfo>(*it);
    };
    const std::optional<VolumeInfo> usual = find(runTask(source.queryVolumes()));
    ASSERT_TRUE(usual.has_value());
    EXPECT_FALSE(usual->answered);
    // The slow call outlives the query that gave up on it. Waiting until none is in flight makes
    // the next query start a call of its own, not join the old one near its end.
    EXPECT_TRUE(waitUntil([&] { return source.queriesInFlight() == 0; }));

    const std::optional<VolumeInfo> patient = find(runTask(source.queryVolumesWaitingForLocalDisks()));
    ASSERT_TRUE(patient.has_value());
    EXPECT_TRUE(patient->answered);
    // The value 400 comes from slowFigures, which shows that the late answer itself was used.
    EXPECT_EQ(patient->freeBytes, 400);
}

// A short query (the status poll) and a patient one (the folder choice) ask about the same disk
// at once: the disk is asked once, the short query gives up at its deadline, and the patient one
// still gets the answer when it comes. A query that gives up keeps no hold on the call; the next
// query after the answer asks again.
TEST(DeadlineQuery, AQueryThatFindsTheCallUnderWayWaitsForItsAnswer)
{
    using namespace std::chrono_literals;
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the question and waited on by more than one call. Once
    // the gate is open it stays open, so the later query at the end of the test does not block.
    const std::shared_future<void> opened = gate->get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto ask = [opened, calls](const QString&) -> std::optional<int> {
        ++*calls;
        opened.wait();
        return 7;
    };
    DeadlineQuery<int> query(10s);
    using Answers = std::vector<std::optional<int>>;
    // QCoro tasks start when they are created, so all three queries are under way before the first
    // co_await. The first one begins the call and the other two find it running. The returned
    // tuple follows the order of the names bound here, not the order of awaiting.
    const auto [hasty, patient, late] = runTask([&]() -> QCoro::Task<std::tuple<Answers, Answers, Answers>> {
        QCoro::Task<Answers> hastyQuery = query.ask({"D:"}, ask, 50ms);
        QCoro::Task<Answers> patientQuery = query.ask({"D:"}, ask, 20s);
        QCoro::Task<Answers> lateQuery = query.ask({"D:"}, ask, 50ms);
        Answers first = co_await std::move(hastyQuery);
        Answers third = co_await std::move(lateQuery);
        gate->set_value(); // the disk answers only once both short queries have given up
        Answers second = co_await std::move(patientQuery);
        co_return std::tuple{first, second, third};
    }());
    ASSERT_EQ(hasty.size(), 1u);
    EXPECT_FALSE(hasty[0].has_value());
    EXPECT_FALSE(late[0].has_value());
    ASSERT_EQ(patient.size(), 1u);
    EXPECT_EQ(patient[0], std::optional<int>(7));
    EXPECT_EQ(calls->load(), 1);
    EXPECT_EQ(query.callsUnderWay(), 0);

    // The count goes from 1 to 2: an earlier answer is not reused for a new query, and the
    // repeated key does not add a third call.
    const Answers again = runTask(query.ask({"D:", "D:"}, ask));
    EXPECT_EQ(again, (Answers{7, 7})); // one key twice in a query: asked once, answered twice
    EXPECT_EQ(calls->load(), 2);
}

// A call on a thread of its own gives its result, or what it threw, to whoever awaits it; a throw
// must not end the program.
TEST(BackgroundThread, GivesTheResultOrRethrowsWhatTheCallThrew)
{
    // The future is a by-value parameter, so it lives in the coroutine's own frame while the
    // coroutine is suspended.
    const auto awaited = [](QFuture<int> future) -> QCoro::Task<int> { co_return co_await future; };
    EXPECT_EQ(runTask(awaited(BackgroundThread::run([] { return 7; }))), 7);
    // A lambda that only throws would be deduced to return void, so the int is spelled out to get
    // a QFuture<int>. The call with no result is tested separately below.
    EXPECT_THROW(runTask(awaited(BackgroundThread::run([]() -> int { throw std::runtime_error("no disk"); }))),
                 std::runtime_error);
    const auto done = [](QFuture<void> future) -> QCoro::Task<> { co_await future; };
    EXPECT_THROW(runTask(done(BackgroundThread::run([] { throw std::runtime_error("no disk"); }))), std::runtime_error);
}

TEST(QueryVolumes, TheRealSystemListsLongestRootsFirstWithConsistentFigures)
{
    QFile mountInfo("/proc/self/mountinfo");
    ASSERT_TRUE(mountInfo.open(QIODevice::ReadOnly));
    qsizetype storageMounts = 0;
    for (const MountEntry& entry : parseMountInfo(mountInfo.readAll()))
        storageMounts += isStorageMount(entry);
    if (storageMounts == 0)
        GTEST_SKIP() << "this machine mounts no block device or network share";
    VolumeSourceLinux source;
    const VolumeList volumes = runTask(source.queryVolumes());
    ASSERT_FALSE(volumes.isEmpty());
    // Volumes that gave no answer are not filtered out, so their figures have to satisfy the same
    // sums. Equal root lengths are allowed next to each other, since the order among them is left
    // open.
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const VolumeInfo& v = volumes[i];
        EXPECT_GE(v.totalBytes, v.freeBytes) << v.root.toStdString();
        EXPECT_EQ(v.usedBytes, v.totalBytes - v.freeBytes);
        if (i > 0) {
            EXPECT_GE(volumes[i - 1].root.size(), v.root.size());
        }
    }
    EXPECT_TRUE(source.volumeOfPlace(QStringLiteral("/"), volumes).has_value());
}

// The helper program gives the answers the client's own threads get, also for a folder whose
// name holds a line break, and gives none where the system refuses.
TEST(FileHelper, AnswersAsTheClientsOwnQuestionsDo)
{
    QTemporaryDir dir;
    // A line break is legal in a Linux file name, so the answer's format must not mistake one
    // inside a path for the end of the path.
    const QString odd = dir.filePath("line\nbreak");
    ASSERT_TRUE(QDir().mkpath(odd + "/real"));
    ASSERT_TRUE(QFile::link(odd + "/real", dir.filePath("link")));
    writeFile(odd + "/real/a.planet", "");
    writeFile(odd + "/real/b.planet.tmp", "");
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // the canonical form.
    const QString real = QFileInfo(odd + "/real").canonicalFilePath();
    const std::string helper = QFile::encodeName(stagePath("data/orvane_fsask")).toStdString();
    const auto bytes = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    const auto ask = [&](std::vector<std::string> arguments) {
        return askFileHelper(helper, arguments, std::chrono::seconds(10));
    };

    struct Case {
        QString path;
        QString place;
        bool isFolder;
    };
    // The first case follows a link to a folder. In the second, the part that exists is resolved
    // and the missing "not/yet" is appended unchanged, which is not a folder. The third is a plain
    // file, so isFolder is false there too.
    for (const Case& test : {Case{dir.filePath("link"), real, true}, Case{dir.filePath("link/not/yet"), real + "/not/yet", false},
                             Case{odd + "/real/a.planet", real + "/a.planet", false}}) {
        SCOPED_TRACE(test.path.toStdString());
        const std::optional<std::string> answer = ask({"place", bytes(test.path)});
        ASSERT_TRUE(answer.has_value());
        const std::optional<FileAnswers::Place> place = FileAnswers::parsePlace(*answer);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(place->path)), test.place);
        EXPECT_EQ(place->isFolder, test.isFolder);
        // The same question is put directly in this process, and both ways have to agree byte for
        // byte.
        EXPECT_EQ(place->path, FileAnswers::placeOf(bytes(test.path)).path);
    }

    // The folder is given through its link and holds a.planet and b.planet.tmp. Only the first
    // name ends in the suffix, so the count is 1.
    const std::optional<std::string> count = ask({"count", ".planet", bytes(dir.filePath("link"))});
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(FileAnswers::parseCount(*count), std::optional<int64_t>(1));

    const std::optional<std::string> figures = ask({"figures", bytes(dir.path())});
    ASSERT_TRUE(figures.has_value());
    const std::optional<FileAnswers::Figures> parsed = FileAnswers::parseFigures(*figures);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_GT(parsed->totalBytes, 0);
    EXPECT_GE(parsed->totalBytes, parsed->freeBytes);

    // Refusals and questions it does not know, and a helper that is not there: no answer.
    EXPECT_FALSE(ask({"figures", bytes(dir.filePath("missing"))}).has_value());
    EXPECT_FALSE(ask({"place", "relative"}).has_value());
    EXPECT_FALSE(ask({"unknown"}).has_value());
    // A program that cannot be started has to give an empty result like any refusal, not an
    // exception, so callers have one kind of failure to handle.
    EXPECT_FALSE(askFileHelper(bytes(dir.filePath("no-helper")), {"place", "/"}, std::chrono::seconds(1)).has_value());
}

} // namespace
