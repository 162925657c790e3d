#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The client's icons, drawn from vector sources and tinted at the size they are shown.
namespace Icons {
// `name` is the file name without ".svg" under the icon resources.
QPixmap pixmap(const QString& name, const QColor& color, int logicalSize, qreal devicePixelRatio);
QIcon icon(const QString& name, const QColor& color = Qt::white);
} // namespace Icons
