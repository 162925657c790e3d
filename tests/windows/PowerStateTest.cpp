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

// What the client's listener relies on: a top-level window that was never shown still gets the
// message the system sends to every top-level window.
LRESULT CALLBACK countWakes(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (win::isResumeMessage(message, wParam))
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(PowerState, AHiddenTopLevelWindowHearsTheWake)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = countWakes;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvaneWakeListenerTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
        GTEST_SKIP() << "no window can be made here (Wine without a display)";
    }
    int wakes = 0;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&wakes));
    ASSERT_FALSE(IsWindowVisible(window));
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMSUSPEND, 0, SMTO_ABORTIFHUNG, 2000, &answer);
    SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, SMTO_ABORTIFHUNG, 2000, &answer);
    EXPECT_EQ(wakes, 1);
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

} // namespace
