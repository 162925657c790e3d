#pragma once

#include <QColor>
#include <QWidget>

// A rounded panel that reacts to a click as a whole, and to Enter or Space when it has the
// keyboard focus, like a button.
class ClickableFrame : public QWidget {
    Q_OBJECT
public:
    enum class Look { Filled, Outlined };

    ClickableFrame(Look look, int radius, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Look m_look;
    int m_radius;
    bool m_pressed = false;
    bool m_hovered = false;
};

// Text that wraps to at most `maxLines` lines and ends the last one with an ellipsis when it
// does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(int maxLines, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColor(const QColor& color);
    // The lines as laid out at the current width.
    QStringList visibleLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int m_maxLines;
    QString m_text;
    QColor m_color = Qt::white;
};
