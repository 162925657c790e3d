#include "SignInPage.h"

#include "WindowBehaviour.h"

#include "ClientApp.h"
#include "FootprintKeeper.h"
#include "NewsChecker.h"
#include "PicturePanel.h"
#include "SignInForm.h"
#include "platform/KeySealer.h"
#include "platform/SystemCommands.h"
#include "ui/LoadingOverlay.h"

#include <QBoxLayout>
#include <QCoroFuture>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace {

// Built outside the coroutines: GCC 12 miscompiles initializer lists inside them.
RequestMembers signInMembers(const Credentials& credentials)
{
    return {{QStringLiteral("username"), credentials.userName},
            {QStringLiteral("apikey"), credentials.apiKey}};
}

// Asks the service about the credentials and lifts the busy overlay; none when the answer
// cannot be judged (no connection, not JSON, not an object).
QCoro::Task<std::optional<nlohmann::json>> requestSignIn(ClientApp& app, Credentials credentials)
{
    std::optional<nlohmann::json> answer;
    try {
        answer = co_await app.service().postJson(QString::fromLatin1("/api/signin"),
                                                 signInMembers(credentials));
    } catch (const ServiceError&) {
    }
    app.overlay().hideBusy();
    if (answer && !answer->is_object())
        answer.reset();
    co_return answer;
}

} // namespace

SignInPage::SignInPage(ClientApp& app) : m_app(app)
{
    setObjectName(QString::fromLatin1("signInPage"));
    m_form = new SignInForm;
    // The form scrolls when the window is too low for it, so it never runs under the picture.
    m_formArea = new QScrollArea(this);
    m_formArea->setObjectName(QString::fromLatin1("formArea"));
    m_formArea->setWidgetResizable(true);
    m_formArea->setFocusPolicy(Qt::NoFocus); // Tab goes to the fields; the area follows the focus
    m_formArea->setFrameShape(QFrame::NoFrame);
    m_formArea->setWidget(m_form);
    m_picture = new PicturePanel(app.platform().paths.assetPath(QString::fromLatin1("images/bg.webp")),
                                 app.platform().paths.assetPath(QString::fromLatin1("images/logo.png")), this);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    arrange(false);
    m_news = new NewsChecker(app, *this, app.config().newsInterval, this);

    connect(m_form, &SignInForm::signInRequested, this, [this] { signIn(); });
    connect(m_form, &SignInForm::applyRequested, this, &SignInPage::openApplyPage);
    connect(this, &SignInPage::startFinished, &app.footprint(), &FootprintKeeper::workDone);
    // The rest of the start runs once the first frame is up.
    QTimer::singleShot(0, this, &SignInPage::start);
}

SignInPage::~SignInPage() = default;

