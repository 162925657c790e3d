// Rewrites the preference store as fast as it can until it is killed. Every write alternates
// between two recognisable contents.
#include "platform/AesGcmSealer.h"
#include "shell/PreferenceStore.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
