/*
 * Tests how the client reads the service's answers, keeps its mining daemon running and fetches an
 * installer. The answer, free-space, back-off and digest tests call plain functions and objects on
 * fixed values. The supervisor tests start real child processes of a simulated daemon, then
 * compare what that daemon recorded about itself with what the supervisor reports. The download
 * tests run against a development service inside the test, whose scenario sets the answers.
 * Processes and transfers report through the Qt event loop, so these tests wait with waitUntil or
 * runTask, and a check made directly after a call shows what that call did by itself.
 */
#include "mining/AnswerValue.h"
#include "mining/DaemonSupervisor.h"
#include "mining/FileDigest.h"
#include "mining/InstallerDownload.h"
#include "mining/StatusPoll.h"
#include "mining/UpdateOffer.h"
#include "platform/DaemonProcess.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(AnswerValue, TextForms)
{
    // The number form in the JSON decides the text: 12 stays "12" while 12.0 keeps its ".0".
    // Arrays and objects are reduced to a placeholder, whatever they hold.
    const nlohmann::json answer = nlohmann::json::parse(
        R"({"s": "9000", "i": 12, "r": 12.0, "h": 12.5, "n": -3, "t": true, "f": false, "z": null, "x": 0.1,
            "a": [1, [2]], "o": {"k": "v"}})");
    const struct {
        const char* member;
        const char* text;
    } cases[] = {{"s", "9000"}, {"i", "12"},    {"r", "12.0"},  {"h", "12.5"}, {"n", "-3"},
                 {"t", "true"}, {"f", "false"}, {"z", "null"}, {"x", "0.1"}, {"missing", "null"}, {"a", "[...]"}, {"o", "{...}"}};
    for (const auto& c : cases)
        EXPECT_EQ(memberText(answer, c.member), QString::fromLatin1(c.text)) << c.member;
    // A missing member of an object reads as "null", just like a JSON null, but an answer that is
    // no object at all throws, so the two can be told apart.
    for (const auto& notAnObject : {nlohmann::json::array(), nlohmann::json(), nlohmann::json(0), nlohmann::json("x")})
        EXPECT_THROW(memberText(notAnObject, "s"), std::exception) << notAnObject.dump();
    // memberDouble is stricter than memberText: it takes the integer 12 as 12.0, yet throws on
    // "9000" because that is a string, and on a missing member instead of giving "null".
    EXPECT_DOUBLE_EQ(memberDouble(answer, "i"), 12.0);
    EXPECT_THROW(memberDouble(answer, "s"), std::exception);
    EXPECT_THROW(memberDouble(answer, "missing"), std::exception);
}

