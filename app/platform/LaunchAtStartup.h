#pragma once

#include <QString>

// The current user's start-at-log-on entry, named after the application. It starts the program
// with `startArgument`: a client started at log-on waits in the tray.
class LaunchAtStartup {
public:
    static constexpr char startArgument[] = "--background";

    virtual ~LaunchAtStartup() = default;
    virtual void setup(const QString& appName, const QString& programPath) = 0;
    // Writes the entry afresh (an entry of an earlier version is replaced) and clears any mark of
    // the desktop's own start-up settings that turned it off.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
    // Whether the entry is there and would start the program at the next log-on.
    virtual bool isEnabled() const = 0;
};
