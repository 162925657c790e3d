#include "TaskOutputLines.h"

#include <cstring>

namespace {
// The first CR or LF at or after `from`, or `end`.
const char* nextSeparator(const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p)
        if (*p == '\n' || *p == '\r')
            return p;
    return end;
}

bool isAscii(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (char c : bytes)
        any |= static_cast<unsigned char>(c);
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
    if (isAscii(piece)) {
        // The common case, and the same text in every code page: no decoder, no allocation
        // once the buffer has grown.
        m_text.resize(piece.size());
        char16_t* out = reinterpret_cast<char16_t*>(m_text.data());
        for (qsizetype i = 0; i < piece.size(); ++i)
            out[i] = char16_t(static_cast<unsigned char>(piece[i]));
    } else {
        m_decoder.resetState();
        m_text = m_decoder.decode(piece);
        if (m_decoder.hasError())
            return;
    }
    m_onLine(m_text);
}
