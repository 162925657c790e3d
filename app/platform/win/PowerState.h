#pragma once

#include <cstdint>

// The calling thread's request to keep the system out of sleep, and the message that tells a
// window that the system has woken up.
namespace win {
// The system stays out of sleep while this thread's request stands (the display may still turn
// off); the request stands until `allowSleep` on the same thread. Each gives the thread's
// previous request (ES_* flags), or 0 when the system refused.
unsigned long keepSystemAwake();
unsigned long allowSleep();
// Whether a window message tells of a wake from sleep or hibernation: WM_POWERBROADCAST with
// PBT_APMRESUMEAUTOMATIC, which comes after every wake, whether or not a user is there. The
// resume for a user (PBT_APMRESUMESUSPEND) that may follow it is not a second wake.
bool isResumeMessage(unsigned int message, std::uintptr_t wParam);

// A hidden top-level window of its own that calls `onResume(context)` at each wake. Windows sends
// the wake to top-level windows only, and the client may have none (started into the tray). The
// call comes on the thread that made the window, from its message loop. Null when no window can
// be made.
void* createResumeListener(void (*onResume)(void* context), void* context);
void destroyResumeListener(void* listener);
} // namespace win
