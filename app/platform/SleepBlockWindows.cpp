#include "SleepBlockWindows.h"

#include "win/PowerState.h"

SleepBlockWindows::SleepBlockWindows(QObject* parent) : SleepBlock(parent)
{
    m_listener = win::createResumeListener(
        [](void* self) { emit static_cast<SleepBlockWindows*>(self)->resumed(); }, this);
}

SleepBlockWindows::~SleepBlockWindows()
{
    win::destroyResumeListener(m_listener);
    release();
}

void SleepBlockWindows::hold(const QString&)
{
    // The execution state has no place for a reason. It belongs to the thread that set it: this
    // is always the UI thread.
    if (m_held)
        return;
    m_held = win::keepSystemAwake() != 0;
}

void SleepBlockWindows::release()
{
    if (!m_held)
        return;
    win::allowSleep();
    m_held = false;
}
