#pragma once

#include <QCoroTask>
#include <QWidget>

class ClientApp;
class DaemonSupervisor;
class QLabel;
class StatusPoll;

// The page shown after sign-in. It brings mining up (status poll, mining daemon) and ends every
// process it started when it is closed.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(ClientApp& app);
    ~HomeScreen() override;

    StatusPoll& statusPoll() const { return *m_poll; }
    DaemonSupervisor& supervisor() const { return *m_supervisor; }
    bool startFinished() const { return m_startFinished; }

private:
    QCoro::Task<> runStartSequence();
    void redraw();
    void onCredentialsRejected();

    ClientApp& m_app;
    DaemonSupervisor* m_supervisor;
    StatusPoll* m_poll;
    QLabel* m_counters;
    bool m_startFinished = false;
};
