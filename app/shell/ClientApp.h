#pragma once

#include "ClientConfig.h"
#include "Credentials.h"
#include "PreferenceStore.h"
#include "AccountRecords.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class FootprintKeeper;
class LoadingOverlay;
class NoticeLayer;
class QStackedLayout;
class SignInPage;
class WindowManager;

// The root application object: the page stack with the sign-in page at its bottom, the
// overlay over every page, and the process-wide values (preferences, credentials, version).
class ClientApp : public QWidget {
    Q_OBJECT
public:
    static constexpr char homePageName[] = "home";
    // What builds each page that can be pushed, by name. The sign-in page ("login") is not in
    // it: it is the bottom of the stack from the start.
    using PageTable = std::map<QString, std::function<QWidget*(ClientApp&)>>;

    ClientApp(Platform platform, ClientConfig config, WindowManager& windowManager, PageTable pages,
              QWidget* parent = nullptr);
    ~ClientApp() override;

    Platform& platform() { return m_platform; }
    const ClientConfig& config() const { return m_config; }
    ServiceClient& service() { return m_service; }
    NoticeLayer& notices() { return *m_notices; }
    // Opens a page of the service in the browser; the result is not looked at.
    void openServicePage(const QString& pathAndQuery);
    PreferenceStore& openPreferences() { return m_preferences.openPreferences(); }
    PreferenceLoader& preferenceLoader() { return m_preferences; }
    AccountRecords& records() { return m_records; }
    Credentials& credentials() { return m_credentials; }
    QString& appVersion() { return m_appVersion; }
    LoadingOverlay& overlay() { return *m_overlay; }
    WindowManager& windowManager() { return m_windowManager; }
    SignInPage& signInPage() { return *m_signIn; }
    FootprintKeeper& footprint() { return *m_footprint; }

    // Pushes a named page on top of the stack; a name the table lacks, or one already on the
    // stack, pushes nothing.
    QWidget* pushNamed(const QString& name);
    // Pops `page` when it is the top-most page.
    void pop(QWidget* page);
    QWidget* topPage() const;
    // A page is shown from its push until it is popped, also under a dialog or another page.
    bool isShown(const QWidget* page) const;
    bool isTopPage(const QWidget* page) const { return page && topPage() == page; }

    // Ends every daemon process and the client. When the system cannot be asked to end the
    // daemons, the client stays up. The event loop runs on while the daemons are ended; a
    // further exit meanwhile changes nothing.
    QCoro::Task<> exitClient();
    // A later start of the program handed its arguments over.
    void onSecondInstance(const QStringList& arguments);

    // Called by exitClient before the daemons are ended (the tray removes its icon).
    std::function<void()> beforeExit;
    // How exitClient ends the process; a test harness in the same process only records it.
    std::function<void()> endProcess = [] { QCoreApplication::exit(0); };

signals:
    // exitClient has begun, before the daemons are ended: what ends with the process tidies up.
    void exiting();

private:
    void keepLayersAbovePages();

    Platform m_platform;
    ClientConfig m_config;
    ServiceClient m_service;
    WindowManager& m_windowManager;
    PageTable m_pageTable;
    PreferenceLoader m_preferences;
    Credentials m_credentials;
    AccountRecords m_records;
    QString m_appVersion;
    FootprintKeeper* m_footprint;
    QStackedLayout* m_pages;
    LoadingOverlay* m_overlay;
    NoticeLayer* m_notices;
    SignInPage* m_signIn;
    bool m_exiting = false;
};
