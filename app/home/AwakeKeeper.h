#pragma once

#include "platform/SleepBlock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Decides when the computer is kept awake: while a planet is being created (first switch, on by
// default) and while the mining daemon runs (second switch, off by default). It holds the block
// while either applies and lets it go when neither does; once let go for good (sign-out, exit)
// it holds nothing more.
class AwakeKeeper : public QObject {
    Q_OBJECT
public:
    // What keeps the computer awake, as the system lists it.
    static constexpr char creatingReason[] = "Creating planets";
    static constexpr char miningReason[] = "Mining";

    struct Context {
        SleepBlock* block; // none: nothing is ever held
        // Whether at least one planet run is under way, and whether the mining daemon runs.
        std::function<bool()> creatingPlanets;
        std::function<bool()> mining;
    };

    explicit AwakeKeeper(Context context, QObject* parent = nullptr);

    bool whileCreating() const { return m_whileCreating; }
    bool whileMining() const { return m_whileMining; }
    void setWhileCreating(bool on);
    void setWhileMining(bool on);

    // Looks again at the runs and the daemon.
    void update();
    void releaseForGood();
    bool isHolding() const { return m_holding; }

private:
    Context m_context;
    // The platform's block may go before the home screen does (the client's end).
    QPointer<SleepBlock> m_block;
    bool m_whileCreating = true;
    bool m_whileMining = false;
    bool m_holding = false;
    bool m_finished = false;
};
