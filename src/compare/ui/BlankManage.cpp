/*
 * Shows the checkpoint's control list in a grid, with a detail panel for viewing, adding, editing,
 * deleting, searching and importing entries. GetBlankList fills m_rows and the grid through
 * TBlankOper using m_filter, and keeps the selected entry by its ID. ShowCurrentRow copies the
 * selected row into the panel. SetMode switches between Browse, where the grid is live and the
 * fields are read-only, and Add or Edit, where the fields are editable and the grid and list
 * buttons are disabled. The two region fields stay read-only; the region picker or the identity
 * number fills them, and the matching codes are kept beside the shown names in m_regionCode and
 * m_nowRegionCode.
 */
#include "BlankManage.h"

#include "BlankOper.h"
#include "CodePicker.h"
#include "ConfigDataModule.h"
#include "DateOper.h"
#include "EditKeys.h"
#include "FileOper.h"
#include "HindsightCompare.h"
#include "IDCardCheck.h"
#include "ImportData.h"
#include "QueryBlank.h"
#include "TrainPublic.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Turns the stored sex code into the grid's text: "1" gives male, "2" gives female, and anything
// else, including an empty code, gives "not stated".
QString sexText(const QString& code)
{
    if (code == QLatin1String("1"))
        return QStringLiteral("男");
    if (code == QLatin1String("2"))
        return QStringLiteral("女");
    return QStringLiteral("未说明");
}

// Text-only tool button with an object name, so it can be looked up by name.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // A limit of zero or less keeps Qt's default length; the region fields pass 0 because only the
    // picker writes them.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// Memos keep to their limit as the operator types or pastes.
QPlainTextEdit* memo(QWidget* parent, const char* name, int maxLength)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    // Cutting the text with setPlainText fires textChanged again, but the text then fits, so the
    // second pass does nothing. The cursor is moved to the end so typing goes on after the kept
    // text.
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [m, maxLength] {
        const QString text = m->toPlainText();
        if (text.size() > maxLength) {
            m->setPlainText(text.left(maxLength));
            m->moveCursor(QTextCursor::End);
        }
    });
    return m;
}
} // namespace

