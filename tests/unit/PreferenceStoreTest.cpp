#include "explore/DirectoryConfig.h"
#include "platform/AesGcmSealer.h"
#include "platform/XdgAutostart.h"
#include "shell/PreferenceStore.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct PreferenceStoreTest : ::testing::Test {
    QTemporaryDir dir;
    AesGcmSealer sealer{dir.filePath(QStringLiteral("keys/seal.key"))};

    PreferenceStore freshStore()
    {
        PreferenceStore store(dir.path(), sealer);
        store.load();
        return store;
    }
    QString prefFile() const { return dir.filePath(QStringLiteral("preferences.json")); }
};

TEST_F(PreferenceStoreTest, TextsAndFlagsPersistWithTheirTypes)
{
    {
        PreferenceStore store = freshStore();
        EXPECT_FALSE(store.getText(QStringLiteral("username")).has_value());
        EXPECT_FALSE(store.getFlag(QStringLiteral("isFirst")).has_value());
        store.setText(QStringLiteral("username"), QStringLiteral("Zoë \"quoted\" \\ name"));
        store.setFlag(QStringLiteral("isFirst"), false);
        store.setText(QStringLiteral("skip"), QString());
    }
    const PreferenceStore reread = freshStore();
    EXPECT_EQ(reread.getText(QStringLiteral("username")), QStringLiteral("Zoë \"quoted\" \\ name"));
    EXPECT_EQ(reread.getFlag(QStringLiteral("isFirst")), false);
    EXPECT_EQ(reread.getText(QStringLiteral("skip")), QString());
    // A key written with one type fails a read of the other type.
    EXPECT_THROW(reread.getText(QStringLiteral("isFirst")), PreferenceTypeError);
    EXPECT_THROW(reread.getFlag(QStringLiteral("username")), PreferenceTypeError);
}

TEST_F(PreferenceStoreTest, LoaderSharesOneLoadAndRetriesAfterAFailure)
{
    // A folder where the file should be: the load fails, and the next caller tries again.
    QDir().mkpath(prefFile());
    PreferenceLoader loader(dir.path(), sealer);
    EXPECT_THROW(loader.openPreferences(), PreferenceLoadError);
    QDir(prefFile()).removeRecursively();
    writeFile(prefFile(), R"({"newsID": "n-7"})");
    PreferenceStore& first = loader.openPreferences();
    PreferenceStore& second = loader.openPreferences();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(loader.loadCount(), 2);
    EXPECT_EQ(second.getText(QStringLiteral("newsID")), QStringLiteral("n-7"));
}

TEST_F(PreferenceStoreTest, AFileThatIsNotAJsonObjectIsKeptAsideAndTheStoreStartsEmpty)
{
    const QList<QByteArray> damaged = {"", "{\"username\": \"ann", "[1, 2]", "\"text\"", "\xff\xfe"};
    for (const QByteArray& content : damaged) {
        SCOPED_TRACE(content.toStdString());
        QFile::remove(prefFile() + QStringLiteral(".corrupt"));
        writeFile(prefFile(), content);
        PreferenceStore store = freshStore();
        EXPECT_FALSE(store.getText(QStringLiteral("username")).has_value());
        EXPECT_EQ(readFile(prefFile() + QStringLiteral(".corrupt")), content);
        store.setFlag(QStringLiteral("showMinimized"), true);
        EXPECT_EQ(freshStore().getFlag(QStringLiteral("showMinimized")), true);
    }
}

TEST_F(PreferenceStoreTest, TheApiKeyIsStoredSealedAndReadBack)
{
    const QString key = QStringLiteral("orv-SECRET-key-ÄÖ-42");
    freshStore().setText(QStringLiteral("apikey"), key);
    const QByteArray onDisk = readFile(prefFile());
    EXPECT_FALSE(onDisk.contains("SECRET"));
    EXPECT_FALSE(onDisk.contains(key.toUtf8().toBase64()));
    EXPECT_EQ(freshStore().getText(QStringLiteral("apikey")), key);

    // An empty key is stored as an empty text, unsealed.
    freshStore().setText(QStringLiteral("apikey"), QString());
    EXPECT_EQ(QJsonDocument::fromJson(readFile(prefFile())).object().value("apikey").toString("x"), "");
    EXPECT_EQ(freshStore().getText(QStringLiteral("apikey")), QString());
}

