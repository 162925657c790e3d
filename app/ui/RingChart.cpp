/*
 * Turns values into ring segments and paints each as a filled path around a fixed hole. Setting
 * data computes the segments once and asks for a repaint, and painting only reads them. Every
 * segment starts at the hole's edge and grows outward, so a larger share is both longer and
 * thicker.
 */
#include "RingChart.h"

#include <QPainter>
#include <QPainterPath>

QList<RingSegment> ringSegments(const QList<double>& values, const QList<QColor>& colors, double maxThickness)
{
    double total = 0;
    for (double value : values)
        total += value;
    QList<RingSegment> segments;
    // Written as a negation so that a NaN total is refused along with zero and negative ones.
    if (!(total > 0))
        return segments;
    double start = -90;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double share = values[i] / total;
        if (!(share > 0))
            continue;
        // Values 1 and 3 with a thickness of 30 give a segment from -90 sweeping 90, 7.5 thick,
        // and one from 0 sweeping 270, 22.5 thick. A missing colour becomes an invalid QColor.
        segments.append({start, share * 360, share * maxThickness, colors.value(i)});
        start += share * 360;
    }
    return segments;
}

RingChart::RingChart(QWidget* parent) : QWidget(parent)
{
    // Room for the full ring at the default thickness: 2 x (70 + 30) = 200.
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RingChart::setData(const QList<double>& values, const QList<QColor>& colors, const QString& centreText)
{
    m_segments = ringSegments(values, colors);
    m_centreText = centreText;
    update();
}

void RingChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    for (const RingSegment& segment : m_segments) {
        const double outer = holeRadius + segment.thickness;
        const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
        const QRectF innerBox(centre.x() - holeRadius, centre.y() - holeRadius, 2 * holeRadius, 2 * holeRadius);
        // Qt counts angles counter-clockwise: a clockwise sweep is negative.
        QPainterPath path;
        path.arcMoveTo(outerBox, -segment.startDegrees);
        path.arcTo(outerBox, -segment.startDegrees, -segment.sweepDegrees);
        // Runs back along the hole in the opposite direction; the path joins the two arcs with a
        // straight edge, and closing it adds the other.
        path.arcTo(innerBox, -(segment.startDegrees + segment.sweepDegrees), segment.sweepDegrees);
        path.closeSubpath();
        painter.fillPath(path, segment.color);
    }
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(centre.x() - holeRadius, centre.y() - holeRadius, 2 * holeRadius, 2 * holeRadius),
                     Qt::AlignCenter, m_centreText);
}