TFrm_BlankManage::TFrm_BlankManage(QWidget* parent) : QDialog(parent), m_blankOper(std::make_unique<TBlankOper>())
{
    setObjectName(QStringLiteral("Frm_BlankManage"));
    setWindowTitle(QStringLiteral("重点人员管理"));
    // Default chooser; SetFileChooser can replace it so the import runs without a dialog.
    m_chooseFile = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QString(), QString(),
                                            QStringLiteral("Excel/CSV文件 (*.xls *.XLS *.xlsx *.XLSX *.csv *.CSV)"));
    };

    auto* toolbar = new QHBoxLayout;
    Tbt_Query = toolButton(this, "Tbt_Query", QStringLiteral("查 询"));
    Tbt_ImportExcel = toolButton(this, "Tbt_ImportExcel", QStringLiteral("导 入"));
    Tbt_Add = toolButton(this, "Tbt_Add", QStringLiteral(" 新 增 "));
    Tbt_Edit = toolButton(this, "Tbt_Edit", QStringLiteral(" 编 辑 "));
    Tbt_Delete = toolButton(this, "Tbt_Delete", QStringLiteral(" 删 除 "));
    Tbt_Save = toolButton(this, "Tbt_Save", QStringLiteral(" 保 存 "));
    Tbt_Cancel = toolButton(this, "Tbt_Cancel", QStringLiteral(" 撤 消 "));
    Tbt_Close = toolButton(this, "Tbt_Close", QStringLiteral(" 退 出 "));
    // The order of this list is the order of the buttons on the toolbar.
    for (QToolButton* b : {Tbt_Query, Tbt_ImportExcel, Tbt_Add, Tbt_Edit, Tbt_Delete, Tbt_Save, Tbt_Cancel, Tbt_Close})
        toolbar->addWidget(b);
    toolbar->addStretch();
    // The import is for stations whose S0040 allows it (second switch).
    Tbt_ImportExcel->setVisible(DM_Config && DM_Config->S0040.mid(1, 1) == QLatin1String("Y"));

    auto* detail = new QGroupBox(QStringLiteral("人员详情"), this);
    buildDetail(detail);

    auto* list = new QGroupBox(QStringLiteral("人员列表"), this);
    DBGrid_Info = new QTableWidget(0, 6, list);
    DBGrid_Info->setObjectName(QStringLiteral("DBGrid_Info"));
    DBGrid_Info->setHorizontalHeaderLabels({QStringLiteral("人员类别"), QStringLiteral("姓名"),
                                            QStringLiteral("身份证号"), QStringLiteral("性别"),
                                            QStringLiteral("户籍地址"), QStringLiteral("添加时间")});
    // One width per header label, in the same order as the six columns.
    const int widths[] = {120, 139, 188, 60, 257, 174};
    for (int c = 0; c < 6; ++c)
        DBGrid_Info->setColumnWidth(c, widths[c]);
    DBGrid_Info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_Info->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Info->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_Info->verticalHeader()->hide();
    auto* listLayout = new QVBoxLayout(list);
    listLayout->addWidget(DBGrid_Info);
    // Only in Browse does a new selection replace the panel. In Add or Edit the panel holds
    // unsaved input, and GetBlankList blocks this signal and calls ShowCurrentRow itself.
    connect(DBGrid_Info, &QTableWidget::currentCellChanged, this, [this] {
        if (m_mode == Mode::Browse)
            ShowCurrentRow();
    });

    Sb_Status = new QLabel(this);
    Sb_Status->setObjectName(QStringLiteral("Sb_Status"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(detail);
    layout->addWidget(list, 1);
    layout->addWidget(Sb_Status);
    resize(980, 720);

    connect(Tbt_Query, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_QueryClick);
    connect(Tbt_ImportExcel, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_ImportExcelClick);
    connect(Tbt_Add, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_AddClick);
    connect(Tbt_Edit, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_EditClick);
    connect(Tbt_Delete, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_DeleteClick);
    connect(Tbt_Save, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_SaveClick);
    connect(Tbt_Cancel, &QToolButton::clicked, this, &TFrm_BlankManage::Tbt_CancelClick);
    connect(Tbt_Close, &QToolButton::clicked, this, &QDialog::reject);
    // Made last: its fields carry the same names as the detail panel's, which come first.
    m_queryBlank = new TFrm_QueryBlank(this);
    // Fills the type choices at construction; the list itself loads on each show.
    LoadPersonTypes();
}

TFrm_BlankManage::~TFrm_BlankManage()
{
    // A comparison of a saved entry ends before the modules it reads can go with the program.
    THindsightCompare::WaitForBackground();
}

// Builds the detail panel as a grid of label and field pairs, then wires the keys, the
// identity-number check and the region picker.
void TFrm_BlankManage::buildDetail(QWidget* panel)
{
    Cb_PersonType = new QComboBox(panel);
    Cb_PersonType->setObjectName(QStringLiteral("Cb_PersonType"));
    Cb_PersonType->setEditable(true);
    Cb_PersonType->lineEdit()->setMaxLength(50);
    Ed_Name = lineEdit(panel, "Ed_Name", 30);
    Ed_IDCard = lineEdit(panel, "Ed_IDCard", 18);
    Rbt_Nan = new QRadioButton(QStringLiteral("男"), panel);
    Rbt_Nan->setObjectName(QStringLiteral("Rbt_Nan"));
    Rbt_Nv = new QRadioButton(QStringLiteral("女"), panel);
    Rbt_Nv->setObjectName(QStringLiteral("Rbt_Nv"));
    Ed_Region = lineEdit(panel, "Ed_Region", 0);
    Ed_RegionAddress = lineEdit(panel, "Ed_RegionAddress", 200);
    Ed_NowRegion = lineEdit(panel, "Ed_NowRegion", 0);
    Ed_NowAddress = lineEdit(panel, "Ed_NowAddress", 200);
    Me_AQJJ = memo(panel, "Me_AQJJ", 1000);
    Me_Note = memo(panel, "Me_Note", 1000);
    for (QPlainTextEdit* m : {Me_AQJJ, Me_Note})
        m->setMaximumHeight(60);

    auto* sexes = new QHBoxLayout;
    sexes->addWidget(Rbt_Nan);
    sexes->addWidget(Rbt_Nv);
    sexes->addStretch();
    auto* grid = new QGridLayout(panel);
    // Each logical column takes two grid columns, the label at 2c and the field at 2c+1. For
    // example, name at row 0, column 1 goes to grid columns 2 and 3. Sex is placed by hand because
    // its field is a layout.
    const auto add = [&](int row, int column, const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, panel), row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
    };
    add(0, 0, QStringLiteral("人员类别"), Cb_PersonType);
    add(0, 1, QStringLiteral("姓名"), Ed_Name);
    add(1, 0, QStringLiteral("身份证号"), Ed_IDCard);
    grid->addWidget(new QLabel(QStringLiteral("性别"), panel), 1, 2);
    grid->addLayout(sexes, 1, 3);
    add(2, 0, QStringLiteral("户籍地区"), Ed_Region);
    add(2, 1, QStringLiteral("户籍地址"), Ed_RegionAddress);
    add(3, 0, QStringLiteral("现住地区"), Ed_NowRegion);
    add(3, 1, QStringLiteral("现住地址"), Ed_NowAddress);
    add(4, 0, QStringLiteral("案件情况"), Me_AQJJ);
    add(4, 1, QStringLiteral("备注信息"), Me_Note);

    for (QLineEdit* e : {Ed_Name, Ed_IDCard, Ed_Region, Ed_RegionAddress, Ed_NowRegion, Ed_NowAddress})
        TEditKeys::HighlightFocus(e);
    // The region fields are left out of these Enter chains; eventFilter handles Enter on them.
    TEditKeys::ChainEnter({Cb_PersonType, Ed_Name, Ed_IDCard}, Ed_RegionAddress);
    TEditKeys::ChainEnter({Ed_RegionAddress}, Ed_NowAddress);
    TEditKeys::ChainEnter({Ed_NowAddress}, Me_AQJJ);
    // Runs when the number field loses focus or takes Enter, to fill sex and household region from
    // the number.
    connect(Ed_IDCard, &QLineEdit::editingFinished, this, &TFrm_BlankManage::Ed_IDCardExit);
    // Read-only so that a region name can only come with a code, from the picker or from the
    // identity number.
    Ed_Region->setReadOnly(true);
    Ed_NowRegion->setReadOnly(true);
    // All six fields are filtered: focusing a non-region field closes the picker, and the region
    // fields open it.
    for (QLineEdit* e : {Ed_Name, Ed_IDCard, Ed_Region, Ed_RegionAddress, Ed_NowRegion, Ed_NowAddress})
        e->installEventFilter(this);

    m_regionPicker = new TFrm_RegionFilter(this);
    // Target tells which field the pick was for, so the code goes to the member that matches it.
    connect(m_regionPicker, &TCodePicker::Picked, this, [this](const QString& code) {
        QLineEdit* field = m_regionPicker->Target();
        if (field == Ed_Region)
            m_regionCode = code;
        else if (field == Ed_NowRegion)
            m_nowRegionCode = code;
    });
    // Picked or not, the operator goes on in the region field.
    m_regionPicker->installEventFilter(this);
}

