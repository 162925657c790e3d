#include "InheritedHandles.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include "win/ChildHandles.h"

#include <memory>
#endif

void limitInheritedHandles(QProcess& process)
{
#ifdef Q_OS_WIN
    // Qt passes bInheritHandles=TRUE with the standard handles in the startup information; the
    // list goes on top of whatever the earlier modifiers did to those. It lives as long as the
    // modifier, so it is still there when Qt calls CreateProcess right after it.
    const QProcess::CreateProcessArgumentModifier earlier =
        process.createProcessArgumentsModifier();
    auto list = std::make_shared<win::ChildHandleList>();
    process.setCreateProcessArgumentsModifier(
        [earlier, list](QProcess::CreateProcessArguments* arguments) {
            if (earlier)
                earlier(arguments);
            list->limit(arguments->startupInfo, arguments->inheritHandles, arguments->flags);
        });
#else
    Q_UNUSED(process);
#endif
}
