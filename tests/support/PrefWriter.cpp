// A writer of the client's two rewritten files, for tests that kill it or starve it:
//   prefwriter DIR                 rewrites the preference store in a loop until killed
//   prefwriter --config-loop DIR   rewrites DIR/config.yaml in a loop until killed
//   prefwriter --big-write DIR     one large write of each file; exit code: bit 0 set when the
//                                  preference write was kept, bit 1 when the config write was
//   prefwriter --sign-in FOLDER KEYFILE NAME APIKEY [FLAG=true|false ...]
//                                  stores credentials (and flags) the way the client does, and ends
// Every looping write alternates between two recognisable contents.
#include "explore/DirectoryConfig.h"
#include "platform/AesGcmSealer.h"
#include "shell/PreferenceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>

namespace {
// The loops start writing right after this line, so a killer knows when to aim.
void announceReady()
{
    std::puts("ready");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (argc >= 6 && mode == "--sign-in") {
        AesGcmSealer sealer(QString::fromLocal8Bit(argv[3]));
        PreferenceStore store(QString::fromLocal8Bit(argv[2]), sealer);
        store.setText(QStringLiteral("username"), QString::fromLocal8Bit(argv[4]));
        store.setText(QStringLiteral("apikey"), QString::fromLocal8Bit(argv[5]));
        for (int i = 6; i < argc; ++i) {
            const QList<QByteArray> flag = QByteArray(argv[i]).split('=');
            if (flag.size() != 2 || (flag[1] != "true" && flag[1] != "false"))
                return 2;
            store.setFlag(QString::fromLatin1(flag[0]), flag[1] == "true");
        }
        return 0;
    }
    if (argc == 3 && mode == "--config-loop") {
        const QString path = QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("config.yaml"));
        const QString padding(4000, u'y');
        announceReady();
        for (long i = 0;; ++i)
            DirectoryConfig::save(path, {QStringLiteral("round %1 %2").arg(i % 2).arg(padding), QStringLiteral("/b")});
    }
    if (argc == 3 && mode == "--big-write") {
        // A file size limit stands in for a full disk: a write past it fails instead of killing us.
        std::signal(SIGXFSZ, SIG_IGN);
        const QString dir = QString::fromLocal8Bit(argv[2]);
        AesGcmSealer sealer(dir + QStringLiteral("/seal.key"));
        PreferenceStore store(dir, sealer);
        const QString big(1 << 20, u'z');
        store.setText(QStringLiteral("lastTempPath"), big);
        const QString configPath = QDir(dir).filePath(QStringLiteral("config.yaml"));
        const bool configKept = DirectoryConfig::save(configPath, {big});
        QFile prefs(store.filePath());
        prefs.open(QIODevice::ReadOnly);
        const bool prefsKept = prefs.size() > (1 << 20);
        return (prefsKept ? 1 : 0) | (configKept ? 2 : 0);
    }
    if (argc != 2)
        return 2;
    AesGcmSealer sealer(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/seal.key"));
    PreferenceStore store(QString::fromLocal8Bit(argv[1]), sealer);
    const QString padding(4000, u'x'); // a file large enough to be caught half-written
    announceReady();
    for (long i = 0;; ++i) {
        store.setText(QStringLiteral("lastTempPath"), QStringLiteral("round %1 %2").arg(i % 2).arg(padding));
        store.setFlag(QStringLiteral("isFirst"), i % 2 == 0);
    }
}
