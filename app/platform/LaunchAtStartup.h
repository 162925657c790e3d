#pragma once

#include <QString>

// The current user's start-at-log-on entry, named after the application.
class LaunchAtStartup {
public:
    virtual ~LaunchAtStartup() = default;
    virtual void setup(const QString& appName, const QString& programPath) = 0;
    virtual bool enable() = 0;
    virtual bool disable() = 0;
    virtual bool isEnabled() const = 0;
};
