// The host program: the application object, the hidden main window, the app library loaded
// from data/ beside the program, and the event loop. It holds no client logic.
#include "home/AppEntry.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLibrary>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

#ifdef Q_OS_WIN
#include "platform/win/AppUserModel.h"
#include "platform/win/ConsoleForOutput.h"
#include "platform/win/WinText.h"

#include <windows.h>
#endif

namespace {

constexpr char appLibraryPath[] = "data/app.so";
#ifdef Q_OS_WIN
constexpr char setShortcutIdArgument[] = "--set-shortcut-id";
#endif

QStringList collectArguments()
{
#ifdef Q_OS_WIN
    // From the wide command line itself: an argument that is not valid UTF-16 arrives empty.
    QStringList arguments;
    for (const std::string& argument : win::collectArguments(GetCommandLineW()))
        arguments.append(QString::fromStdString(argument));
    return arguments;
#else
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst(); // the program path
    return arguments;
#endif
}

// The program's own icon for its windows and the taskbar. Qt's Windows back end gives a
// window class only a resource named IDI_ICON1, while the program file keeps icon group 101.
QIcon programIcon()
{
#ifdef Q_OS_WIN
    QIcon icon;
    for (int size : {16, 32, 48, 256}) {
        const auto handle = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        if (!handle)
            continue;
        icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
        DestroyIcon(handle);
    }
    return icon;
#else
    // The package puts it in the icon theme under the desktop entry's name; elsewhere none.
    return QIcon::fromTheme(QStringLiteral("orvane"));
#endif
}

int fail(const QString& message)
{
#ifdef Q_OS_WIN
    const win::ConsoleForOutput console;
#endif
    std::fprintf(stderr, "orvane: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    // A drive without a medium (an empty card reader) answers the volume queries with an error
    // instead of a system dialog that would hold the asking thread until someone clicks it.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Before any window: the taskbar and the notifications take the program's identity.
    win::setProcessAppUserModelId();
    // The installer's step after it makes the Start-menu shortcut: the same identity on it.
    // Handled before anything else starts, so no running client hears of it.
    if (const QStringList early = collectArguments();
        early.size() == 2 && early[0] == QLatin1String(setShortcutIdArgument))
        return win::setShortcutAppUserModelId(early[1].toStdWString()) ? 0 : 1;
#endif
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it
    QApplication::setWindowIcon(programIcon());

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