TEST_F(PreferenceStoreTest, APlainKeyFromAnOlderClientIsReadAndSealedAtTheNextWrite)
{
    writeFile(prefFile(), R"({"username": "ann", "apikey": "legacy-PLAIN-key"})");
    PreferenceStore store = freshStore();
    EXPECT_EQ(store.getText(QStringLiteral("apikey")), QStringLiteral("legacy-PLAIN-key"));
    store.setFlag(QStringLiteral("isFirst"), false);
    EXPECT_FALSE(readFile(prefFile()).contains("legacy-PLAIN-key"));
    EXPECT_EQ(freshStore().getText(QStringLiteral("apikey")), QStringLiteral("legacy-PLAIN-key"));
}

TEST_F(PreferenceStoreTest, AKeySealedForSomeoneElseOrDamagedReadsAsNone)
{
    freshStore().setText(QStringLiteral("apikey"), QStringLiteral("k1"));
    const QByteArray sealedFile = readFile(prefFile());

    // Another user's key: the blob does not open.
    QTemporaryDir other;
    AesGcmSealer otherSealer(other.filePath(QStringLiteral("seal.key")));
    otherSealer.seal("prime the other key");
    PreferenceStore foreign(dir.path(), otherSealer);
    foreign.load();
    EXPECT_FALSE(foreign.getText(QStringLiteral("apikey")).has_value());

    // A damaged blob.
    QJsonObject values = QJsonDocument::fromJson(sealedFile).object();
    QJsonObject blob = values.value("apikey").toObject();
    QByteArray bytes = QByteArray::fromBase64(blob.begin()->toString().toLatin1());
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x55);
    blob.insert(blob.begin().key(), QString::fromLatin1(bytes.toBase64()));
    values.insert("apikey", blob);
    writeFile(prefFile(), QJsonDocument(values).toJson());
    EXPECT_FALSE(freshStore().getText(QStringLiteral("apikey")).has_value());
}

TEST_F(PreferenceStoreTest, TheDataFolderAndTheKeyFileAreTheUsersAlone)
{
    // A folder the store makes is the user's alone, whatever the umask allows.
    const QString folder = dir.filePath(QStringLiteral("data/Orvane"));
    PreferenceStore store(folder, sealer);
    store.load();
    store.setText(QStringLiteral("apikey"), QStringLiteral("k1"));
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // A key file restored readable by others is narrowed before use, and still opens the blob.
    const QString keyFile = dir.filePath(QStringLiteral("keys/seal.key"));
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));
    AesGcmSealer restored(keyFile);
    PreferenceStore again(folder, restored);
    again.load();
    EXPECT_EQ(again.getText(QStringLiteral("apikey")), QStringLiteral("k1"));
    EXPECT_EQ(QFileInfo(keyFile).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Another account's key file is not used.
    if (::geteuid() != 0)
        return; // only root can give a file away here
    ASSERT_EQ(::chown(QFile::encodeName(keyFile).constData(), 65534, 65534), 0);
    AesGcmSealer foreign(keyFile);
    PreferenceStore third(folder, foreign);
    third.load();
    EXPECT_FALSE(third.getText(QStringLiteral("apikey")).has_value());
}

bool keyringLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libsecret-1.so");
}

TEST(SecretServiceTest, WithoutASessionBusTheKeyringLibraryIsNeverLoaded)
{
    if (qEnvironmentVariableIsSet("ORVANE_TEST_KEYRING"))
        GTEST_SKIP() << "this run has a keyring";
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir dir;
    AesGcmSealer sealer(dir.filePath(QStringLiteral("seal.key")), AesGcmSealer::secretService());
    const QFuture<void> prepared = sealer.prepare();
    EXPECT_TRUE(waitUntil([&] { return prepared.isFinished(); }));
    const auto blob = sealer.seal("orv-key");
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_TRUE(blob);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("seal.key"))));
    EXPECT_FALSE(keyringLibraryLoaded());
}

