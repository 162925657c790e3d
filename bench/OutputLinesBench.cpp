// Throughput of the daemon-output splitter on 43-byte lines, against a plain memchr split of the
// same buffer that only counts lines. Prints GB/s for both and the ratio (goals: >= 0.5, >= 1 GB/s).
#include "explore/TaskOutputLines.h"
#include "BestTime.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int chunkBytes = 64 * 1024; // what a pipe read hands over
constexpr int rounds = 5;

QByteArray sampleOutput(qsizetype bytes)
{
    // "Progress update: 0.123456789\r\n" padded to 43 bytes per line, CR LF ended.
    QByteArray out;
    out.reserve(bytes + 64);
    for (int i = 0; out.size() < bytes; ++i) {
        QByteArray line = "Progress update: 0." + QByteArray::number(100000000 + i % 899999999);
        line.append(QByteArray(41 - line.size(), ' '));
        out.append(line).append("\r\n");
    }
    return out;
}

} // namespace

int main()
{
    const QByteArray output = sampleOutput(256 << 20);
    qsizetype oursLines = 0;
    qsizetype plainLines = 0;
    const double ours = bestSeconds(rounds, [&] {
        oursLines = 0;
        TaskOutputLines lines([&oursLines](QStringView line) { oursLines += !line.isEmpty(); });
        for (qsizetype at = 0; at < output.size(); at += chunkBytes)
            lines.feed(QByteArrayView(output).sliced(at, std::min<qsizetype>(chunkBytes, output.size() - at)));
        lines.close();
        return true;
    });
    const double plain = bestSeconds(rounds, [&] {
        plainLines = 0;
        const char* p = output.constData();
        const char* end = p + output.size();
        while (const void* lf = std::memchr(p, '\n', size_t(end - p))) {
            ++plainLines;
            p = static_cast<const char*>(lf) + 1;
        }
        return true;
    });
    if (oursLines != plainLines) {
        std::fprintf(stderr, "line counts differ: %lld against %lld\n", (long long)oursLines, (long long)plainLines);
        return 1;
    }
    const double gb = double(output.size()) / 1e9;
    std::printf("lines           %lld of 43 bytes\n", (long long)oursLines);
    std::printf("TaskOutputLines %.2f GB/s\n", gb / ours);
    std::printf("memchr split    %.2f GB/s\n", gb / plain);
    std::printf("ratio           %.2f  (goal >= 0.50, and >= 1 GB/s)\n", plain / ours);
    return 0;
}
