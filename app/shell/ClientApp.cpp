#include "ClientApp.h"

#include "FootprintKeeper.h"
#include "SignInPage.h"
#include "platform/LaunchAtStartup.h"
#include "platform/SystemCommands.h"
#include "platform/WindowManager.h"
#include "platform/UrlLauncher.h"
#include "ui/LoadingOverlay.h"
#include "ui/NoticeLayer.h"

#include <QCoreApplication>
#include <QStackedLayout>

ClientApp::ClientApp(Platform platform, ClientConfig config, WindowManager& windowManager,
                     PageTable pages, QWidget* parent)
    : QWidget(parent), m_platform(std::move(platform)), m_config(std::move(config)),
      m_service(m_config.serviceBaseUrl, m_config.serviceLimits, m_config.tls),
      m_windowManager(windowManager), m_pageTable(std::move(pages)),
      m_preferences(m_platform.paths.appSupportFolder, *m_platform.sealer)
{
    setObjectName(QStringLiteral("clientApp"));
    m_footprint = new FootprintKeeper(windowManager, m_platform.workingSet.get(), this);
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_overlay = new LoadingOverlay(this);
    m_notices = new NoticeLayer(this);
    m_signIn = new SignInPage(*this);
    m_pages->addWidget(m_signIn);
}

ClientApp::~ClientApp() = default;

namespace {
// Each pushed page carries the name it was pushed under.
constexpr char pageNameProperty[] = "pageName";
} // namespace

QWidget* ClientApp::pushNamed(const QString& name)
{
    const auto build = m_pageTable.find(name);
    if (build == m_pageTable.end())
        return nullptr;
    // One page of a name at a time: a second home screen would run a second mining daemon and
    // poll timer.
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->widget(i)->property(pageNameProperty).toString() == name)
            return nullptr;
    QWidget* page = build->second(*this);
    page->setProperty(pageNameProperty, name);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    keepLayersAbovePages();
    return page;
}

void ClientApp::pop(QWidget* page)
{
    if (!page || page == m_signIn || topPage() != page)
        return;
    m_pages->removeWidget(page);
    m_pages->setCurrentIndex(m_pages->count() - 1);
    keepLayersAbovePages();
    page->hide();
    // Disposed once the handler that closed it has returned (it may be one of the page's own).
    page->deleteLater();
    topPage()->update();
}

void ClientApp::keepLayersAbovePages()
{
    // A new child and the page the stack makes current both land on top of their siblings; the
    // current page goes back under the notice and busy layers that were up before it.
    topPage()->lower();
}

bool ClientApp::isShown(const QWidget* page) const
{
    return page && m_pages->indexOf(const_cast<QWidget*>(page)) >= 0;
}

QWidget* ClientApp::topPage() const
{
    return m_pages->widget(m_pages->count() - 1);
}

QCoro::Task<> ClientApp::exitClient()
{
    if (m_exiting)
        co_return;
    m_exiting = true;
    if (beforeExit)
        beforeExit();
    emit exiting();
    QPointer<ClientApp> self(this);
    const bool ended = co_await m_platform.system->endAllDaemons();
    if (!self)
        co_return;
    m_exiting = false;
    if (ended)
        endProcess();
}

void ClientApp::onSecondInstance(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("--exit"))) {
        exitClient();
        return;
    }
    // The start-at-log-on entry run while a client is up (or Windows restarting one it thought
    // gone) changes nothing on screen; any other start brings the window up.
    if (arguments.contains(QLatin1String(LaunchAtStartup::startArgument)))
        return;
    m_windowManager.reveal();
    m_windowManager.window()->setFocus();
}

void ClientApp::openServicePage(const QString& pathAndQuery)
{
    m_platform.urlLauncher->openUrl(m_service.urlFor(pathAndQuery));
}
