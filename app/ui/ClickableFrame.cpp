/*
 * Two self-painted widgets: a frame that acts like a button, and a label that wraps its text to a
 * set number of lines and ends the last one with an ellipsis. The frame's event handlers only
 * change the hover and press state and ask for a repaint, and paintEvent turns that state into
 * colours. In the label, linesFor does all the line breaking, and both the painting and the height
 * calculation use it, so they agree for a given width.
 */
#include "ClickableFrame.h"

#include "Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

ClickableFrame::ClickableFrame(Look look, int radius, QWidget* parent)
    : QWidget(parent), m_look(look), m_radius(radius)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ClickableFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 pixel pen is centred on the path, so insetting by 1 keeps the whole border inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_look == Look::Filled) {
        QColor fill = Theme::panel;
        // Pressed is tested first because the pointer normally hovers too while the button is
        // down.
        if (m_pressed)
            fill = fill.lighter(125);
        else if (m_hovered)
            fill = fill.lighter(112);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    } else {
        QColor border = Theme::primary;
        border.setAlphaF(m_hovered ? 0.35 : 0.15);
        painter.setPen(QPen(border, 2));
        painter.setBrush(m_pressed ? QColor(255, 255, 255, 14) : QColor(Qt::transparent));
    }
    painter.drawRoundedRect(box, m_radius, m_radius);
    // Drawn last over the same outline, so the focus colour covers the normal border.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x90, 0xCA, 0xF9), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, m_radius, m_radius);
    }
}

void ClickableFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // Qt keeps sending the mouse to the widget that was pressed, so letting go outside the frame
    // arrives here too and cancels the click.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ClickableFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    // Other keys go to the base class, which ignores them so that a parent can handle them.
    QWidget::keyPressEvent(event);
}

void ClickableFrame::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void ClickableFrame::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_pressed = false;
    update();
}

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // New text may need another size, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QStringList ElidedLabel::linesFor(int width) const
{
    QStringList lines;
    if (width <= 0 || m_text.isEmpty())
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < m_maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString piece = m_text.mid(line.textStart(), line.textLength());
        // With two lines allowed and text for three, the second line takes everything from its own
        // start and elides it to the width; text that fits exactly gets no ellipsis.
        if (n == m_maxLines - 1 && line.textStart() + line.textLength() < m_text.size()) {
            // The last line takes the rest of the text, cut with an ellipsis.
            lines.append(metrics.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
        } else {
            lines.append(piece.trimmed());
        }
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::visibleLines() const
{
    return linesFor(width());
}

int ElidedLabel::heightForWidth(int width) const
{
    // Empty text gives no lines but still keeps the height of one, so the label does not collapse.
    const int count = std::max<int>(1, int(linesFor(width).size()));
    return count * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text 100 pixels wide asks for 100 by one line; text 500 wide asks for 320 and the height of
    // its wrapped lines, up to the maximum.
    return {std::min(metrics.horizontalAdvance(m_text), 320), heightForWidth(320)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // drawText takes the baseline, so the first line starts one ascent below the top.
    int y = metrics.ascent();
    for (const QString& line : visibleLines()) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}
