#pragma once

#include "InstallerDownload.h"
#include "platform/InstallerRun.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class PreferenceLoader;

// What a status answer announces about a new client version, in text form.
struct UpdateAnnouncement {
    QString version;
    bool force = false;
    QString changelog;
    QString hash; // lowercase
    QString url;

    static UpdateAnnouncement fromAnswer(const nlohmann::json& answer);
};

// Decides whether to offer an announced version, fetches and verifies its installer, brings the
// window forward and opens the dialog; then the user's Skip, Later or Update Now. Where the
// installer cannot run, the dialog only tells of the version, once per version.
class UpdateOffer : public QObject {
    Q_OBJECT
public:
    static constexpr char installerName[] = "Orvane_Setup.exe";

    struct Context {
        PreferenceLoader& preferences;
        // False: nothing is downloaded or run, and each version is told of once.
        bool runsInstaller;
        QString downloadsFolder; // empty when the platform reports none
        InstallerDownload::Settings download;
        // The home screen: whether it is still shown, and its redraw.
        std::function<bool()> isShown;
        std::function<void()> redraw;
        std::function<void()> hideBusy;
        // Shows (restoring it when minimized) and focuses the main window.
        std::function<void()> bringWindowForward;
        std::function<void(const UpdateAnnouncement&)> openDialog;
        std::function<void()> closeDialog;
        // The wall clock in milliseconds; tests set their own.
        std::function<qint64()> now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    };

    // A version whose installer arrived whole but was refused this often (another digest, or
    // removed or locked by an antivirus before it could be checked) is not fetched again for a
    // day, unless a newer one is announced: each try is a whole download.
    static constexpr int rejectionsBeforePause = 2;
    static constexpr qint64 rejectionPauseMs = 24 * 60 * 60 * 1000;

    explicit UpdateOffer(Context context, QObject* parent = nullptr);

    bool updateInProgress() const { return m_inProgress; }
    bool runsInstaller() const { return m_context.runsInstaller; }
    // The version last offered (its dialog opened), if any.
    const UpdateAnnouncement& offered() const { return m_offered; }
    bool installerRunning() const { return m_installerRunning; }
    // The Downloads folder joined with the installer's name; empty without a Downloads folder.
    QString installerPath() const;

    // Completes once the dialog is open or the attempt has ended, never waiting for the user.
    // Its arguments are copies: the poll that starts it does not wait for it.
    QCoro::Task<> offerUpdate(nlohmann::json answer, QString skippedVersion, bool dismissLoading);
    void skip();
    void later();
    // "Check Update": versions already told of are told of again.
    void forgetToldVersions() { m_toldVersions.clear(); }
    void setClock(std::function<qint64()> now) { m_context.now = std::move(now); }
    // Runs the verified installer with no arguments and waits for it; not run when it does not
    // match what was offered, or one is running already, and refused (with the system's words)
    // when the system would not start it. The dialog stays open either way.
    QCoro::Task<InstallerRun> installUpdate();

private:
    QCoro::Task<InstallerDownload::Outcome> prepareInstaller(const UpdateAnnouncement& announcement);
    bool pausedAfterRejections(const QString& version) const;

    struct Rejections {
        int count = 0;
        qint64 lastAtMs = 0;
    };

    Context m_context;
    bool m_inProgress = false;
    bool m_installerRunning = false;
    UpdateAnnouncement m_offered;
    QSet<QString> m_toldVersions; // without the installer: what this home screen has shown
    QHash<QString, Rejections> m_rejections; // by version
};