TEST(SecretServiceTest, TheKeyLivesInTheKeyringWhenThereIsOne)
{
    if (!qEnvironmentVariableIsSet("ORVANE_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring run (tools/with-keyring.sh)";
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("seal.key"));
    std::optional<QByteArray> blob;
    const auto prepared = [](AesGcmSealer& sealer) {
        const QFuture<void> ready = sealer.prepare();
        return waitUntil([&] { return ready.isFinished(); }, std::chrono::seconds(30));
    };
    {
        AesGcmSealer sealer(keyFile, AesGcmSealer::secretService());
        ASSERT_TRUE(prepared(sealer));
        blob = sealer.seal("orv-key-in-keyring");
    }
    ASSERT_TRUE(blob);
    EXPECT_TRUE(keyringLibraryLoaded());
    EXPECT_FALSE(QFile::exists(keyFile)); // the keyring holds the key, no file does
    AesGcmSealer later(keyFile, AesGcmSealer::secretService());
    ASSERT_TRUE(prepared(later));
    EXPECT_EQ(later.unseal(*blob), QByteArray("orv-key-in-keyring"));
    AesGcmSealer withoutKeyring(keyFile);
    ASSERT_TRUE(prepared(withoutKeyring));
    EXPECT_FALSE(withoutKeyring.unseal(*blob));
}

// What the Secret Service itself holds and does, asked over the session bus.
QString secretService(const QStringList& call)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), QStringList{"call", "--session", "--dest", "org.freedesktop.secrets",
                                                     "--object-path", "/org/freedesktop/secrets", "--method"} +
                                             call);
    if (!gdbus.waitForFinished(30000) || gdbus.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(gdbus.readAllStandardError());
    return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
}

// How many items a search found unlocked and locked, from its reply "([...], [...])".
QString searchCounts(const QString& reply)
{
    const QStringList halves = reply.split(QStringLiteral("], "));
    if (halves.size() != 2)
        return reply;
    return QStringLiteral("%1 unlocked, %2 locked").arg(halves[0].count(QStringLiteral("'/"))).arg(halves[1].count(QStringLiteral("'/")));
}

