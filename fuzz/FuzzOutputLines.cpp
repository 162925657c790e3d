// The daemon's standard output, cut into chunks where the input says, through the line
// splitter into a task: no crash, progress always within 0..1, and exactly the lines that a
// plain byte-by-byte split of the whole output gives.
#include "explore/ExploreTask.h"
#include "explore/TaskOutputLines.h"

#include <QStringDecoder>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {
// The same rules written the slow, obvious way.
QStringList referenceLines(const QByteArray& output)
{
    QStringList lines;
    auto deliver = [&lines](const QByteArray& piece) {
        if (piece.isEmpty())
            return;
        QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(piece.left(TaskOutputLines::maxLineBytes));
        if (!decoder.hasError())
            lines.append(text);
    };
    QByteArray piece;
    for (const char byte : output) {
        if (byte == '\r' || byte == '\n') {
            deliver(piece);
            piece.clear();
        } else {
            piece.append(byte);
        }
    }
    deliver(piece);
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExploreTask task;
    QStringList lines;
    TaskOutputLines splitter([&](QStringView line) {
        lines.append(line.toString());
        task.applyOutputLine(line);
        if (!(task.progress >= 0.0 && task.progress <= 1.0))
            std::abort();
    });
    // The first byte of every chunk gives its length.
    QByteArray whole;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(size - at - 1, data[at]);
        const QByteArrayView chunk(reinterpret_cast<const char*>(data + at + 1), qsizetype(length));
        splitter.feed(chunk);
        whole.append(chunk);
        at += length + 1;
    }
    splitter.close();
    if (lines != referenceLines(whole))
        std::abort();
    return 0;
}
