#include "ClientConfig.h"

#include "BuildConfig.h"

ClientConfig ClientConfig::builtIn()
{
    ClientConfig config;
    config.serviceBaseUrl = QUrl(QStringLiteral(ORVANE_SERVICE_URL_TEXT));
    return config;
}