// Runs secret-tool, which keeps items as another program would; true when it succeeded.
bool secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Other programs' items that carry the key's attribute, one written without a schema and one
// under another schema's name, are not ours: the key is made beside them, not taken as locked.
TEST(SecretServiceTest, AnotherProgramsItemWithTheSameAttributeIsNotOurKey)
{
    if (!qEnvironmentVariableIsSet("ORVANE_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring run (tools/with-keyring.sh)";
    ASSERT_TRUE(secretTool({"clear", "purpose", "apikey-seal"})); // no key of ours yet
    ASSERT_TRUE(secretTool({"store", "--label=Another program", "purpose", "apikey-seal", "owner", "another"}, "theirs"));
    ASSERT_TRUE(secretTool({"store", "--label=A third program", "purpose", "apikey-seal", "owner", "another",
                            "xdg:schema", "com.example.Other"}, "theirs too"));
    const AesGcmSealer::KeyringKeySource source = AesGcmSealer::secretService();
    ASSERT_TRUE(source);
    const std::optional<QByteArray> key = source();
    ASSERT_TRUE(key);
    EXPECT_EQ(source(), key);
    EXPECT_EQ(secretService({"org.freedesktop.Secret.Service.SearchItems", "{'purpose': 'apikey-seal'}"}).count("'/"), 3);
    EXPECT_TRUE(secretTool({"clear", "owner", "another"}));
}

// The key sits in a collection that is locked, and the user dismisses the prompt to unlock it
// (here: the prompter has no screen). No new key may be made in its place: it would shadow the
// old one in the default collection, and every value sealed with the old one would be lost.
TEST(SecretServiceTest, ADismissedUnlockMakesNoNewKey)
{
    if (!qEnvironmentVariableIsSet("ORVANE_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring run (tools/with-keyring.sh)";
    const AesGcmSealer::KeyringKeySource source = AesGcmSealer::secretService();
    ASSERT_TRUE(source);
    const std::optional<QByteArray> key = source(); // found, or made in the "login" collection
    ASSERT_TRUE(key);
    EXPECT_EQ(source(), key); // found again, not made again
    const QString search = "org.freedesktop.Secret.Service.SearchItems";
    const QString ours = "{'purpose': 'apikey-seal'}";
    ASSERT_EQ(searchCounts(secretService({search, ours})), "1 unlocked, 0 locked");

    // The collection that holds it is locked; the default one is another, unlocked collection.
    ASSERT_TRUE(secretService({"org.freedesktop.Secret.Service.Lock", "['/org/freedesktop/secrets/collection/login']"})
                    .startsWith("(["));
    ASSERT_EQ(secretService({"org.freedesktop.Secret.Service.SetAlias", "default",
                             "/org/freedesktop/secrets/collection/session"}),
              "()");
    EXPECT_EQ(source(), std::nullopt);
    EXPECT_EQ(searchCounts(secretService({search, ours})), "0 unlocked, 1 locked");
}

TEST_F(PreferenceStoreTest, AWriterKilledAtRandomMomentsLeavesTheOldOrTheNewFile)
{
    const QString writer = qEnvironmentVariable("ORVANE_PREFWRITER");
    if (writer.isEmpty())
        GTEST_SKIP() << "ORVANE_PREFWRITER not set";
    const QString config = QDir(dir.path()).filePath("config.yaml");
    const struct {
        const char* name;
        QStringList arguments;
        QString file;
        std::function<bool(const QByteArray&)> whole;
    } cases[] = {
        {"preferences", {dir.path()}, prefFile(), [](const QByteArray& content) {
             return QJsonDocument::fromJson(content).object().value("lastTempPath").toString().startsWith("round ");
         }},
        {"config.yaml", {"--config-loop", dir.path()}, config, [](const QByteArray& content) {
             const std::optional<QStringList> list = DirectoryConfig::parse(content);
             return list && list->size() == 2 && list->at(0).startsWith("round ") && list->at(1) == "/b";
         }},
    };
    // A whole file of each kind before the first writer, so every round has one to check, however
    // slowly a writer starts (a sanitized build starts slowly).
    {
        PreferenceStore store(dir.path(), sealer);
        store.setText("lastTempPath", "round start");
    }
    ASSERT_TRUE(DirectoryConfig::save(config, {"round start", "/b"}));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(test.whole(readFile(test.file)));
        for (int round = 0; round < 1000; ++round) {
            QProcess process;
            process.start(writer, test.arguments);
            ASSERT_TRUE(process.waitForReadyRead(10000)); // "ready": its writes begin now
            QThread::usleep(QRandomGenerator::global()->bounded(3000));
            process.kill();
            process.waitForFinished();
            const QByteArray content = readFile(test.file);
            ASSERT_TRUE(test.whole(content)) << round << ": " << content.left(80).toStdString();
        }
    }
}

TEST_F(PreferenceStoreTest, AWriteThatDoesNotFitKeepsTheOldFile)
{
    const QString writer = qEnvironmentVariable("ORVANE_PREFWRITER");
    if (writer.isEmpty())
        GTEST_SKIP() << "ORVANE_PREFWRITER not set";
    {
        PreferenceStore store(dir.path(), sealer);
        store.setText("lastTempPath", "/old");
    }
    const QString config = QDir(dir.path()).filePath("config.yaml");
    ASSERT_TRUE(DirectoryConfig::save(config, {"/old"}));
    const QByteArray oldPrefs = readFile(prefFile());
    const QByteArray oldConfig = readFile(config);

    QProcess process;
    // 64 KiB is all a file may grow to: the large writes cannot fit.
    process.setChildProcessModifier([] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(writer, {"--big-write", dir.path()});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0); // neither large write was kept
    EXPECT_EQ(readFile(prefFile()), oldPrefs);
    EXPECT_EQ(readFile(config), oldConfig);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("config.yaml").size(), 1);
}

} // namespace

namespace {

// A keyring stand-in: answers with `key` once released, or with nothing when `key` is empty.
struct ScriptedKeyring {
    std::shared_ptr<std::promise<std::optional<QByteArray>>> answer =
        std::make_shared<std::promise<std::optional<QByteArray>>>();
    AesGcmSealer::KeyringKeySource source()
    {
        return [future = answer->get_future().share()] { return future.get(); };
    }
};

TEST(KeyringSealTest, TheKeyringIsAskedInTheBackgroundAndNeverWaitedForPastTheDeadline)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("seal.key"));
    const QByteArray keyringKey(32, 'K');

    // While the keyring has not answered, the event loop keeps running.
    ScriptedKeyring slow;
    AesGcmSealer sealer(keyFile, slow.source(), std::chrono::seconds(30));
    const QFuture<void> ready = sealer.prepare();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_TRUE(waitUntil([&] { return ticks >= 5; }));
    EXPECT_FALSE(ready.isFinished());
    slow.answer->set_value(keyringKey);
    ASSERT_TRUE(waitUntil([&] { return ready.isFinished(); }));
    const auto inKeyring = sealer.seal("sealed-by-keyring");
    ASSERT_TRUE(inKeyring);
    EXPECT_FALSE(QFile::exists(keyFile));

    // A keyring that does not answer in time: the deadline ends the wait, the key file seals.
    ScriptedKeyring stuck;
    AesGcmSealer late(keyFile, stuck.source(), std::chrono::milliseconds(200));
    const QFuture<void> lateReady = late.prepare();
    ASSERT_TRUE(waitUntil([&] { return lateReady.isFinished(); }, std::chrono::seconds(5)));
    const auto inFile = late.seal("sealed-by-file");
    ASSERT_TRUE(inFile);
    EXPECT_TRUE(QFile::exists(keyFile));
    EXPECT_FALSE(late.unseal(*inKeyring)); // its key has not come yet
    // It comes after the deadline (the user unlocked the keyring late): it is taken, and what
    // either key sealed opens.
    const QFuture<void> answered = late.answered();
    EXPECT_FALSE(answered.isFinished());
    stuck.answer->set_value(keyringKey);
    ASSERT_TRUE(waitUntil([&] { return answered.isFinished(); }));
    EXPECT_EQ(late.unseal(*inKeyring), QByteArray("sealed-by-keyring"));
    EXPECT_EQ(late.unseal(*inFile), QByteArray("sealed-by-file"));
}

