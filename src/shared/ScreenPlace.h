#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Keeping windows on a screen: plain geometry, so that tests check it without a display.
namespace ScreenPlace {
// at, moved inside area as far as a frame of that size fits; a frame bigger than the area keeps
// its top-left corner (and so its title bar) inside. An empty area changes nothing.
QPoint Inside(const QRect& area, const QPoint& at, const QSize& frame);
// A saved place kept inside the work area of the screen that holds it; one that no screen holds
// any more (a screen gone, a smaller one) is moved into the first area. areas: the screens'
// work areas, the first screen's first.
QPoint Kept(const QList<QRect>& areas, const QPoint& saved, const QSize& frame);
} // namespace ScreenPlace
