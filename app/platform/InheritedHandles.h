#pragma once

class QProcess;

// Call last before QProcess::start, after every other start-up modifier is set: on Windows the
// child then inherits only the standard handles it is started with (the pipes Qt makes, or one
// handed over in their place), not every inheritable handle the client holds at that moment.
// Elsewhere nothing to do: the client opens its descriptors close-on-exec.
void limitInheritedHandles(QProcess& process);