TEST(AnswerValue, RealsArePlainDecimalsFromAMillionthToBelow1e21)
{
    // The plain range holds for both signs, and zero belongs to it although it is below a
    // millionth. A whole real keeps ".0", so 2.5e3 gives "2500.0". Outside the range the exponent
    // has at least two digits: 1e-7 gives "1e-07".
    const struct {
        const char* json;
        const char* text;
    } cases[] = {{"1e15", "1000000000000000.0"},
                 {"123456789012345678901", "123456789012345680000.0"}, // an integer too large: a real
                 {"9.99e20", "999000000000000000000.0"},
                 {"1e21", "1e+21"},
                 {"-1e21", "-1e+21"},
                 {"1.5e300", "1.5e+300"},
                 {"0.00001", "0.00001"},
                 {"1e-6", "0.000001"},
                 {"-1.25e-6", "-0.00000125"},
                 {"9.9e-7", "9.9e-07"},
                 {"1e-7", "1e-07"},
                 {"0.0", "0.0"},
                 {"-0.0", "-0.0"},
                 {"5.0", "5.0"},
                 {"0.1", "0.1"},
                 {"2.5e3", "2500.0"},
                 {"0.000123", "0.000123"},
                 {"12.5", "12.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(textForm(nlohmann::json::parse(c.json)), QString::fromLatin1(c.text)) << c.json;
}

TEST(AnswerValue, TextsFromTheServiceAreCutWhenRead)
{
    // Three MiB of text in one member, far above the limits checked below, so a reader that forgot
    // to cut would show it in the sizes.
    const std::string huge(3 << 20, 'x');
    nlohmann::json answer = {{"count", huge}, {"changelog", huge}, {"url", huge}, {"newversion", huge},
                             {"hash", huge}, {"update", true}};
    EXPECT_EQ(memberText(answer, "count").size(), shortTextChars);
    // The limit depends on the member: version and hash get the short one, the changelog the long
    // one, and the URL is held to an upper bound of its own.
    const UpdateAnnouncement offered = UpdateAnnouncement::fromAnswer(answer);
    EXPECT_EQ(offered.version.size(), shortTextChars);
    EXPECT_EQ(offered.hash.size(), shortTextChars);
    EXPECT_EQ(offered.changelog.size(), longTextChars);
    EXPECT_LE(offered.url.size(), 2048);
    // A cut never splits a character outside the basic plane.
    answer["count"] = std::string(shortTextChars - 1, 'a') + "\xF0\x9F\x98\x80";
    // The last character takes two UTF-16 units, so the text is shortTextChars + 1 units long. A
    // cut at exactly shortTextChars would keep the first half of that pair; the whole character
    // must go, which leaves one unit less than the limit.
    const QString cut = memberText(answer, "count");
    EXPECT_EQ(cut.size(), shortTextChars - 1);
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

// Sets the free space alone; the other members keep their defaults, with which a volume counts as
// fit for planets.
VolumeInfo freeGiB(double gib)
{
    VolumeInfo volume;
    volume.freeBytes = qint64(gib * 1024 * 1024 * 1024);
    return volume;
}

TEST(FreePlanetSlots, CountsWholePlanetsPerVolumeWithoutPoolingRemainders)
{
    // At 101.4 GiB a planet, 250 GiB holds 2, 100 GiB holds none and 1000 GiB holds 9, together
    // 11. Pooling the 1350 GiB would give 13, but a planet cannot be spread over two volumes.
    EXPECT_EQ(freePlanetSlots({freeGiB(250), freeGiB(100), freeGiB(1000)}), 11);
    EXPECT_EQ(freePlanetSlots({}), 0);
    VolumeInfo justOne;
    justOne.freeBytes = 108'877'420'954; // 101.4 GiB, rounded up to whole bytes
    // 101.4 GiB is 108,877,420,953.6 bytes, so this whole number of bytes falls short by a
    // fraction and must not be rounded up to a planet.
    VolumeInfo justUnder;
    justUnder.freeBytes = 108'877'420'953;
    EXPECT_EQ(freePlanetSlots({justOne}), 1);
    EXPECT_EQ(freePlanetSlots({justUnder}), 0);
}

TEST(RestartBackOffTest, WaitsDoubleUpToTenMinutesAndATenMinuteRunStartsThemAnew)
{
    using std::chrono::seconds;
    RestartBackOff backOff;
    // Each end in turn: how long that run had run, and the wait before the next start.
    const struct {
        // Seconds. A run of 599 s still counts as short and goes on doubling, one of 600 s brings
        // the wait back to 10 s. After 320 s the double would be 640 s, which the cap makes 600.
        int ranFor;
        int wait;
    } ends[] = {
        {0, 10},    {0, 20},   {5, 40},    {30, 80},  {599, 160}, {0, 320}, {0, 600}, // doubled, then capped
        {0, 600},   {600, 10}, {0, 20},    {3600, 10}, // a run of ten minutes or more starts anew
        {599, 20},  {0, 40},
    };
    int index = 0;
    // One object goes through the whole table, so the order of the rows matters: each wait follows
    // from the rows before it.
    for (const auto& end : ends)
        EXPECT_EQ(backOff.afterEnd(seconds(end.ranFor)), seconds(end.wait)) << "end " << index++;
    // The last row left the wait at 40 s, so without the reset the next one would be 80 s.
    backOff.reset();
    EXPECT_EQ(backOff.afterEnd(seconds(0)), seconds(10));
}

// The simulated daemon writes one JSON line per start into ORVANE_SIM_RECORD.
struct SupervisorTest : ::testing::Test {
    // Declared first because the record path is built from it, and so destroyed last, after the
    // supervisor whose daemon writes there.
    QTemporaryDir dir;
    QString record = dir.filePath("starts.jsonl");
    QString userName = QStringLiteral("Zoë");
    // Spaces and quotes show that the key reaches the daemon as one argument, unsplit and
    // unaltered.
    QString apiKey = QStringLiteral("key with \"quotes\"");
    std::unique_ptr<DaemonSupervisor> made = makeSupervisor(stagedDaemonPath(), {});
    // Bound to the object held by the member above, so it has to be declared after it.
    DaemonSupervisor& supervisor = *made;

    // A child process gets its environment when it starts, so the variable must be set before a
    // test gives the supervisor an endpoint.
    void SetUp() override { qputenv("ORVANE_SIM_RECORD", record.toLocal8Bit()); }
    void TearDown() override
    {
        // Clears what single tests set as well. Doing it here covers a test that left early at a
        // failed ASSERT, whose settings would otherwise reach the daemons of the next test.
        for (const char* name : {"ORVANE_SIM_RECORD", "ORVANE_SIM_MINING_EXIT", "ORVANE_SIM_MINING_MS"})
            qunsetenv(name);
    }
    // The supervisor asks for user name and key through a callback that reads this fixture's
    // members, so a supervisor made here must not outlive the fixture.
    std::unique_ptr<DaemonSupervisor> makeSupervisor(const QString& program, RestartTiming timing)
    {
        return std::make_unique<DaemonSupervisor>(DaemonSupervisor::Launch{
            program, stagePath("data/tessel_assets/assets/orvane_daemon"),
            [this] { return qMakePair(userName, apiKey); }, timing});
    }
    // Short waits, so a test sees several restarts.
    static RestartTiming quick()
    {
        using namespace std::chrono_literals;
        // The first wait is 100 ms and the longest 400 ms, so the waits go 100, 200, 400, 400. A
        // pause of one second therefore outlasts any pending restart.
        return {100ms, 400ms, 10min};
    }

    QList<QJsonObject> starts() const
    {
        // A start shows up here once the daemon itself has written its line, which is later than
        // the call that launched it. Poll this with waitUntil instead of reading it right after a
        // call.
        return recordedDaemonStarts(record);
    }
    bool running() const
    {
        // Between two runs the supervisor holds no process, so the pointer is checked before its
        // state.
        return supervisor.daemonProcess() && supervisor.daemonProcess()->state() == QProcess::Running;
    }
    // Every start makes its process object at once, before the process runs: what the supervisor
    // holds right after a call tells whether that call started a daemon.
    qsizetype processObjects() const { return supervisor.findChildren<QProcess*>().size(); }
};

TEST_F(SupervisorTest, StartsOncePerEndpointAndRestartsOnAChange)
{
    supervisor.applyServerEndpoint("10.0.0.5", "9000");
    // Both conditions are needed: the line shows which arguments arrived, and the running process
    // supplies the pid read below.
    ASSERT_TRUE(waitUntil([&] { return starts().size() == 1 && running(); }));
    const QJsonObject first = starts().first();
    EXPECT_EQ(first.value("args").toArray(),
              (QJsonArray{"10.0.0.5", "9000", QStringLiteral("Wm/Dqw=="), apiKey}));
    EXPECT_EQ(QDir(first.value("cwd").toString()).canonicalPath(),
              QDir(stagePath("data/tessel_assets/assets/orvane_daemon")).canonicalPath());
    const qint64 firstPid = supervisor.daemonProcess()->processId();

    supervisor.applyServerEndpoint("10.0.0.5", "9000"); // same text, e.g. 9000 then "9000"
    // Checked without waiting: a second start would already have made a second process object,
    // even if its process did not run yet.
    EXPECT_EQ(processObjects(), 1);
    EXPECT_EQ(supervisor.daemonProcess()->processId(), firstPid);

    supervisor.applyServerEndpoint("10.0.0.5", "9001");
    // The new run's handle replaces the old one once the new process has started.
    ASSERT_TRUE(waitUntil([&] {
        // The pid must differ too. The new daemon can have written its line while the supervisor
        // still hands out the old process, and the checks would then look at the wrong run.
        return starts().size() == 2 && running() && supervisor.daemonProcess()->processId() != firstPid;
    }));
    // Signal 0 sends nothing and merely asks whether the pid exists. A process that has ended but
    // is not yet reaped still counts as existing, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(firstPid), 0) != 0; })); // the old one is gone
    EXPECT_EQ(supervisor.serverPort(), "9001");
}

TEST_F(SupervisorTest, ACrashedDaemonIsStartedAgainAfterItsWaitWithTheSameArguments)
{
    supervisor.applyServerEndpoint("h", "1");
    ASSERT_TRUE(waitUntil([&] { return running() && starts().size() == 1; })); // the daemon has told its start
    // The mining daemon keeps the client's own priority.
    EXPECT_EQ(niceOfProcess(supervisor.daemonProcess()->processId()), ::getpriority(PRIO_PROCESS, 0));
    ::kill(pid_t(supervisor.daemonProcess()->processId()), SIGKILL);
    // Waits for the object to be gone as well as the process, so that the counts of process
    // objects below start from zero.
    ASSERT_TRUE(waitUntil([&] { return supervisor.daemonProcess() == nullptr && processObjects() == 0; }));
    EXPECT_TRUE(supervisor.restartPending());
    EXPECT_EQ(supervisor.miningStatusText(), "Mining: the daemon crashed (signal 9); trying again in 10 s");
    // The same endpoint again starts nothing before the wait is over; the wait is cut short only
    // on demand (a wake), and then a single daemon starts.
    supervisor.applyServerEndpoint("h", "1");
    EXPECT_EQ(processObjects(), 0);
    // The second call comes while the first one's daemon is still starting, and must not add
    // another.
    supervisor.restartNow();
    supervisor.restartNow();
    EXPECT_EQ(processObjects(), 1);
    ASSERT_TRUE(waitUntil([&] { return running() && starts().size() == 2; }));
    EXPECT_FALSE(supervisor.restartPending());
    EXPECT_EQ(starts()[1].value("args"), starts()[0].value("args"));
    EXPECT_EQ(supervisor.miningStatusText(), "Mining: running, started less than a minute ago");
}

TEST_F(SupervisorTest, ADaemonThatEndsByItselfIsStartedAgainOneAtATime)
{
    // Makes the simulated daemon end with code 3, so this supervisor goes through one restart
    // after another.
    qputenv("ORVANE_SIM_MINING_EXIT", "3");
    auto ending = makeSupervisor(stagedDaemonPath(), quick());
    int mostAtOnce = 0;
    // Samples the children at each state change. Ended processes may still be among them until
    // they are deleted, so those not running are left out of the count.
    QObject::connect(ending.get(), &DaemonSupervisor::daemonStateChanged, [&] {
        const QList<QProcess*> processes = ending->findChildren<QProcess*>();
        mostAtOnce = std::max(mostAtOnce, int(std::count_if(processes.begin(), processes.end(), [](QProcess* process) {
                                                  return process->state() != QProcess::NotRunning;
                                              })));
    });
    ending->applyServerEndpoint("10.0.0.5", "9000");
    // Four starts mean three restarts, after waits of 100, 200 and 400 ms, with the same arguments
    // each time.
    ASSERT_TRUE(waitUntil([&] { return starts().size() >= 4; }));
    for (const QJsonObject& start : starts())
        EXPECT_EQ(start.value("args").toArray(), (QJsonArray{"10.0.0.5", "9000", QStringLiteral("Wm/Dqw=="), apiKey}));
    // Exactly one: zero would mean that no state change was seen while a daemon was up, and the
    // count would prove nothing.
    EXPECT_EQ(mostAtOnce, 1);
    ASSERT_TRUE(waitUntil([&] { return ending->restartPending(); }));
    EXPECT_TRUE(ending->miningStatusText().startsWith("Mining: the daemon ended (code 3); trying again in "))
        << ending->miningStatusText().toStdString();

    // A new endpoint starts at once and drops the pending start: one daemon, on the new port.
    qputenv("ORVANE_SIM_MINING_EXIT", "");
    // The new endpoint has to arrive while a restart is pending, or there would be nothing for it
    // to drop.
    ASSERT_TRUE(waitUntil([&] { return ending->restartPending(); }));
    const qsizetype before = starts().size();
    ending->applyServerEndpoint("10.0.0.5", "9001");
    EXPECT_FALSE(ending->restartPending());
    ASSERT_TRUE(waitUntil([&] { return ending->daemonProcess() != nullptr; }));
    QTest::qWait(1000); // more than the longest wait
    // Had the pending restart survived, it would have added a second start within the pause.
    EXPECT_EQ(starts().size(), before + 1);
    EXPECT_EQ(starts().last().value("args").toArray().at(1), "9001");

    // A stop drops a pending start too.
    qputenv("ORVANE_SIM_MINING_EXIT", "0");
    ending->applyServerEndpoint("10.0.0.5", "9002");
    ASSERT_TRUE(waitUntil([&] { return ending->restartPending(); }));
    // Code 0 is no reason to stay down: a daemon that ends by itself is started again whatever its
    // code.
    EXPECT_TRUE(ending->miningStatusText().startsWith("Mining: the daemon ended (code 0); trying again in "));
    const qsizetype stopped = starts().size();
    ending->stop();
    EXPECT_FALSE(ending->restartPending());
    // Longer than the longest wait, so a start that the stop failed to drop would be recorded by
    // now.
    QTest::qWait(1000);
    EXPECT_EQ(starts().size(), stopped);
    EXPECT_EQ(ending->findChildren<QProcess*>().size(), 0);
}

TEST_F(SupervisorTest, ADaemonThatCannotStartShowsTheSystemsReasonAndIsTriedAgain)
{
    // A copy of the daemon that may not be run yet.
    const QString program = dir.filePath("orvane_daemon");
    ASSERT_TRUE(QFile::copy(stagedDaemonPath(), program));
    // With no execute bit at all, Linux refuses to run the file even for root, so the test does
    // not depend on who runs it.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    using namespace std::chrono_literals;
    // A first wait of 40 s leaves time to watch the countdown without a second try coming in
    // between.
    auto blocked = makeSupervisor(program, {40s, 10min, 10min});
    int changes = 0;
    QObject::connect(blocked.get(), &DaemonSupervisor::daemonStateChanged, [&] { ++changes; });
    blocked->applyServerEndpoint("h", "1");
    ASSERT_TRUE(waitUntil([&] { return blocked->restartPending(); }));
    EXPECT_EQ(blocked->miningStatusText(), "Mining: the daemon could not start (Permission denied); trying again in 40 s");
    // The countdown is told every second while it runs.
    const int seen = changes;
    EXPECT_TRUE(waitUntil([&] { return changes >= seen + 2; }));
    const QRegularExpressionMatch left =
        QRegularExpression("; trying again in (\\d+) s$").match(blocked->miningStatusText());
    ASSERT_TRUE(left.hasMatch()) << blocked->miningStatusText().toStdString();
    // Below 40 shows that the text counts down. Above 20 shows that it does so by the clock, with
    // ample room for a slow machine.
    EXPECT_LT(left.captured(1).toInt(), 40);
    EXPECT_GT(left.captured(1).toInt(), 20);

    // Once it may run, the next try starts it.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    blocked->restartNow();
    // One recorded start, not two: the refused try never ran the daemon, so it wrote no line.
    ASSERT_TRUE(waitUntil([&] { return blocked->daemonProcess() != nullptr && starts().size() == 1; }));
    EXPECT_FALSE(blocked->restartPending());
}

// Reasons as the system words them, whatever call Qt names before them.
TEST(StartFailureReason, TheSystemsTextOfTheErrorAlone)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    writeFile(plain, "not a program");
    // The refused file gives EACCES. A missing program and a missing working folder both give
    // ENOENT, although in the second case the program exists. The empty program never gets as far
    // as the system, so its text is Qt's own.
    const struct {
        QString program;
        QString workingFolder;
        QString reason;
    } cases[] = {
        {plain, QString(), QString::fromLocal8Bit(::strerror(EACCES))},
        {dir.filePath("missing"), QString(), QString::fromLocal8Bit(::strerror(ENOENT))},
        {stagedDaemonPath(), dir.filePath("no folder"), QString::fromLocal8Bit(::strerror(ENOENT))},
        {QString(), QString(), QStringLiteral("No program defined")},
    };
    for (const auto& test : cases) {
        QProcess process;
        QString reason;
        // Connected before the start, because an empty program fails inside the start call and its
        // signal would otherwise be missed.
        QObject::connect(&process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                reason = startFailureReason(process);
        });
        startDaemonProcess(process, test.program, {"h", "1", "u", "k"}, test.workingFolder, DaemonOutput::Both);
        EXPECT_TRUE(waitUntil([&] { return !reason.isEmpty(); })) << test.program.toStdString();
        EXPECT_EQ(reason, test.reason) << process.errorString().toStdString();
    }
}

TEST_F(SupervisorTest, EmptyEndpointTextsStartNothingAndStopEndsTheDaemon)
{
    // An empty text means there is no endpoint yet. The word "null", which memberText gives for a
    // missing member, is not empty and is therefore launched like any host name.
    supervisor.applyServerEndpoint("", "");
    EXPECT_EQ(processObjects(), 0);
    EXPECT_TRUE(starts().isEmpty());
    supervisor.applyServerEndpoint("null", "null"); // an answer without the members
    ASSERT_TRUE(waitUntil([&] { return running() && starts().size() == 1; })); // the daemon has told its start
    EXPECT_EQ(starts().first().value("args").toArray().at(0).toString(), "null");
    // Kept now, since the supervisor lets go of its process object once the daemon has ended.
    const pid_t pid = pid_t(supervisor.daemonProcess()->processId());
    supervisor.stop();
    ASSERT_TRUE(waitUntil([&] { return supervisor.daemonProcess() == nullptr; }));
    EXPECT_NE(::kill(pid, 0), 0);
}

// A change, or a stop, that comes before the daemon has told its start still ends that daemon.
TEST_F(SupervisorTest, ADaemonNotYetStartedIsEndedByAChangeOrAStop)
{
    // Tells by the recorded pid whether that daemon still exists; this works for runs whose
    // process object is long gone.
    const auto alive = [](const QJsonObject& start) { return ::kill(pid_t(start.value("pid").toInt()), 0) == 0; };
    // No event is handled between the two calls: the first run's start is still unreported.
    supervisor.applyServerEndpoint("h", "1");
    supervisor.applyServerEndpoint("h", "2");
    ASSERT_TRUE(waitUntil([&] { return running() && supervisor.serverPort() == "2"; }));
    // The first may be ended before it could record itself; whatever did record must end.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QJsonObject> recorded = starts();
        return !recorded.isEmpty() && recorded.last().value("args").toArray().at(1) == "2";
    }));
    for (const QJsonObject& start : starts()) {
        const bool current = start.value("args").toArray().at(1) == "2";
        // The daemon on port 2 passes at once, while one on port 1 may need a moment to end.
        EXPECT_TRUE(waitUntil([&] { return alive(start) == current; })) << start.value("pid").toInt();
    }

    supervisor.applyServerEndpoint("h", "3");
    supervisor.stop(); // before the third has told its start
    // Once no process object is left, each recorded daemon must be gone, so the loop below checks
    // without waiting.
    EXPECT_TRUE(waitUntil([&] { return processObjects() == 0; }));
    for (const QJsonObject& start : starts())
        EXPECT_FALSE(alive(start)) << start.value("pid").toInt();
}

