#pragma once

#include <cstdint>

namespace win {
// An anonymous pipe for a child's standard output. The write end is inheritable so that
// CreateProcess can hand it over; the parent closes it once the child has started.
struct OutputPipe {
    void* readEnd = nullptr;
    void* writeEnd = nullptr;
};
bool createOutputPipe(OutputPipe& pipe);
// What the pipe holds now, without blocking: the number of bytes read, 0 when nothing is
// waiting, -1 when every writer has gone and nothing is left.
std::int64_t readWaiting(void* readEnd, char* buffer, std::int64_t capacity);
void closePipeEnd(void*& end);
} // namespace win
