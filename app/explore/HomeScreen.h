#pragma once

#include "mining/UpdateDialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class ClientApp;
class DaemonSupervisor;
class QLabel;
class StatusPoll;
class UpdateOffer;

// The page shown after sign-in. It brings mining up (status poll, mining daemon) and ends every
// process it started when it is closed.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(ClientApp& app);
    ~HomeScreen() override;

    StatusPoll& statusPoll() const { return *m_poll; }
    DaemonSupervisor& supervisor() const { return *m_supervisor; }
    UpdateOffer& updateOffer() const { return *m_offer; }
    UpdateDialog* updateDialog() const { return m_dialog; }
    bool startFinished() const { return m_startFinished; }

private:
    QCoro::Task<> runStartSequence();
    void redraw();
    void onCredentialsRejected();
    void openUpdateDialog(const UpdateAnnouncement& announcement);
    void closeUpdateDialog();

    ClientApp& m_app;
    DaemonSupervisor* m_supervisor;
    UpdateOffer* m_offer;
    StatusPoll* m_poll;
    QPointer<UpdateDialog> m_dialog;
    QLabel* m_counters;
    bool m_startFinished = false;
};
