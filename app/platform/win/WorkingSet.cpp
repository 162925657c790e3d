#include "WorkingSet.h"

#include <malloc.h>
#include <windows.h>

namespace win {

bool emptyWorkingSet()
{
    return SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1),
                                    static_cast<SIZE_T>(-1)) != 0;
}

void compactHeaps()
{
    // The C runtime's free blocks, then the process's default heap. Heaps that other code made
    // for itself are left alone: one made without serialisation may be in use on another thread.
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

} // namespace win
