#pragma once

#include <QCoroTask>
#include <QString>

// System-wide actions the client takes outside its own processes. Each waits for what it asks
// of the system without holding up the event loop.
class SystemCommands {
public:
    virtual ~SystemCommands() = default;
    // Ends every process of this user whose executable is the daemon, and waits until they are
    // gone. False when the system could not be asked; the client then stays up.
    virtual QCoro::Task<bool> endAllDaemons() = 0;
    // Sets the disk idle time-out to never, on mains and on battery power. Throws when the
    // system program cannot be started.
    virtual QCoro::Task<> relaxDiskTimeout() = 0;
};
