/*
 * Renders SVG icon resources and recolours them, either straight to a pixmap or through a QIcon
 * that draws on demand. Both routes end in the same drawing function; the icon engine calls it in
 * device pixels with a ratio of 1 and applies the painter's own ratio afterwards. The engine keeps
 * its last drawing, so repeated paints at one size and mode do not load the SVG again.
 */
#include "Icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace Icons {

QPixmap pixmap(const QString& name, const QColor& color, int logicalSize, qreal devicePixelRatio)
{
    // At least one pixel, because a zero-sized pixmap is null and cannot be painted on. A logical
    // size of 24 at a ratio of 1.5 gives 36.
    const int side = qMax(1, qRound(logicalSize * devicePixelRatio));
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    // A name without a readable drawing yields a fully transparent pixmap of the requested size.
    if (renderer.isValid()) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // The drawings are white: keep their shape, take the colour asked for.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), color);
    }
    // Set after painting, so that the drawing above works in plain device pixels.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

namespace {
// Draws the icon when it is first shown, at the one size it is shown at, instead of a ladder of
// ready-made sizes of which a button uses one.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        // The cached pixmap is square, so its width stands for its size. It starts null with width
        // 0, which never equals a side of 1 or more, so the first call draws.
        if (m_cached.width() != side || m_cachedMode != mode) {
            QColor color = m_color;
            if (mode == QIcon::Disabled)
                color.setAlphaF(color.alphaF() * 0.4f);
            m_cached = Icons::pixmap(m_name, color, side, 1.0);
            m_cachedMode = mode;
        }
        return m_cached;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap shown = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        // Changes this copy only; the cached pixmap keeps its ratio of 1.
        shown.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), shown);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }
    QIconEngine* clone() const override { return new TintedIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("orvane-tinted"); }

private:
    QString m_name;
    QColor m_color;
    QPixmap m_cached;
    QIcon::Mode m_cachedMode = QIcon::Normal;
};
} // namespace

QIcon icon(const QString& name, const QColor& color)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new TintedIconEngine(name, color));
}

} // namespace Icons
