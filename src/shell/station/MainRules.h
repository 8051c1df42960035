#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// The main window's rules that need no window: which buttons a configuration shows, where
// the buttons go, the alarm types and sounds of the alarm messages and the stacking of the
// control-list pop-ups.
namespace TMainRules {

// Character `position` (from 1) of a switch item is "Y"; a shorter value gives false.
bool Flag(const QString& switches, int position);
// "Y" exactly.
bool IsYes(const QString& value);
// S0042 read as a number is greater than 0 (LiveMonitor starts with GateStation).
bool StartsLiveMonitor(const QString& s0042);
// S0042 is not "0" (LiveMonitor is stopped when GateStation ends).
bool StopsLiveMonitor(const QString& s0042);

// One button of the title bar for the layout, from the right edge leftwards.
struct TButtonSlot
{
    int width = 0;
    bool shown = false; // counts as shown: takes room
};
// Lefts of the buttons, the first (Sbt_Exit) at rightEdge − its width − 1, each next one
// shown 1 px left of the previous, a not shown one at the previous one's left.
QList<int> ArrangeLefts(int rightEdge, const QList<TButtonSlot>& buttons);

// Control-list alarm type of a 4025 WParam: 1 "01" fugitive, 2 "02" surveillance, else "03".
QString PopupAlarmType(qint64 wParam);
// High-risk alarm type of a 4028 WParam: 1 "01", 11 "11"; empty for anything else (ignored).
QString NationAlarmType(qint64 wParam);
// AppDir + "AlarmSound/" + C0004 for WParam 1, + C0005 otherwise.
QString AlarmSoundFile(const QString& appDir, qint64 wParam, const QString& c0004, const QString& c0005);

// Where the next control-list pop-up goes: the first free slot, going up from the work
// area's bottom right corner (10 px from the right edge), then the next column to the left. A
// slot is free when no open pop-up overlaps it, so every open pop-up stays fully visible
// (stacking by a count put the third exactly on the first). With every slot taken, the
// first slot moved up and left by the number open.
QPoint NextPopupPlace(const QRect& workArea, const QSize& popup, const QList<QRect>& open);
inline constexpr int PopupMargin = 10;

} // namespace TMainRules
