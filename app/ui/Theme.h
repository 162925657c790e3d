#pragma once

#include <QColor>
#include <QString>

class QApplication;

// The client's dark theme.
namespace Theme {
inline const QColor background{0x21, 0x23, 0x32}; // #FF212332
inline const QColor panel{0x2A, 0x2D, 0x3E};      // #FF2A2D3E
inline const QColor primary{0x21, 0x96, 0xF3};    // #FF2196F3
// The fourth value is alpha: 0xB3 is 179 of 255, about 70 % white.
inline const QColor secondaryText{255, 255, 255, 0xB3};
inline const QColor success{0x4C, 0xAF, 0x50};
inline const QColor danger{0xF4, 0x43, 0x36};
inline const QColor orange{0xFF, 0x98, 0x00};

// The Fusion style with the theme's palette and the application style sheet.
void apply(QApplication& app);
QString styleSheet();
} // namespace Theme
