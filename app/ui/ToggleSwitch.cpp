/*
 * Paints the switch by hand from the checked and focus state that QAbstractButton keeps, deriving
 * all geometry from the size fixed in the constructor.
 */
#include "ToggleSwitch.h"

#include "Theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel side inset keeps the outer half of the 2-pixel focus pen inside the widget.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    QColor trackColor = isChecked() ? Theme::primary : QColor(255, 255, 255, 0x40);
    painter.setPen(hasFocus() ? QPen(QColor(0x90, 0xCA, 0xF9), 2) : Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = height() - 4;
    // At 44x24 the knob is 20 wide, so x is 2 when off and 44 - 20 - 2 = 22 when on.
    const double x = isChecked() ? width() - knob - 2 : 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}
