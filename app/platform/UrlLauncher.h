#pragma once

#include <QUrl>

// Hands a URL to the system's default handler (the browser, the file manager).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};
