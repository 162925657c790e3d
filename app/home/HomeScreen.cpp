#include "HomeScreen.h"

#include "AwakeKeeper.h"
#include "DashboardPage.h"
#include "explore/ExploreDialogs.h"
#include "explore/ExplorePage.h"
#include "explore/ExploreQueue.h"
#include "explore/ExploreState.h"
#include "SettingsPage.h"
#include "SideMenu.h"
#include "mining/CounterHistory.h"
#include "mining/DaemonSupervisor.h"
#include "mining/EventNotifier.h"
#include "mining/HistoryChart.h"
#include "mining/StatusPoll.h"
#include "mining/UpdateOffer.h"
#include "platform/FolderPicker.h"
#include "platform/LaunchAtStartup.h"
#include "platform/SleepBlock.h"
#include "platform/Tray.h"
#include "platform/AtomicFile.h"
#include "platform/VolumeSource.h"
#include "platform/WindowManager.h"
#include "shell/ClientApp.h"
#include "shell/FootprintKeeper.h"
#include "ui/LoadingOverlay.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>

namespace {
struct PageClosed {};

// Where the dashboard's cards and rows lead (by position in their lists).
constexpr const char* cardPages[] = {nullptr, "/planet/event", "/crystal/history", "/invitee/list"};
constexpr const char* extraPages[] = {"/planet/event", "/user/invite", nullptr, nullptr};

// A stored switch; absent or of the other type, its default.
bool storedFlag(const PreferenceStore& store, const char* key, bool absent)
{
    try {
        return store.getFlag(QLatin1String(key)).value_or(absent);
    } catch (const PreferenceTypeError&) {
        return absent;
    }
}
} // namespace

