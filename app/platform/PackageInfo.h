#pragma once

#include <QString>

// What the running program says about itself: its version and names.
struct PackageInfo {
    QString version;     // the product version before any "+"
    QString appName;     // "Orvane"
    QString packageName; // "orvane"

    static PackageInfo ofRunningProgram();
};