// With always false, used by Tab, click and Enter, the picker opens only over an empty field. With
// always true, used by the Down key, it reopens over a filled one. A disabled field or Browse mode
// closes it instead. An open picker already aimed at this field is left alone, so repeated clicks
// do not restart it.
void TFrm_BlankManage::openRegionPicker(QLineEdit* field, bool always)
{
    if (!field->isEnabled() || m_mode == Mode::Browse) {
        m_regionPicker->close();
        return;
    }
    if (!always && !field->text().isEmpty())
        return;
    if (m_regionPicker->isVisible() && m_regionPicker->Target() == field)
        return;
    m_regionPicker->ShowFor(field);
    // A window manager does not activate a tool window by itself: typing would go nowhere.
    m_regionPicker->activateWindow();
}

bool TFrm_BlankManage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_regionPicker) {
        // The isVisible test keeps a closing dialog from being activated again. Focus set here has
        // a reason other than Tab, so the FocusIn case below does not reopen the picker.
        if (event->type() == QEvent::Hide && m_regionPicker->Target() && isVisible()) {
            activateWindow();
            m_regionPicker->Target()->setFocus();
        }
        // The picker still handles its own events.
        return false;
    }
    auto* field = qobject_cast<QLineEdit*>(watched);
    const bool region = field && (field == Ed_Region || field == Ed_NowRegion);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Focusing any other filtered field closes the picker.
        if (!region) {
            m_regionPicker->close();
            break;
        }
        // Moving in opens it; the focus coming back from the picker does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            openRegionPicker(field, false);
        break;
    }
    case QEvent::MouseButtonPress:
        if (region)
            openRegionPicker(field, false);
        break;
    case QEvent::KeyPress: {
        if (!region)
            break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down) {
            openRegionPicker(field, true);
            // Consumed so the read-only field does nothing else with Down.
            return true;
        }
        // An empty field opens the picker; a filled one moves on to its address. Consumed either
        // way, so Enter goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (field->text().isEmpty())
                openRegionPicker(field, false);
            else
                (field == Ed_Region ? Ed_RegionAddress : Ed_NowAddress)->setFocus();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Reloads the list on every show. If TBlankOper is not ready, the error is shown and no list or