HomeScreen::HomeScreen(ClientApp& app) : m_app(app)
{
    setObjectName(QStringLiteral("homeScreen"));
    QPointer<HomeScreen> self(this);
    auto isShown = [self, &app] { return self && app.isShown(self); };
    auto redrawIfAlive = [self] {
        if (self)
            self->redraw();
    };
    Platform& platform = app.platform();

    m_supervisor = new DaemonSupervisor(
        {platform.paths.daemonExecutablePath(), platform.paths.daemonFolder(),
         [&app] { return qMakePair(app.credentials().userName, app.credentials().apiKey); }},
        this);
    // The exit ends every daemon by name: the end of this one must not bring a new start.
    connect(&app, &ClientApp::exiting, m_supervisor, &DaemonSupervisor::stop);
    m_offer = new UpdateOffer({app.preferenceLoader(), platform.runsServiceInstaller, platform.paths.downloadsFolder,
                               {app.config().tls, app.config().serviceLimits.stallMs}, isShown, redrawIfAlive,
                               [&app] { app.overlay().hideBusy(); },
                               [self, &app] {
                                   // Told before the window comes forward, which the system may
                                   // not let it do.
                                   if (self)
                                       self->m_notifier->notify(
                                           {NoticeKind::Update, QStringLiteral("Update ready"),
                                            QStringLiteral("Orvane %1 is ready to install.")
                                                .arg(self->m_offer->offered().version)});
                                   app.windowManager().reveal();
                               },
                               [self](const UpdateAnnouncement& offered) {
                                   if (self)
                                       self->openUpdateDialog(offered);
                               },
                               [self] {
                                   if (self)
                                       self->closeUpdateDialog();
                               }},
                              this);
    m_poll = new StatusPoll({app.service(), *platform.volumes, app.preferenceLoader(), app.credentials(),
                             app.appVersion(), app.records(), *m_supervisor, *m_offer,
                             [&app] { app.overlay().showBusy(); }, [&app] { app.overlay().hideBusy(); },
                             isShown, redrawIfAlive, &app},
                            app.config().pollInterval, this);
    m_explore = new ExploreState({platform.paths.appSupportFolder, platform.paths.daemonExecutablePath(),
                                  platform.paths.homeFolder,
                                  *platform.volumes, *platform.folderPicker, *platform.urlLauncher,
                                  app.preferenceLoader(), isShown, redrawIfAlive,
                                  [&app](const QString& text) { app.overlay().showInfoNotice(text); }},
                                 this);
    m_queue = new ExploreQueue({*m_explore, *platform.volumes, app.preferenceLoader(), isShown, redrawIfAlive}, this);
    // The computer stays awake while planets are created (the queue finding every disk full has
    // none under way) and, with the second switch, while the daemon mines.
    m_awake = new AwakeKeeper({platform.sleepBlock.get(), [this] { return !m_explore->activeDestinations().isEmpty(); },
                               [this] { return m_supervisor->daemonProcess() != nullptr; }},
                              this);
    connect(m_explore, &ExploreState::runLaunched, m_awake, &AwakeKeeper::update);
    connect(m_explore, &ExploreState::activeRunsChanged, m_awake, &AwakeKeeper::update);
    connect(m_supervisor, &DaemonSupervisor::daemonStateChanged, m_awake, &AwakeKeeper::update);
    connect(&app, &ClientApp::exiting, m_awake, &AwakeKeeper::releaseForGood);
    if (SleepBlock* block = platform.sleepBlock.get())
        connect(block, &SleepBlock::resumed, this, &HomeScreen::onResumed);
    connect(m_poll, &StatusPoll::credentialsRejected, this, &HomeScreen::onCredentialsRejected);
    // Full folders may have room again after a poll (planets may have been removed).
    connect(m_poll, &StatusPoll::pollFinished, m_queue, &ExploreQueue::reconsider);
    connect(m_poll, &StatusPoll::pollFinished, this, &HomeScreen::retryAutomaticChoice);
    // The start sequence ends with its first poll: each poll's end gives its memory back.
    connect(m_poll, &StatusPoll::pollFinished, &app.footprint(), &FootprintKeeper::workDone);
    connect(m_explore, &ExploreState::exploreAgainRequested, this, &HomeScreen::askToExploreAgain);
    connect(m_explore, &ExploreState::taskEnded, this, &HomeScreen::notifyWhileHidden);
    // Queued: the launch may come from a question's OK, which this question replaces.
    connect(m_explore, &ExploreState::reserveQuestion, this, &HomeScreen::askAboutReserve, Qt::QueuedConnection);
    m_history = std::make_unique<CounterHistory>(platform.paths.appSupportFolder);
    m_notifier = new EventNotifier({platform.tray.get(), app.preferenceLoader(),
                                    [&app] {
                                        const WindowManager& window = app.windowManager();
                                        return window.isVisible() && !window.isMinimized() && window.isFocused();
                                    }},
                                   this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menu = new SideMenu(platform.paths.assetPath(QStringLiteral("images/logo.png")), this);
    layout->addWidget(m_menu);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    m_dashboard = new DashboardPage(
        app.records(),
        [this](int card) {
            if (cardPages[card])
                m_app.openServicePage(QLatin1String(cardPages[card]));
            else
                showPage(Explore);
        },
        [this](int row) {
            if (extraPages[row])
                m_app.openServicePage(QLatin1String(extraPages[row]));
            else
                showPage(Explore);
        },
        m_pages);
    m_explorePage = new ExplorePage(*m_explore, *m_queue, m_pages);
    m_settings = new SettingsPage(app.appVersion(), m_pages);
    m_pages->addWidget(m_dashboard);
    m_pages->addWidget(m_explorePage);
    m_pages->addWidget(m_settings);
    // The mining line follows the daemon at once, and its running time every minute.
    auto showMiningStatus = [this] { m_dashboard->setMiningStatus(m_supervisor->miningStatusText()); };
    connect(m_supervisor, &DaemonSupervisor::daemonStateChanged, this, showMiningStatus);
    auto* minute = new QTimer(this);
    minute->setInterval(std::chrono::minutes(1));
    minute->setTimerType(Qt::VeryCoarseTimer);
    connect(minute, &QTimer::timeout, this, showMiningStatus);
    minute->start();
    showMiningStatus();
    connect(m_menu, &SideMenu::pageChosen, this, [this](int page) { showPage(Page(page)); });
    connect(m_explorePage, &ExplorePage::browseClicked, this, [this] { browseTemporaryFolder(); });
    connect(m_settings, &SettingsPage::launchAtStartupToggled, this, &HomeScreen::setLaunchAtStartup);
    connect(m_settings, &SettingsPage::keepAwakeWhileCreatingToggled, this, [this](bool on) {
        storeKeepAwake(PrefKey::keepAwakeWhileCreating, on);
        m_awake->setWhileCreating(on);
    });
    connect(m_settings, &SettingsPage::keepAwakeWhileMiningToggled, this, [this](bool on) {
        storeKeepAwake(PrefKey::keepAwakeWhileMining, on);
        m_awake->setWhileMining(on);
    });
    connect(m_settings, &SettingsPage::checkUpdateClicked, this, [this] { m_poll->checkForUpdateNow(); });
    connect(m_settings, &SettingsPage::signOutClicked, this, &HomeScreen::signOut);
    connect(m_settings, &SettingsPage::flagToggled, this, &HomeScreen::onFlagToggled);
    connect(m_settings, &SettingsPage::clearHistoryClicked, this, [this] {
        m_history->clear();
        m_dashboard->showHistory({});
    });
    connect(m_dashboard->history(), &HistoryChart::exportClicked, this, [this] { exportHistory(); });
    wireNotifications();
    showPage(Dashboard);
    redraw();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { runStartSequence(); });
}

