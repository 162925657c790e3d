/*
 * Gives the whole application its dark look in two layers. The palette colours what the Fusion
 * style paints by itself, and the style sheet overrides that for the widgets its selectors match.
 * Both are set on the application, so widgets created later get them too. The palette stays in
 * force while StyleSheetRelease has the sheet taken out, since only the sheet is removed then.
 */
#include "Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace Theme {

// Needs a constructed QApplication. What the sheet leaves unstyled is still drawn by Fusion from
// the palette.
void apply(QApplication& app)
{
    // Fusion takes its colours from the palette on every platform, where native styles may ignore
    // parts of it. The application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Link, primary);
    // The calls above without a colour group set the active, inactive and disabled groups alike,
    // so these two must come after them or be overwritten with plain white. An alpha of 0x61 is 97
    // of 255, about 38% white.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 0x61));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 0x61));
    app.setPalette(palette);
    app.setStyleSheet(styleSheet());
}

// The colours are written out again here as text, so a change to a constant such as primary must
// be repeated in the sheet, also in its rgba(33,150,243,...) form.
QString styleSheet()
{
    // Among rules of equal specificity the later one wins: a button pressed under the mouse
    // matches both :hover and :pressed and takes #1E88E5, and a checked menu item keeps its tint
    // when hovered. Focused fields trade padding for border so that their text stays put: 1 + 10
    // px becomes 2 + 9 px in QLineEdit. The role and state selectors read dynamic properties when
    // a widget is polished, so a later change shows only after it is polished again.
    return QStringLiteral(
        "QPushButton { background: #2196F3; color: white; border: none; border-radius: 6px;"
        " padding: 8px 16px; font-weight: 500; }"
        "QPushButton:hover { background: #42A5F5; }"
        "QPushButton:pressed { background: #1E88E5; }"
        "QPushButton:focus { outline: none; border: 2px solid #90CAF9; }"
        "QLineEdit { background: transparent; border: 1px solid rgba(255,255,255,0.38);"
        " border-radius: 6px; padding: 10px 12px; color: white;"
        " selection-background-color: #2196F3; }"
        "QLineEdit:focus { border: 2px solid #2196F3; padding: 9px 11px; }"
        "QScrollArea { background: transparent; border: none; }"
        "QToolTip { color: white; background: #2A2D3E; border: 1px solid #3A3D50; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,0.36); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"
        "QLabel[role=\"caption\"] { color: rgba(255,255,255,0.7); }"
        "QFrame#card { background: #2A2D3E; border-radius: 10px; }"
        "QPushButton[role=\"success\"] { background: #4CAF50; }"
        "QPushButton[role=\"success\"]:hover { background: #66BB6A; }"
        "QPushButton[role=\"danger\"] { background: #F44336; }"
        "QPushButton[role=\"danger\"]:hover { background: #EF5350; }"
        "QPushButton[role=\"flat\"] { background: transparent; border: 1px solid rgba(255,255,255,0.38); }"
        "QPushButton[role=\"flat\"]:hover { background: rgba(255,255,255,0.08); }"
        "QPushButton[role=\"flat\"]:checked { background: rgba(33,150,243,0.22); border-color: #2196F3; }"
        "QPushButton[role=\"icon\"] { background: transparent; padding: 0; border-radius: 18px; }"
        "QPushButton[role=\"icon\"]:hover { background: rgba(255,255,255,0.08); }"
        "QLabel[role=\"error\"] { color: #F44336; }"
        "QComboBox { background: transparent; border: 1px solid rgba(255,255,255,0.38);"
        " border-radius: 6px; padding: 9px 12px; color: white; }"
        "QComboBox:focus { border: 2px solid #2196F3; padding: 8px 11px; }"
        "QComboBox QAbstractItemView { background: #2A2D3E; color: white;"
        " selection-background-color: #2196F3; border: 1px solid #3A3D50; }"
        "QProgressBar { background: rgba(255,255,255,0.12); border: none; border-radius: 3px; }"
        "QProgressBar::chunk { border-radius: 3px; background: #2196F3; }"
        "QProgressBar[state=\"ok\"]::chunk { background: #4CAF50; }"
        "QProgressBar[state=\"error\"]::chunk { background: #F44336; }"
        "QFrame#divider { background: rgba(255,255,255,0.12); max-height: 1px; min-height: 1px; }"
        "QWidget#sideMenu { background: #2A2D3E; }"
        "QToolButton#menuItem { color: rgba(255,255,255,0.7); background: transparent; border: none;"
        " border-radius: 6px; padding: 10px 12px; text-align: left; }"
        "QToolButton#menuItem:hover { background: rgba(255,255,255,0.06); }"
        "QToolButton#menuItem:checked { color: white; background: rgba(33,150,243,0.22); }");
}

} // namespace Theme
