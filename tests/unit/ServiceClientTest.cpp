/*
 * Runs the client against a local server with scripted answers and checks what is sent, how an
 * answer is judged and decoded, and when ServiceError is thrown. withResponse() scripts one answer
 * for one path, setScenario() installs it, and post() runs the client's task and returns the
 * parsed JSON. A refusal by the service is an ordinary value that isAccepted() reads; an answer
 * that cannot be read, breaks a limit or leads elsewhere is an exception.
 */
#include "shell/ServiceClient.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// insert() replaces the whole "responses" entry, so the scenario scripts an answer for this path
// alone.
QJsonObject withResponse(const QString& path, const QJsonObject& response)
{
    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("responses", QJsonObject{{path, QJsonArray{response}}});
    return scenario;
}

// Runs the request to its end before returning. An exception from the task comes out here, which
// the EXPECT_THROW checks rely on.
nlohmann::json post(const ServiceClient& client, const QString& path, const RequestMembers& members = {})
{
    return runTask(client.postJson(path, members));
}

TEST(ServiceClient, SendsTheMembersInOrderAsJsonStringsWithOneContentTypeHeader)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    ServiceClient client(service.url());
    // Outer blanks, a non-ASCII letter, a quote and a backslash: all must arrive as typed, so the
    // client may neither trim nor leave out the escaping.
    const QString name = QStringLiteral(" Zoë \"q\" \\ ");
    const nlohmann::json answer =
        post(client, "/api/signin", {{"username", name}, {"apikey", QStringLiteral("k€y")}});
    EXPECT_FALSE(isAccepted(answer));

    const QJsonObject request = service.requests().last().toObject();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(QByteArray::fromBase64(request.value("bodyBase64").toString().toLatin1()),
              QByteArray("{\"username\":\" Zo\xc3\xab \\\"q\\\" \\\\ \",\"apikey\":\"k\xe2\x82\xac" "y\"}"));
    // All values are collected instead of the first one found, so a second Content-Type header
    // would make the list too long and fail the comparison.
    QStringList contentTypes;
    for (const QJsonValue& header : request.value("headers").toArray()) {
        const QString headerName = header.toArray().at(0).toString().toLower();
        EXPECT_NE(headerName, "authorization");
        EXPECT_NE(headerName, "cookie");
        if (headerName == "content-type")
            contentTypes << header.toArray().at(1).toString();
    }
    EXPECT_EQ(contentTypes, QStringList{"application/json; charset=UTF-8"});
}

TEST(ServiceClient, JudgesTheBodyWhateverTheStatus)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    ServiceClient client(service.url());
    // Only a boolean true under "success" is an acceptance, even with status 500. The text "true"
    // and the array [true] are valid JSON, so they are refusals and not errors. A body that is no
    // JSON at all, such as an HTML page or nothing, throws.
    const struct {
        const char* name;
        QJsonObject response;
        bool throws;
        bool accepted;
    } cases[] = {
        {"500 with success true", {{"status", 500}, {"body", R"({"success": true})"}}, false, true},
        {"success as a text", {{"body", R"({"success": "true"})"}}, false, false},
        {"success false", {{"body", R"({"success": false})"}}, false, false},
        {"not an object", {{"body", "[true]"}}, false, false},
        {"an HTML error page", {{"status", 502}, {"contentType", "text/html"}, {"body", "<html>Bad gateway</html>"}}, true, false},
        {"an empty body", {{"status", 200}, {"body", ""}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.setScenario(withResponse("/api/signin", c.response));
        if (c.throws) {
            EXPECT_THROW(post(client, "/api/signin"), ServiceError);
        } else {
            EXPECT_EQ(isAccepted(post(client, "/api/signin")), c.accepted);
        }
    }
}

TEST(ServiceClient, DecodesWithTheDeclaredCharsetAndLatin1Otherwise)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    ServiceClient client(service.url());
    // In UTF-8 the é is the two bytes C3 A9. Read as Latin-1 they become Ã and ©, which gives the
    // fourth case. The charset name may be quoted, and an unknown one falls back to Latin-1
    // instead of failing.
    const struct {
        const char* contentType;
        const char* encoding;
        const char* expected;
    } cases[] = {
        {"application/json; charset=UTF-8", "utf-8", "café"},
        {"application/json; charset=\"utf-8\"", "utf-8", "café"},
        {"application/json", "latin-1", "café"},           // no charset: Latin-1
        {"application/json", "utf-8", "cafÃ©"},            // UTF-8 bytes read as Latin-1
        {"application/json; charset=x-unknown", "latin-1", "café"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        service.setScenario(withResponse("/api/news", {{"contentType", c.contentType},
                                                       {"bodyEncoding", c.encoding},
                                                       {"body", QStringLiteral(R"({"title": "café"})")}}));
        // nlohmann::json keeps its strings in UTF-8, so the expected text is UTF-8 whatever
        // encoding the answer came in.
        EXPECT_EQ(post(client, "/api/news")["title"].get<std::string>(), std::string(c.expected));
    }
}

TEST(ServiceClient, AStalledOrOversizedAnswerFailsInsteadOfHanging)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    ServiceLimits limits;
    // Short limits let the hanging answer fail within seconds. The 10000 ms allowed below is more
    // than three times totalMs, which leaves room for a slow machine.
    limits.stallMs = 700;
    limits.totalMs = 3000;
    limits.maxAnswerBytes = 64 * 1024;
    ServiceClient client(service.url(), limits);

    service.setScenario(withResponse("/api/update", {{"hang", true}}));
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(post(client, "/api/update"), ServiceError);
    EXPECT_LT(clock.elapsed(), 10000);

    // The piece of some 50 bytes is sent 4000 times, about 200,000 bytes against a limit of
    // 65,536.
    service.setScenario(withResponse("/api/update", {{"body", "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\","},
                                                     {"bodyRepeat", 4000}}));
    EXPECT_THROW(post(client, "/api/update"), ServiceError);

    // Nothing listens: the connection cannot be made.
    ServiceClient nowhere(QUrl("http://127.0.0.1:1"), limits);
    EXPECT_THROW(post(nowhere, "/api/signin"), ServiceError);
}

