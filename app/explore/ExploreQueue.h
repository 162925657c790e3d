#pragma once

#include "platform/VolumeInfo.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class ExploreState;
class PreferenceLoader;
class VolumeSource;

// "Keep exploring": while the switch is on, runs follow one another on the listed folders, each
// started as "Start New Task" starts one, until every folder's disk is full. At most "Runs at
// once" runs are active (those started by hand count), never two into one file system, and the
// temporary folder's volume must hold the space of every active run at once. Folders take turns
// in list order. A run that ends with an error, or whose task the user removes while it runs,
// stops its folder until the user starts a run there by hand or turns the switch off and on.
class ExploreQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRunsAtOnce = 4;
    static constexpr char switchText[] = "Keep exploring";
    static constexpr char runsAtOnceText[] = "Runs at once";

    enum class FolderState { Running, Waiting, Full, Stopped, StoppedByYou };
    static QString stateText(FolderState state);

    struct Context {
        ExploreState& explore;
        VolumeSource& volumes;
        PreferenceLoader& preferences;
        // The home screen: whether it is still shown, and its redraw.
        std::function<bool()> isShown;
        std::function<void()> redraw;
    };

    explicit ExploreQueue(Context context, QObject* parent = nullptr);

    // Reads the switch and "Runs at once" from the preference store.
    void loadSettings();
    bool isOn() const { return m_on; }
    int runsAtOnce() const { return m_runsAtOnce; }
    // The user's changes: stored, and looked at at once.
    void setOn(bool on);
    void setRunsAtOnce(int runs);

    // The home screen's first poll has ended: from now on the queue starts runs while it is on.
    void start();
    bool isStarted() const { return m_started; }
    // Looks at every folder again (after each poll, and whenever runs or folders change).
    void reconsider();
    // The home screen goes away: no run is started any more.
    void halt();

    // A listed folder's state; none while the switch is off.
    std::optional<FolderState> folderState(const QString& folder) const;
    // The card's one line, such as "Keep exploring: 1 running, 2 waiting"; empty while off.
    QString summary() const;
    // How many passes over the folders have ended (for tests that wait for one).
    int passes() const { return m_passes; }

    // The choice itself, free of processes and waits.
    struct Input {
        QStringList directories;
        QString temporaryPath;
        std::optional<VolumeList> volumes; // none when the query failed
        std::function<std::optional<VolumeInfo>(const QString&)> volumeOf;
        QStringList active; // destinations of the active runs, those started by hand included
        int runsAtOnce = 1;
        QSet<QString> stopped;       // after an error
        QSet<QString> stoppedByYou;  // the user removed a running task there
        QString lastStarted; // the turn goes to the folder listed after it
    };
    struct Plan {
        QHash<QString, FolderState> states; // one per listed folder
        QStringList starts;                 // in the order to start them
    };
    static Plan plan(const Input& input);

signals:
    // A pass found every listed folder's disk full, where the pass before had not.
    void everyFolderFull();

private:
    QCoro::Task<> pass();
    void store();

    Context m_context;
    bool m_on = false;
    int m_runsAtOnce = 1;
    bool m_started = false;
    bool m_halted = false;
    bool m_passRunning = false;
    bool m_passAgain = false;
    int m_passes = 0;
    QSet<QString> m_stopped;
    QSet<QString> m_stoppedByYou;
    QString m_lastStarted;
    QHash<QString, FolderState> m_states;
};