TEST(KeyringSealTest, EachValueOpensWithTheKeyThatSealedItWhicheverKeyringAnswersLater)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("seal.key"));
    const QByteArray keyringKey(32, 'K');
    const auto ready = [](AesGcmSealer& sealer) {
        const QFuture<void> prepared = sealer.prepare();
        return waitUntil([&] { return prepared.isFinished(); });
    };
    const auto answering = [&] { return [keyringKey] { return std::optional<QByteArray>(keyringKey); }; };
    const auto failing = [] { return [] { return std::optional<QByteArray>(); }; };

    // Sealed on a start whose keyring lookup failed: the key file sealed it.
    AesGcmSealer failed(keyFile, failing());
    ASSERT_TRUE(ready(failed));
    const auto byFile = failed.seal("by-file");
    ASSERT_TRUE(byFile);
    // Sealed on a start whose keyring answered.
    AesGcmSealer answered(keyFile, answering());
    ASSERT_TRUE(ready(answered));
    const auto byKeyring = answered.seal("by-keyring");
    ASSERT_TRUE(byKeyring);

    // The next start's keyring answers: both still open.
    AesGcmSealer next(keyFile, answering());
    ASSERT_TRUE(ready(next));
    EXPECT_EQ(next.unseal(*byFile), QByteArray("by-file"));
    EXPECT_EQ(next.unseal(*byKeyring), QByteArray("by-keyring"));
    // A start without the keyring opens what the file sealed, and nothing else.
    AesGcmSealer without(keyFile, failing());
    ASSERT_TRUE(ready(without));
    EXPECT_EQ(without.unseal(*byFile), QByteArray("by-file"));
    EXPECT_FALSE(without.unseal(*byKeyring));
    // A value that claims the other key does not open.
    QByteArray swapped = *byFile;
    swapped[1] = 'k';
    EXPECT_FALSE(next.unseal(swapped));
}

