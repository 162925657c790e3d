#include "NewsChecker.h"

#include "ClientApp.h"
#include "FootprintKeeper.h"
#include "platform/UrlLauncher.h"
#include "ui/NoticeLayer.h"

#include <QPointer>

namespace {

// Built outside the coroutine: GCC 12 miscompiles initializer lists inside them.
RequestMembers newsMembers(const QString& version)
{
    return {{QStringLiteral("ext"), QStringLiteral("exe")}, {QStringLiteral("version"), version}};
}

} // namespace

NewsChecker::NewsChecker(ClientApp& app, QWidget& page, std::chrono::milliseconds interval,
                         QObject* parent)
    : QObject(parent), m_app(app), m_page(page)
{
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkOnTick(); });
}

QCoro::Task<> NewsChecker::checkOnTick()
{
    QPointer<NewsChecker> self(this);
    co_await checkNews();
    if (self)
        m_app.footprint().workDone();
}

void NewsChecker::startTimer()
{
    m_timer.start();
}

QCoro::Task<> NewsChecker::checkNews()
{
    QPointer<NewsChecker> self(this);
    ClientApp& app = m_app;
    try {
        PreferenceStore& store = app.openPreferences();
        const QString lastShown = store.getText(QLatin1String(PrefKey::newsId)).value_or(QString());
        const nlohmann::json answer =
            co_await app.service().postJson(QString::fromLatin1("/api/news"), newsMembers(app.appVersion()));
        if (!answer.is_object() || !answer.contains("id"))
            co_return;
        const nlohmann::json& id = answer.at("id");
        // The id is compared as the service sent it; only a text can be stored.
        if (id.is_string() && capText(QString::fromStdString(id.get<std::string>())) == lastShown)
            co_return;
        const QString newId = capText(QString::fromStdString(id.get<std::string>())); // throws unless a text
        app.openPreferences().setText(QLatin1String(PrefKey::newsId), newId);
        if (!self || !app.isShown(&m_page))
            co_return;
        const QString title = capText(QString::fromStdString(answer.at("title").get<std::string>()), 1024);
        const QString action = capText(QString::fromStdString(answer.at("action").get<std::string>()));
        const auto url = answer.find("url"); // looked at in place, never copied
        const QString target = url != answer.end() && url->is_string()
                                   ? capText(QString::fromStdString(url->get<std::string>()), 2048)
                                   : QString();
        app.notices().showSuccess(title, action, [&app, target] {
            // Only web pages go to the browser: a file: or other scheme from the service is not opened.
            const QUrl url(target);
            const QString scheme = url.scheme().toLower();
            if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                app.platform().urlLauncher->openUrl(url);
        });
    } catch (const std::exception&) {
        // No connection, no JSON object, or a member of the wrong type: try again next tick.
    }
}
