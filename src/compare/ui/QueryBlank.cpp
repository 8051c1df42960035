/*
 * Collects the search conditions for the local control list. The dialog only gathers input; the
 * caller reads Filter() after exec() returns Accepted from the query button. Each date has a
 * masked text field paired with a calendar picker that writes into it, and the category list is
 * reloaded on every show.
 */
#include "QueryBlank.h"

#include "BlankOper.h"
#include "EditKeys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Returns a null QDate for an empty, half-typed or impossible entry, such as a month of 13, and
// that is how such a date drops out of the filter.
QDate typedDate(const QLineEdit* edit)
{
    return QDate::fromString(edit->text(), QStringLiteral("yyyy-MM-dd"));
}
} // namespace

TFrm_QueryBlank::TFrm_QueryBlank(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_QueryBlank"));
    setWindowTitle(QStringLiteral("查询信息"));
    Ed_Name = new QLineEdit(this);
    Ed_Name->setObjectName(QStringLiteral("Ed_Name"));
    Ed_CardNum = new QLineEdit(this);
    Ed_CardNum->setObjectName(QStringLiteral("Ed_CardNum"));
    Cb_PersonType = new QComboBox(this);
    Cb_PersonType->setObjectName(QStringLiteral("Cb_PersonType"));
    Cb_PersonType->setEditable(true);
    Rbt_SexAll = new QRadioButton(QStringLiteral("全部"), this);
    Rbt_SexAll->setObjectName(QStringLiteral("Rbt_SexAll"));
    Rbt_SexAll->setChecked(true);
    Rbt_Nan = new QRadioButton(QStringLiteral("男"), this);
    Rbt_Nan->setObjectName(QStringLiteral("Rbt_Nan"));
    Rbt_Nv = new QRadioButton(QStringLiteral("女"), this);
    Rbt_Nv->setObjectName(QStringLiteral("Rbt_Nv"));
    auto* sexes = new QHBoxLayout;
    for (QRadioButton* sex : {Rbt_SexAll, Rbt_Nan, Rbt_Nv})
        sexes->addWidget(sex);

    auto* dates = new QHBoxLayout;
    // Builds the start and end pairs in one loop through pointers to the member fields, so both
    // get the same wiring. The mask needs four, two and two digits with underscores as blanks, and
    // clear() leaves the field with no digits, so it adds no condition until a date is typed or
    // picked.
    for (auto [field, picker, name, pickerName] :
         {std::tuple{&MEd_StartDate, &Dtp_StartDate, "MEd_StartDate", "Dtp_StartDate"},
          std::tuple{&MEd_EndDate, &Dtp_EndDate, "MEd_EndDate", "Dtp_EndDate"}}) {
        *field = new QLineEdit(this);
        (*field)->setObjectName(QLatin1String(name));
        (*field)->setInputMask(QStringLiteral("9999-99-99;_"));
        (*field)->clear();
        *picker = new QDateEdit(QDate::currentDate(), this);
        (*picker)->setObjectName(QLatin1String(pickerName));
        (*picker)->setCalendarPopup(true);
        QLineEdit* target = *field;
        // userDateChanged fires only on the operator's own change, so the picker's initial current
        // date is never copied into the still-empty field.
        connect(*picker, &QDateEdit::userDateChanged, this,
                [target](QDate date) { target->setText(date.toString(QStringLiteral("yyyy-MM-dd"))); });
        dates->addWidget(*field);
        dates->addWidget(*picker);
        if (field == &MEd_StartDate)
            dates->addWidget(new QLabel(QStringLiteral("到"), this));
    }

    Btn_Query = new QPushButton(QStringLiteral("查 询"), this);
    Btn_Query->setObjectName(QStringLiteral("Btn_Query"));
    Btn_Clear = new QPushButton(QStringLiteral("清 空"), this);
    Btn_Clear->setObjectName(QStringLiteral("Btn_Clear"));
    Btn_Cancel = new QPushButton(QStringLiteral("退 出"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // Turned off so that pressing Enter in a field does not trigger one of these buttons, as a
    // dialog's auto-default button would.
    for (QPushButton* b : {Btn_Query, Btn_Clear, Btn_Cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Btn_Query, Btn_Clear, Btn_Cancel})
        buttons->addWidget(b);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("人员姓名"), Ed_Name);
    form->addRow(QStringLiteral("证件号码"), Ed_CardNum);
    form->addRow(QStringLiteral("人员类别"), Cb_PersonType);
    form->addRow(QStringLiteral("性别"), sexes);
    form->addRow(QStringLiteral("添加日期"), dates);
    form->addRow(buttons);

    for (QLineEdit* e : {Ed_Name, Ed_CardNum, MEd_StartDate, MEd_EndDate})
        TEditKeys::HighlightFocus(e);
    TEditKeys::ChainEnter({Ed_Name, Ed_CardNum, Cb_PersonType, MEd_StartDate, MEd_EndDate}, Btn_Query);
    connect(Btn_Query, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Clear, &QPushButton::clicked, this, &TFrm_QueryBlank::Btn_ClearClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_QueryBlank::~TFrm_QueryBlank() = default;

void TFrm_QueryBlank::showEvent(QShowEvent* event)
{
    // The import or the management window may have added categories since.
    const QString typed = Cb_PersonType->currentText();
    // The typed text is saved before clear() and put back after it, so a category that was typed
    // but is not in the new list survives the reload.
    Cb_PersonType->clear();
    Cb_PersonType->addItems(TBlankOper().PersonTypes);
    Cb_PersonType->setCurrentText(typed);
    QDialog::showEvent(event);
}

void TFrm_QueryBlank::Btn_ClearClick()
{
    // Brings every control back to the state that adds no condition to the filter.
    Cb_PersonType->setCurrentText(QString());
    Ed_Name->clear();
    Ed_CardNum->clear();
    MEd_StartDate->clear();
    MEd_EndDate->clear();
    Rbt_SexAll->setChecked(true);
}

TBlankFilter TFrm_QueryBlank::Filter() const
{
    TBlankFilter filter;
    // Every text is trimmed, so a field of spaces counts as empty.
    filter.RYLB = Cb_PersonType->currentText().trimmed();
    filter.Name = Ed_Name->text().trimmed();
    filter.CardNum = Ed_CardNum->text().trimmed();
    // Gives 1 for Rbt_Nan, 2 for Rbt_Nv, and an empty string, meaning no condition, for 全部.
    filter.Sex = Rbt_Nan->isChecked() ? QStringLiteral("1") : Rbt_Nv->isChecked() ? QStringLiteral("2") : QString();
    filter.AddedFrom = typedDate(MEd_StartDate);
    filter.AddedTo = typedDate(MEd_EndDate);
    return filter;
}
