#pragma once

#include "WorkingSet.h"

#include <cstddef>

// The heap through glibc's malloc_trim; code and read-only data by dropping this process's
// mappings of the loaded programs' and libraries' read-only segments. Their pages stay in the
// page cache, so touching them again costs a minor fault, not a read.
class WorkingSetLinux final : public WorkingSet {
public:
    // Large blocks (decoded pictures, answers) get pages of their own, given back when freed,
    // and the threads share two heaps instead of one each.
    WorkingSetLinux();

    void releaseFreeHeap() override;
    void trim() override;

    // The bytes of read-only segments whose pages were let go by the last `trim`.
    std::size_t lastTrimmedBytes() const { return m_trimmedBytes; }

private:
    std::size_t m_trimmedBytes = 0;
};
