#include "InstallerDownload.h"

#include "FileDigest.h"
#include "platform/NativePath.h"
#include "shell/LaterDeleter.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <memory>

namespace {
// The partial file's name: QTemporaryFile puts six letters or digits in place of the Xs.
constexpr char partialTemplate[] = "/.Orvane_Setup-XXXXXX.part";
} // namespace

void InstallerDownload::removePartialFiles(const QString& folder)
{
    if (folder.isEmpty())
        return;
    static const QRegularExpression ours(QStringLiteral("^\\.Orvane_Setup-[A-Za-z0-9]{6}\\.part$"));
    const QDir dir(folder);
    const QStringList candidates =
        dir.entryList({QStringLiteral(".Orvane_Setup-*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates)
        if (ours.match(name).hasMatch())
            QFile::remove(dir.filePath(name)); // an open one on Windows stays until next time
}

QCoro::Task<InstallerDownload::Outcome> InstallerDownload::fetch(const QUrl& url, const QString& finalPath,
                                                                const QString& expectedSha1,
                                                                const QObject* owner) const
{
    const QString target = finalPath;
    const QString expected = expectedSha1;
    // In the same folder, so the final rename never copies across volumes.
    auto partial = std::make_unique<QTemporaryFile>(
        QFileInfo(target).absolutePath() + QString::fromLatin1(partialTemplate));
    if (!partial->open()) {
        qWarning("update: no partial file in the downloads folder: %s", qPrintable(partial->errorString()));
        co_return Outcome::Failed;
    }

    std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(m_settings.totalMs);
    const qint64 maxBytes = m_settings.maxBytes;
    QTemporaryFile* sink = partial.get();
    // Redirects are followed here, one request each, never by Qt: only to HTTPS addresses, and
    // only a few of them.
    QUrl current = url;
    std::unique_ptr<QNetworkReply, LaterDeleter> owned;
    bool writeFailed = false;
    for (int hops = 0;; ++hops) {
        QNetworkRequest request(current);
        request.setTransferTimeout(m_settings.stallMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_settings.tls)
            request.setSslConfiguration(*m_settings.tls);
        QPointer<QNetworkReply> reply = manager->get(request);
        QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        // Whoever started the download is gone (the user signed out): it ends now, from the
        // event loop, so nothing resumes inside the owner's destruction.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, reply, &QNetworkReply::abort, Qt::QueuedConnection);
        // Streamed to disk as it arrives: an installer of any size costs no memory, and one
        // larger than the bound is given up (announced or as it comes). Any other answer is not
        // wanted: it ends at its first bytes instead of piling up unread.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, sink, maxBytes, &writeFailed] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                reply->abort();
                return;
            }
            const QByteArray chunk = reply->readAll();
            if (writeFailed)
                return;
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes ||
                sink->size() + chunk.size() > maxBytes || sink->write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
            }
        });
        if (!reply->isFinished())
            co_await qCoro(reply.data(), &QNetworkReply::finished);
        owned.reset(reply.data());
        const QVariant redirect = owned->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (!redirect.isValid())
            break;
        const QUrl next = current.resolved(redirect.toUrl());
        if (next.scheme() != QLatin1String("https") || hops >= m_settings.maxRedirects) {
            qWarning("update: the installer download was redirected %s",
                     hops >= m_settings.maxRedirects ? "too often" : "away from HTTPS");
            co_return Outcome::Failed;
        }
        current = next;
    }
    const int status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (owned->error() != QNetworkReply::NoError || status != 200 || writeFailed) {
        qWarning("update: the installer download ended with status %d: %s", status,
                 qPrintable(writeFailed ? partial->errorString() : owned->errorString()));
        co_return Outcome::Failed;
    }
    const QByteArray rest = owned->readAll();
    if (partial->size() + rest.size() > maxBytes || partial->write(rest) != rest.size() || !partial->flush()) {
        qWarning("update: the installer cannot be written: %s", qPrintable(partial->errorString()));
        co_return Outcome::Failed;
    }
    partial->close();

    const QString partialPath = partial->fileName();
    const std::optional<QString> digest = co_await sha1OfFileInBackground(partialPath);
    if (!digest || *digest != expected) {
        qWarning("update: the downloaded installer is not the one announced (%s)",
                 digest ? "another digest" : "unreadable");
        co_return Outcome::Rejected;
    }
#ifdef Q_OS_WIN
    // Qt keeps a temporary file open on Windows after close(): only a rename through it can
    // move it, and that rename replaces nothing, so a stale installer goes first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        qWarning("update: an earlier installer cannot be replaced");
        co_return Outcome::Rejected;
    }
    if (!partial->rename(target)) {
        qWarning("update: the installer cannot be put in place: %s", qPrintable(partial->errorString()));
        co_return Outcome::Rejected;
    }
#else
    std::error_code error;
    std::filesystem::rename(nativePath(partialPath), nativePath(target), error);
    if (error) {
        qWarning("update: the installer cannot be put in place: %s", error.message().c_str());
        co_return Outcome::Rejected;
    }
#endif
    partial->setAutoRemove(false); // it is the installer now
    co_return Outcome::Fetched;
}