TEST(SupervisorStart, ADaemonThatCannotStartIsReportedAndLetGo)
{
    // An empty program is refused inside start itself, as every failed start is on Windows.
    DaemonSupervisor supervisor{{QString(), QString(), [] { return qMakePair(QString("u"), QString("k")); }}};
    int changes = 0;
    QObject::connect(&supervisor, &DaemonSupervisor::daemonStateChanged, [&] { ++changes; });
    supervisor.applyServerEndpoint("h", "1");
    // The failure is reported from within the call above, before any event is handled, and is
    // reported once.
    EXPECT_EQ(changes, 1);
    // The failed process object is removed later, on the event loop, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return supervisor.findChildren<QProcess*>().isEmpty(); }));
    EXPECT_EQ(supervisor.miningState(), DaemonSupervisor::MiningState::Ended);
    EXPECT_EQ(supervisor.miningStatusText(), "Mining: the daemon could not start (No program defined); trying again in 10 s");
}

TEST(InstallerDownloadTest, ADownloadTooLargeOrTooLongIsGivenUpAndLeavesNothing)
{
    QTemporaryDir dir;
    const QByteArray bytes(3 << 20, 'b');
    writeFile(dir.filePath("served"), bytes);
    // The right digest of the served bytes, so that the failures below come from the limits and
    // not from a wrong hash.
    const QString sha1 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("update", QJsonObject{{"file", dir.filePath("served")}});
    DevService service(scenario);
    ASSERT_TRUE(service.isRunning());
    const QUrl url = service.url().resolved(QUrl("/download/Orvane_Setup.exe"));
    const QString target = dir.filePath("Downloads/Orvane_Setup.exe");
    QDir().mkpath(dir.filePath("Downloads"));
    // Hidden files are listed too, so a partial download left under a hidden name would be
    // noticed.
    const auto leftovers = [&] { return QDir(dir.filePath("Downloads")).entryList(QDir::Files | QDir::Hidden); };

    InstallerDownload::Settings settings;
    // One MiB, against the three MiB that are served.
    settings.maxBytes = 1 << 20;
    EXPECT_EQ(runTask(InstallerDownload(settings).fetch(url, target, sha1)), InstallerDownload::Outcome::Failed);
    EXPECT_EQ(leftovers(), QStringList());

    // A download that stalls less than the stall limit but outlasts the whole limit.
    QJsonObject hanging = scenario;
    hanging.insert("responses", QJsonObject{{"/download/Orvane_Setup.exe", QJsonArray{QJsonObject{{"hang", true}}}}});
    service.setScenario(hanging);
    // Brings back the default size limit; otherwise this download could fail for its size and not
    // for its time.
    settings = {};
    settings.totalMs = 800;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runTask(InstallerDownload(settings).fetch(url, target, sha1)), InstallerDownload::Outcome::Failed);
    EXPECT_LT(clock.elapsed(), 20'000); // ended by the whole limit, not by the 30 s stall limit
    EXPECT_EQ(leftovers(), QStringList());

    // Within both limits the installer arrives.
    service.setScenario(scenario);
    // Same URL, target and hash as above, which shows that it was the limits that ended the
    // earlier downloads.
    EXPECT_EQ(runTask(InstallerDownload(InstallerDownload::Settings{}).fetch(url, target, sha1)), InstallerDownload::Outcome::Fetched);
    EXPECT_EQ(leftovers(), QStringList{"Orvane_Setup.exe"});
}

