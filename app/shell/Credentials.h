#pragma once

#include <QString>

// The credentials of the current run, in memory only.
struct Credentials {
    QString userName;
    QString apiKey;
};