TEST(XdgAutostartTest, TheExecLineQuotesEveryPathTheFormatCanName)
{
    const struct {
        QString path;
        std::optional<QString> exec;
    } cases[] = {
        {"/opt/orvane/orvane", R"("/opt/orvane/orvane")"},
        {"/home/ann/My Apps/orvane", R"("/home/ann/My Apps/orvane")"},
        {"/home/ann/100%/orvane", R"("/home/ann/100%%/orvane")"},
        {"/home/ann/%u/orvane", R"("/home/ann/%%u/orvane")"},
        {R"(/q"u`o$te\s/orvane)", R"("/q\\"u\\`o\\$te\\\\s/orvane")"},
        {"/line\nbreak/orvane", R"("/line\nbreak/orvane")"},
        {"/tab\there/orvane", R"("/tab\there/orvane")"},
        {QStringLiteral("/bell\x07/orvane"), std::nullopt},
        {QStringLiteral("/del\x7f/orvane"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostart::execValue(c.path), c.exec) << c.path.toStdString();

    // A path with a line break cannot add keys to the entry; one the format cannot name writes none.
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path());
    autostart.setup("Orvane", "/x\nTerminal=true/orvane");
    ASSERT_TRUE(autostart.enable());
    const QStringList lines = QString::fromUtf8(readFile(autostart.entryPath())).split(u'\n');
    EXPECT_EQ(lines.filter(QRegularExpression("^Terminal=")), QStringList{"Terminal=false"});
    autostart.setup("Orvane", QStringLiteral("/bell\x07/orvane"));
    autostart.disable();
    EXPECT_FALSE(autostart.enable());
    EXPECT_FALSE(autostart.isEnabled());
}

// The entry starts the program in the tray; the desktop's start-up settings turn it off in place,
// and turning it on again writes it afresh.
TEST(XdgAutostartTest, TheEntryStartsInTheTrayAndTheDesktopsOffMarksCount)
{
    QTemporaryDir dir;
    XdgAutostart autostart(dir.path());
    autostart.setup("Orvane", "/opt/my apps/orvane");
    ASSERT_TRUE(autostart.enable());
    const auto execLine = [&] {
        return QString::fromUtf8(readFile(autostart.entryPath())).split(u'\n').filter(QRegularExpression("^Exec="));
    };
    EXPECT_EQ(execLine(), QStringList{R"(Exec="/opt/my apps/orvane" --background)"});
    // Asked again at the next start: an entry already right is not written again.
    const QByteArray entry = QFile::encodeName(autostart.entryPath());
    struct stat first {}, second {};
    ASSERT_EQ(::stat(entry.constData(), &first), 0);
    ASSERT_TRUE(autostart.enable());
    ASSERT_EQ(::stat(entry.constData(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino); // an atomic write would be a new file

    const struct {
        const char* line;
        bool on;
    } marks[] = {
        {"Hidden=true", false},
        {"X-GNOME-Autostart-enabled=false", false},
        {"Hidden=false", true},
        {"X-GNOME-Autostart-enabled=true", true},
    };
    for (const auto& mark : marks) {
        SCOPED_TRACE(mark.line);
        writeFile(autostart.entryPath(), QByteArray("[Desktop Entry]\nType=Application\nName=Orvane\n"
                                                    "Exec=\"/opt/my apps/orvane\"\n") + mark.line + "\n");
        EXPECT_EQ(autostart.isEnabled(), mark.on);
        ASSERT_TRUE(autostart.enable());
        EXPECT_TRUE(autostart.isEnabled());
        EXPECT_EQ(execLine(), QStringList{R"(Exec="/opt/my apps/orvane" --background)"});
    }
}

} // namespace
