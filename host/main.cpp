// The host program: the application object, the hidden main window, the app library loaded
// from data/ beside the program, and the event loop. It holds no client logic.
#include "shell/AppEntry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <cstdio>

namespace {

constexpr char appLibraryPath[] = "data/app.so";

QStringList collectArguments()
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst(); // the program path
    return arguments;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "orvane: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it

    QWidget window;
    window.setWindowTitle(QStringLiteral("orvane"));
    window.setGeometry(10, 10, 1280, 720); // hidden until the app prepares and shows it

    QLibrary appLibrary(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(appLibraryPath)));
    if (!appLibrary.load())
        return fail(QStringLiteral("cannot load the app library: %1").arg(appLibrary.errorString()));
    const auto entry = reinterpret_cast<AppEntry>(appLibrary.resolve(appEntryName));
    if (!entry)
        return fail(QStringLiteral("the app library has no entry point"));

    const QStringList arguments = collectArguments();
    const int immediateExit = entry(&window, &arguments);
    if (immediateExit != keepRunning)
        return immediateExit;
    application.exec();
    return 0;
}
