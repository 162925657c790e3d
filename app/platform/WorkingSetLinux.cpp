#include "WorkingSetLinux.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct TrimPass {
    std::uintptr_t vdso;
    std::uintptr_t pageSize;
    int pageMap; // /proc/self/pagemap
    std::size_t bytes = 0;
};

// A page the process holds a copy of its own (written once, by a loader or a library that
// patched its code) is anonymous memory, even in a read-only segment: dropping it would bring
// the file's content back in its place. /proc/self/pagemap tells each page's kind: bit 63
// present, 62 swapped out, 61 a page of a file. A page is dropped only when it is a file's, or
// not there at all.
constexpr std::uint64_t pagePresent = 1ULL << 63;
constexpr std::uint64_t pageSwapped = 1ULL << 62;
constexpr std::uint64_t pageOfFile = 1ULL << 61;

bool droppable(std::uint64_t entry)
{
    return (entry & pageOfFile) || !(entry & (pagePresent | pageSwapped));
}

void dropFilePages(TrimPass& pass, std::uintptr_t begin, std::uintptr_t end)
{
    // Read in pieces on the stack: this runs with the loader's lock held.
    std::uint64_t entries[512];
    std::uintptr_t runBegin = begin;
    auto dropRun = [&pass](std::uintptr_t from, std::uintptr_t to) {
        if (from < to && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
            pass.bytes += to - from;
    };
    for (std::uintptr_t page = begin; page < end;) {
        const std::size_t count = std::min<std::size_t>(512, (end - page) / pass.pageSize);
        const auto offset = static_cast<off_t>(page / pass.pageSize * sizeof(std::uint64_t));
        const ssize_t got = pread(pass.pageMap, entries, count * sizeof(std::uint64_t), offset);
        if (got != static_cast<ssize_t>(count * sizeof(std::uint64_t))) {
            dropRun(runBegin, page);
            return; // the rest is left as it is
        }
        for (std::size_t i = 0; i < count; ++i, page += pass.pageSize) {
            if (droppable(entries[i]))
                continue;
            dropRun(runBegin, page);
            runBegin = page + pass.pageSize;
        }
    }
    dropRun(runBegin, end);
}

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
        dropFilePages(pass, begin, end);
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
    const int pageMap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pageMap < 0) {
        m_trimmedBytes = 0; // which pages are the files' cannot be told: none is dropped
        return;
    }
    TrimPass pass{getauxval(AT_SYSINFO_EHDR), static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)), pageMap, 0};
    dl_iterate_phdr(dropReadOnlySegments, &pass);
    close(pageMap);
    m_trimmedBytes = pass.bytes;
}
