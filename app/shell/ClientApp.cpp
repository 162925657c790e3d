#include "ClientApp.h"

#include "SignInPage.h"
#include "explore/HomeScreen.h"
#include "platform/SystemCommands.h"
#include "platform/WindowManager.h"
#include "ui/LoadingOverlay.h"

#include <QCoreApplication>
#include <QStackedLayout>

ClientApp::ClientApp(Platform platform, WindowManager& windowManager, QWidget* parent)
    : QWidget(parent), m_platform(std::move(platform)), m_windowManager(windowManager),
      m_preferences(m_platform.paths.appSupportFolder, *m_platform.sealer)
{
    setObjectName(QStringLiteral("clientApp"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_overlay = new LoadingOverlay(this);
    m_signIn = new SignInPage(*this);
    m_pages->addWidget(m_signIn);
}

ClientApp::~ClientApp() = default;

QWidget* ClientApp::pushNamed(const QString& name)
{
    // The page table: "login" is the sign-in page at the bottom; only "home" is ever pushed.
    if (name != QLatin1String(homePageName))
        return nullptr;
    auto* page = new HomeScreen(*this);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    return page;
}

void ClientApp::pop(QWidget* page)
{
    if (!page || page == m_signIn || topPage() != page)
        return;
    m_pages->removeWidget(page);
    m_pages->setCurrentIndex(m_pages->count() - 1);
    delete page; // disposal ends what the page owns
    topPage()->update();
}

QWidget* ClientApp::topPage() const
{
    return m_pages->widget(m_pages->count() - 1);
}

void ClientApp::exitClient()
{
    if (beforeExit)
        beforeExit();
    if (!m_platform.system->endAllDaemons())
        return;
    QCoreApplication::exit(0);
}

void ClientApp::onSecondInstance(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("--exit"))) {
        exitClient();
        return;
    }
    m_windowManager.reveal();
    m_windowManager.window()->setFocus();
}