// mode is set.
void TFrm_BlankManage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_blankOper->IsReady()) {
        TTrainPublic::ShowError(m_blankOper->ErrorText());
        return;
    }
    SetMode(Mode::Browse);
    GetBlankList();
}

// The list is read from a newly made TBlankOper. What the operator has typed is put back after the
// combo is cleared, because clear drops it.
void TFrm_BlankManage::LoadPersonTypes()
{
    const QString typed = Cb_PersonType->currentText();
    Cb_PersonType->clear();
    Cb_PersonType->addItems(TBlankOper().PersonTypes);
    Cb_PersonType->setCurrentText(typed);
}

void TFrm_BlankManage::GetBlankList()
{
    // The selected entry's ID, remembered so the same entry can be selected again after the
    // reload.
    const QString current = currentRow() >= 0 ? m_rows.at(currentRow()).Info.ID : QString();
    QList<TBlankRow> rows;
    int total = 0;
    if (!m_blankOper->Func_QueryBlankList(m_filter, ListLimit, rows, total)) {
        // On failure m_rows and the grid keep their previous contents.
        TTrainPublic::ShowError(QStringLiteral("获取临控人员信息失败,请检查数据库连接"));
        return;
    }
    m_rows = rows;
    // Blocks currentCellChanged while rows are rebuilt and reselected; ShowCurrentRow runs once at
    // the end instead.
    const QSignalBlocker blocker(DBGrid_Info);
    DBGrid_Info->setRowCount(int(m_rows.size()));
    // Defaults to the first row, or to none for an empty list. For example, if the remembered
    // entry moved from row 3 to row 5, row 5 is selected; if it is gone, row 0 is selected.
    int keep = m_rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const TBlankRow& row = m_rows.at(r);
        const QStringList cells = {row.Info.RYLB,          row.Info.Name,
                                   row.Info.CardNum,       sexText(row.Info.Sex),
                                   row.Info.RegionAddress, TDateOper::NumStrToDate(row.AddTime, true)};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid_Info->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        if (row.Info.ID == current)
            keep = r;
    }
    if (keep >= 0)
        DBGrid_Info->setCurrentCell(keep, 0);
    // total counts every match, so it can exceed the at most ListLimit rows shown.
    Sb_Status->setText(QStringLiteral("共查询到本地临控人员【") + QString::number(total) + QStringLiteral("】条"));
    ShowCurrentRow();
}

