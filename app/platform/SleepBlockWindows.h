#pragma once

#include "SleepBlock.h"

#include <QAbstractNativeEventFilter>
#include <memory>

class QWindow;

// The UI thread's execution state, and the wake told by WM_POWERBROADCAST. Windows sends that
// message to top-level windows only, and the client may have none yet (started into the tray):
// a hidden window of its own, never shown, is there to receive it. Built only for Windows.
class SleepBlockWindows final : public SleepBlock, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // On the UI thread, after the application object exists.
    explicit SleepBlockWindows(QObject* parent = nullptr);
    ~SleepBlockWindows() override;

    void hold(const QString& reason) override;
    void release() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::unique_ptr<QWindow> m_listener;
    bool m_held = false;
};
