#pragma once

#include "TaskEta.h"

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringView>

// One planet-creation run as the task list shows it.
struct ExploreTask {
    static constexpr char ok[] = "ok";
    static constexpr char error[] = "error";

    quint64 run = 0;     // identifies the run's output lines
    QString status;      // empty while running, then "ok" or "error"
    QString label;       // the planet's identifier once the daemon has reported it
    double progress = 0; // 0..1
    QString destination; // where the planet goes, for the open button
    QPointer<QProcess> process;
    TaskEta eta;         // rate and time left, from the progress updates over time

    // Takes in one line of the daemon's output: "ID: " names the planet, "Progress update: "
    // moves the bar (kept within 0..1; a malformed number changes nothing). True on a change.
    bool applyOutputLine(QStringView line);
};
