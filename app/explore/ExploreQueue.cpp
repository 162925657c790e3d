/*
 * Keeps runs following one another on the listed folders. Signals from ExploreState, changes of
 * the settings and start() lead to reconsider(), which opens a pass only while the switch is on,
 * start() has been called and halt() has not. A pass waits for volume and folder figures, hands a
 * snapshot to the static plan(), and launches the folders chosen there through ExploreState. The
 * stop sets filled by the signals outlive a pass, while m_states holds only the last pass's
 * result. loadSettings() belongs before start(), because loading does not trigger a pass itself.
 */
#include "ExploreQueue.h"

#include "ExploreState.h"
#include "platform/VolumeInfo.h"
#include "SpaceRules.h"
#include "platform/VolumeSource.h"
#include "shell/PreferenceStore.h"

#include <QPointer>
#include <algorithm>

ExploreQueue::ExploreQueue(Context context, QObject* parent) : QObject(parent), m_context(std::move(context))
{
    ExploreState& explore = m_context.explore;
    connect(&explore, &ExploreState::runFailed, this, [this](const QString& destination) {
        // Stops are recorded only while the switch is on; a run that fails while it is off does
        // not hold its folder back later.
        if (m_on)
            m_stopped.insert(destination);
    });
    // Removed while it ran: the user wanted that run to stop, not to be replaced by the next.
    connect(&explore, &ExploreState::runRemovedByUser, this, [this](const QString& destination) {
        if (m_on)
            m_stoppedByYou.insert(destination);
    });
    // A launch by hand lifts either kind of stop, even with the switch off. It needs its own
    // reconsider(), because ExploreState emits activeRunsChanged when a run leaves its list, not
    // when one enters it.
    connect(&explore, &ExploreState::runStartedByHand, this, [this](const QString& destination) {
        m_stopped.remove(destination);
        m_stoppedByYou.remove(destination);
        reconsider();
    });
    // ExploreState emits runFailed or runRemovedByUser before this signal, so the folder is
    // already in its stop set when the pass looks for the next start. In the reverse order the
    // freed folder could be started again at once.
    connect(&explore, &ExploreState::activeRunsChanged, this, &ExploreQueue::reconsider);
    connect(&explore, &ExploreState::directoriesChanged, this, &ExploreQueue::reconsider);
}

QString ExploreQueue::stateText(FolderState state)
{
    switch (state) {
    case FolderState::Running:
        return QStringLiteral("Running");
    case FolderState::Waiting:
        return QStringLiteral("Waiting");
    case FolderState::Full:
        return QStringLiteral("Full");
    case FolderState::Stopped:
        return QStringLiteral("Stopped after an error");
    case FolderState::StoppedByYou:
        return QStringLiteral("Stopped by you");
    }
    return {};
}

void ExploreQueue::loadSettings()
{
    PreferenceStore& store = m_context.preferences.openPreferences();
    try {
        m_on = store.getFlag(QLatin1String(PrefKey::keepExploring)).value_or(false);
    } catch (const PreferenceTypeError&) {
        m_on = false;
    }
    // Set before the read, so a missing, non-numeric or out-of-range value leaves 1. A stored "9"
    // gives 1 here, whereas setRunsAtOnce(9) is clamped to 4.
    m_runsAtOnce = 1;
    try {
        bool ok = false;
        const int runs = store.getText(QLatin1String(PrefKey::runsAtOnce)).value_or(QString()).toInt(&ok);
        if (ok && runs >= 1 && runs <= maxRunsAtOnce)
            m_runsAtOnce = runs;
    } catch (const PreferenceTypeError&) {
    }
}

void ExploreQueue::store()
{
    try {
        PreferenceStore& store = m_context.preferences.openPreferences();
        store.setFlag(QLatin1String(PrefKey::keepExploring), m_on);
        // Kept as text, which loadSettings() parses back with toInt(); the two must change
        // together.
        store.setText(QLatin1String(PrefKey::runsAtOnce), QString::number(m_runsAtOnce));
    } catch (const std::exception&) {
        // Only the next start's memory of the choice is lost.
    }
}

void ExploreQueue::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // Off and on again: stopped folders get their turn again.
    m_stopped.clear();
    m_stoppedByYou.clear();
    // With the old states gone, the first pass after switching on again can announce full folders
    // anew. Runs under way are not ended by switching off.
    if (!on)
        m_states.clear();
    store();
    reconsider();
    // reconsider() does nothing when the switch has just gone off, so the page is redrawn from
    // here.
    if (m_context.isShown())
        m_context.redraw();
}