TEST(ServiceClient, DeepNestingIsRefusedAndShallowNestingRead)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    ServiceClient client(service.url());
    const auto nested = [](int depth) {
        // nested(3) gives {"serverIP": [[["a]\"["]]]}, which is four levels with the outer object.
        // The inner text holds brackets and an escaped quote, so a count that loses track of where
        // strings end goes wrong. As nested(3) is read and nested(40) refused, the limit lies
        // between 4 and 41 levels.
        return QString(R"({"serverIP": )") + QString(depth, u'[') + R"("a]\"[")" + QString(depth, u']') + u'}';
    };
    // Some tens of thousands of levels, a few tens of kilobytes: refused without a crash.
    service.setScenario(withResponse("/api/update", {{"body", nested(40000)}}));
    EXPECT_THROW(post(client, "/api/update"), ServiceError);
    service.setScenario(withResponse("/api/update", {{"body", nested(40)}}));
    EXPECT_THROW(post(client, "/api/update"), ServiceError);
    // Brackets inside strings do not count.
    service.setScenario(withResponse("/api/update", {{"body", nested(3)}}));
    EXPECT_TRUE(post(client, "/api/update").at("serverIP").is_array());
    // The outer object, the array in "b" and the object inside it make 3. The six brackets in "a"
    // and the three after the escaped quote are text.
    EXPECT_EQ(ServiceClient::nestingDepth(R"({"a": "[[[{{{", "b": [{"c": "\"]]]"}]})"), 3);
}

TEST(ServiceClient, RedirectsStayWithinTheServiceOrigin)
{
    DevService service(DevService::basicScenario());
    ASSERT_TRUE(service.isRunning());
    ServiceClient client(service.url());
    const RequestMembers members = {{"username", DevService::demoName()}, {"apikey", DevService::demoKey()}};
    const auto redirectTo = [](const QString& location) {
        // Status 307 asks for the same method and body again, so following it would send the
        // username and the key to the new place.
        return QJsonObject{{"status", 307}, {"headers", QJsonArray{QJsonArray{"Location", location}}}, {"body", ""}};
    };
    // Another host (the same server under another name): not followed, so the key never goes there.
    QUrl elsewhere = service.url();
    // Only the host name differs; scheme and port stay the same. A client that compared less than
    // the whole origin would follow this and reach the server.
    elsewhere.setHost("localhost");
    elsewhere.setPath("/api/elsewhere");
    service.setScenario(withResponse("/api/signin", redirectTo(elsewhere.toString())));
    EXPECT_THROW(runTask(client.postJson("/api/signin", members)), ServiceError);
    // The exception alone does not prove that nothing was sent, since a followed request could
    // fail as well. The server's own record of paths does.
    for (const QJsonValue& request : service.requests())
        EXPECT_NE(request.toObject().value("path").toString(), "/api/elsewhere");

    // The same origin: followed, with the body.
    QUrl same = service.url();
    same.setPath("/api/signin");
    service.setScenario(withResponse("/api/signin", redirectTo(same.toString())));
    // The redirect leads back to the path it came from, so an acceptance shows that a second
    // request was made and got a different answer.
    EXPECT_TRUE(isAccepted(runTask(client.postJson("/api/signin", members))));
}

TEST(ServiceClient, HttpsVerifiesTheCertificate)
{
    DevService service(DevService::basicScenario(), DevService::Scheme::Https);
    ASSERT_TRUE(service.isRunning());
    ASSERT_EQ(service.url().scheme(), "https");
    const RequestMembers members = {{"username", DevService::demoName()}, {"apikey", DevService::demoKey()}};

    // Both clients send the same members to the same address and differ only in their TLS
    // settings, so the failure below comes from the certificate check.
    ServiceClient trusting(service.url(), ServiceLimits{}, service.trustingTls());
    EXPECT_TRUE(isAccepted(runTask(trusting.postJson("/api/signin", members))));

    ServiceClient untrusting(service.url());
    EXPECT_THROW(runTask(untrusting.postJson("/api/signin", members)), ServiceError);
}

} // namespace
