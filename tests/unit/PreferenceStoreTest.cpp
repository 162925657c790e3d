#include "platform/AesGcmSealer.h"
#include "shell/PreferenceStore.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

struct PreferenceStoreTest : ::testing::Test {
    QTemporaryDir dir;
    AesGcmSealer sealer{dir.filePath(QStringLiteral("keys/seal.key")), false};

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
    AesGcmSealer otherSealer(other.filePath(QStringLiteral("seal.key")), false);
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

TEST_F(PreferenceStoreTest, AWriterKilledMidWriteLeavesTheOldOrTheNewFile)
{
    const QString writer = qEnvironmentVariable("ORVANE_PREFWRITER");
    if (writer.isEmpty())
        GTEST_SKIP() << "ORVANE_PREFWRITER not set";
    int checked = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess process;
        process.start(writer, {dir.path()});
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(5 + QRandomGenerator::global()->bounded(40));
        process.kill();
        process.waitForFinished();
        const QByteArray content = readFile(prefFile());
        if (content.isEmpty())
            continue; // killed before its first write (a slow start on a busy machine)
        const QJsonObject values = QJsonDocument::fromJson(content).object();
        ASSERT_TRUE(values.value("lastTempPath").toString().startsWith("round ")) << round;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
