#pragma once

namespace win {
// Takes every page out of the process's working set (SetProcessWorkingSetSize with -1, -1);
// Windows brings each back when it is touched. False when the system refused.
bool emptyWorkingSet();
// Gives the free blocks of the C runtime and of the process heap back to the system.
void compactHeaps();
} // namespace win
