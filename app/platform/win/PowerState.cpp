/*
 * Holds off system sleep for the calling thread and reports wakes through a hidden window. The
 * window carries a heap-allocated Listener in its user data: creation stores it, the window
 * procedure reads it at each message of a wake, and destruction takes it back and deletes it.
 */
#include "PowerState.h"

#include <windows.h>

namespace win {

unsigned long keepSystemAwake()
{
    // ES_CONTINUOUS makes the request last; without it the call would only restart the idle timer
    // once.
    return SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

unsigned long allowSleep()
{
    return SetThreadExecutionState(ES_CONTINUOUS);
}

bool isResumeMessage(unsigned int message, std::uintptr_t wParam)
{
    return message == WM_POWERBROADCAST && wParam == PBT_APMRESUMEAUTOMATIC;
}

namespace {

constexpr wchar_t listenerClass[] = L"OrvaneResumeListener";

struct Listener {
    void (*onResume)(void*);
    void* context;
};

LRESULT CALLBACK listen(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (isResumeMessage(message, wParam)) {
        // Null while the window is being created and once destruction has begun; a wake is then
        // ignored.
        if (const auto* listener = reinterpret_cast<const Listener*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            listener->onResume(listener->context);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void* createResumeListener(void (*onResume)(void* context), void* context)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = listen;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = listenerClass;
    // The class stays registered after a listener is destroyed, so a later one finds it there and
    // uses it again.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    const HWND window = CreateWindowExW(0, listenerClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                        instance, nullptr);
    if (!window)
        return nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Listener{onResume, context}));
    return window;
}

void destroyResumeListener(void* listener)
{
    const auto window = static_cast<HWND>(listener);
    if (!window)
        return;
    // Detached before the window goes, so messages sent during DestroyWindow find no listener.
    // DestroyWindow works only on the thread that created the window.
    auto* owned = reinterpret_cast<Listener*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
    DestroyWindow(window);
    delete owned;
}

} // namespace win
