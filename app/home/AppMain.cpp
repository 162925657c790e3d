// The app library's entry point: one client per user, the window prepared and shown, and the
// page system started on the sign-in page.
#include "AppEntry.h"
#include "ClientAssembly.h"
#include "shell/ClientApp.h"
#include "platform/SingleInstance.h"
#include "platform/SystemPlatform.h"
#include "platform/WindowManager.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

extern "C" ORVANE_APP_EXPORT int orvaneAppMain(QWidget* window, const QStringList* argumentList)
{
    const QStringList arguments = argumentList ? *argumentList : QStringList();
    auto* windowManager = new WindowManager(window, window);

    auto* instance = new SingleInstance(QStringLiteral("Orvane"), {}, window);
    if (!instance->claim()) {
        instance->sendToRunning(arguments);
        return 0;
    }
    // Started with "--exit" and no client running: nothing to end.
    if (arguments.contains(QStringLiteral("--exit")))
        return 0;
    // A client that later starts cannot reach would never take "--exit" nor come to the front:
    // better none than that.
    if (!instance->serve()) {
        std::fprintf(stderr, "orvane: cannot serve %s\n", qPrintable(instance->socketPath()));
        return 1;
    }

    windowManager->interceptClose();
    QTimer::singleShot(0, windowManager, &WindowManager::prepareAndShow);

    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        Theme::apply(*application);
    auto* client = assembleClient(makeSystemPlatform(), ClientConfig::builtIn(), *windowManager, window);
    if (!window->layout()) {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(client);
    QObject::connect(instance, &SingleInstance::argumentsReceived, client,
                     &ClientApp::onSecondInstance);
    return keepRunning;
}
