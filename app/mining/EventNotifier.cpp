#include "EventNotifier.h"

#include "platform/Tray.h"
#include "shell/PreferenceStore.h"

#include <algorithm>

namespace {

std::optional<double> numberOf(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

int decimalsOf(const QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(std::min<qsizetype>(text.size() - point - 1, 8));
}

// The difference of two counters with no more decimals than they have: 15 - 12.5 is "2.5",
// not 2.4999...
QString differenceText(const QString& before, const QString& after, double difference)
{
    QString text = QString::number(difference, 'f', std::max(decimalsOf(before), decimalsOf(after)));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

bool storedFlag(PreferenceLoader& preferences, const char* key, bool absent)
{
    try {
        return preferences.openPreferences().getFlag(QLatin1String(key)).value_or(absent);
    } catch (const std::exception&) {
        return absent;
    }
}

} // namespace

const QList<NoticeKind> EventNotifier::kinds = {NoticeKind::Crystals, NoticeKind::PlanetsDown,
                                                NoticeKind::CriticalEvents, NoticeKind::Mining,
                                                NoticeKind::Exploring, NoticeKind::Update,
                                                NoticeKind::Service};

QList<Notice> counterNotices(const QStringList& before, const QStringList& after)
{
    enum { Planets, Events, Crystals };
    QList<Notice> notices;
    auto change = [&](int column) -> std::optional<std::pair<double, double>> {
        const std::optional<double> old = numberOf(before.value(column));
        const std::optional<double> now = numberOf(after.value(column));
        if (!old || !now)
            return std::nullopt;
        return std::pair(*old, *now);
    };
    if (const auto crystals = change(Crystals); crystals && crystals->second > crystals->first)
        notices.append({NoticeKind::Crystals, QStringLiteral("Crystals"),
                        QStringLiteral("+%1 crystals — %2 in all")
                            .arg(differenceText(before[Crystals], after[Crystals], crystals->second - crystals->first),
                                 after[Crystals])});
    if (const auto planets = change(Planets); planets && planets->second < planets->first)
        notices.append({NoticeKind::PlanetsDown, QStringLiteral("Planets online"),
                        QStringLiteral("Planets online: %1 → %2. A disk may be missing.")
                            .arg(before[Planets], after[Planets])});
    if (const auto events = change(Events); events && events->second > events->first)
        notices.append({NoticeKind::CriticalEvents, QStringLiteral("Critical events"),
                        QStringLiteral("Critical events: %1 → %2.").arg(before[Events], after[Events])});
    return notices;
}

EventNotifier::EventNotifier(Context context, QObject* parent) : QObject(parent), m_context(std::move(context))
{
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &EventNotifier::showDue);
}

const char* EventNotifier::switchKey(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::Crystals:
        return PrefKey::notifyCrystals;
    case NoticeKind::PlanetsDown:
        return PrefKey::notifyPlanetsDown;
    case NoticeKind::CriticalEvents:
        return PrefKey::notifyCriticalEvents;
    case NoticeKind::Mining:
        return PrefKey::notifyMining;
    case NoticeKind::Exploring:
        return PrefKey::notifyExploring;
    case NoticeKind::Update:
        return PrefKey::notifyUpdate;
    case NoticeKind::Service:
        break;
    }
    return PrefKey::notifyService;
}

QString EventNotifier::switchText(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::Crystals:
        return QStringLiteral("Crystals received");
    case NoticeKind::PlanetsDown:
        return QStringLiteral("Fewer planets online");
    case NoticeKind::CriticalEvents:
        return QStringLiteral("New critical events");
    case NoticeKind::Mining:
        return QStringLiteral("Mining stopped or back");
    case NoticeKind::Exploring:
        return QStringLiteral("Planet runs and full disks");
    case NoticeKind::Update:
        return QStringLiteral("An update is ready to install");
    case NoticeKind::Service:
        break;
    }
    return QStringLiteral("The service does not answer");
}

bool EventNotifier::isOn(NoticeKind kind) const
{
    return storedFlag(m_context.preferences, switchKey(kind), true);
}

bool EventNotifier::isPaused() const
{
    return storedFlag(m_context.preferences, PrefKey::notificationsPaused, false);
}

void EventNotifier::notify(const Notice& notice)
{
    if (!m_context.tray || m_context.windowInSight() || isPaused() || !isOn(notice.kind))
        return;
    const auto shown = m_shownAt.constFind(int(notice.kind));
    if (shown != m_shownAt.constEnd() && m_context.nowMs() - *shown < perKindMs) {
        m_waiting.insert(int(notice.kind), notice);
        scheduleDue();
        return;
    }
    show(notice);
}

void EventNotifier::show(const Notice& notice)
{
    m_waiting.remove(int(notice.kind));
    m_shownAt.insert(int(notice.kind), m_context.nowMs());
    m_lastShown = notice.kind;
    m_context.tray->showMessage(notice.title, notice.text);
}

void EventNotifier::showDue()
{
    if (m_context.windowInSight()) {
        m_waiting.clear();
        return;
    }
    const qint64 now = m_context.nowMs();
    const QList<Notice> waiting = m_waiting.values();
    for (const Notice& notice : waiting) {
        // A switch turned off (or "Pause all" on) meanwhile holds for what waits too.
        if (isPaused() || !isOn(notice.kind))
            m_waiting.remove(int(notice.kind));
        else if (now - m_shownAt.value(int(notice.kind)) >= perKindMs)
            show(notice);
    }
    scheduleDue();
}

void EventNotifier::scheduleDue()
{
    if (m_waiting.isEmpty()) {
        m_due.stop();
        return;
    }
    qint64 soonest = perKindMs;
    const qint64 now = m_context.nowMs();
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
        soonest = std::min(soonest, m_shownAt.value(it.key()) + perKindMs - now);
    m_due.start(int(std::clamp<qint64>(soonest, 0, perKindMs)));
}

void EventNotifier::countersChanged(const QStringList& before, const QStringList& after)
{
    for (const Notice& notice : counterNotices(before, after))
        notify(notice);
}

void EventNotifier::serviceAnswered(bool answered)
{
    if (!answered) {
        if (++m_unanswered == unansweredPolls)
            notify({NoticeKind::Service, QStringLiteral("No answer from the service"),
                    QStringLiteral("The service has not answered three polls in a row. Orvane keeps trying.")});
        return;
    }
    if (m_unanswered >= unansweredPolls)
        notify({NoticeKind::Service, QStringLiteral("The service answers again"),
                QStringLiteral("Orvane reaches the service again.")});
    m_unanswered = 0;
}

void EventNotifier::miningChanged(bool running, bool endedByItself, const QString& statusText)
{
    if (running) {
        if (m_mining == Mining::Ended)
            notify({NoticeKind::Mining, QStringLiteral("Mining is back"), QStringLiteral("The mining daemon runs again.")});
        m_mining = Mining::Running;
    } else if (endedByItself && m_mining == Mining::Running) {
        // A daemon that never ran has not stopped, and coming up is no return for it.
        notify({NoticeKind::Mining, QStringLiteral("Mining stopped"), statusText});
        m_mining = Mining::Ended;
    }
}
