// Renders every page of the home screen, and the first-run question, at the two window sizes
// that matter (a normal and a narrow window) to PNG files, so anyone can look at the screens.
// Run it under an X server (tools/render-screens.sh starts Xvfb for it).
#include "explore/DirectoryConfig.h"
#include "explore/ExploreState.h"
#include "home/DashboardPage.h"
#include "home/HomeScreen.h"
#include "mining/CounterHistory.h"
#include "mining/HistoryChart.h"
#include "platform/AtomicFile.h"
#include "support/ClientHarness.h"
#include "support/DevService.h"
#include "support/TestHelpers.h"
#include "ui/LoadingOverlay.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
bool save(const QString& folder, const QString& name)
{
    QTest::qWait(150);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    std::printf("%s\n", qPrintable(path));
    return shot.save(path);
}
// A fresh start of the client in a window of `size` at the screen's corner: its home screen.
HomeScreen* startAt(ClientHarness& client, QSize size)
{
    client.start();
    client.window().setWindowTitle(QStringLiteral("Orvane"));
    client.window().move(0, 0);
    client.window().resize(size);
    return qobject_cast<HomeScreen*>(client.app().topPage());
}
// A month of counters as the client writes them: a row every two hours, crystals rising by day
// and by how many planets were online, one disk missing for a few days in the middle.
void writeMonthOfHistory(const QString& folder)
{
    QList<CounterRow> rows;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<double> gains;
    double total = 0;
    for (int hours = 30 * 24; hours > 0; hours -= 2) {
        const int day = hours / 24;
        const int planets = day >= 12 && day < 16 ? 9 : 12;
        gains.append(planets * (0.08 + 0.06 * ((hours * 7) % 5)));
        total += gains.last();
    }
    // Ending a little below the demo service's 1534.5, which the start's poll adds today.
    double crystals = 1534.5 - 2 - total;
    int i = 0;
    for (int hours = 30 * 24; hours > 0; hours -= 2) {
        const int day = hours / 24;
        const int planets = day >= 12 && day < 16 ? 9 : 12;
        crystals += gains[i++];
        rows.append({now.addSecs(-hours * 3600), {QString::number(planets), QStringLiteral("0"),
                                                    QString::number(crystals, 'f', 1), QStringLiteral("3")}});
    }
    writeFileAtomically(QDir(folder).filePath(QLatin1String(CounterHistory::fileName)), CounterHistory::format(rows));
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Theme::apply(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(out);

    QJsonObject scenario = DevService::basicScenario();
    scenario.insert("data", QJsonObject{{"count", 12}, {"eventcount", 0}, {"crystal", 1534.5}, {"invitee", 3},
                                        {"moreonline", 20}, {"morepeople", 5}, {"morespace", 10}, {"addspace", 0}});
    DevService service(scenario);
    if (!service.isRunning())
        return 1;
    QTemporaryDir volumes;
    qputenv("ORVANE_SIM_PLOT_MS", "600000");
    ClientHarness client(service.url());
    VolumeInfo volume{volumes.path(), QStringLiteral("/dev/demo"), 2000ll << 30, 1600ll << 30, 400ll << 30, QString(), true, true};
    client.log().volumes = VolumeList{volume};
    client.start();
    client.storeDemoAccount();
    writeMonthOfHistory(client.appSupportFolder());

    bool ok = true;
    for (const QSize size : {QSize(1024, 720), QSize(560, 480)}) {
        HomeScreen* home = startAt(client, size);
        if (!home || !waitUntil([&] { return home->startFinished(); }))
            return 1;
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        // The first start on this volume asks to explore; the question is shown over the dashboard.
        if (home->questionDialog())
            ok &= save(out, QStringLiteral("start-question") + suffix);
        if (home->questionDialog()) {
            home->questionDialog()->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            waitUntil([&] { return !home->explore().tasks().empty(); });
        }
        home->showPage(HomeScreen::Dashboard);
        ok &= save(out, QStringLiteral("dashboard") + suffix);
        // The history chart over the month, scrolled into view where the window is small.
        HistoryChart* chart = home->dashboard().history();
        chart->setSpan(30);
        if (auto* area = home->dashboard().findChild<QScrollArea*>())
            area->ensureWidgetVisible(chart, 0, 0);
        ok &= save(out, QStringLiteral("dashboard-history-30-days") + suffix);
        chart->setSpan(7);
        home->showPage(HomeScreen::Explore);
        ok &= save(out, QStringLiteral("explore") + suffix);
        home->showPage(HomeScreen::Settings);
        ok &= save(out, QStringLiteral("settings") + suffix);
    }

    // "Keep exploring" at work: two runs at once over four folders, one of them on a full disk.
    VolumeList disks;
    QStringList folders;
    for (const auto& [name, freeGiB] : {std::pair{"disk1", 900ll}, std::pair{"disk2", 900ll}, std::pair{"disk3", 60ll}}) {
        const QString root = QDir(volumes.path()).filePath(QLatin1String(name));
        QDir().mkpath(root + QStringLiteral("/Orvane"));
        disks.append({root, QStringLiteral("/dev/") + QLatin1String(name), 1000ll << 30, (1000ll - freeGiB) << 30,
                      freeGiB << 30, QString(), true, true});
        folders.append(root + QStringLiteral("/Orvane"));
    }
    volume.freeBytes = 1200ll << 30;
    disks.append(volume);
    client.log().volumes = disks;
    folders.prepend(QDir(volumes.path()).filePath(QStringLiteral("Orvane")));
    DirectoryConfig::save(QDir(client.appSupportFolder()).filePath(QStringLiteral("config.yaml")), folders);
    client.app().openPreferences().setFlag(QStringLiteral("keepExploring"), true);
    client.app().openPreferences().setText(QStringLiteral("runsAtOnce"), QStringLiteral("2"));
    for (const QSize size : {QSize(1024, 720), QSize(560, 480)}) {
        HomeScreen* home = startAt(client, size);
        if (!home || !waitUntil([&] { return home->startFinished() && home->explore().tasks().size() == 2; }))
            return 1;
        home->showPage(HomeScreen::Explore);
        ok &= save(out, QStringLiteral("explore-keep-exploring-%1x%2").arg(size.width()).arg(size.height()));
        // Further down: each folder's state beside it.
        if (auto* area = home->findChild<QWidget*>(QStringLiteral("explorePage"))->findChild<QScrollArea*>()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            ok &= save(out, QStringLiteral("explore-keep-exploring-folders-%1x%2").arg(size.width()).arg(size.height()));
        }
    }
    client.stop();
    return ok ? 0 : 1;
}
