#pragma once

#include "shell/TextLimits.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// The connection could not be made or broke, the answer stalled or grew without bound, or its
// body is not JSON.
struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using RequestMembers = QList<QPair<QString, QString>>;

// Our own bounds on one exchange, so no overlay or poll can hang on a stalled answer.
struct ServiceLimits {
    int stallMs = 30'000;  // no byte for this long: the answer is given up
    int totalMs = 120'000; // the whole exchange
    qint64 maxAnswerBytes = 256 << 10; // answers are a few hundred bytes
    int maxNesting = 32;               // arrays and objects inside one another
};

// The service's JSON protocol: every request a POST of a JSON object of strings, every answer
// decoded with the charset it declares and parsed as JSON whatever its status.
class ServiceClient {
public:
    using Limits = ServiceLimits;

    explicit ServiceClient(QUrl baseUrl, Limits limits = Limits{},
                           std::optional<QSslConfiguration> tls = std::nullopt);

    const QUrl& baseUrl() const { return m_baseUrl; }
    QUrl urlFor(const QString& pathAndQuery) const;

    QCoro::Task<nlohmann::json> postJson(const QString& path, const RequestMembers& members) const;

    // The exact body bytes of a request: the members in order, every value a JSON string.
    static QByteArray requestBody(const RequestMembers& members);
    // Decodes an answer body with the charset named in its Content-Type, Latin-1 otherwise.
    static QString decodeAnswer(const QByteArray& body, const QByteArray& contentType);
    // How deeply arrays and objects nest in a JSON text (strings looked past).
    static int nestingDepth(const std::string& text);

private:
    QUrl m_baseUrl;
    Limits m_limits;
    std::optional<QSslConfiguration> m_tls;
};

// An answer accepts the credentials when it is an object whose "success" is the JSON literal true.
bool isAccepted(const nlohmann::json& answer);
