#include "WorkingSet.h"

#include <malloc.h>
#include <vector>
#include <windows.h>

namespace win {

bool emptyWorkingSet()
{
    return SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1),
                                    static_cast<SIZE_T>(-1)) != 0;
}

void compactHeaps()
{
    // The C runtime's own free blocks first, then every heap of the process.
    _heapmin();
    std::vector<HANDLE> heaps(16);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    for (DWORD i = 0; i < count && i < heaps.size(); ++i)
        HeapCompact(heaps[i], 0);
}

} // namespace win
