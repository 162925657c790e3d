#include "TaskOutputLines.h"

#include <QtAlgorithms>
#include <cstring>

namespace {
constexpr quint64 ones = 0x0101010101010101ull;
constexpr quint64 highs = 0x8080808080808080ull;

// Bytes of `word` equal to `byte` get their high bit set (exact for the lowest such byte).
inline quint64 matches(quint64 word, unsigned char byte)
{
    const quint64 x = word ^ (ones * byte);
    return (x - ones) & ~x & highs;
}

// The first CR or LF at or after `from`, or `end`. Eight bytes at a time: output lines are
// short and many, so this scan is the splitter's inner loop.
const char* nextSeparator(const char* from, const char* end)
{
    const char* p = from;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        const quint64 found = matches(word, '\n') | matches(word, '\r');
        if (found)
            return p + (qCountTrailingZeroBits(found) >> 3);
    }
    for (; p < end; ++p)
        if (*p == '\n' || *p == '\r')
            return p;
    return end;
}

// Widens ASCII bytes into `out`; false when a byte is not ASCII.
bool widenAscii(QByteArrayView bytes, char16_t* out)
{
    unsigned char any = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        any |= byte;
        out[i] = byte;
    }
    return any < 0x80;
}
} // namespace

TaskOutputLines::TaskOutputLines(LineHandler onLine)
    : m_onLine(std::move(onLine)), m_decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless)
{
}

void TaskOutputLines::feed(QByteArrayView chunk)
{
    if (m_closed)
        return;
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    while (p < end) {
        const char* separator = nextSeparator(p, end);
        const QByteArrayView piece(p, separator - p);
        if (separator == end) {
            // Unfinished: keep it for the next chunk, up to the bound.
            if (!m_overlong) {
                const qsizetype room = maxLineBytes - m_pending.size();
                m_pending.append(piece.first(std::min(room, piece.size())));
                m_overlong = piece.size() > room;
            }
            return;
        }
        if (m_pending.isEmpty()) {
            deliver(piece.first(std::min(maxLineBytes, piece.size())));
        } else {
            if (!m_overlong)
                m_pending.append(piece.first(std::min(maxLineBytes - m_pending.size(), piece.size())));
            deliver(m_pending);
            m_pending.clear();
        }
        m_overlong = false;
        p = separator + 1;
    }
}

void TaskOutputLines::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_pending.isEmpty())
        deliver(m_pending);
    m_pending.clear();
}

void TaskOutputLines::deliver(QByteArrayView piece)
{
    if (piece.isEmpty())
        return;
    // ASCII is the common case and the same text in every code page: no decoder, and no
    // allocation once the buffer has grown.
    if (m_text.size() < size_t(piece.size()))
        m_text.resize(size_t(piece.size()));
    if (widenAscii(piece, m_text.data())) {
        m_onLine(QStringView(m_text.data(), piece.size()));
        return;
    }
    m_decoder.resetState();
    const QString decoded = m_decoder.decode(piece);
    if (!m_decoder.hasError())
        m_onLine(decoded);
}
