#pragma once

#include "explore/ExploreDialogs.h"
#include "mining/UpdateDialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class AwakeKeeper;
class ClientApp;
class CounterHistory;
class EventNotifier;
class DaemonSupervisor;
class DashboardPage;
class ExplorePage;
class ExploreQueue;
class ExploreState;
class QStackedWidget;
class SettingsPage;
class SideMenu;
class StatusPoll;
class UpdateOffer;

// The page shown after sign-in: the menu and the Dashboard, Explore and Settings pages. It brings
// mining and exploring up, and ends every process it started when it is closed.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    // The values follow the order of the entries in SideMenu.cpp: Explore is 1 here and its button
    // has id 1 there. Reorder both together.
    enum Page { Dashboard, Explore, Settings };
    static constexpr int compactMenuBelow = 600;

    explicit HomeScreen(ClientApp& app);
    ~HomeScreen() override;

    void showPage(Page page);
    Page shownPage() const;

    StatusPoll& statusPoll() const { return *m_poll; }
    DaemonSupervisor& supervisor() const { return *m_supervisor; }
    UpdateOffer& updateOffer() const { return *m_offer; }
    ExploreState& explore() const { return *m_explore; }
    ExploreQueue& queue() const { return *m_queue; }
    AwakeKeeper& awake() const { return *m_awake; }
    UpdateDialog* updateDialog() const { return m_dialog; }
    QuestionDialog* questionDialog() const { return m_question; }
    SideMenu& menu() const { return *m_menu; }
    DashboardPage& dashboard() const { return *m_dashboard; }
    EventNotifier& notifier() const { return *m_notifier; }
    CounterHistory& history() const { return *m_history; }
    bool startFinished() const { return m_startFinished; }
    bool launchAtStartup() const { return m_launchAtStartup; }

    QCoro::Task<> browseTemporaryFolder();
    // "Export…": the history as CSV where the user chooses.
    QCoro::Task<> exportHistory();
    void setLaunchAtStartup(bool on);
    void signOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> runStartSequence();
    void redraw();
    void retryAutomaticChoice();
    QCoro::Task<> installUpdate();
    void fitToWidth();
    void onCredentialsRejected();
    void onResumed();
    void storeKeepAwake(const char* key, bool on);
    void openUpdateDialog(const UpdateAnnouncement& announcement);
    void closeUpdateDialog();
    void askToStartExploring();
    void askToExploreAgain();
    void askAboutReserve(const QString& text);
    void notifyWhileHidden(const QString& label, bool ok);
    void wireNotifications();
    void openNotifiedPage();
    void onCountersAccepted(const QStringList& before, const QStringList& after);
    void onFlagToggled(const char* key, bool on);
    void openQuestion(const char* title, const QString& text, std::function<void()> onOk, bool closeOnOk);

    ClientApp& m_app;
    DaemonSupervisor* m_supervisor;
    UpdateOffer* m_offer;
    StatusPoll* m_poll;
    ExploreState* m_explore;
    ExploreQueue* m_queue;
    AwakeKeeper* m_awake;
    std::unique_ptr<CounterHistory> m_history;
    EventNotifier* m_notifier;
    SideMenu* m_menu;
    QStackedWidget* m_pages;
    DashboardPage* m_dashboard;
    ExplorePage* m_explorePage;
    SettingsPage* m_settings;
    QPointer<UpdateDialog> m_dialog;
    QPointer<QuestionDialog> m_question;
    bool m_launchAtStartup = false;
    bool m_startFinished = false;
    bool m_autoChoiceRunning = false;
};