HomeScreen::~HomeScreen()
{
    // What the parts still report while they end must not reach a page that is going away.
    for (QObject* part : {static_cast<QObject*>(m_supervisor), static_cast<QObject*>(m_explore),
                          static_cast<QObject*>(m_poll), static_cast<QObject*>(m_offer)})
        disconnect(part, nullptr, this, nullptr);
    // Disposal: the sleep block, the timer and the queue first, then every process this page
    // started; nothing waits.
    m_awake->releaseForGood();
    m_poll->stopTimer();
    m_queue->halt();
    m_explore->stopAll();
    m_supervisor->stop();
    delete m_dialog;
    delete m_question;
}

void HomeScreen::showPage(Page page)
{
    m_pages->setCurrentIndex(page);
    m_menu->setCurrent(page);
}

HomeScreen::Page HomeScreen::shownPage() const
{
    return Page(m_pages->currentIndex());
}

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToWidth();
}

void HomeScreen::fitToWidth()
{
    // The breakpoints follow the window, which the home screen fills.
    const int width = window()->width();
    m_menu->setCompact(width < compactMenuBelow);
    m_dashboard->setWide(width >= DashboardPage::wideFrom);
}

QCoro::Task<> HomeScreen::runStartSequence()
{
    QPointer<HomeScreen> self(this);
    ClientApp& app = m_app;
    // The client itself may be gone when a wait ends (it outlives its pages, not its waits).
    QPointer<LoadingOverlay> overlay(&app.overlay());
    overlay->showBusy();
    bool wasFirst = false;
    try {
        LaunchAtStartup& launch = *app.platform().launchAtStartup;
        launch.setup(app.platform().package.appName, QCoreApplication::applicationFilePath());
        PreferenceStore& store = app.openPreferences();
        wasFirst = store.getFlag(QLatin1String(PrefKey::isFirst)).value_or(true);
        if (wasFirst) {
            store.setFlag(QLatin1String(PrefKey::isFirst), false);
            m_launchAtStartup = true;
            launch.enable();
        } else {
            m_launchAtStartup = launch.isEnabled();
            // Written afresh: an entry of an earlier version lacks the argument that keeps the
            // window in the tray, and the program may have moved.
            if (m_launchAtStartup)
                launch.enable();
        }
        if (const std::optional<QString> last = store.getText(QLatin1String(PrefKey::lastTempPath)))
            m_explore->setTemporaryPath(*last);
        m_queue->loadSettings();
        m_awake->setWhileCreating(storedFlag(store, PrefKey::keepAwakeWhileCreating, true));
        m_awake->setWhileMining(storedFlag(store, PrefKey::keepAwakeWhileMining, false));
        m_history->setEnabled(storedFlag(store, PrefKey::keepHistory, true));
        m_dashboard->showHistory(m_history->rows());
        co_await m_explore->loadDirectoryConfig();
        if (!self)
            throw PageClosed();
        co_await m_explore->countLocalPlanets();
        if (!self)
            throw PageClosed();
        // Under way beside the first poll, and waited for after it with the busy overlay still
        // up: a disk that answers late must not be left out of a choice that stays made, and the
        // first start's question needs its folders.
        QCoro::Task<> choice = m_explore->autoSelectDirectories();
        if (!app.isShown(self))
            throw PageClosed();
        redraw();
        co_await m_poll->runStatusPoll(true);
        co_await std::move(choice);
        if (!self)
            throw PageClosed();
    } catch (...) {
        // A step failed or the page closed: the later steps stay undone, but the window is
        // never left blocked.
    }
    if (overlay)
        overlay->hideBusy();
    if (!self || !app.isShown(self))
        co_return;
    if (wasFirst && !m_explore->temporaryPath().isEmpty() && m_explore->destination())
        askToStartExploring();
    // With "Keep exploring" on, creating planets resumes by itself once the first poll is over.
    m_queue->start();
    m_poll->startTimer();
    m_startFinished = true;
    app.footprint().startDone();
}

