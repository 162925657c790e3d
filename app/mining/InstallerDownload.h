#pragma once

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QObject>
#include <QUrl>
#include <optional>

// Fetches an installer with a plain GET into a temporary file beside its final place, and puts
// it there only when the whole body arrived with status 200 and its SHA-1 is the announced one.
// Nothing half-written or unverified ever sits under the final name. Any other answer is given
// up at its first bytes, so no answer is ever held in memory beyond what is read as it arrives.
class InstallerDownload {
public:
    struct Settings {
        std::optional<QSslConfiguration> tls;
        int stallMs = 30'000; // no byte for this long: the download is given up
        // A trickling or endless download is given up as a whole, before it fills the volume.
        int totalMs = 30 * 60'000;
        qint64 maxBytes = qint64(1) << 30;
        // Redirects are followed to HTTPS addresses only, and this many at most.
        int maxRedirects = 3;
    };

    explicit InstallerDownload(Settings settings) : m_settings(std::move(settings)) {}

    enum class Outcome {
        Fetched,  // `finalPath` holds the verified installer
        Failed,   // the transfer did not end whole: the network, the service, the folder
        Rejected, // it arrived whole but is not the one announced, or cannot be read or put in place
    };
    // `expectedSha1` is lowercase hex. With `owner`, the download is given up as soon as that
    // object is gone.
    QCoro::Task<Outcome> fetch(const QUrl& url, const QString& finalPath, const QString& expectedSha1,
                            const QObject* owner = nullptr) const;

    // Removes the partial files of downloads that never ended (the client was ended during one)
    // from `folder`; only names this client gives its partial files are touched.
    static void removePartialFiles(const QString& folder);

private:
    Settings m_settings;
};
