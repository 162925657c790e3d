#pragma once

#include "SleepBlock.h"


// The UI thread's execution state, and the wake told by WM_POWERBROADCAST to a hidden window of
// its own (win::createResumeListener). Built only for Windows.
class SleepBlockWindows final : public SleepBlock {
    Q_OBJECT
public:
    // On the UI thread, after the application object exists.
    explicit SleepBlockWindows(QObject* parent = nullptr);
    ~SleepBlockWindows() override;

    void hold(const QString& reason) override;
    void release() override;

private:
    void* m_listener = nullptr;
    bool m_held = false;
};
