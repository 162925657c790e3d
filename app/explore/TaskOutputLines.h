#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <functional>
#include <string>

// Cuts one run's standard output into text lines: at every CR and LF, across chunks, empty
// pieces dropped, each piece decoded with the system's code page (undecodable ones dropped).
// A piece that never ends is cut at `maxLineBytes` instead of growing without limit.
class TaskOutputLines {
public:
    static constexpr qsizetype maxLineBytes = 64 * 1024;
    // The view is valid only during the call.
    using LineHandler = std::function<void(QStringView)>;

    explicit TaskOutputLines(LineHandler onLine);

    void feed(QByteArrayView chunk);
    // Delivers a last piece without separator; later output is ignored.
    void close();
    bool isClosed() const { return m_closed; }

private:
    void endPiece(QByteArrayView piece);
    void keepUnfinished(QByteArrayView piece);
    void deliver(QByteArrayView piece);

    LineHandler m_onLine;
    QByteArray m_pending;
    bool m_overlong = false; // the current piece was cut: skip to its end
    bool m_closed = false;
    std::u16string m_text; // reused for every ASCII line
    QStringDecoder m_decoder;
};