void ExploreQueue::setRunsAtOnce(int runs)
{
    runs = std::clamp(runs, 1, maxRunsAtOnce);
    if (runs == m_runsAtOnce)
        return;
    m_runsAtOnce = runs;
    store();
    // A lower number ends no run: with 3 active and a new limit of 2, plan() starts nothing until
    // fewer than 2 remain.
    reconsider();
}

void ExploreQueue::start()
{
    m_started = true;
    reconsider();
}

void ExploreQueue::halt()
{
    // Nothing in this class resets the flag. A pass already waiting sees it after its wait and
    // leaves without starting a run.
    m_halted = true;
}

void ExploreQueue::reconsider()
{
    // The task is not awaited: pass() runs up to its first wait and finishes later from the event
    // loop.
    if (m_on && m_started && !m_halted)
        pass();
}

std::optional<ExploreQueue::FolderState> ExploreQueue::folderState(const QString& folder) const
{
    if (!m_on)
        return std::nullopt;
    // Runs and stops as they are now; room as the last pass saw it.
    if (m_context.explore.activeDestinations().contains(folder))
        return FolderState::Running;
    if (m_stopped.contains(folder))
        return FolderState::Stopped;
    if (m_stoppedByYou.contains(folder))
        return FolderState::StoppedByYou;
    // A folder no pass has seen yet, or whose run ended since the last pass, is not Full in
    // m_states and so shows as Waiting.
    return m_states.value(folder) == FolderState::Full ? FolderState::Full : FolderState::Waiting;
}

QString ExploreQueue::summary() const
{
    if (!m_on)
        return {};
    int counts[5] = {};
    QSet<QString> seen;
    for (const QString& folder : m_context.explore.directories()) {
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        // Indexed by the enumerator's value, so the array needs one slot per FolderState. The
        // optional holds a value because m_on was tested above.
        ++counts[int(*folderState(folder))];
    }
    QString line = QStringLiteral("Keep exploring: %1 running").arg(counts[int(FolderState::Running)]);
    const std::pair<FolderState, const char*> others[] = {{FolderState::Waiting, "waiting"},
                                                          {FolderState::Full, "full"},
                                                          {FolderState::Stopped, "stopped after an error"},
                                                          {FolderState::StoppedByYou, "stopped by you"}};
    for (const auto& [state, word] : others)
        if (counts[int(state)] > 0)
            line += QStringLiteral(", %1 %2").arg(counts[int(state)]).arg(QLatin1String(word));
    return line;
}

QCoro::Task<> ExploreQueue::pass()
{
    // One pass at a time: what changes meanwhile is looked at by one more pass after it.
    if (m_passRunning) {
        // However many calls arrive during a wait, they merge into one more round of the loop.
        m_passAgain = true;
        co_return;
    }
    m_passRunning = true;
    // The queue may be destroyed during a wait, so self is tested after each one before a member
    // is touched.
    QPointer<ExploreQueue> self(this);
    do {
        m_passAgain = false;
        std::optional<VolumeList> volumes;
        try {
            volumes = co_await m_context.volumes.queryVolumes();
        } catch (const std::exception&) {
            // Without volume information no file system can be told apart: nothing starts.
        }
        if (!self)
            co_return;
        if (!m_on || m_halted || !m_context.isShown())
            break;
        // Where each folder lies, asked off this thread: a folder whose disk does not answer in
        // time is left out, and waits for the next pass.
        ExploreState& explore = m_context.explore;
        FolderPlaces places;
        if (volumes) {
            // Active destinations are asked for as well, since a folder taken off the list may
            // still be receiving a planet and occupy its file system.
            const QStringList asked = explore.directories() + explore.activeDestinations() + QStringList(explore.temporaryPath());
            places = co_await m_context.volumes.placesOf(asked);
            if (!self)
                co_return;
            if (!m_on || m_halted || !m_context.isShown())
                break;
        }
        const VolumeSource& source = m_context.volumes;
        const VolumeList known = volumes.value_or(VolumeList());
        Plan next = plan({explore.directories(), explore.temporaryPath(), volumes,
                          [&source, &known, &places](const QString& path) { return source.volumeOf(path, known, places); },
                          explore.activeDestinations(), m_runsAtOnce, m_stopped, m_stoppedByYou, m_lastStarted});
        // startRunInto() checks the space again and may refuse. The planned Running then turns
        // into Waiting, and m_lastStarted stays, so the turn is not used up.
        for (const QString& folder : next.starts) {
            if (explore.startRunInto(folder, known, places))
                m_lastStarted = folder;
            else
                next.states.insert(folder, FolderState::Waiting);
        }
        auto allFull = [](const QHash<QString, FolderState>& states) {
            return !states.isEmpty() && std::all_of(states.cbegin(), states.cend(),
                                                    [](FolderState state) { return state == FolderState::Full; });
        };
        // Compared before m_states is overwritten, so the signal marks the change to all full and
        // is not repeated by each later pass. An empty list never counts as full.
        const bool filled = allFull(next.states) && !allFull(m_states);
        m_states = next.states;
        ++m_passes;
        if (filled)
            emit everyFolderFull();
        if (m_context.isShown())
            m_context.redraw();
    } while (m_passAgain);
    m_passRunning = false;
}