void SignInPage::arrange(bool narrow)
{
    m_narrow = narrow;
    m_layout->removeWidget(m_formArea);
    m_layout->removeWidget(m_picture);
    if (narrow) {
        m_layout->setDirection(QBoxLayout::TopToBottom);
        m_layout->addWidget(m_picture, 0);
        m_layout->addWidget(m_formArea, 1);
        m_picture->setFixedHeight(qRound(height() * 0.4));
        m_picture->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_layout->setDirection(QBoxLayout::LeftToRight);
        m_layout->addWidget(m_formArea, 1);
        m_layout->addWidget(m_picture, 1);
        m_picture->setMinimumHeight(0);
        m_picture->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void SignInPage::resizeEvent(QResizeEvent* event)
{
    const bool narrow = event->size().width() <= narrowWidth;
    if (narrow != m_narrow)
        arrange(narrow);
    else if (narrow)
        m_picture->setFixedHeight(qRound(event->size().height() * 0.4));
    QWidget::resizeEvent(event);
}

void SignInPage::start()
{
    m_app.appVersion() = m_app.platform().package.version;
    if (m_app.platform().tray)
        m_window = new WindowBehaviour(m_app, *m_app.platform().tray, this);
    m_news->startTimer();
    runStart();
}

QCoro::Task<> SignInPage::runStart()
{
    QPointer<SignInPage> self(this);
    bool goOn = true;
    try {
        const PreferenceStore& store = m_app.openPreferences();
        // The stored API key may open only with a key from a keyring that is slow to answer (it
        // may ask the user to unlock it): waited for here, without blocking the window, only
        // when there is such a value to open. A key that comes after the wait still signs in.
        if (store.needsPreparedSealer(QLatin1String(PrefKey::apiKey))) {
            KeySealer& sealer = *m_app.platform().sealer;
            co_await sealer.prepare();
            if (!self)
                co_return;
            if (!sealer.answered().isFinished())
                signInWhenKeyArrives();
        }
        // The user may have signed in by hand meanwhile: typed credentials are never replaced by
        // stored ones.
        if (!m_lateAutoSignIn && !m_userSignedIn)
            goOn = co_await autoSignIn();
    } catch (const std::exception&) {
        // The store could not be read: no automatic sign-in this run.
    }
    if (!self)
        co_return;
    if (goOn)
        co_await m_news->checkNews();
    if (!self)
        co_return;
    if (m_app.isShown(this))
        update();
    m_started = true;
    emit startFinished();
}

QCoro::Task<> SignInPage::signInWhenKeyArrives()
{
    QPointer<SignInPage> self(this);
    m_lateAutoSignIn = true;
    co_await m_app.platform().sealer->answered();
    if (!self)
        co_return;
    m_lateAutoSignIn = false;
    if (m_userSignedIn || !m_app.isShown(this))
        co_return;
    try {
        co_await autoSignIn();
    } catch (const std::exception&) {
    }
}

QCoro::Task<> SignInPage::signIn()
{
    // One sign-in at a time: a press while one is under way (it may wait for the keyring after
    // the service accepted it) starts no second one.
    if (m_signingIn)
        co_return;
    QPointer<SignInPage> self(this);
    ClientApp& app = m_app;
    m_signingIn = true;
    m_userSignedIn = true;
    app.overlay().showBusy();
    const Credentials typed{m_form->nameField()->text(), m_form->apiKeyField()->text()};
    app.credentials() = typed;
    const std::optional<nlohmann::json> answer = co_await requestSignIn(app, typed);
    if (!answer) {
        app.overlay().showErrorNotice(QString::fromUtf8(networkError));
    } else if (isAccepted(*answer)) {
        co_await app.platform().sealer->prepare(); // the key that seals the API key
        if (self) {
            m_form->nameField()->clear();
            m_form->apiKeyField()->clear();
            enterHome(typed);
        }
    } else {
        app.overlay().showErrorNotice(QString::fromUtf8(manualRejection));
    }
    if (self) {
        m_signingIn = false;
        if (app.isShown(self))
            self->update();
    }
}

void SignInPage::enterHome(const Credentials& accepted)
{
    // The credentials of this sign-in, whatever else ran while it waited.
    m_app.credentials() = accepted;
    try {
        PreferenceStore& store = m_app.openPreferences();
        store.setText(QLatin1String(PrefKey::userName), accepted.userName);
        store.setText(QLatin1String(PrefKey::apiKey), accepted.apiKey);
    } catch (const std::exception&) {
        // Not stored: the next start finds whatever was stored before.
    }
    if (m_app.isShown(this))
        m_app.pushNamed(QString::fromLatin1(ClientApp::homePageName));
}

QCoro::Task<bool> SignInPage::autoSignIn()
{
    QPointer<SignInPage> self(this);
    ClientApp& app = m_app;
    const PreferenceStore& store = app.openPreferences();
    app.credentials() = {store.getText(QLatin1String(PrefKey::userName)).value_or(QString()),
                         store.getText(QLatin1String(PrefKey::apiKey)).value_or(QString())};
    const Credentials stored = app.credentials();
    if (stored.userName.isEmpty() || stored.apiKey.isEmpty())
        co_return true;

    // Shown again whichever way this ends, unless the home screen covers it by then.
    struct PictureHeldBack {
        QPointer<PicturePanel> picture;
        ~PictureHeldBack()
        {
            if (picture)
                picture->setPictureHeldBack(false);
        }
    } const heldBack{m_picture};
    m_picture->setPictureHeldBack(true);
    app.overlay().showBusy();
    const std::optional<nlohmann::json> answer = co_await requestSignIn(app, stored);
    if (!answer) {
        app.overlay().showErrorNotice(QString::fromUtf8(networkError));
        co_return true;
    }
    if (!isAccepted(*answer)) {
        app.overlay().showErrorNotice(QString::fromUtf8(automaticRejection));
        co_return true;
    }
    if (!self || !app.isShown(self))
        co_return false;
    app.pushNamed(QString::fromLatin1(ClientApp::homePageName));
    try {
        co_await app.platform().system->relaxDiskTimeout();
    } catch (const std::exception&) {
        app.overlay().showErrorNotice(QString::fromUtf8(networkError));
    }
    co_return true;
}

void SignInPage::openApplyPage()
{
    if (!m_inviteCode) {
        QFile file(m_app.platform().paths.assetPath(QString::fromLatin1("assets/invitecode.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_inviteCode = QString::fromUtf8(file.readAll());
    }
    // The code goes into the query as a value: encoded, so it cannot change the address.
    m_app.openServicePage(QString::fromLatin1("/user/apikey?invite=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(*m_inviteCode)));
}
