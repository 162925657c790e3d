/*
 * Reduces two switches and two live state checks to a single hold on the sleep block: a changed
 * switch or an outside call ends in update(), which acts only when the combined answer differs
 * from m_holding.
 */
#include "AwakeKeeper.h"

#include "platform/SleepBlock.h"

AwakeKeeper::AwakeKeeper(Context context, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_block(m_context.block)
{
}

void AwakeKeeper::setWhileCreating(bool on)
{
    m_whileCreating = on;
    update();
}

void AwakeKeeper::setWhileMining(bool on)
{
    m_whileMining = on;
    update();
}

void AwakeKeeper::update()
{
    if (!m_block || m_finished)
        return;
    const bool creating = m_whileCreating && m_context.creatingPlanets();
    const bool mining = m_whileMining && m_context.mining();
    if ((creating || mining) == m_holding)
        return;
    m_holding = creating || mining;
    // The reason is the one that applied when the block was taken.
    if (m_holding)
        m_block->hold(QLatin1String(creating ? creatingReason : miningReason));
    else
        m_block->release();
}

void AwakeKeeper::releaseForGood()
{
    // From here update() returns early, so a late switch or signal cannot take the block again.
    m_finished = true;
    if (m_holding && m_block)
        m_block->release();
    m_holding = false;
}
