#include "MainRules.h"

namespace TMainRules {

bool Flag(const QString& switches, int position)
{
    return position >= 1 && position <= switches.size() && switches.at(position - 1) == QLatin1Char('Y');
}

bool IsYes(const QString& value)
{
    return value == QLatin1String("Y");
}

bool StartsLiveMonitor(const QString& s0042)
{
    bool number = false;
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

int NextPopupTop(int& popupTop, int& popupStackCount, int workAreaBottom)
{
    popupTop -= popupStackCount * PopupHeight;
    if (popupTop < 0) {
        popupTop = workAreaBottom - PopupHeight;
        popupStackCount = 0;
    }
    return popupTop;
}

} // namespace TMainRules
