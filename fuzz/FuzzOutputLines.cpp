// The daemon's standard output, cut into chunks where the input says, through the line
// splitter into a task: no crash, no line over the bound, progress always within 0..1.
#include "explore/ExploreTask.h"
#include "explore/TaskOutputLines.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExploreTask task;
    TaskOutputLines lines([&task](QStringView line) {
        if (line.isEmpty() || line.size() > TaskOutputLines::maxLineBytes)
            std::abort();
        task.applyOutputLine(line);
        if (!(task.progress >= 0.0 && task.progress <= 1.0))
            std::abort();
    });
    // The first byte of every chunk gives its length.
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(size - at - 1, data[at]);
        lines.feed(QByteArrayView(reinterpret_cast<const char*>(data + at + 1), qsizetype(length)));
        at += length + 1;
    }
    lines.close();
    return 0;
}
