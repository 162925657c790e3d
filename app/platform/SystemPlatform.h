#pragma once

#include "Platform.h"

#include <QString>

// Has the system start the client again, with `argument`, when it ends by a crash, a hang or an
// update (Windows). Linux has no such service: nothing is registered.
void registerRestart(const QString& argument);
