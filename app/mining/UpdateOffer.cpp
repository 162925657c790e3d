#include "UpdateOffer.h"

#include "AnswerValue.h"
#include "FileDigest.h"
#include "platform/InstallerRun.h"
#include "shell/PreferenceStore.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace {
bool isTrue(const nlohmann::json& answer, const char* member)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find(member);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

UpdateAnnouncement UpdateAnnouncement::fromAnswer(const nlohmann::json& answer)
{
    UpdateAnnouncement announcement;
    announcement.version = memberText(answer, "newversion");
    announcement.force = isTrue(answer, "force");
    announcement.changelog = memberText(answer, "changelog", longTextChars);
    announcement.hash = memberText(answer, "hash").toLower();
    announcement.url = memberText(answer, "url", 2048);
    return announcement;
}

UpdateOffer::UpdateOffer(Context context, QObject* parent) : QObject(parent), m_context(std::move(context))
{
}

QString UpdateOffer::installerPath() const
{
    if (m_context.downloadsFolder.isEmpty())
        return {};
    return QDir(m_context.downloadsFolder).absoluteFilePath(QString::fromLatin1(installerName));
}

QCoro::Task<> UpdateOffer::offerUpdate(nlohmann::json answer, QString skippedVersion, bool dismissLoading)
{
    if (!isTrue(answer, "update"))
        co_return;
    const UpdateAnnouncement announcement = UpdateAnnouncement::fromAnswer(answer);
    if (announcement.version == skippedVersion && !announcement.force)
        co_return;
    // A notice the user cannot act on here would come back at every poll.
    if (!m_context.runsInstaller && m_toldVersions.contains(announcement.version))
        co_return;
    if (dismissLoading)
        m_context.hideBusy();
    m_inProgress = true;

    QPointer<UpdateOffer> self(this);
    bool accepted = !m_context.runsInstaller; // only told of: nothing to fetch
    if (m_context.runsInstaller) {
        if (pausedAfterRejections(announcement.version)) {
            m_inProgress = false;
            co_return;
        }
        InstallerDownload::Outcome outcome = InstallerDownload::Outcome::Failed;
        try {
            outcome = co_await prepareInstaller(announcement);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        accepted = outcome == InstallerDownload::Outcome::Fetched;
        if (outcome == InstallerDownload::Outcome::Rejected) {
            Rejections& rejections = m_rejections[announcement.version];
            ++rejections.count;
            rejections.lastAtMs = m_context.now();
        } else if (accepted) {
            m_rejections.remove(announcement.version);
        }
    } else {
        m_toldVersions.insert(announcement.version);
    }
    if (!self)
        co_return;
    if (accepted) {
        m_offered = announcement;
        m_context.bringWindowForward();
        if (m_context.isShown())
            m_context.openDialog(announcement);
    } else {
        // Quietly: the next poll tries again.
        m_inProgress = false;
    }
    if (m_context.isShown())
        m_context.redraw();
}

bool UpdateOffer::pausedAfterRejections(const QString& version) const
{
    const auto found = m_rejections.constFind(version);
    if (found == m_rejections.constEnd() || found->count < rejectionsBeforePause)
        return false;
    const qint64 since = m_context.now() - found->lastAtMs;
    return since >= 0 && since < rejectionPauseMs; // a clock set back ends the pause
}

QCoro::Task<InstallerDownload::Outcome> UpdateOffer::prepareInstaller(const UpdateAnnouncement& announcement)
{
    const QString target = installerPath();
    if (target.isEmpty() || !QFileInfo(m_context.downloadsFolder).isDir())
        co_return InstallerDownload::Outcome::Failed; // no downloads directory
    // The offer goes with its home screen, which may close while the digest is computed.
    QPointer<UpdateOffer> self(this);
    const InstallerDownload download(m_context.download);
    if (QFileInfo::exists(target)) {
        const std::optional<QString> present = co_await sha1OfFileInBackground(target);
        if (!self)
            co_return InstallerDownload::Outcome::Failed;
        if (present && *present == announcement.hash)
            co_return InstallerDownload::Outcome::Fetched; // already downloaded: no second download
    }
    const QUrl url(announcement.url);
    // Ends with this offer: a sign-out ends the download instead of leaving it to run on.
    co_return co_await download.fetch(url, target, announcement.hash, this);
}

void UpdateOffer::skip()
{
    try {
        m_context.preferences.openPreferences().setText(QLatin1String(PrefKey::skip), m_offered.version);
    } catch (const std::exception&) {
        // The choice holds for this home screen; the next one may offer the version again.
    }
    if (m_context.isShown())
        m_context.closeDialog();
    m_inProgress = false;
}

void UpdateOffer::later()
{
    if (m_context.isShown())
        m_context.closeDialog();
    m_inProgress = false;
}

QCoro::Task<InstallerRun> UpdateOffer::installUpdate()
{
    const QString program = installerPath();
    const QString expected = m_offered.hash;
    // One installer at a time, from the first click on: a first start can be slow (the system
    // scans a new program), and a second click must not start a second copy over the first.
    if (!m_context.runsInstaller || program.isEmpty() || m_installerRunning)
        co_return InstallerRun{};
    m_installerRunning = true;
    QPointer<UpdateOffer> self(this);
    InstallerRun run;
    // Checked again right before it runs: the file may have changed since it was offered.
    const std::optional<QString> digest = co_await sha1OfFileInBackground(program);
    // Started the ordinary way: it stays outside the job that ends the daemons with the client,
    // so it outlives the client it replaces.
    if (digest && *digest == expected)
        run = co_await runInstallerAndWait(QFileInfo(program).absoluteFilePath());
    if (self)
        m_installerRunning = false;
    co_return run;
}

