/*
 * Settles the client size first, then places the whole frame on each axis and steps in by the
 * border to get the client's position.
 */
#include "WindowFit.h"

#include <algorithm>

namespace {
// One side of the frame: centred when it fits, else from the area's start.
int placeSide(int areaStart, int areaLength, int frameLength)
{
    if (frameLength >= areaLength)
        return areaStart;
    return areaStart + (areaLength - frameLength) / 2;
}
} // namespace

QRect fitWindowFrame(const QRect& available, const QMargins& frame, QSize wanted, QSize minimum)
{
    const int borderWidth = frame.left() + frame.right();
    const int borderHeight = frame.top() + frame.bottom();
    const QSize room(available.width() - borderWidth, available.height() - borderHeight);
    // The minimum is applied last, so it wins over a room that is too small: wanted 1200, room 980
    // and minimum 1000 give 1000.
    const QSize client(std::max(std::min(wanted.width(), room.width()), minimum.width()),
                       std::max(std::min(wanted.height(), room.height()), minimum.height()));
    const int frameX = placeSide(available.x(), available.width(), client.width() + borderWidth);
    const int frameY = placeSide(available.y(), available.height(), client.height() + borderHeight);
    return QRect(QPoint(frameX + frame.left(), frameY + frame.top()), client);
}
