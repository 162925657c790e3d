#include "SleepBlockWindows.h"

#include "win/PowerState.h"

#include <QCoreApplication>
#include <QWindow>
#include <windows.h>

SleepBlockWindows::SleepBlockWindows(QObject* parent) : SleepBlock(parent), m_listener(std::make_unique<QWindow>())
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_listener->create();
}

SleepBlockWindows::~SleepBlockWindows()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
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

bool SleepBlockWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG")
        return false;
    // Every top-level window of the process gets the message: one wake is told once, by ours.
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->hwnd == reinterpret_cast<HWND>(m_listener->winId()) && win::isResumeMessage(msg->message, msg->wParam))
        emit resumed();
    return false; // others may want it too
}
