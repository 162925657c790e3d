// The Linux working set against this process itself: what goes back to the system, and what
// stays.
#include "platform/WorkingSetLinux.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

namespace {

// A field of /proc/self/status in kB: "RssAnon" (heap and other private memory), "RssFile"
// (pages of mapped files: program code, libraries).
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// In the program's data segment: changed at run time, so its page is this process's own copy.
int changedAtRunTime = 1;
const char* const readOnlyNames[] = {"heap", "trim"}; // relocated when the program loads
// Read-only data a library might patch at run time (as hooking libraries patch code): three
// pages, so that the middle one lies wholly inside the segment.
alignas(4096) const unsigned char patchedLater[3 * 4096] = {1};

TEST(WorkingSetLinux, FreeHeapPagesGoBackWhileLiveBlocksKeepTheirContent)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator is not glibc's heap";
#endif
    WorkingSetLinux workingSet;
    // 64 MiB in blocks small enough to come from the heap. The last one stays: the freed blocks
    // lie below it, where the heap cannot simply shrink.
    constexpr std::size_t blockSize = 32 * 1024;
    std::vector<char*> blocks;
    for (int i = 0; i < 2048; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(blockSize)));
        std::memset(blocks.back(), 0x5a, blockSize);
    }
    char* kept = blocks.back();
    blocks.pop_back();
    for (char* block : blocks)
        std::free(block);

    const long before = statusKb("RssAnon");
    workingSet.releaseFreeHeap();
    const long after = statusKb("RssAnon");
    EXPECT_GT(before - after, 48 * 1024) << before << " kB before, " << after << " kB after";
    EXPECT_EQ(std::count(kept, kept + blockSize, 0x5a), long(blockSize));
    std::free(kept);
}

// Pages of loaded files stay where they are: the kernel reclaims them when it needs to, and a
// page another thread writes to meanwhile (a hooking library patching code) must never come
// back as the file's content.
TEST(WorkingSetLinux, TrimLeavesThePagesOfLoadedFilesAndEveryPageTheProcessWrote)
{
    WorkingSetLinux workingSet;
    changedAtRunTime = 42;
    std::function<QString(int)> viaPointer = [](int n) { return QString::number(n); };
    EXPECT_EQ(viaPointer(7), QStringLiteral("7"));
    auto* patched = const_cast<unsigned char*>(patchedLater + 4096);
    ASSERT_EQ(mprotect(patched, 4096, PROT_READ | PROT_WRITE), 0);
    patched[0] = 0x77;
    ASSERT_EQ(mprotect(patched, 4096, PROT_READ), 0);

    const long before = statusKb("RssFile");
    workingSet.trim();
    const long after = statusKb("RssFile");
    EXPECT_GT(after, before * 9 / 10) << before << " kB before, " << after << " kB after";

    EXPECT_EQ(changedAtRunTime, 42);
    EXPECT_STREQ(readOnlyNames[1], "trim");
    EXPECT_EQ(*static_cast<const volatile unsigned char*>(patched), 0x77);
    EXPECT_EQ(viaPointer(12345), QStringLiteral("12345"));
}

} // namespace
