#pragma once

// Sizes the Windows shell draws at, for this process's DPI.
namespace win {
// The side, in pixels, of the small icons the notification area shows (SM_CXSMICON): 16 at
// 100 %, 20 at 125 %, 24 at 150 %, 32 at 200 %. It is also the size Qt's tray asks its icon at.
int smallIconSide();
} // namespace win
