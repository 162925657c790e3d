#pragma once

#include "WorkingSet.h"

// The heap through glibc's malloc_trim. Pages of loaded programs and libraries are left to the
// kernel: they are clean pages of files, which it takes back by itself when memory runs short,
// and dropping them while another thread may write to one is not safe.
class WorkingSetLinux final : public WorkingSet {
public:
    // Large blocks (decoded pictures, answers) get pages of their own, given back when freed,
    // and the threads share two heaps instead of one each.
    WorkingSetLinux();

    void releaseFreeHeap() override;
    void trim() override;
};
