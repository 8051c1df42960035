/*
 * Clamps a window's top-left point into a screen's work area; Kept finds the area that holds a
 * saved point, and falls back to the first area when none does.
 */
#include "ScreenPlace.h"

#include <algorithm>

QPoint ScreenPlace::Inside(const QRect& area, const QPoint& at, const QSize& frame)
{
    if (area.isEmpty())
        return at;
    // QRect::right() is left + width - 1, hence the +1. For an area 1920 wide at 0 and a frame 800
    // wide, x is at most 1120. The max is applied last, so a frame wider than the area puts x at
    // area.left().
    const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

QPoint ScreenPlace::Kept(const QList<QRect>& areas, const QPoint& saved, const QSize& frame)
{
    for (const QRect& area : areas)
        if (area.contains(saved))
            return Inside(area, saved, frame);
    return areas.isEmpty() ? saved : Inside(areas.first(), saved, frame);
}
