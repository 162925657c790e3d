/*
 * Builds the dashboard page and connects the supervisor, the update offer and the status poll
 * behind it. The constructor only queues the start sequence, which prepares the preferences,
 * awaits a first poll and then starts the repeating timer if the page is still shown. The offer
 * opens and closes the update dialog through callbacks, and the dialog's buttons report back to
 * the offer. Rejected credentials pop the page, whose destructor stops the timer before the
 * supervisor.
 */
#include "HomeScreen.h"

#include "mining/AccountRecords.h"
#include "mining/DaemonSupervisor.h"
#include "mining/StatusPoll.h"
#include "mining/UpdateDialog.h"
#include "mining/UpdateOffer.h"
#include "platform/WindowManager.h"
#include "platform/LaunchAtStartup.h"
#include "platform/VolumeSource.h"
#include "shell/ClientApp.h"
#include "ui/LoadingOverlay.h"

#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

HomeScreen::HomeScreen(ClientApp& app) : m_app(app)
{
    setObjectName(QString::fromLatin1("homeScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QString::fromLatin1("Dashboard"), this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    heading->setFont(font);
    layout->addWidget(heading);
    m_counters = new QLabel(this);
    m_counters->setObjectName(QString::fromLatin1("counterSummary"));
    layout->addWidget(m_counters);
    auto* checkUpdate = new QPushButton(QString::fromLatin1("Check Update"), this);
    checkUpdate->setObjectName(QString::fromLatin1("checkUpdateButton"));
    layout->addWidget(checkUpdate, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The supervisor and the offer must exist before the poll, which is built with references to
    // both. The lambda reads the user name and key at each call instead of fixing them here.
    m_supervisor = new DaemonSupervisor(
        {app.platform().paths.daemonExecutablePath(), app.platform().paths.daemonFolder(),
         [&app] { return qMakePair(app.credentials().userName, app.credentials().apiKey); }},
        this);
    // The callbacks below test this pointer before they touch the page, so a late call after its
    // destruction does nothing.
    QPointer<HomeScreen> self(this);
    auto isShown = [self, &app] { return self && app.isShown(self); };
    auto redrawIfAlive = [self] {
        if (self)
            self->redraw();
    };
    m_offer = new UpdateOffer({app.preferenceLoader(),
                               app.platform().paths.downloadsFolder,
                               {app.config().tls, app.config().serviceLimits.stallMs},
                               isShown,
                               redrawIfAlive,
                               [&app] { app.overlay().hideBusy(); },
                               [&app] { app.windowManager().reveal(); },
                               [self](const UpdateAnnouncement& offered) {
                                   if (self)
                                       self->openUpdateDialog(offered);
                               },
                               [self] {
                                   if (self)
                                       self->closeUpdateDialog();
                               }},
                              this);
    m_poll = new StatusPoll({app.service(), *app.platform().volumes, app.preferenceLoader(),
                             app.credentials(), app.appVersion(), app.records(), *m_supervisor,
                             *m_offer, [&app] { app.overlay().showBusy(); },
                             [&app] { app.overlay().hideBusy(); }, isShown, redrawIfAlive},
                            app.config().pollInterval, this);
    connect(checkUpdate, &QPushButton::clicked, this, [this] { m_poll->checkForUpdateNow(); });
    connect(m_poll, &StatusPoll::credentialsRejected, this, &HomeScreen::onCredentialsRejected);
    redraw();
    // A zero timer runs the sequence from the event loop, after the constructor has returned; with
    // this page as context, it is dropped if the page dies first.
    QTimer::singleShot(0, this, [this] { runStartSequence(); });
}

HomeScreen::~HomeScreen()
{
    // Disposal: the timer first, then every process this page started; nothing waits.
    m_poll->stopTimer();
    m_supervisor->stop();
    // The offer belongs to this page.
    delete m_dialog;
}

QCoro::Task<> HomeScreen::runStartSequence()
{
    // The page can be destroyed while the coroutine waits. Afterwards only the locals self and app
    // may be used until self has been checked, because m_app would be read through a dead object.
    QPointer<HomeScreen> self(this);
    ClientApp& app = m_app;
    app.overlay().showBusy();
    try {
        LaunchAtStartup& launch = *app.platform().launchAtStartup;
        launch.setup(app.platform().package.appName, QCoreApplication::applicationFilePath());
        PreferenceStore& store = app.openPreferences();
        // A missing flag counts as a first run. It is cleared at once, so later starts skip
        // enable() and leave the user's own choice alone.
        if (store.getFlag(QLatin1String(PrefKey::isFirst)).value_or(true)) {
            store.setFlag(QLatin1String(PrefKey::isFirst), false);
            launch.enable();
        }
        if (!self)
            co_return;
        redraw();
        co_await m_poll->runStatusPoll(true);
    } catch (const std::exception&) {
        // A step failed: the later steps stay undone, but the window is never left blocked.
    }
    // Reached after success, failure or the loss of the page, so it goes through the local app and
    // comes before the check.
    app.overlay().hideBusy();
    if (!self || !app.isShown(self))
        co_return;
    m_poll->startTimer();
    // Also set when a step above threw, as long as the page is still shown: it means the sequence
    // is over, not that it succeeded.
    m_startFinished = true;
}

void HomeScreen::redraw()
{
    QStringList lines;
    for (const CounterCard& card : m_app.records().accountCounters)
        lines << card.title + QString::fromLatin1(": ") + card.valueText;
    m_counters->setText(lines.join(u'\n'));
}

void HomeScreen::openUpdateDialog(const UpdateAnnouncement& announcement)
{
    // Closing the previous dialog first keeps at most one open.
    closeUpdateDialog();
    // The parent is the top-level window, so the dialog does not go away with the page's children;
    // the destructor deletes it explicitly.
    m_dialog = new UpdateDialog(announcement, window());
    connect(m_dialog, &UpdateDialog::skipClicked, m_offer, &UpdateOffer::skip);
    connect(m_dialog, &UpdateDialog::laterClicked, m_offer, &UpdateOffer::later);
    connect(m_dialog, &UpdateDialog::updateNowClicked, m_offer, [this] { m_offer->installUpdate(); });
    m_dialog->open();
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
    // Copied to a local because the notice is shown after the pop, when m_app no longer exists.
    ClientApp& app = m_app;
    if (!app.isShown(this))
        return;
    app.pop(this); // disposes this page
    app.overlay().showErrorNotice(QString::fromLatin1(StatusPoll::invalidCredentials));
}
