// Soak: the client signed in against the development service with one-second poll and news
// timers, the endpoint changing on every poll (so the mining daemon restarts each time), for a
// given number of minutes. Prints the resident set every 30 s and fails when it grew by more
// than the allowed margin after the first minute.
//   soak [MINUTES]     (tools: bench/run-soak.sh)
#include "home/HomeScreen.h"
#include "mining/StatusPoll.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <cstdio>

namespace {
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Theme::apply(app);
    const int minutes = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    QJsonObject scenario = DevService::basicScenario();
    QJsonArray endpoints;
    for (int i = 0; i < 2000; ++i)
        endpoints.append(QJsonArray{"127.0.0.1", 9000 + i % 2});
    scenario.insert("endpoints", endpoints);
    scenario.insert("news", QJsonObject{{"id", "soak"}, {"title", "Soak news"}, {"action", "Open"}, {"url", "${base}/"}});
    DevService service(scenario);
    if (!service.isRunning())
        return 1;
    ClientHarness client(service.url());
    client.start();
    client.storeDemoAccount();
    ClientConfig config;
    config.pollInterval = std::chrono::seconds(1);
    config.newsInterval = std::chrono::seconds(1);
    client.start(config);

    QElapsedTimer clock;
    clock.start();
    long baseline = 0;
    long highest = 0;
    int sample = 0;
    while (clock.elapsed() < qint64(minutes) * 60'000) {
        QTest::qWait(30'000);
        const long rss = residentKiB();
        auto* home = qobject_cast<HomeScreen*>(client.app().topPage());
        std::printf("%4lld s  RSS %6.1f MB  polls %d\n", clock.elapsed() / 1000, double(rss) / 1024,
                    home ? home->statusPoll().completedPolls() : -1);
        std::fflush(stdout);
        if (++sample == 2)
            baseline = rss; // after the first minute: caches and pools have filled
        highest = std::max(highest, rss);
    }
    const double growth = baseline ? double(highest - baseline) / double(baseline) : 0;
    std::printf("growth after the first minute: %.1f %%\n", growth * 100);
    client.stop();
    return growth < 0.05 ? 0 : 1;
}
