/*
 * Builds the two person filter dialogs on one form layout. Each subclass constructor adds labelled
 * edits, one read-only pick field tied to a code picker, radio groups, and finally calls
 * addUploadRows for the upload state, the two time fields with date pickers and the buttons. A
 * single event filter, installed on every edit, opens the picker from the pick field, closes it
 * when another field takes focus, and turns Enter into a move to the next field. "查 询" sets the
 * confirmed flag before accepting, and showEvent clears it, so Confirmed() only reflects the run
 * that just ended.
 */
#include "PersonFilterDialog.h"

#include "Clock.h"
#include "CodePicker.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Applied to each edit and time field, so the focused field turns aqua.
const QString FocusStyle = QStringLiteral("QLineEdit:focus { background-color: aqua; }");
// Matches the time fields' input mask, so only a fully typed value parses.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// A partly typed or impossible time gives a null QDateTime, the form in which an unset bound
// reaches the filter.
QDateTime timeOf(const QLineEdit* field)
{
    const QDateTime time = QDateTime::fromString(field->text(), TimeFormat);
    return time.isValid() ? time : QDateTime();
}

// Both the main Return key and the keypad Enter count.
bool isEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isKey(QEvent* event, int key)
{
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key;
}

// Focus, a click, Down, or Enter on an empty field open a read-only field's picker.
bool opensPicker(QLineEdit* field, QEvent* event)
{
    // Enter on a field that already has text falls through to the move-to-next-field rule in
    // eventFilter.
    return event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress ||
           isKey(event, Qt::Key_Down) || (isEnter(event) && field->text().isEmpty());
}
} // namespace

// Every later row goes into m_form in call order, so the order of add calls in a subclass
// constructor is the order on screen.
TPersonFilterDialog::TPersonFilterDialog(const QString& caption, const QString& objectName, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setObjectName(objectName);
    m_form = new QFormLayout(this);
}

TPersonFilterDialog::~TPersonFilterDialog() = default;

// The event filter gives the edit the Enter and picker handling, and m_edits lets Clear empty it
// and lets eventFilter recognize it.
QLineEdit* TPersonFilterDialog::addEdit(const char* name, const QString& label)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setStyleSheet(FocusStyle);
    edit->installEventFilter(this);
    m_form->addRow(label, edit);
    m_edits << edit;
    return edit;
}

// Only one pick field is kept; a second call would replace the first. The field is read-only so
// typing cannot change it, and Picked records the last code the picker emitted.
QLineEdit* TPersonFilterDialog::addPickField(const char* name, const QString& label, TCodePicker* picker,
                                             bool reopenAlways)
{
    m_pickField = addEdit(name, label);
    m_pickField->setReadOnly(true);
    m_picker = picker;
    m_reopenAlways = reopenAlways;
    connect(picker, &TCodePicker::Picked, this, [this](const QString& code) { m_pickedCode = code; });
    return m_pickField;
}

QString TPersonFilterDialog::PickedCode() const
{
    // An empty or absent pick field yields no code, whatever m_pickedCode still holds.
    return m_pickField && !m_pickField->text().isEmpty() ? m_pickedCode : QString();
}

// Button ids are the positions in choices, from 0 up, so id 0 is always the first choice. choices
// must not be empty, because button(0) is used at once.
QButtonGroup* TPersonFilterDialog::addRadios(const QString& label, const QList<QPair<const char*, QString>>& choices)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    int id = 0;
    for (const auto& [name, text] : choices) {
        auto* radio = new QRadioButton(text, row);
        radio->setObjectName(QLatin1String(name));
        group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    // The group is exclusive, so checking button 0 leaves every other choice unchecked.
    group->button(0)->setChecked(true);
    m_form->addRow(label, row);
    m_radios << group;
    return group;
}

// Picking a date writes "yyyy-MM-dd " plus the fixed clock text: "00:00" for the start field,
// "23:59" for the end field. The picker starts on today, and dateChanged fires only on a change,
// so choosing today again writes nothing.
QLineEdit* TPersonFilterDialog::addTimeField(const char* name, const char* pickerName, QDateEdit*& picker,
                                             const QString& label, const QString& clock)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(row);
    field->setObjectName(QLatin1String(name));
    field->setInputMask(QStringLiteral("0000-00-00 00:00"));
    field->setStyleSheet(FocusStyle);
    field->installEventFilter(this);
    picker = new QDateEdit(Clock::now().date(), row);
    picker->setObjectName(QLatin1String(pickerName));
    picker->setCalendarPopup(true);
    connect(picker, &QDateEdit::dateChanged, this, [field, clock](const QDate& date) {
        field->setText(date.toString(QStringLiteral("yyyy-MM-dd ")) + clock);
    });
    layout->addWidget(field, 1);
    layout->addWidget(picker);
    m_form->addRow(label, row);
    m_edits << field;
    return field;
}

