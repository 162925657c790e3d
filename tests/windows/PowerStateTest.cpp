// The request to stay awake and the wake message, against the real Win32 API (under Wine here).
#include "win/PowerState.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(PowerState, TheRequestToStayAwakeStandsUntilItIsLetGo)
{
    // Each call reports the request it replaces: the one before it is what is in force.
    ASSERT_NE(win::allowSleep(), 0ul);
    EXPECT_EQ(win::keepSystemAwake(), static_cast<unsigned long>(ES_CONTINUOUS));
    EXPECT_EQ(win::keepSystemAwake(), static_cast<unsigned long>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    EXPECT_EQ(win::allowSleep(), static_cast<unsigned long>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    EXPECT_EQ(win::allowSleep(), static_cast<unsigned long>(ES_CONTINUOUS));
}

TEST(PowerState, OnlyTheAutomaticResumeIsAWake)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        bool wake;
    };
    const Case cases[] = {
        {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, true},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, false}, // follows the automatic one when a user is there
        {WM_POWERBROADCAST, PBT_APMSUSPEND, false},
        {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, false},
        {WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, false},
        {WM_ACTIVATEAPP, PBT_APMRESUMEAUTOMATIC, false}, // another message with the same number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " " << c.wParam);
        EXPECT_EQ(win::isResumeMessage(c.message, c.wParam), c.wake);
    }
}

// The client's listener: a top-level window that is never shown still gets the message the
// system sends to every top-level window, and tells each wake once.
TEST(PowerState, AHiddenListenerHearsEachWakeOnce)
{
    int wakes = 0;
    void* listener = win::createResumeListener([](void* count) { ++*static_cast<int*>(count); }, &wakes);
    if (!listener)
        GTEST_SKIP() << "no window can be made here (Wine without a display)";
    EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(listener)));
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, SMTO_ABORTIFHUNG, 2000, &answer);
    SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, SMTO_ABORTIFHUNG, 2000, &answer);
    SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, SMTO_ABORTIFHUNG, 2000, &answer);
    EXPECT_EQ(wakes, 1);
    win::destroyResumeListener(listener);
    // A second listener after the first is gone (the class stays registered).
    void* again = win::createResumeListener([](void*) {}, nullptr);
    EXPECT_NE(again, nullptr);
    win::destroyResumeListener(again);
}

} // namespace
