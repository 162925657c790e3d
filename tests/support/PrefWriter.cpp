// Rewrites the preference store as fast as it can until it is killed. Every write alternates
// between two recognisable contents.
// With "--sign-in FOLDER KEYFILE NAME APIKEY" it stores credentials the way the client does,
// sealed with the key in KEYFILE, and ends.
#include "platform/AesGcmSealer.h"
#include "shell/PreferenceStore.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && QByteArray(argv[1]) == "--sign-in") {
        AesGcmSealer sealer(QString::fromLocal8Bit(argv[3]), false);
        PreferenceStore store(QString::fromLocal8Bit(argv[2]), sealer);
        store.setText(QStringLiteral("username"), QString::fromLocal8Bit(argv[4]));
        store.setText(QStringLiteral("apikey"), QString::fromLocal8Bit(argv[5]));
        return 0;
    }
    if (argc < 2)
        return 2;
    AesGcmSealer sealer(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/seal.key"), false);
    PreferenceStore store(QString::fromLocal8Bit(argv[1]), sealer);
    const QString padding(4000, u'x'); // a file large enough to be caught half-written
    for (long i = 0;; ++i) {
        store.setText(QStringLiteral("lastTempPath"), QStringLiteral("round %1 %2").arg(i % 2).arg(padding));
        store.setFlag(QStringLiteral("isFirst"), i % 2 == 0);
    }
}
