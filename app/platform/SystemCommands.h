#pragma once

#include <QString>

// System-wide actions the client takes outside its own processes.
class SystemCommands {
public:
    virtual ~SystemCommands() = default;
    // Ends every process of this user whose executable is the daemon, and waits until they are
    // gone. False when the system could not be asked; the client then stays up.
    virtual bool endAllDaemons() = 0;
    // Sets the disk idle time-out to never, on mains and on battery power. Throws when the
    // system program cannot be started.
    virtual void relaxDiskTimeout() = 0;
};
