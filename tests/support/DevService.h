#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// The bundled development service as a real child process on loopback, driven by a scenario
// file that tests rewrite between requests, recording every request it gets.
class DevService {
public:
    enum class Scheme { Http, Https };

    // `port` 0 lets the system choose one.
    explicit DevService(const QJsonObject& scenario, Scheme scheme = Scheme::Http, int port = 0);
    ~DevService();

    bool isRunning() const { return m_url.isValid(); }
    QUrl url() const { return m_url; }
    void setScenario(const QJsonObject& scenario);
    // The requests received so far, oldest first.
    QJsonArray requests() const;
    // A TLS configuration that trusts this service's self-signed certificate.
    QSslConfiguration trustingTls() const;

    static QString demoName() { return QStringLiteral("ann"); }
    static QString demoKey() { return QStringLiteral("orv-key-7f3a"); }
    // One account (ann), one endpoint, counters, no news, no update.
    static QJsonObject basicScenario();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QUrl m_url;
};
