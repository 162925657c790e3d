/*
 * Checks that one instance per name and folder holds the claim, and that later starts pass their
 * arguments to it over a local socket. The order is claim(), then serve(); an instance whose
 * claim() fails calls sendToRunning(), and the arguments come out of the first one's
 * argumentsReceived signal. Both ends live in this one process, so each delivery is awaited with
 * waitUntil().
 */
#include "platform/SingleInstance.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstanceMessage, OnlyAJsonArrayOfStringsIsAnArgumentList)
{
    // An empty array is a valid list, a start without arguments, and differs from nullopt, which
    // means no list at all. One wrong element spoils the whole message: ["--exit", 3] does not
    // yield "--exit".
    const struct {
        QByteArray bytes;
        std::optional<QStringList> expected;
    } cases[] = {
        {R"(["--exit"])", QStringList{"--exit"}},
        {R"([])", QStringList{}},
        {"[\"caf\xc3\xa9\", \"a b\"]", QStringList{QStringLiteral("café"), "a b"}},
        {R"(["--exit", 3])", std::nullopt},
        {R"({"args": []})", std::nullopt},
        {R"("--exit")", std::nullopt},
        {"[\"unterminated", std::nullopt},
        {"\x00\x01garbage", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::parseMessage(c.bytes), c.expected) << c.bytes.toStdString();
}

TEST(SingleInstance, TheFirstClaimsLaterStartsHandTheirArgumentsOver)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("Orvane"), dir.path());
    ASSERT_TRUE(first.claim());
    ASSERT_TRUE(first.serve());
    // The spy must be connected before anything is sent, as it records only signals emitted after
    // that.
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    SingleInstance second(QStringLiteral("Orvane"), dir.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.sendToRunning({QStringLiteral("--exit"), QStringLiteral("ünï code")}));
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received[0][0].toStringList(), (QStringList{"--exit", QStringLiteral("ünï code")}));

    // Malformed and oversized messages are dropped and the server keeps serving.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[1,2]"),
                                  QByteArray("[\"") + QByteArray(SingleInstance::maxMessageBytes + 10, 'a') + "\"]"}) {
        // A bare socket is used because sendToRunning() takes a list of strings and so cannot send
        // these bytes.
        QLocalSocket raw;
        raw.connectToServer(first.socketPath());
        ASSERT_TRUE(raw.waitForConnected(2000));
        raw.write(bad);
        // The server may hang up on the oversized message before taking all of it, so a lost
        // connection ends the wait too.
        waitUntil([&] { return raw.bytesToWrite() == 0 || raw.state() != QLocalSocket::ConnectedState; });
        raw.disconnectFromServer();
    }
    EXPECT_TRUE(second.sendToRunning({}));
    // Exactly 2 shows that none of the three bad messages was emitted, and that an empty list
    // still was.
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }));
    EXPECT_EQ(received[1][0].toStringList(), QStringList{});
}

TEST(SingleInstance, ASocketThatCannotBeServedIsAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Orvane.socket"))); // the name is taken
    SingleInstance first(QStringLiteral("Orvane"), dir.path());
    // The claim succeeds although the socket's name is taken: the two steps fail independently, so
    // a caller has to check both.
    ASSERT_TRUE(first.claim());
    EXPECT_FALSE(first.serve());
    // The folder is this user's alone: what stands in the way is no other account's.
    EXPECT_EQ(first.serveError(), SingleInstance::ServeError::Failed);
}

TEST(SingleInstance, TheLockIsFreedWhenTheClientEnds)
{
    QTemporaryDir dir;
    {
        SingleInstance first(QStringLiteral("Orvane"), dir.path());
        ASSERT_TRUE(first.claim());
        // The claim belongs to the object and not to the process, so a second object is refused
        // here too.
        SingleInstance second(QStringLiteral("Orvane"), dir.path());
        EXPECT_FALSE(second.claim());
    }
    SingleInstance later(QStringLiteral("Orvane"), dir.path());
    EXPECT_TRUE(later.claim());
}

} // namespace