void HomeScreen::retryAutomaticChoice()
{
    // A choice made at the start while some disk had not answered is made again after each
    // later poll, until it had every answer or there is nothing left to fill.
    if (!m_startFinished || m_autoChoiceRunning || !m_explore->autoChoiceLacksAnswers())
        return;
    [](QPointer<HomeScreen> self) -> QCoro::Task<> {
        self->m_autoChoiceRunning = true;
        co_await self->m_explore->autoSelectDirectories();
        if (!self)
            co_return;
        self->m_autoChoiceRunning = false;
        if (self->m_app.isShown(self))
            self->redraw();
    }(this);
}

void HomeScreen::redraw()
{
    m_dashboard->refresh();
    m_explorePage->refresh();
    m_settings->setLaunchAtStartup(m_launchAtStartup);
    m_settings->setKeepAwake(m_awake->whileCreating(), m_awake->whileMining());
    try {
        const PreferenceStore& store = m_app.openPreferences();
        for (const auto& [key, absent] : SettingsPage::storedFlags())
            m_settings->setFlag(key, storedFlag(store, key, absent));
    } catch (const std::exception&) {
        // The switches keep what they show.
    }
}

void HomeScreen::wireNotifications()
{
    connect(m_poll, &StatusPoll::countersAccepted, this, &HomeScreen::onCountersAccepted);
    connect(m_poll, &StatusPoll::serviceAnswered, m_notifier, &EventNotifier::serviceAnswered);
    connect(m_supervisor, &DaemonSupervisor::daemonStateChanged, this, [this] {
        const DaemonSupervisor::MiningState state = m_supervisor->miningState();
        // A pending start follows only an end the client did not ask for.
        m_notifier->miningChanged(state == DaemonSupervisor::MiningState::Running,
                                  state == DaemonSupervisor::MiningState::Ended && m_supervisor->restartPending(),
                                  m_supervisor->miningStatusText());
    });
    connect(m_queue, &ExploreQueue::everyFolderFull, this, [this] {
        m_notifier->notify({NoticeKind::Exploring, QStringLiteral("Every disk is full"),
                            QStringLiteral("Keep exploring has filled every listed disk.")});
    });
    connect(&m_app.windowManager(), &WindowManager::focusGained, m_notifier, &EventNotifier::dropWaiting);
    if (Tray* tray = m_app.platform().tray.get())
        connect(tray, &Tray::messageClicked, this, &HomeScreen::openNotifiedPage);
}

void HomeScreen::openNotifiedPage()
{
    m_app.windowManager().reveal();
    switch (m_notifier->lastShown().value_or(NoticeKind::Crystals)) {
    case NoticeKind::Exploring:
        showPage(Explore);
        break;
    case NoticeKind::Update:
        // The offer is its dialog, over whatever page is shown.
        if (m_dialog)
            m_dialog->raise();
        break;
    default:
        showPage(Dashboard);
    }
}

void HomeScreen::onCountersAccepted(const QStringList& before, const QStringList& after)
{
    m_notifier->countersChanged(before, after);
    m_history->record(after);
    // Drawn again at each answer, new row or not: the days move on.
    m_dashboard->showHistory(m_history->rows());
}

void HomeScreen::onFlagToggled(const char* key, bool on)
{
    try {
        m_app.openPreferences().setFlag(QLatin1String(key), on);
    } catch (const std::exception&) {
        // The switch still holds for this run where it is read from memory.
    }
    if (qstrcmp(key, PrefKey::keepHistory) == 0)
        m_history->setEnabled(on);
}

QCoro::Task<> HomeScreen::exportHistory()
{
    QPointer<HomeScreen> self(this);
    ClientApp& app = m_app;
    const QString folder = app.platform().paths.downloadsFolder.isEmpty() ? app.platform().paths.homeFolder
                                                                           : app.platform().paths.downloadsFolder;
    const std::optional<QString> path =
        co_await app.platform().folderPicker->pickSaveFile(QDir(folder).filePath(QLatin1String(CounterHistory::fileName)));
    if (!self || !path)
        co_return;
    if (!writeFileAtomically(*path, CounterHistory::format(m_history->rows())) && app.isShown(this))
        app.overlay().showErrorNotice(QStringLiteral("The history could not be saved to %1.").arg(*path));
}

QCoro::Task<> HomeScreen::browseTemporaryFolder()
{
    QPointer<HomeScreen> self(this);
    const std::optional<QString> picked = co_await m_app.platform().folderPicker->pickFolder();
    if (!self || !picked)
        co_return;
    m_explore->setTemporaryPath(*picked);
    try {
        m_app.openPreferences().setText(QLatin1String(PrefKey::lastTempPath), *picked);
    } catch (const std::exception&) {
    }
    if (m_app.isShown(this))
        redraw();
}

