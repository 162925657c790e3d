/*
 * Runs the Python development service as a child process and talks to it through files in a
 * temporary folder: the scenario goes in, the request record comes out. The constructor writes the
 * scenario, makes a certificate for HTTPS, starts the process and reads its address from the first
 * output line. Each failure on that path returns early and leaves the address unset, which is what
 * isRunning() reports, so a test must check it before use.
 */
#include "DevService.h"

#include <csignal>
#include <sys/prctl.h>

#include "TestHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QThread>

DevService::DevService(const QJsonObject& scenario, Scheme scheme, int port)
{
    // The file has to exist before the process starts, since its path is on the command line.
    setScenario(scenario);
    QStringList arguments = {QStringLiteral(ORVANE_SOURCE_DIR "/tools/devservice/devservice.py"),
                             QStringLiteral("--quiet"), QStringLiteral("--scenario"),
                             m_dir.filePath("scenario.json"), QStringLiteral("--record"),
                             m_dir.filePath("requests.jsonl")};
    if (port != 0)
        arguments << QStringLiteral("--port") << QString::number(port);
    if (scheme == Scheme::Https) {
        QProcess openssl;
        // Clients compare the address they connect to with the subjectAltName entries, so both the
        // loopback address and localhost are listed.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                       "-keyout", m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        arguments << QStringLiteral("--cert") << m_dir.filePath("cert.pem") << QStringLiteral("--key")
                  << m_dir.filePath("key.pem");
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the service behind holding its output open.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(QStringLiteral("python3"), arguments);
    if (!m_process.waitForStarted())
        return;
    // A service that exits at once ends the wait too; its empty line then fails the prefix test
    // below.
    if (!waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }))
        return;
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (line.startsWith(QLatin1String("listening on ")))
        m_url = QUrl(line.mid(13));
}

DevService::~DevService()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
}

void DevService::setScenario(const QJsonObject& scenario)
{
    // The service re-reads the file when its modification time changes: make sure it does.
    const QString path = m_dir.filePath("scenario.json");
    const QDateTime before = QFileInfo(path).lastModified();
    writeFile(path, QJsonDocument(scenario).toJson());
    // Set after the write, which would otherwise stamp its own time. Two rewrites within one clock
    // tick could share a time; one second past the old one always differs.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(before.isValid() ? before.addSecs(1) : QDateTime::currentDateTime(),
                         QFileDevice::FileModificationTime);
}

QJsonArray DevService::requests() const
{
    QJsonArray all;
    // The record holds one JSON object per line; the final newline yields an empty piece, which is
    // skipped.
    for (const QByteArray& line : readFile(m_dir.filePath("requests.jsonl")).split('\n'))
        if (!line.trimmed().isEmpty())
            all.append(QJsonDocument::fromJson(line).object());
    return all;
}

QSslConfiguration DevService::trustingTls() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities rather than adding to them, so this certificate is the
    // only one accepted. It exists only under Scheme::Https.
    tls.setCaCertificates(QSslCertificate::fromPath(m_dir.filePath("cert.pem")));
    return tls;
}

QJsonObject DevService::basicScenario()
{
    return QJsonObject{
        {"accounts", QJsonObject{{demoName(), demoKey()}}},
        {"endpoints", QJsonArray{QJsonArray{"127.0.0.1", 9000}}},
        {"data", QJsonObject{{"count", 3}, {"eventcount", 0}, {"crystal", 12.5}, {"invitee", 1},
                             {"moreonline", 1}, {"morepeople", 1}, {"morespace", 2}, {"addspace", 0}}},
        {"news", QJsonValue::Null},
        {"update", QJsonValue::Null},
    };
}
