// Counting planets in a folder of 100,000 entries, against
// `find DIR -maxdepth 1 -name '*.planet' | wc -l` on the same folder. Prints both times and the
// ratio (find's time / ours).
#include "explore/PlanetInventory.h"
#include "BestTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int entries = 100'000;
constexpr int rounds = 5;

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("planets"));
    QDir().mkpath(folder);
    // i % 3 is 0 for 33,334 of the 100,000 indices, which leaves 66,666 planets for both counters
    // to find.
    for (int i = 0; i < entries; ++i) {
        // Two thirds planets, the rest temporary and other files.
        const char* suffix = i % 3 == 0 ? ".tmp" : ".planet";
        QFile file(folder + QStringLiteral("/plot-%1%2").arg(i).arg(QLatin1String(suffix)));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create the sample folder\n");
            return 1;
        }
    }
    qint64 ours = 0;
    qint64 theirs = 0;
    // This run cannot report failure, so only the find time is checked for -1 below.
    const double oursSeconds = bestSeconds(rounds, [&] {
        ours = PlanetInventory::countPlanets({folder});
        return true;
    });
    // The time covers starting the shell, find and wc as well as the listing itself.
    const double findSeconds = bestSeconds(rounds, [&] {
        QProcess shell;
        // The second "sh" fills $0 and the folder arrives as $1, so its path needs no quoting
        // inside the script text.
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$1\" -maxdepth 1 -name '*.planet' | wc -l"),
                                           QStringLiteral("sh"), folder});
        // -1 waits without a time limit. The exit code is that of wc, the last command of the
        // pipe.
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
            return false;
        theirs = shell.readAllStandardOutput().trimmed().toLongLong();
        return true;
    });
    // Times are printed only when both counts agree, so a quick but wrong count never yields a
    // ratio.
    if (findSeconds < 0 || ours != theirs) {
        std::fprintf(stderr, "counts differ: %lld against %lld\n", (long long)ours, (long long)theirs);
        return 1;
    }
    std::printf("entries         %d (%lld planets)\n", entries, (long long)ours);
    std::printf("ours            %.1f ms\n", oursSeconds * 1e3);
    std::printf("find | wc -l    %.1f ms\n", findSeconds * 1e3);
    std::printf("ratio           %.2f  (find's time / ours)\n", findSeconds / oursSeconds);
    return 0;
}
