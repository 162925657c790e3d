/*
 * Reads the small icon's width, which stands for both sides.
 */
#include "ShellMetrics.h"

#include <windows.h>

namespace win {
int smallIconSide()
{
    return GetSystemMetrics(SM_CXSMICON);
}
} // namespace win
