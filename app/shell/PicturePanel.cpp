#include "PicturePanel.h"

#include "ui/ImageFile.h"
#include "ui/Theme.h"

#include <QFileInfo>
#include <QPainter>

PicturePanel::PicturePanel(const QString& backgroundFile, const QString& logoFile, QWidget* parent)
    : QWidget(parent), m_backgroundFile(backgroundFile), m_logoFile(logoFile)
{
    setObjectName(QStringLiteral("picturePanel"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_refine.setSingleShot(true);
    m_refine.setInterval(150);
    connect(&m_refine, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        const qreal ratio = devicePixelRatioF();
        m_scaled = coverFromFile((QSizeF(size()) * ratio).toSize(), ratio);
        update();
    });
    if (!QFileInfo(backgroundFile).isFile())
        qWarning("sign-in: the background picture is missing: %s", qPrintable(backgroundFile));
}

void PicturePanel::setPictureHeldBack(bool heldBack)
{
    m_heldBack = heldBack;
    if (!heldBack)
        update();
}

void PicturePanel::hideEvent(QHideEvent* event)
{
    // Behind the home screen nobody sees it.
    m_scaled = QPixmap();
    m_refine.stop();
    QWidget::hideEvent(event);
}

QPixmap PicturePanel::coverFromFile(const QSize& device, qreal ratio) const
{
    // Not QPixmap::load: that keeps the decoded file in the pixmap cache. The source is
    // 1200x1500, seven megabytes decoded: only the panel-sized cut of it is kept.
    const QImage source = readImageFile(m_backgroundFile);
    if (source.isNull() || device.isEmpty())
        return {};
    // Cover: fill the panel, keep the aspect, crop what overflows around the centre.
    const QImage covering = source.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap cut = QPixmap::fromImage(covering.copy((covering.width() - device.width()) / 2,
                                                   (covering.height() - device.height()) / 2, device.width(),
                                                   device.height()));
    cut.setDevicePixelRatio(ratio);
    return cut;
}

void PicturePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * ratio).toSize();
    // Decoded on the first paint, after the window is up, not while the program starts.
    if (m_scaled.isNull() && !m_heldBack)
        m_scaled = coverFromFile(device, ratio);
    if (m_scaled.isNull()) {
        painter.fillRect(rect(), Theme::panel);
    } else if (m_scaled.size() != device) {
        // Being resized: the last cut, stretched, stands in until the size settles.
        painter.drawPixmap(rect(), m_scaled);
        m_refine.start();
    } else {
        painter.drawPixmap(0, 0, m_scaled);
    }

    const int inset = qMax(24, width() / 14);
    painter.setPen(Qt::white);
    QFont brand = font();
    brand.setBold(true);
    brand.setPointSizeF(brand.pointSizeF() * 1.3);
    painter.setFont(brand);
    const QRect logoBox(inset, inset, 30, 30);
    if (m_logo.isNull() || m_logo.devicePixelRatio() != ratio) {
        // The source is 256 px square; the panel shows it at 30.
        m_logo = QPixmap::fromImage(readImageFile(m_logoFile).scaled(logoBox.size() * ratio, Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation));
        m_logo.setDevicePixelRatio(ratio);
    }
    if (!m_logo.isNull())
        painter.drawPixmap(logoBox.topLeft(), m_logo);
    painter.drawText(QRect(logoBox.right() + 10, logoBox.top(), width(), logoBox.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Orvane"));

    QFont headline = font();
    headline.setBold(true);
    headline.setPointSizeF(qBound(16.0, width() / 22.0, 30.0));
    painter.setFont(headline);
    const QRect sloganBox = rect().adjusted(inset, logoBox.bottom() + inset, -inset, -inset);
    painter.drawText(sloganBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                     QString::fromUtf8(slogan));
}
