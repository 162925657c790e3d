/*
 * Runs a client inside the test process and restarts it over one user folder, which survives each
 * restart. Every start goes through begin(), which drops the running client, builds a new one in a
 * fresh window and zeroes what the harness records; start() and startSignedIn() add waits on top.
 * The window owns the client widget, so the raw pointers hold only between begin() and stop().
 */
#include "ClientHarness.h"

#include "DevService.h"
#include "TestHelpers.h"
#include "home/ClientAssembly.h"
#include "home/HomeScreen.h"
#include "platform/WindowManager.h"
#include "shell/PreferenceStore.h"
#include "shell/SignInPage.h"
#include "ui/LoadingOverlay.h"

#include <QDir>
#include <QVBoxLayout>

ClientHarness::ClientHarness(QUrl serviceUrl) : m_serviceUrl(std::move(serviceUrl))
{
    QDir().mkpath(downloadsFolder());
}

HomeScreen* ClientHarness::startSignedIn(ClientConfig config)
{
    start(std::move(config));
    auto* home = qobject_cast<HomeScreen*>(m_app->topPage());
    if (home)
        waitUntil([home] { return home->startFinished(); });
    return home;
}

void ClientHarness::storeDemoAccount()
{
    PreferenceStore& store = m_app->openPreferences();
    store.setText(QStringLiteral("username"), DevService::demoName());
    store.setText(QStringLiteral("apikey"), DevService::demoKey());
}

ClientHarness::~ClientHarness()
{
    stop();
}

ClientApp& ClientHarness::start(ClientConfig config)
{
    begin(std::move(config));
    waitUntil([this] { return m_app->signInPage().started(); });
    return *m_app;
}

ClientApp& ClientHarness::begin(ClientConfig config)
{
    stop();
    // An address set by the test wins, so a client can be pointed at another service than the
    // harness's own.
    if (config.serviceBaseUrl.isEmpty())
        config.serviceBaseUrl = m_serviceUrl;
    m_window = std::make_unique<QWidget>();
    m_window->resize(1024, 720);
    m_windowManager = new WindowManager(m_window.get(), m_window.get());
    m_windowManager->interceptClose();
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_app = assembleClient(makeTestPlatform(appSupportFolder(), m_log), std::move(config), *m_windowManager,
                           m_window.get());
    layout->addWidget(m_app);
    // Cleared before the window is shown and the signals are connected, so the counts belong to
    // this client alone.
    m_notices.clear();
    m_busyShows = 0;
    m_exitRequests = 0;
    m_app->endProcess = [this] { ++m_exitRequests; };
    QObject::connect(&m_app->overlay(), &LoadingOverlay::busyShown, m_app, [this] { ++m_busyShows; });
    QObject::connect(&m_app->overlay(), &LoadingOverlay::noticeShown, m_app,
                     [this](const QString& text) { m_notices.append(text); });
    m_window->show();
    return *m_app;
}

void ClientHarness::stop()
{
    // Deletes the client too: adding it to the window's layout made it a child. The pointers only
    // need clearing.
    m_window.reset();
    m_app = nullptr;
    m_windowManager = nullptr;
}

QString ClientHarness::topPageName() const
{
    return m_app && m_app->topPage() ? m_app->topPage()->objectName() : QString();
}
