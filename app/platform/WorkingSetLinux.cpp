#include "WorkingSetLinux.h"

#include <cstdint>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct TrimPass {
    std::uintptr_t vdso;
    std::uintptr_t pageSize;
    std::size_t bytes = 0;
};

// Text relocations are written into read-only segments when the object is loaded: those pages
// hold this process's own copy, which dropping them would lose. No x86-64 library has them, but
// an object that does is left alone.
bool hasTextRelocations(const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        if (segment.p_type != PT_DYNAMIC)
            continue;
        for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + segment.p_vaddr);
             entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL ||
                (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                return true;
        }
    }
    return false;
}

bool overlaps(std::uintptr_t begin, std::uintptr_t end, std::uintptr_t otherBegin,
              std::uintptr_t otherEnd)
{
    return begin < otherEnd && otherBegin < end;
}

// Called with the loader's lock held: no object can be loaded or unloaded meanwhile, so every
// range below is still the object's own mapping when it is dropped.
int dropReadOnlySegments(dl_phdr_info* info, std::size_t, void* data)
{
    auto& pass = *static_cast<TrimPass*>(data);
    const std::uintptr_t pageMask = ~(pass.pageSize - 1);
    std::uintptr_t relroBegin = 0;
    std::uintptr_t relroEnd = 0;
    bool isVdso = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_GNU_RELRO) {
            // Written by the loader, then made read-only: this process's own pages.
            relroBegin = begin & pageMask;
            relroEnd = (begin + segment.p_memsz + pass.pageSize - 1) & pageMask;
        }
        if (segment.p_type == PT_LOAD && pass.vdso >= begin && pass.vdso < begin + segment.p_memsz)
            isVdso = true;
    }
    if (isVdso || hasTextRelocations(*info))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) ||
            segment.p_memsz != segment.p_filesz)
            continue;
        // Whole pages inside the segment only: a page it shares with a neighbour stays.
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t begin = (first + pass.pageSize - 1) & pageMask;
        const std::uintptr_t end = (first + segment.p_memsz) & pageMask;
        if (begin >= end || overlaps(begin, end, relroBegin, relroEnd))
            continue;
        if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
            pass.bytes += end - begin;
    }
    return 0;
}

} // namespace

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
    TrimPass pass{getauxval(AT_SYSINFO_EHDR), static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)),
                  0};
    dl_iterate_phdr(dropReadOnlySegments, &pass);
    m_trimmedBytes = pass.bytes;
}