ExploreQueue::Plan ExploreQueue::plan(const Input& input)
{
    Plan result;
    QStringList folders;
    for (const QString& folder : input.directories)
        if (!folders.contains(folder))
            folders.append(folder);

    // Running and stopped folders are what they are; the others need the volumes.
    const std::optional<VolumeInfo> temporary =
        input.volumes && !input.temporaryPath.isEmpty() ? input.volumeOf(input.temporaryPath) : std::nullopt;
    QList<VolumeInfo> busy; // file systems that receive a planet now
    bool temporaryHoldsAPlanet = false;
    if (input.volumes) {
        for (const QString& destination : input.active) {
            if (const std::optional<VolumeInfo> volume = input.volumeOf(destination)) {
                busy.append(*volume);
                temporaryHoldsAPlanet |= temporary && sameFileSystem(*volume, *temporary);
            }
        }
    }
    // Includes active runs whose volume was not found above, so they still count towards the
    // limit.
    int active = int(input.active.size());
    const auto isBusy = [&busy](const VolumeInfo& volume) {
        return std::any_of(busy.begin(), busy.end(), [&volume](const VolumeInfo& other) { return sameFileSystem(volume, other); });
    };

    // Turns go round the list, starting after the folder that started last.
    const qsizetype after = folders.indexOf(input.lastStarted);
    for (qsizetype step = 0; step < folders.size(); ++step) {
        const QString& folder = folders[(after + 1 + step) % folders.size()];
        if (input.active.contains(folder)) {
            result.states.insert(folder, FolderState::Running);
            continue;
        }
        if (input.stopped.contains(folder)) {
            result.states.insert(folder, FolderState::Stopped);
            continue;
        }
        if (input.stoppedByYou.contains(folder)) {
            result.states.insert(folder, FolderState::StoppedByYou);
            continue;
        }
        // A folder whose place or volume figures did not come in time may have room: it waits.
        const std::optional<VolumeInfo> volume = input.volumes ? input.volumeOf(folder) : std::nullopt;
        if (!volume || !volume->answered) {
            result.states.insert(folder, FolderState::Waiting);
            continue;
        }
        // No room for a planet by the launch's rules, whatever else runs; on the system's volume
        // its reserve stays free, since nobody is there to answer the question a launch by hand
        // asks.
        const bool withTemporary = temporary && sameFileSystem(*volume, *temporary);
        const qint64 room = SpaceRules::roomBeyondReserve(*volume);
        // A folder on the temporary folder's file system must have room for the planet and the
        // temporary files together, hence the stricter test.
        if (withTemporary ? !SpaceRules::acceptsShared(room) : !SpaceRules::acceptsDestination(room)) {
            result.states.insert(folder, FolderState::Full);
            continue;
        }
        // The test of temporary comes first because the later terms dereference it. The candidate
        // counts too: with 1 run active and a limit of 2, the temporary volume is asked to hold 2
        // runs.
        const bool mayStart = temporary && active < input.runsAtOnce && !isBusy(*volume) &&
            SpaceRules::temporaryHolds(SpaceRules::roomBeyondReserve(*temporary), active + 1, temporaryHoldsAPlanet || withTemporary);
        if (!mayStart) {
            result.states.insert(folder, FolderState::Waiting);
            continue;
        }
        result.states.insert(folder, FolderState::Running);
        result.starts.append(folder);
        // The tallies change at once, so later folders in this round see the planned start. Of two
        // idle folders on one disk, the first starts and the second waits.
        busy.append(*volume);
        temporaryHoldsAPlanet |= withTemporary;
        ++active;
    }
    return result;
}
