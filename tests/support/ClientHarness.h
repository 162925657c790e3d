#pragma once

#include "TestPlatform.h"
#include "shell/ClientApp.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <memory>

class HomeScreen;
class WindowManager;

// One client in this process, as the entry point builds it: a window, its manager and the
// client app, over a user folder that outlives restarts of the client. It sees no volume until
// a test scripts some, so nothing is ever made on this machine's own disks.
class ClientHarness {
public:
    explicit ClientHarness(QUrl serviceUrl);
    ~ClientHarness();

    // Starts (or starts again, as a new process would) and waits for the sign-in page's start.
    ClientApp& start(ClientConfig config = {});
    // The same without waiting for the sign-in page's start.
    ClientApp& begin(ClientConfig config = {});
    // Starts with the stored credentials and waits until the home screen has run its start
    // sequence (first poll included); none when the sign-in did not open it.
    HomeScreen* startSignedIn(ClientConfig config = {});
    // Stores the development service's demo account as the remembered credentials, so the next
    // start signs in by itself. Needs a started client.
    void storeDemoAccount();
    void stop();

    ClientApp& app() { return *m_app; }
    QWidget& window() { return *m_window; }
    PlatformLog& log() { return m_log; }
    // Every notice shown since the last start, in order.
    const QStringList& notices() const { return m_notices; }
    // How often the busy overlay came up since the last start.
    int busyShows() const { return m_busyShows; }
    // How often the client asked to end its process (recorded, not done: the tests live here).
    int exitRequests() const { return m_exitRequests; }
    QString appSupportFolder() const { return m_dir.filePath(QStringLiteral("data/Orvane")); }
    // The user's Downloads folder; it exists from the start.
    QString downloadsFolder() const { return m_dir.filePath(QStringLiteral("data/Downloads")); }
    // The top-most page's object name.
    QString topPageName() const;

private:
    QTemporaryDir m_dir;
    QUrl m_serviceUrl;
    PlatformLog m_log;
    QStringList m_notices;
    int m_busyShows = 0;
    int m_exitRequests = 0;
    std::unique_ptr<QWidget> m_window;
    WindowManager* m_windowManager = nullptr;
    ClientApp* m_app = nullptr;
};