// Must come last in a subclass constructor, since the button row is appended here. The upload ids
// are 0 for all, 1 for uploaded and 2 for not uploaded.
void TPersonFilterDialog::addUploadRows(bool presetToday)
{
    m_upload = addRadios(QStringLiteral("是否上传"), {{"Rb_UploadAll", QStringLiteral("全部")},
                                                      {"Rb_Uploaded", QStringLiteral("已上传")},
                                                      {"Rb_NotUploaded", QStringLiteral("未上传")}});
    MEd_StartTime =
        addTimeField("MEd_StartTime", "Dtp_Start", Dtp_Start, QStringLiteral("上传时间"), QStringLiteral("00:00"));
    MEd_EndTime = addTimeField("MEd_EndTime", "Dtp_End", Dtp_End, QStringLiteral("到"), QStringLiteral("23:59"));
    // The domestic dialog passes true and the foreign one false.
    if (presetToday) {
        const QString today = Clock::now().date().toString(QStringLiteral("yyyy-MM-dd "));
        MEd_StartTime->setText(today + QStringLiteral("00:00"));
        MEd_EndTime->setText(today + QStringLiteral("23:59"));
    }
    // Rows not uploaded have no upload time: the range does not apply to them.
    connect(m_upload, &QButtonGroup::idToggled, this, [this](int, bool) {
        // Id 2 disables both time fields and both pickers. Their text stays, and fillUpload still
        // reads it.
        const bool times = m_upload->checkedId() != 2;
        for (QWidget* w : {static_cast<QWidget*>(MEd_StartTime), static_cast<QWidget*>(MEd_EndTime),
                           static_cast<QWidget*>(Dtp_Start), static_cast<QWidget*>(Dtp_End)})
            w->setEnabled(times);
    });

    auto* buttons = new QWidget(this);
    auto* layout = new QHBoxLayout(buttons);
    Btn_Query = new QPushButton(QStringLiteral("查 询"), buttons);
    Btn_Query->setObjectName(QStringLiteral("Btn_Query"));
    Btn_Clear = new QPushButton(QStringLiteral("清 空"), buttons);
    Btn_Clear->setObjectName(QStringLiteral("Btn_Clear"));
    Btn_Close = new QPushButton(QStringLiteral("退 出"), buttons);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    // With no auto-default button, Enter presses no button; eventFilter moves focus instead.
    Btn_Query->setAutoDefault(false);
    Btn_Clear->setAutoDefault(false);
    Btn_Close->setAutoDefault(false);
    layout->addWidget(Btn_Query);
    layout->addWidget(Btn_Clear);
    layout->addWidget(Btn_Close);
    m_form->addRow(buttons);
    // The flag is set before accept so that Confirmed() reads true once exec returns. "退 出"
    // rejects and leaves it false.
    connect(Btn_Query, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    connect(Btn_Clear, &QPushButton::clicked, this, &TPersonFilterDialog::Clear);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// Id 1 maps to Uploaded, id 2 to NotUploaded, and anything else to All.
void TPersonFilterDialog::fillUpload(TPersonFilter& filter) const
{
    filter.UploadState = m_upload->checkedId() == 1   ? TPersonFilter::Upload::Uploaded
                         : m_upload->checkedId() == 2 ? TPersonFilter::Upload::NotUploaded
                                                      : TPersonFilter::Upload::All;
    filter.UploadFrom = timeOf(MEd_StartTime);
    filter.UploadTo = timeOf(MEd_EndTime);
}

// The time fields are emptied too, so the domestic preset of today is gone after Clear. The
// pickers keep their dates, and the dialog stays open.
void TPersonFilterDialog::Clear()
{
    for (auto* edit : std::as_const(m_edits))
        edit->clear();
    for (auto* group : std::as_const(m_radios))
        group->button(0)->setChecked(true);
    m_pickedCode.clear();
}

// Reset at each show, so a confirmation from an earlier run cannot make a later "退 出" count as a
// query.
void TPersonFilterDialog::showEvent(QShowEvent* event)
{
    m_confirmed = false;
    QDialog::showEvent(event);
}

// The pick-field case is handled first, so Enter on an empty pick field opens the picker and never
// reaches the focus-move rule.
bool TPersonFilterDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (m_picker && watched == m_pickField && opensPicker(m_pickField, event)) {
        // For a TFrm_CodeFilter, the field's tool tip names the code table. It is set again before
        // each opening.
        if (auto* codes = qobject_cast<TFrm_CodeFilter*>(m_picker))
            codes->SetCodeType(m_pickField->toolTip());
        // Without reopenAlways, a picker already showing for this field stays as it is, so
        // repeated clicks do not reopen it.
        if (m_reopenAlways || !m_picker->Showing() || m_picker->Target() != m_pickField)
            m_picker->ShowFor(m_pickField);
        // FocusIn is passed on so the field still takes focus. Clicks and keys that open the
        // picker are consumed.
        return event->type() != QEvent::FocusIn;
    }
    // Entering another field closes the picker.
    if (m_picker && event->type() == QEvent::FocusIn && watched != m_pickField && m_picker->isVisible())
        m_picker->close();
    // Enter on any registered edit moves to the next child and is consumed, so it never reaches
    // the dialog's own Enter handling.
    if (isEnter(event) && m_edits.contains(watched)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The region picker is not reopened while it already shows for the field.
TFrm_LPersonFilter::TFrm_LPersonFilter(QWidget* parent)
    : TPersonFilterDialog(QStringLiteral("国内人员过滤"), QStringLiteral("Frm_LPersonFilter"), parent)
{
    Ed_Name = addEdit("Ed_Name", QStringLiteral("人员姓名"));
    Ed_IDCard = addEdit("Ed_IDCard", QStringLiteral("证件号码"));
    Ed_NamePY = addEdit("Ed_NamePY", QStringLiteral("拼音简码"));
    Ed_Address = addEdit("Ed_Address", QStringLiteral("住    址"));
    Ed_Region = addPickField("Ed_Region", QStringLiteral("户籍地区"), new TFrm_RegionFilter(this), false);
    Ed_TerminalNum = addEdit("Ed_TerminalNum", QStringLiteral("终端编号"));
    m_sex = addRadios(QStringLiteral("性    别"), {{"Rb_SexAll", QStringLiteral("全部")},
                                                   {"Rb_Male", QStringLiteral("男")},
                                                   {"Rb_Female", QStringLiteral("女")}});
    addUploadRows(true);
}

// Every text condition is trimmed, so a field of spaces sets nothing. Sex id 1 gives "1", id 2
// gives "2", and "全部" gives an empty string.
TPersonFilter TFrm_LPersonFilter::Filter() const
{
    TPersonFilter filter;
    filter.Name = Ed_Name->text().trimmed();
    filter.CardNum = Ed_IDCard->text().trimmed();
    filter.NamePY = Ed_NamePY->text().trimmed();
    filter.Address = Ed_Address->text().trimmed();
    filter.Region = PickedCode();
    filter.TerminalNum = Ed_TerminalNum->text().trimmed();
    filter.Sex = m_sex->checkedId() == 1   ? QStringLiteral("1")
                 : m_sex->checkedId() == 2 ? QStringLiteral("2")
                                           : QString();
    fillUpload(filter);
    return filter;
}

// The nationality picker is closed and reopened on every trigger.
TFrm_FPersonFilter::TFrm_FPersonFilter(QWidget* parent)
    : TPersonFilterDialog(QStringLiteral("国外人员过滤"), QStringLiteral("Frm_FPersonFilter"), parent)
{
    Ed_SurName = addEdit("Ed_SurName", QStringLiteral("英 文 姓"));
    Ed_EngName = addEdit("Ed_EngName", QStringLiteral("英 文 名"));
    Ed_CardNum = addEdit("Ed_CardNum", QStringLiteral("证件号码"));
    // This owner always closes and reopens the picker.
    Ed_Nationality = addPickField("Ed_Nationality", QStringLiteral("国    籍"), new TFrm_CodeFilter(this), true);
    // The tool tip is the code table read by eventFilter before each opening.
    Ed_Nationality->setToolTip(QStringLiteral("003"));
    Ed_TerminalNum = addEdit("Ed_TerminalNum", QStringLiteral("终端编号"));
    addUploadRows(false);
}

// Foreign registrations are filtered by English surname and given name, card number, nationality
// code, terminal and upload state.
TPersonFilter TFrm_FPersonFilter::Filter() const
{
    TPersonFilter filter;
    filter.SurName = Ed_SurName->text().trimmed();
    filter.EngName = Ed_EngName->text().trimmed();
    filter.CardNum = Ed_CardNum->text().trimmed();
    filter.Nationality = PickedCode();
    filter.TerminalNum = Ed_TerminalNum->text().trimmed();
    fillUpload(filter);
    return filter;
}
