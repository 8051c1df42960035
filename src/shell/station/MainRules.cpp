/*
 * Holds the main window's rules as free functions without state: switch characters, the S0042
 * checks, the title-bar layout, the mapping from alarm message to alarm type and sound file, and
 * pop-up placement.
 */
#include "MainRules.h"

#include <algorithm>

namespace TMainRules {

bool Flag(const QString& switches, int position)
{
    // position starts at 1. A value of 0, a negative value or one past the end gives false, so
    // "YN" with position 3 is false.
    return position >= 1 && position <= switches.size() && switches.at(position - 1) == QLatin1Char('Y');
}

bool IsYes(const QString& value)
{
    return value == QLatin1String("Y");
}

bool StartsLiveMonitor(const QString& s0042)
{
    bool number = false;
    // The value is trimmed and read as an integer: " 2" starts LiveMonitor, while "0", "" or "x"
    // does not. StopsLiveMonitor compares without trimming, so "" or " 0" still counts as
    // stopping.
    const int value = s0042.trimmed().toInt(&number);
    return number && value > 0;
}

bool StopsLiveMonitor(const QString& s0042)
{
    return s0042 != QLatin1String("0");
}

QList<int> ArrangeLefts(int rightEdge, const QList<TButtonSlot>& buttons)
{
    QList<int> lefts;
    lefts.reserve(buttons.size());
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The first button is placed whether it is shown or not. Example: rightEdge 100 with
        // widths 20, 30 (shown) and 25 (not shown) gives lefts 79, 48 and 48.
        if (i == 0)
            lefts.append(rightEdge - buttons[i].width - 1);
        else if (buttons[i].shown)
            lefts.append(lefts.last() - buttons[i].width - 1);
        else
            lefts.append(lefts.last());
    }
    return lefts;
}

QString PopupAlarmType(qint64 wParam)
{
    if (wParam == 1)
        return QStringLiteral("01");
    if (wParam == 2)
        return QStringLiteral("02");
    return QStringLiteral("03");
}

QString NationAlarmType(qint64 wParam)
{
    if (wParam == 1)
        return QStringLiteral("01");
    if (wParam == 11)
        return QStringLiteral("11");
    return {};
}

QString AlarmSoundFile(const QString& appDir, qint64 wParam, const QString& c0004, const QString& c0005)
{
    return appDir + QStringLiteral("AlarmSound/") + (wParam == 1 ? c0004 : c0005);
}

QPoint NextPopupPlace(const QRect& workArea, const QSize& popup, const QList<QRect>& open)
{
    // There is at least one row and one column, so a pop-up larger than the work area still gets
    // slot (0,0). With a 1000×800 work area at the origin and 200×100 pop-ups, that slot's top
    // left is (790,700).
    const int rows = qMax(1, workArea.height() / popup.height());
    const int columns = qMax(1, (workArea.width() - PopupMargin) / (popup.width() + PopupMargin));
    const auto slot = [&](int column, int row) {
        return QRect(
            QPoint(workArea.x() + workArea.width() - PopupMargin - (column + 1) * popup.width() - column * PopupMargin,
                   workArea.y() + workArea.height() - (row + 1) * popup.height()),
            popup);
    };
    // Columns form the outer loop, so a column is filled from bottom to top before the next column
    // to its left is used.
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            const QRect place = slot(column, row);
            if (std::none_of(open.begin(), open.end(), [&](const QRect& r) { return r.intersects(place); }))
                return place.topLeft();
        }
    }
    // Every slot taken: the first one, moved on by the number open so that each stays apart.
    const int step = 24 * static_cast<int>(open.size() % 8);
    return slot(0, 0).topLeft() - QPoint(step, step);
}

} // namespace TMainRules
