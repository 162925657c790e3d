#include "StatusPoll.h"

#include "shell/AccountRecords.h"
#include "AnswerValue.h"
#include "DaemonSupervisor.h"
#include "UpdateOffer.h"
#include "platform/VolumeSource.h"
#include "shell/Credentials.h"
#include "shell/PreferenceStore.h"
#include "shell/ServiceClient.h"

#include <cmath>

namespace {

constexpr double planetSizeGiB = 101.4;

// Built outside the coroutine: GCC 12 miscompiles initializer lists inside them.
RequestMembers updateMembers(const QString& version, const Credentials& credentials, qint64 space)
{
    return {{QStringLiteral("version"), version},
            {QStringLiteral("ext"), QStringLiteral("exe")},
            {QStringLiteral("username"), credentials.userName},
            {QStringLiteral("apikey"), credentials.apiKey},
            {QStringLiteral("space"), QString::number(space)}};
}

bool rejects(const nlohmann::json& answer)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find("success");
    return it != answer.end() && !(it->is_boolean() && it->get<bool>());
}

QStringList counterTexts(const AccountRecords& records)
{
    QStringList texts;
    for (const CounterCard& card : records.accountCounters)
        texts.append(card.valueText);
    return texts;
}

void applyCounters(const nlohmann::json& data, AccountRecords& records)
{
    static const char* const counters[] = {"count", "eventcount", "crystal", "invitee"};
    static const char* const amounts[] = {"moreonline", "morepeople", "morespace", "addspace"};
    if (!data.is_object())
        throw std::invalid_argument("data is not an object");
    for (int i = 0; i < 4; ++i)
        records.accountCounters[i].valueText = memberText(data, counters[i]);
    // A value that is not a number stops here, after the records set so far.
    for (int i = 0; i < 4; ++i)
        records.extraCrystalItems[i].amount = memberDouble(data, amounts[i]);
}

// Only the stored sign-in is forgotten, and only when it is the account the poll was made for:
// by the time a late answer comes, the user may have signed out and in as someone else. The
// credentials of this run stay in memory.
void clearStoredCredentials(PreferenceLoader& preferences, const Credentials& polled)
{
    try {
        PreferenceStore& store = preferences.openPreferences();
        if (store.getText(QLatin1String(PrefKey::userName)).value_or(QString()) != polled.userName ||
            store.getText(QLatin1String(PrefKey::apiKey)).value_or(QString()) != polled.apiKey)
            return;
        store.setText(QLatin1String(PrefKey::userName), QString());
        store.setText(QLatin1String(PrefKey::apiKey), QString());
    } catch (const std::exception&) {
    }
}

} // namespace

qint64 freePlanetSlots(const VolumeList& volumes)
{
    // A file system mounted at several places (btrfs subvolumes, bind mounts) has its free
    // space once.
    qint64 planets = 0;
    for (const VolumeInfo& volume : countedOnce(volumes))
        planets += qint64(std::trunc(double(volume.freeBytes) / 1024 / 1024 / 1024 / planetSizeGiB));
    return planets;
}

StatusPoll::StatusPoll(Context context, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { runStatusPoll(false); });
}

void StatusPoll::startTimer()
{
    m_timer.start();
}

void StatusPoll::stopTimer()
{
    m_timer.stop();
}

QCoro::Task<> StatusPoll::runStatusPoll(bool dismissLoading)
{
    QPointer<StatusPoll> self(this);
    // A copy: the home screen, and this poll with it, may be closed while the request is under
    // way, and the answer is still read into what lives on (the stored credentials, the records).
    const Context c = m_context;
    try {
        const VolumeList volumes = co_await c.volumes.queryVolumes();
        if (!self)
            co_return;
        const qint64 space = freePlanetSlots(volumes);
        const QString skippedVersion =
            c.preferences.openPreferences().getText(QLatin1String(PrefKey::skip)).value_or(QString());
        const Credentials polled = c.credentials;
        nlohmann::json answer;
        try {
            answer = co_await c.service.postJson(QString::fromLatin1("/api/update"),
                                                 updateMembers(c.appVersion, polled, space));
        } catch (const std::exception&) {
            if (self)
                emit serviceAnswered(false);
            throw;
        }
        if (!c.processWide)
            co_return;
        if (self)
            emit serviceAnswered(true);
        // Members are read from an object only: an array, a number or null fails the poll.
        if (!answer.is_object())
            throw std::invalid_argument("the answer is not an object");
        if (rejects(answer)) {
            clearStoredCredentials(c.preferences, polled);
            if (self && c.isShown())
                emit credentialsRejected();
            if (self) {
                ++m_completed;
                emit pollFinished();
            }
            co_return;
        }
        // The supervisor is the home screen's: only while that is shown.
        if (c.isShown())
            c.supervisor.applyServerEndpoint(memberText(answer, "serverIP"), memberText(answer, "serverPort"));
        if (answer.contains("data")) {
            const QStringList before = counterTexts(c.records);
            applyCounters(answer.at("data"), c.records);
            if (self)
                emit countersAccepted(before, counterTexts(c.records));
        }
        if (self && c.isShown()) {
            c.redraw();
            // Started, not waited for: a download may take long, and the start sequence, the
            // poll timer and the first-run question must not wait for it.
            if (!c.offer.updateInProgress())
                c.offer.offerUpdate(answer, skippedVersion, dismissLoading);
        }
    } catch (const std::exception&) {
        // Silent: the next tick tries again.
    }
    if (self) {
        ++m_completed;
        emit pollFinished();
    }
}

QCoro::Task<> StatusPoll::checkForUpdateNow()
{
    QPointer<StatusPoll> self(this);
    m_context.showBusy();
    try {
        m_context.preferences.openPreferences().setText(QLatin1String(PrefKey::skip), QString());
    } catch (const std::exception&) {
        // Without the store the poll still runs; an old skip may hold this time.
    }
    m_context.offer.forgetToldVersions();
    co_await runStatusPoll(true);
    if (self)
        m_context.hideBusy();
}

