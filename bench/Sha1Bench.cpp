// SHA-1 of a 256 MiB installer-sized file: our chunked reader against `openssl sha1` on the
// same file, in one run. Prints both times and the ratio (openssl time / our time; goal >= 0.9).
#include "mining/FileDigest.h"
#include "BestTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
constexpr qint64 fileBytes = 256ll << 20;
constexpr int rounds = 3;

bool writeSample(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, '\0');
    quint32 state = 0x9e3779b9;
    for (qint64 written = 0; written < fileBytes; written += block.size()) {
        for (char& byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Orvane_Setup.exe"));
    if (!dir.isValid() || !writeSample(path)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }
    std::optional<QString> ours;
    QString theirs;
    // Both read the file once before timing, so both run from the page cache.
    const double oursSeconds = bestSeconds(rounds, [&] { return (ours = sha1OfFile(path)).has_value(); });
    const double opensslSeconds = bestSeconds(rounds, [&] {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("sha1"), QStringLiteral("-r"), path});
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
            return false;
        theirs = QString::fromLatin1(openssl.readAllStandardOutput()).section(u' ', 0, 0);
        return true;
    });
    if (oursSeconds < 0 || opensslSeconds < 0 || *ours != theirs) {
        std::fprintf(stderr, "digests differ or a run failed\n");
        return 1;
    }
    const double mib = double(fileBytes) / (1 << 20);
    std::printf("file            %.0f MiB\n", mib);
    std::printf("ours            %.3f s  (%.0f MiB/s)\n", oursSeconds, mib / oursSeconds);
    std::printf("openssl sha1    %.3f s  (%.0f MiB/s)\n", opensslSeconds, mib / opensslSeconds);
    std::printf("ratio           %.2f  (goal >= 0.90)\n", opensslSeconds / oursSeconds);
    return 0;
}
