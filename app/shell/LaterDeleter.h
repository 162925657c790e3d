#pragma once

#include <QObject>

// Owns a QObject that may still be inside one of its own signals when the owner lets go: it is
// released with deleteLater(). Used for network managers and replies held in a chain of steps.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
