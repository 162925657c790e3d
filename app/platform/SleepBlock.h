#pragma once

#include <QObject>
#include <QString>

// Keeps the computer out of sleep while the client has long work under way (the display may
// still turn off), and tells when the computer has come back from sleep or hibernation.
class SleepBlock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepBlock() override = default;

    // Asks the system to stay awake; `reason` is what the system shows where it lists what keeps
    // it awake. Holding while held changes nothing. Where the system offers no such block,
    // nothing is held and nothing fails.
    virtual void hold(const QString& reason) = 0;
    // Lets the system sleep again; nothing happens when nothing is held.
    virtual void release() = 0;

signals:
    // The computer has woken up.
    void resumed();
};
