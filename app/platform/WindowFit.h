#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where the main window goes on a screen: its whole frame, title bar included, inside the area the
// screen leaves to windows (without taskbar and panels), centred there. A window that does not fit
// is made smaller, never below its minimum size; one that cannot fit even then keeps its title bar
// on screen at the area's top left, where it can still be dragged.
// `frame` is the window system's border around the client area (what the title bar and edges
// take); the result is the client area's geometry, as a widget is placed.
QRect fitWindowFrame(const QRect& available, const QMargins& frame, QSize wanted, QSize minimum);
