#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// One segment of the ring: where it starts (degrees, 0 at three o'clock, clockwise positive),
// how far it sweeps, how thick it stands beyond the hole, and its colour.
struct RingSegment {
    double startDegrees;
    double sweepDegrees;
    double thickness;
    QColor color;
};

// Segments for values in order from the top (an offset of -90 degrees), clockwise, without gaps:
// a share s of the total sweeps s x 360 degrees and is s x `maxThickness` thick. Values of 0
// give no segment; a total of 0 gives none.
QList<RingSegment> ringSegments(const QList<double>& values, const QList<QColor>& colors,
                                double maxThickness = 30);

// A ring chart around a hole, with a text in its middle.
class RingChart : public QWidget {
    Q_OBJECT
public:
    static constexpr double holeRadius = 70;

    explicit RingChart(QWidget* parent = nullptr);
    void setData(const QList<double>& values, const QList<QColor>& colors, const QString& centreText);
    const QList<RingSegment>& segments() const { return m_segments; }
    QString centreText() const { return m_centreText; }
    QSize sizeHint() const override { return {260, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<RingSegment> m_segments;
    QString m_centreText;
};
