#include "TaskOutputLines.h"

#include <QtAlgorithms>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANE_OUTPUT_SSE2 1
#endif

namespace {

// Bit i of the result is set when block[i] is CR or LF. Output lines are short and many, so
// this scan is the splitter's inner loop: one mask per 64 bytes serves every line end in them.
inline quint64 separatorMask64(const char* block)
{
#ifdef ORVANE_OUTPUT_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    quint64 mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
        mask |= quint64(unsigned(_mm_movemask_epi8(hits))) << (16 * i);
    }
    return mask;
#else
    quint64 mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= quint64(block[i] == '\n' || block[i] == '\r') << i;
    return mask;
#endif
}

#ifdef ORVANE_OUTPUT_SSE2
// Widens 16 bytes at `in` to `out` and gathers their high bits into `high`.
inline void widen16(const char* in, char16_t* out, __m128i& high)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_setzero_si128();
    high = _mm_or_si128(high, chunk);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(chunk, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(chunk, zero));
}
#endif

// Widens ASCII bytes into `out`; false when a byte is not ASCII.
bool widenAscii(QByteArrayView bytes, char16_t* out)
{
    const char* in = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
#ifdef ORVANE_OUTPUT_SSE2
    if (size >= 16) {
        __m128i high = _mm_setzero_si128();
        for (; i + 16 <= size; i += 16)
            widen16(in + i, out + i, high);
        // The last partial block again, overlapping what is done: no byte-by-byte tail.
        if (i < size)
            widen16(in + size - 16, out + size - 16, high);
        return _mm_movemask_epi8(high) == 0;
    }
#endif
    unsigned char any = 0;
    for (; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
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
    if (m_closed || chunk.isEmpty())
        return;
    const char* const begin = chunk.data();
    const char* const end = begin + chunk.size();
    const char* lineStart = begin;
    const char* block = begin;
    auto endPieceAt = [&](const char* separator) {
        // The LF of a CR LF ends an empty piece: nothing to do unless a piece is pending.
        const QByteArrayView piece(lineStart, separator - lineStart);
        if (m_pending.isEmpty() && piece.size() <= maxLineBytes) {
            if (!piece.isEmpty())
                deliver(piece);
            m_overlong = false;
        } else {
            endPiece(piece);
        }
        lineStart = separator + 1;
    };
    for (; end - block >= 64; block += 64) {
        for (quint64 mask = separatorMask64(block); mask != 0; mask &= mask - 1)
            endPieceAt(block + qCountTrailingZeroBits(mask));
    }
    for (; block < end; ++block)
        if (*block == '\n' || *block == '\r')
            endPieceAt(block);
    keepUnfinished(QByteArrayView(lineStart, end - lineStart));
}

void TaskOutputLines::endPiece(QByteArrayView piece)
{
    if (m_pending.isEmpty()) {
        if (!piece.isEmpty())
            deliver(piece.first(std::min(maxLineBytes, piece.size())));
    } else {
        if (!m_overlong)
            m_pending.append(piece.first(std::min(maxLineBytes - m_pending.size(), piece.size())));
        deliver(m_pending);
        m_pending.clear();
    }
    m_overlong = false;
}

void TaskOutputLines::keepUnfinished(QByteArrayView piece)
{
    // Kept for the next chunk, up to the bound; the rest of an overlong piece is skipped.
    if (piece.isEmpty() || m_overlong)
        return;
    const qsizetype room = maxLineBytes - m_pending.size();
    m_pending.append(piece.first(std::min(room, piece.size())));
    m_overlong = piece.size() > room;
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
