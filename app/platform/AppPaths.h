#pragma once

#include <QString>

// Where the client finds its own files and keeps the user's. Built once at start; tests build
// one over temporary folders.
struct AppPaths {
    QString programFolder;    // folder of the running `orvane`, symbolic links resolved
    QString appSupportFolder; // per-user folder of "config.yaml" and the preference file
    QString downloadsFolder;  // empty when the platform reports none
    QString homeFolder;       // the user's home (Linux): where first-run folders go on a volume the user cannot write to

    // Linux: the XDG data folder. Windows builds its paths from the known folders instead.
    static AppPaths forRunningProgram();

    QString assetsFolder() const;              // <program>/data/tessel_assets
    QString assetPath(const QString& relative) const;
    QString daemonExecutablePath() const;
    QString daemonFolder() const;
};

// The executable suffix of this platform ("" or ".exe").
QString executableSuffix();
