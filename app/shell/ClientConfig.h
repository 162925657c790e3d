#pragma once

#include "ServiceClient.h"

#include <QUrl>
#include <chrono>

// What the client is built with: the service's origin, its protocol limits and the periods of
// its timers. Tests shorten the periods and trust their own certificate.
struct ClientConfig {
    QUrl serviceBaseUrl;
    ServiceClient::Limits serviceLimits;
    std::optional<QSslConfiguration> tls;
    std::chrono::milliseconds newsInterval = std::chrono::hours(1);
    std::chrono::milliseconds pollInterval = std::chrono::minutes(10);

    static ClientConfig builtIn();
};