void HomeScreen::setLaunchAtStartup(bool on)
{
    m_launchAtStartup = on;
    LaunchAtStartup& launch = *m_app.platform().launchAtStartup;
    const bool done = on ? launch.enable() : launch.disable();
    if (done && m_app.isShown(this))
        redraw();
}

void HomeScreen::storeKeepAwake(const char* key, bool on)
{
    try {
        m_app.openPreferences().setFlag(QLatin1String(key), on);
    } catch (const std::exception&) {
        // The switch still holds for this run.
    }
}

void HomeScreen::onResumed()
{
    // After a wake the daemon may have lost its connection or ended meanwhile: an ended one starts
    // again at once, and the service hears from the client now rather than at the next tick, which
    // comes a full interval after this poll. Before the start sequence's end, its own poll is
    // still to come.
    m_supervisor->restartNow();
    if (!m_startFinished)
        return;
    m_poll->startTimer();
    m_poll->runStatusPoll(false);
}

void HomeScreen::signOut()
{
    try {
        PreferenceStore& store = m_app.openPreferences();
        store.setText(QLatin1String(PrefKey::userName), QString());
        store.setText(QLatin1String(PrefKey::apiKey), QString());
    } catch (const std::exception&) {
        // Signing out still ends this session; only the stored sign-in survives.
    }
    if (m_app.isShown(this))
        m_app.pop(this); // disposes this page
}

void HomeScreen::openQuestion(const char* title, const QString& text, std::function<void()> onOk, bool closeOnOk)
{
    // One question at a time: a newer one replaces the one still open.
    if (m_question)
        m_question->close();
    auto* dialog = new QuestionDialog(QLatin1String(title), text, this);
    connect(dialog, &QuestionDialog::okClicked, this, [dialog, onOk = std::move(onOk), closeOnOk] {
        onOk();
        if (closeOnOk)
            dialog->close();
    });
    m_question = dialog;
    dialog->open();
}

void HomeScreen::notifyWhileHidden(const QString& label, bool ok)
{
    // With the window in sight the row itself tells; out of sight, the tray does.
    if (ok)
        m_notifier->notify({NoticeKind::Exploring, QStringLiteral("Planet finished"), label});
    else
        m_notifier->notify({NoticeKind::Exploring, QStringLiteral("Exploring failed"),
                            label.isEmpty() ? QStringLiteral("A task ended with an error.") : label});
}

void HomeScreen::askToStartExploring()
{
    openQuestion(ExploreDialogs::startTitle, ExploreDialogs::startText, [this] {
        showPage(Explore);
        if (m_question)
            m_question->close();
        m_explore->startExploreTask();
    }, false);
}

void HomeScreen::askAboutReserve(const QString& text)
{
    if (!m_app.isShown(this))
        return;
    // OK starts the run after all, and closes the question.
    openQuestion(ExploreState::reserveTitle, text, [this] { m_explore->startExploreTask(true); }, true);
}

void HomeScreen::askToExploreAgain()
{
    // While the queue is on, the next run follows without a question.
    if (!m_app.isShown(this) || m_queue->isOn())
        return;
    // OK starts the next run and leaves the question open.
    openQuestion(ExploreDialogs::againTitle, ExploreDialogs::againText, [this] { m_explore->startExploreTask(); }, false);
}

void HomeScreen::openUpdateDialog(const UpdateAnnouncement& announcement)
{
    closeUpdateDialog();
    m_dialog = new UpdateDialog(announcement, m_offer->runsInstaller(), window());
    connect(m_dialog, &UpdateDialog::skipClicked, m_offer, &UpdateOffer::skip);
    connect(m_dialog, &UpdateDialog::laterClicked, m_offer, &UpdateOffer::later);
    connect(m_dialog, &UpdateDialog::updateNowClicked, m_offer, [this] { installUpdate(); });
    m_dialog->open();
}

QCoro::Task<> HomeScreen::installUpdate()
{
    QPointer<HomeScreen> self(this);
    const InstallerRun run = co_await m_offer->installUpdate();
    if (self && m_dialog && run.refusal)
        m_dialog->showRefusal(*run.refusal);
}

void HomeScreen::closeUpdateDialog()
{
    // Hidden directly: closing would go through the dialog's own "Later".
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater(); // we may be inside one of its buttons' signals
        m_dialog = nullptr;
    }
}

void HomeScreen::onCredentialsRejected()
{
    ClientApp& app = m_app;
    if (!app.isShown(this))
        return;
    app.pop(this); // disposes this page
    app.overlay().showErrorNotice(QString::fromLatin1(StatusPoll::invalidCredentials));
}
