#include "ClientAssembly.h"

#include "HomeScreen.h"
#include "mining/InstallerDownload.h"
#include "shell/ClientApp.h"

ClientApp* assembleClient(Platform platform, ClientConfig config, WindowManager& windowManager, QWidget* parent)
{
    ClientApp::PageTable pages;
    pages.emplace(QString::fromLatin1(ClientApp::homePageName), [](ClientApp& app) { return new HomeScreen(app); });
    const QString downloads = platform.paths.downloadsFolder;
    auto* client = new ClientApp(std::move(platform), std::move(config), windowManager, std::move(pages), parent);
    // Downloads cut off when the client last ended leave their partial files in the user's
    // Downloads; only one client per user runs, so none of them is still being written.
    InstallerDownload::removePartialFiles(downloads);
    // A download under way ends with the process: its partial file goes now where the system
    // lets it (an open file on Windows stays until the next start).
    QObject::connect(client, &ClientApp::exiting, client,
                     [downloads] { InstallerDownload::removePartialFiles(downloads); });
    return client;
}
