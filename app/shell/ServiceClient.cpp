#include "ServiceClient.h"

#include "LaterDeleter.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <memory>

ServiceClient::ServiceClient(QUrl baseUrl, Limits limits, std::optional<QSslConfiguration> tls)
    : m_baseUrl(std::move(baseUrl)), m_limits(limits), m_tls(std::move(tls))
{
}

QUrl ServiceClient::urlFor(const QString& pathAndQuery) const
{
    QString base = m_baseUrl.toString(QUrl::StripTrailingSlash);
    return QUrl(base + pathAndQuery);
}

QByteArray ServiceClient::requestBody(const RequestMembers& members)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    for (const auto& [name, value] : members)
        body[name.toStdString()] = value.toStdString();
    return QByteArray::fromStdString(body.dump());
}

QString ServiceClient::decodeAnswer(const QByteArray& body, const QByteArray& contentType)
{
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray param = part.trimmed();
        if (!param.toLower().startsWith("charset="))
            continue;
        QByteArray name = param.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}

int ServiceClient::nestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

QCoro::Task<nlohmann::json> ServiceClient::postJson(const QString& path,
                                                    const RequestMembers& members) const
{
    // A manager of its own: a fresh connection for this request, closed with it. Both are
    // released after the signal that resumes us has returned.
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
    QNetworkRequest request(urlFor(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=UTF-8"));
    request.setTransferTimeout(m_limits.stallMs);
    // The body carries the credentials: a redirect may lead only to the same scheme, host and port.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_tls)
        request.setSslConfiguration(*m_tls);

    QPointer<QNetworkReply> reply = manager->post(request, requestBody(members));
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(m_limits.totalMs);
    // Read before the wait: the client that owns this object may be gone when the answer comes.
    const qint64 maxBytes = m_limits.maxAnswerBytes;
    const int maxNesting = m_limits.maxNesting;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });

    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    std::unique_ptr<QNetworkReply, LaterDeleter> owned(reply.data());
    // Errors below 200 are the transport's (connection, TLS, time-out, abort); above, the server
    // answered, and an answer is judged by its body whatever its status.
    const QNetworkReply::NetworkError error = owned->error();
    const bool answered = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (error != QNetworkReply::NoError && (!answered || int(error) < 200))
        throw ServiceError("no answer from the service");
    const QByteArray body = owned->readAll();
    if (body.size() > maxBytes)
        throw ServiceError("the answer is too large");
    const std::string text = decodeAnswer(body, owned->rawHeader("Content-Type")).toStdString();
    // Deep nesting is refused before parsing: copying and writing out such a value recurse.
    if (nestingDepth(text) > maxNesting)
        throw ServiceError("the answer nests too deeply");
    nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
    if (answer.is_discarded())
        throw ServiceError("the answer is not JSON");
    co_return answer;
}

bool isAccepted(const nlohmann::json& answer)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find("success");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}
