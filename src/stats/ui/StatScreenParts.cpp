/*
 * Builds a date-entry row: the given line edit with a calendar picker beside it, wide enough for a
 * date.
 */
#include "StatScreenParts.h"

#include <QDateEdit>
#include <QHBoxLayout>

QHBoxLayout* StatScreenParts::DateField(QWidget* parent, QLineEdit* field, const char* pickerName,
                                        const QString& suffix)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(2);
    line->addWidget(field);
    auto* picker = new QDateEdit(QDate::currentDate(), parent);
    picker->setObjectName(QLatin1String(pickerName));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setFixedWidth(24 + picker->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")));
    // userDateChanged fires only for the user's picks, so the picker's starting day never
    // overwrites the field; a pick writes "yyyy-MM-dd" plus the suffix.
    QObject::connect(picker, &QDateEdit::userDateChanged, field, [field, suffix](const QDate& day) {
        field->setText(day.toString(QStringLiteral("yyyy-MM-dd")) + suffix);
    });
    line->addWidget(picker);
    return line;
}