// The installer as the development service serves it, and the canned answers that come first.
struct RedirectedDownload : ::testing::Test {
    QTemporaryDir dir;
    QByteArray bytes = QByteArray(200 << 10, 'r');
    QString sha1 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QString target = dir.filePath("Orvane_Setup.exe");
    const QString path = QStringLiteral("/download/Orvane_Setup.exe");

    void SetUp() override { writeFile(dir.filePath("served"), bytes); }
    // The canned answers are for the installer's path alone; the "update" entry names the file
    // that is served there.
    QJsonObject scenario(const QJsonArray& canned) const
    {
        QJsonObject result = DevService::basicScenario();
        result.insert("update", QJsonObject{{"file", dir.filePath("served")}});
        result.insert("responses", QJsonObject{{path, canned}});
        return result;
    }
    // Gives the same redirect `times` times in a row. Pointing it back at the installer's own URL
    // makes a chain of that many hops, after which the file itself is served.
    static QJsonObject redirect(const QUrl& to, int times)
    {
        return {{"status", 302}, {"headers", QJsonArray{QJsonArray{"Location", to.toString()}}}, {"repeat", times}};
    }
};

TEST_F(RedirectedDownload, OnlyAFewRedirectsAndOnlyToHttpsAreFollowed)
{
    DevService secure(scenario({}), DevService::Scheme::Https);
    DevService plain(scenario({}));
    ASSERT_TRUE(secure.isRunning() && plain.isRunning());
    InstallerDownload::Settings settings;
    settings.tls = secure.trustingTls();
    // Taken from the settings, so the two cases at the edge of the limit move along with it.
    const int hops = settings.maxRedirects;
    const QUrl secureUrl = secure.url().resolved(QUrl(path));
    const QUrl plainUrl = plain.url().resolved(QUrl(path));
    const struct {
        const char* name;
        DevService& service;
        QJsonArray canned;
        bool fetched;
    } cases[] = {
        {"HTTPS to HTTPS, as many hops as allowed", secure, {redirect(secureUrl, hops)}, true},
        {"one hop too many", secure, {redirect(secureUrl, hops + 1)}, false},
        {"HTTP to HTTP", plain, {redirect(plainUrl, 1)}, false},
        {"HTTPS to HTTP", secure, {redirect(plainUrl, 1)}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The first case leaves a fetched file behind, which would make the existence check of the
        // later cases meaningless.
        QFile::remove(target);
        test.service.setScenario(scenario(test.canned));
        // The rows hold references, so comparing addresses tells which of the two services a case
        // starts at.
        const QUrl start = &test.service == &secure ? secureUrl : plainUrl;
        EXPECT_EQ(runTask(InstallerDownload(settings).fetch(start, target, sha1)) == InstallerDownload::Outcome::Fetched, test.fetched);
        EXPECT_EQ(QFile::exists(target), test.fetched);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
    }
    // The plain service saw the first request of its own case, and no redirect was followed to it.
    int plainRequests = 0;
    for (const QJsonValue& request : plain.requests())
        plainRequests += request.toObject().value("path").toString() == path;
    EXPECT_EQ(plainRequests, 1);
}

// Runs a download on the event loop without waiting for it, so a test can end it.
struct RunningDownload {
    // Declared before the task: the coroutine starts running while the task member is being
    // initialised and may write here, so this must already exist.
    std::optional<bool> result;
    QCoro::Task<> task;
    RunningDownload(const InstallerDownload& download, const QUrl& url, const QString& target, const QObject* owner)
        : task(run(download, url, target, owner))
    {
    }
    // Takes its arguments by value, because the coroutine goes on after the constructor has
    // returned and its references may be dangling. The coroutine also writes to this object, which
    // must therefore outlive it.
    QCoro::Task<> run(InstallerDownload download, QUrl url, QString target, const QObject* owner)
    {
        result = co_await download.fetch(url, target, QString(40, 'a'), owner) == InstallerDownload::Outcome::Fetched;
    }
};

TEST_F(RedirectedDownload, AnAnswerOtherThan200IsGivenUpAtItsFirstBytes)
{
    // A large error page that never ends: nothing of it is kept, and nothing waits for its end.
    DevService service(scenario({QJsonObject{{"status", 404}, {"body", QString(64 << 10, 'e')},
                                             {"contentLength", 1 << 30}, {"stall", true}}}));
    ASSERT_TRUE(service.isRunning());
    InstallerDownload::Settings settings;
    // Ten minutes, so the stall limit cannot be what ends the download within the 20 seconds
    // allowed below.
    settings.stallMs = 600'000;
    auto owner = std::make_unique<QObject>();
    RunningDownload running(InstallerDownload(settings), service.url().resolved(QUrl(path)), target, owner.get());
    // Remembered before the owner goes, since the download ends either way after that and the two
    // cases would look alike.
    const bool ended = waitUntil([&] { return running.result.has_value(); }, std::chrono::seconds(20));
    owner.reset(); // ends it where it still runs
    // The coroutine must be over before `running` is destroyed, whether or not the check on
    // `ended` passes.
    ASSERT_TRUE(waitUntil([&] { return running.result.has_value(); }));
    EXPECT_TRUE(ended) << "the error page was read on";
    EXPECT_FALSE(*running.result);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part"), QStringList());
}

TEST(FileDigestTest, Sha1OfAFileReadInChunks)
{
    QTemporaryDir dir;
    QByteArray large(5 << 20, '\0');
    // The second term changes every 4096 bytes, so neighbouring blocks differ. With the first term
    // alone the pattern would repeat every 256 bytes, and blocks read in the wrong order could go
    // unnoticed.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 31 + (i >> 12));
    large.append("tail that crosses no chunk boundary");
    const struct {
        QByteArray content;
        QString expected;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {large, QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha1).toHex())},
    };
    for (const auto& test : cases) {
        const QString path = dir.filePath("installer");
        writeFile(path, test.content);
        EXPECT_EQ(sha1OfFile(path), test.expected);
        // The background variant must agree with the direct one on the same file.
        EXPECT_EQ(runTask(sha1OfFileInBackground(path)), test.expected);
    }
    // A file that cannot be read gives no digest, unlike an empty file, which has one of its own.
    EXPECT_EQ(sha1OfFile(dir.filePath("missing")), std::nullopt);
}

} // namespace