// Treats a grid row with no entry in m_rows like no selection and returns -1.
int TFrm_BlankManage::currentRow() const
{
    const int row = DBGrid_Info->currentRow();
    return row >= 0 && row < m_rows.size() ? row : -1;
}

void TFrm_BlankManage::clearDetail()
{
    Cb_PersonType->setCurrentText(QString());
    for (QLineEdit* e : {Ed_Name, Ed_IDCard, Ed_Region, Ed_RegionAddress, Ed_NowRegion, Ed_NowAddress})
        e->clear();
    Me_AQJJ->clear();
    Me_Note->clear();
    // A checked button in an auto-exclusive set cannot be unchecked, so exclusivity is turned off
    // around the uncheck.
    for (QRadioButton* r : {Rbt_Nan, Rbt_Nv}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    m_regionCode.clear();
    m_nowRegionCode.clear();
}

// Clears first, so no selection leaves an empty panel.
void TFrm_BlankManage::ShowCurrentRow()
{
    clearDetail();
    const int row = currentRow();
    if (row < 0)
        return;
    const TBlankInfo& info = m_rows.at(row).Info;
    Cb_PersonType->setCurrentText(info.RYLB);
    Ed_Name->setText(info.Name);
    Ed_IDCard->setText(info.CardNum);
    Ed_RegionAddress->setText(info.RegionAddress);
    Ed_NowAddress->setText(info.NowAddress);
    Me_AQJJ->setPlainText(info.AQJJ);
    Me_Note->setPlainText(info.Note);
    if (info.Sex == QLatin1String("1"))
        Rbt_Nan->setChecked(true);
    else if (info.Sex == QLatin1String("2"))
        Rbt_Nv->setChecked(true);
    // Codes are kept even without DM_Config, so saving unchanged entries keeps them. The
    // present-region name is looked up only for a non-empty code, while the household one is
    // always looked up.
    m_regionCode = info.Region;
    m_nowRegionCode = info.NowRegion;
    if (DM_Config) {
        Ed_Region->setText(DM_Config->Func_GetRegionNameById(info.Region));
        Ed_NowRegion->setText(info.NowRegion.isEmpty() ? QString() : DM_Config->Func_GetRegionNameById(info.NowRegion));
    }
}

void TFrm_BlankManage::SetMode(Mode mode)
{
    m_mode = mode;
    const bool editing = mode != Mode::Browse;
    // The region fields are left out: they stay read-only in every mode and only get their colour
    // updated.
    for (QLineEdit* e : {Ed_Name, Ed_IDCard, Ed_RegionAddress, Ed_NowAddress}) {
        e->setReadOnly(!editing);
        TEditKeys::ApplyRestColour(e);
    }
    for (QLineEdit* e : {Ed_Region, Ed_NowRegion})
        TEditKeys::ApplyRestColour(e);
    Me_AQJJ->setReadOnly(!editing);
    Me_Note->setReadOnly(!editing);
    Cb_PersonType->setEnabled(editing);
    Rbt_Nan->setEnabled(editing);
    Rbt_Nv->setEnabled(editing);
    // Disabling the grid keeps the selection, which Save uses for Edit, fixed while editing.
    DBGrid_Info->setEnabled(!editing);
    for (QToolButton* b : {Tbt_Query, Tbt_ImportExcel, Tbt_Add, Tbt_Edit, Tbt_Delete})
        b->setEnabled(!editing);
    Tbt_Save->setEnabled(editing);
    Tbt_Cancel->setEnabled(editing);
    // Add starts from an empty panel; Edit keeps the selected row's values.
    if (mode == Mode::Add)
        clearDetail();
    if (editing)
        Cb_PersonType->setFocus();
    else
        DBGrid_Info->setFocus();
}

void TFrm_BlankManage::Tbt_AddClick()
{
    SetMode(Mode::Add);
}

void TFrm_BlankManage::Tbt_EditClick()
{
    // Edit needs a selected entry.
    if (currentRow() >= 0)
        SetMode(Mode::Edit);
}

void TFrm_BlankManage::Tbt_CancelClick()
{
    SetMode(Mode::Browse);
    // Shows the stored values of the selected row again, dropping unsaved edits; after Add it
    // shows the row selected before.
    ShowCurrentRow();
}

void TFrm_BlankManage::Tbt_DeleteClick()
{
    const int row = currentRow();
    if (row >= 0 && TTrainPublic::ShowQuestion(QStringLiteral("确认删除该人员信息？"))) {
        // After a successful delete the list reloads; the deleted ID is no longer there, so the
        // first row is selected.
        if (m_blankOper->Func_DeleteBlankInfo(m_rows.at(row).Info.ID))
            GetBlankList();
        else
            TTrainPublic::ShowError(QStringLiteral("删除人员信息失败,详见日志"));
    }
    // Runs in every case, including no selection or a "no" answer.
    ShowCurrentRow();
}

// Always returns false so that checks can end with return checkFailed(...).
bool TFrm_BlankManage::checkFailed(const QString& text, QWidget* focus)
{
    TTrainPublic::ShowWarning(text);
    if (focus)
        focus->setFocus();
    return false;
}

// Checks run in order, and the first failure puts focus on its field. The number is trimmed and
// upper-cased the same way Save stores it; only 15 or 18 characters pass, so 17 is refused.
bool TFrm_BlankManage::CheckFields()
{
    if (Cb_PersonType->currentText().trimmed().isEmpty())
        return checkFailed(QStringLiteral("【人员类别】不能为空"), Cb_PersonType);
    if (Ed_Name->text().trimmed().isEmpty())
        return checkFailed(QStringLiteral("【姓名】不能为空"), Ed_Name);
    const QString number = Ed_IDCard->text().trimmed().toUpper();
    if (number.isEmpty())
        return checkFailed(QStringLiteral("【身份证号】不能为空"), Ed_IDCard);
    if (number.size() != 15 && number.size() != 18)
        return checkFailed(QStringLiteral("【身份证号】长度不正确,必须是15或18位"), Ed_IDCard);
    bool taken = false;
    // In Edit the entry's own ID is passed so that keeping its number is not seen as a duplicate;
    // in Add nothing is excluded.
    const QString self = m_mode == Mode::Edit && currentRow() >= 0 ? m_rows.at(currentRow()).Info.ID : QString();
    if (!m_blankOper->Func_CardNumTaken(number, self, taken)) {
        // A failed lookup blocks the save with an error instead of letting a possible duplicate
        // through.
        TTrainPublic::ShowError(QStringLiteral("验证【身份证号】是否已存在时失败,请检查数据库连接后重试"));
        return false;
    }
    if (taken)
        return checkFailed(QStringLiteral("【身份证号】已存在,不能重复添加"), Ed_IDCard);
    if (!Rbt_Nan->isChecked() && !Rbt_Nv->isChecked())
        return checkFailed(QStringLiteral("【性别】必须选择!"), nullptr);
    return true;
}

void TFrm_BlankManage::Tbt_SaveClick()
{
    if (m_mode == Mode::Browse || !CheckFields())
        return;
    const bool adding = m_mode == Mode::Add;
    TBlankInfo info;
    // Edit uses the selected row, which cannot change while the grid is disabled. An empty new ID
    // counts below as a failed save.
    info.ID = adding ? m_blankOper->Func_GetNewBlankId() : m_rows.at(currentRow()).Info.ID;
    info.RYLB = Cb_PersonType->currentText().trimmed();
    info.Name = Ed_Name->text().trimmed();
    info.CardNum = Ed_IDCard->text().trimmed().toUpper();
    info.Sex = Rbt_Nan->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
    // A code is saved only while its region name is shown.
    info.Region = Ed_Region->text().trimmed().isEmpty() ? QString() : m_regionCode;
    info.RegionAddress = Ed_RegionAddress->text().trimmed();
    info.NowRegion = Ed_NowRegion->text().trimmed().isEmpty() ? QString() : m_nowRegionCode;
    info.NowAddress = Ed_NowAddress->text().trimmed();
    info.AQJJ = Me_AQJJ->toPlainText().trimmed();
    info.Note = Me_Note->toPlainText().trimmed();
    // The old number is upper-cased too, so changing only the case of a letter does not count as a
    // change.
    const bool numberChanged = adding || m_rows.at(currentRow()).Info.CardNum.toUpper() != info.CardNum;
    const bool saved =
        !info.ID.isEmpty() && (adding ? m_blankOper->Func_AddBlankInfo(info) : m_blankOper->Func_ModifyBlankInfo(info));
    if (!saved) {
        TTrainPublic::ShowError(adding ? QStringLiteral("保存人员信息失败") : QStringLiteral("修改人员信息失败"));
        return;
    }
    // Registrations on file with the new number raise their alarms off this thread; other
    // changes leave who matches as it was.
    if (numberChanged)
        THindsightCompare::RunInBackground(TListFeed::Kind::Local, {info.ID});
    // MatchFixedString ignores case, so a type differing only in case is not added. The combo
    // gains it only when the type list is saved.
    if (Cb_PersonType->findText(info.RYLB, Qt::MatchFixedString) < 0) {
        m_blankOper->Func_AddPersonType(info.RYLB);
        if (m_blankOper->Func_SavePersonTypes())
            Cb_PersonType->addItem(info.RYLB);
    }
    TTrainPublic::ShowInfo(adding ? QStringLiteral("保存人员信息成功") : QStringLiteral("修改人员信息成功"));
    SetMode(Mode::Browse);
    // The saved entry is the newest change: it heads the list.
    DBGrid_Info->setCurrentCell(-1, -1);
    GetBlankList();
}

// Works only in Add or Edit and only for 15 or 18 characters, and does nothing if parsing fails.
// Sex is set from the parsed code: "1" is male and any other code is female. Region and address
// are filled only when empty, so what the operator entered stays.
void TFrm_BlankManage::Ed_IDCardExit()
{
    const QString number = Ed_IDCard->text().trimmed();
    if (m_mode == Mode::Browse || (number.size() != 15 && number.size() != 18))
        return;
    TIDCardCheck check(
        [](const QString& region) { return DM_Config ? DM_Config->GetRegionNameEx(region) : QString(); });
    if (!check.ParseIDCard(number))
        return;
    (check.SexCode == QLatin1String("1") ? Rbt_Nan : Rbt_Nv)->setChecked(true);
    if (Ed_Region->text().isEmpty() && !check.RegionName.isEmpty()) {
        Ed_Region->setText(check.RegionName);
        m_regionCode = check.RegionCode; // as the import stores it; names need not be unique
    }
    if (Ed_RegionAddress->text().isEmpty())
        Ed_RegionAddress->setText(check.RegionName);
    Ed_RegionAddress->setFocus();
}

void TFrm_BlankManage::Tbt_QueryClick()
{
    // A cancelled search keeps the old filter. An accepted one is kept in m_filter, so later
    // reloads after save, delete and import use it too.
    if (m_queryBlank->exec() != QDialog::Accepted)
        return;
    m_filter = m_queryBlank->Filter();
    GetBlankList();
}

void TFrm_BlankManage::Tbt_ImportExcelClick()
{
    const QString path = m_chooseFile(this);
    if (path.isEmpty())
        return;
    // Yes overwrites entries with duplicate numbers, No keeps them, and Cancel stops before
    // importing.
    const PromptSink::Answer answer = TTrainPublic::AskYesNoCancel(QStringLiteral("重复【身份证号】是否覆盖现有数据?"));
    if (answer == PromptSink::Answer::Cancel)
        return;
    TFrm_ImportData import(path, answer == PromptSink::Answer::Yes, this);
    import.exec();
    // Reloads the list and the types whatever the import's outcome, since it may have added both.
    GetBlankList();
    LoadPersonTypes();
}
