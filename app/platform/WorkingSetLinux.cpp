#include "WorkingSetLinux.h"

#include <malloc.h>

WorkingSetLinux::WorkingSetLinux()
{
    // Fixed thresholds: glibc otherwise raises them after the first large block is freed, and
    // later large blocks then stay in the heap after they are freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
}

void WorkingSetLinux::releaseFreeHeap()
{
    malloc_trim(0);
}

void WorkingSetLinux::trim()
{
    releaseFreeHeap();
}
