#pragma once

#include "platform/VolumeInfo.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

class DaemonSupervisor;
class PreferenceLoader;
class ServiceClient;
class VolumeSource;
struct AccountRecords;
struct Credentials;
class UpdateOffer;

// The sum over the file systems (each counted once, however many volumes name it; none unfit
// for planets or without figures) of whole planets that fit in each one's free space;
// remainders of different file systems are not pooled.
qint64 freePlanetSlots(const VolumeList& volumes);

// The report to the service every ten minutes: version, credentials and free space out;
// rejection, mining endpoint, counters and update announcement back.
class StatusPoll : public QObject {
    Q_OBJECT
public:
    static constexpr char invalidCredentials[] = "Invalid Credentials";

    struct Context {
        ServiceClient& service;
        VolumeSource& volumes;
        PreferenceLoader& preferences;
        Credentials& credentials;
        const QString& appVersion;
        AccountRecords& records;
        DaemonSupervisor& supervisor;
        UpdateOffer& offer;
        std::function<void()> showBusy;
        std::function<void()> hideBusy;
        // The home screen: whether it is still shown, and its redraw.
        std::function<bool()> isShown;
        std::function<void()> redraw;
        // The owner of the process-wide values above (preferences, credentials, records): an
        // answer that comes after the home screen closed is still read while it lives.
        QPointer<QObject> processWide;
    };

    StatusPoll(Context context, std::chrono::milliseconds interval, QObject* parent = nullptr);

    QCoro::Task<> runStatusPoll(bool dismissLoading = false);
    // "Check Update": forgets the skipped version and polls under the busy overlay.
    QCoro::Task<> checkForUpdateNow();
    void startTimer();
    void stopTimer();
    bool timerActive() const { return m_timer.isActive(); }
    int completedPolls() const { return m_completed; }

signals:
    // The stored credentials have been cleared: the home screen must close.
    void credentialsRejected();
    // A poll ended its own steps (accepted, rejected or failed).
    void pollFinished();
    // An accepted answer set the four counters (online planets, critical events, crystals,
    // invitees): their texts before and after.
    void countersAccepted(const QStringList& before, const QStringList& after);
    // The service answered the poll's request, or not (no connection, a time-out, no JSON).
    void serviceAnswered(bool answered);

private:
    Context m_context;
    QTimer m_timer;
    int m_completed = 0;
};
