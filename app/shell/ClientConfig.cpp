#include "ClientConfig.h"

#include "BuildConfig.h"

ClientConfig ClientConfig::builtIn()
{
    ClientConfig config;
    config.serviceBaseUrl = QUrl(QStringLiteral(ORVANE_SERVICE_URL_TEXT));
#ifdef ORVANE_TEST_BUILD
    // Test builds only: end-to-end tests run the program against a service on a free port.
    const QString testService = qEnvironmentVariable("ORVANE_TEST_SERVICE_URL");
    if (!testService.isEmpty())
        config.serviceBaseUrl = QUrl(testService);
#endif
    return config;
}
