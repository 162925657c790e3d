// The app library's entry point: one client per user, the window prepared and shown (or, started
// at log-on, left in the tray), and the page system started on the sign-in page.
#include "AppEntry.h"
#include "ClientAssembly.h"
#include "shell/ClientApp.h"
#include "shell/SignInPage.h"
#include "platform/LaunchAtStartup.h"
#include "platform/ProcessEndWatch.h"
#include "platform/SingleInstance.h"
#include "platform/SystemPlatform.h"
#include "platform/Tray.h"
#include "platform/WindowManager.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_WIN
#include "platform/win/ConsoleForOutput.h"
#endif

namespace {

constexpr int exitWaitMs = 30000;

// One line on the error output; on Windows into the terminal the program was started from.
void printError(const QString& line)
{
#ifdef Q_OS_WIN
    const win::ConsoleForOutput console;
#endif
    std::fprintf(stderr, "orvane: %s\n", qPrintable(line));
    std::fflush(stderr);
}

int failExit(const char* reason)
{
    printError(QStringLiteral("--exit: %1").arg(QLatin1String(reason)));
    return 1;
}

// "--exit" to a running client returns once that client has ended, daemons included (it ends
// them before it ends itself), so whoever asked (the installer) may replace its files.
int endRunningClient(SingleInstance& instance, const QStringList& arguments)
{
    // The lock names its holder once the holder has written it: a client that has only just
    // started may not have.
    qint64 pid = instance.runningClientId();
    for (QDeadlineTimer named(2000); pid <= 0 && !named.hasExpired(); pid = instance.runningClientId())
        QThread::msleep(20);
    if (pid <= 0)
        return failExit("the running client cannot be identified");
    ProcessEndWatch watch(pid);
    if (!watch.isOpen())
        return failExit("the running client cannot be watched");
    if (!instance.sendToRunning(arguments) && !watch.waitForEnd(0))
        return failExit("the running client cannot be reached");
    if (!watch.waitForEnd(exitWaitMs))
        return failExit("the running client has not ended within 30 s");
    return 0;
}

} // namespace

extern "C" ORVANE_APP_EXPORT int orvaneAppMain(QWidget* window, const QStringList* argumentList)
{
    const QStringList arguments = argumentList ? *argumentList : QStringList();
    auto* windowManager = new WindowManager(window, window);

    auto* instance = new SingleInstance(QStringLiteral("Orvane"), {}, window);
    if (!instance->claim()) {
        if (arguments.contains(QStringLiteral("--exit")))
            return endRunningClient(*instance, arguments);
        instance->sendToRunning(arguments);
        return 0;
    }
    // Started with "--exit" and no client running: nothing to end.
    if (arguments.contains(QStringLiteral("--exit")))
        return 0;
    // A client that later starts cannot reach would never take "--exit" nor come to the front:
    // better none than that.
    if (!instance->serve()) {
        printError(QStringLiteral("cannot serve %1").arg(instance->socketPath()));
        // Another program took the name first (on Windows possibly another account's): said
        // plainly, since a client started at log-on has no terminal to print to.
        if (instance->serveError() == SingleInstance::ServeError::NameTaken)
            QMessageBox::critical(nullptr, QStringLiteral("Orvane"),
                                  QStringLiteral("Orvane cannot start: another program is using its name."));
        return 1;
    }

    // After a crash, a hang or an update the client comes back as it does at log-on.
    const QString background = QLatin1String(LaunchAtStartup::startArgument);
    registerRestart(background);

    windowManager->interceptClose();
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        Theme::apply(*application);
    Platform platform = makeSystemPlatform();
    // Started at log-on, the client waits in the tray: the window is only made ready, and the
    // tray icon, a second start or a notice shows it. Without a tray nothing could.
    const bool inTray = arguments.contains(background) && platform.tray && platform.tray->isAvailable();
    QTimer::singleShot(0, windowManager, inTray ? &WindowManager::prepare : &WindowManager::prepareAndShow);
    auto* client = assembleClient(std::move(platform), ClientConfig::builtIn(), *windowManager, window);
    if (!window->layout()) {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(client);
    if (inTray) {
        // A start that ends on the sign-in page (nothing stored, a refusal, no network yet) waits
        // for the user, who would not know of it from the icon alone.
        QObject::connect(
            &client->signInPage(), &SignInPage::startFinished, client,
            [client] {
                if (client->isTopPage(&client->signInPage()))
                    client->windowManager().reveal();
            },
            Qt::SingleShotConnection);
    }
    QObject::connect(instance, &SingleInstance::argumentsReceived, client,
                     &ClientApp::onSecondInstance);
    return keepRunning;
}
