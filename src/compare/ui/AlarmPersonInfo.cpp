/*
 * Shows one control-list alarm in detail: the shared panel with the registered person, a grid with
 * the matching list entry, the handling record and the two buttons. LoadAlarmInfo reads the alarm
 * row, shows the handling state, fills the panel and, depending on F_AlarmType, calls one of three
 * loaders. Each loader reads the alarm's copy from T_AlarmZTRY, T_AlarmBKRY or T_AlarmLKRY and
 * passes it to showEntry and the sponsor fields. Btn_DealAlarmClick runs the handling dialog and
 * reloads everything once a handling was saved.
 */
#include "AlarmPersonInfo.h"

#include "AlarmPersonPanel.h"
#include "AlarmQueryOper.h"
#include "ConfigDataModule.h"
#include "DealAlarm.h"
#include "MainDataModule.h"
#include "StrOper.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Row keys are upper case, so the column name is upper-cased before the lookup ("F_IsDeal" finds
// "F_ISDEAL"). A missing column gives an empty string.
QString plain(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column).toUpper()).toString().trimmed();
}

// The ZTRY and BKRY copies keep their values as Base64 text; they are decoded, then trimmed.
QString decoded(const QVariantMap& row, const char* column)
{
    return TStrOper::Base64Decode(plain(row, column)).trimmed();
}

QString nationName(const QString& code)
{
    return DM_Config && !code.isEmpty() ? DM_Config->Func_GetNameByCode(QStringLiteral("002"), code) : QString();
}

QString regionName(const QString& code)
{
    return DM_Config && !code.isEmpty() ? DM_Config->GetRegionNameEx(code) : QString();
}
} // namespace

TFrm_AlarmPersonInfo::TFrm_AlarmPersonInfo(const QString& alarmId, QWidget* parent) : QDialog(parent), AlarmId(alarmId)
{
    setObjectName(QStringLiteral("Frm_AlarmPersonInfo"));
    setWindowTitle(QStringLiteral("预警信息详情"));
    resize(949, 713);
    auto* root = new QVBoxLayout(this);
    m_person = new TAlarmPersonPanel(this);
    root->addWidget(m_person);

    auto* entry = new QGroupBox(this);
    auto* grid = new QGridLayout(entry);
    Lb_PersonInfo = new QLabel(entry);
    Lb_PersonInfo->setObjectName(QStringLiteral("Lb_PersonInfo"));
    Lb_PersonInfo->setStyleSheet(QStringLiteral("font-weight: bold; color: #b00000;"));
    grid->addWidget(Lb_PersonInfo, 0, 0, 1, 4);
    // Each entry field is a read-only line edit owned by the entry group box.
    const auto f = [&](const char* name) { return TAlarmPersonPanel::field(entry, name); };
    Ed_TName = f("Ed_TName");
    Ed_TBirthDay_Min = f("Ed_TBirthDay_Min");
    Ed_TBirthDay_Max = f("Ed_TBirthDay_Max");
    Ed_TCardNum = f("Ed_TCardNum");
    Ed_TCardNum18 = f("Ed_TCardNum18");
    Ed_TSex = f("Ed_TSex");
    Ed_TNation = f("Ed_TNation");
    Ed_TRegion = f("Ed_TRegion");
    Ed_TAddress = f("Ed_TAddress");
    Ed_TNowRegion = f("Ed_TNowRegion");
    Ed_TNowAddress = f("Ed_TNowAddress");
    Ed_ZbDw = f("Ed_ZbDw");
    Ed_ZBR = f("Ed_ZBR");
    Ed_ZBLXFS = f("Ed_ZBLXFS");
    // Kept as a member because LoadLkryInfo changes this caption to "人员类别".
    Lb_PersonType = new QLabel(QStringLiteral("人员民族"), entry);
    Lb_PersonType->setObjectName(QStringLiteral("Lb_PersonType"));
    auto* birth = new QHBoxLayout;
    birth->addWidget(Ed_TBirthDay_Min);
    birth->addWidget(new QLabel(QStringLiteral("至"), entry));
    birth->addWidget(Ed_TBirthDay_Max);
    // Grid row 0 holds Lb_PersonInfo across all four columns, so the pairs start at row 1.
    int row = 1;
    // Puts a caption at column and its widget or layout at column + 1. A pair at column 2 closes
    // the row. Example: the name goes to (1,0)/(1,1), the birth range to (1,2)/(1,3), and row then
    // becomes 2.
    const auto add = [&](int column, QWidget* caption, QWidget* widget, QLayout* layout = nullptr) {
        grid->addWidget(caption, row, column);
        if (layout)
            grid->addLayout(layout, row, column + 1);
        else
            grid->addWidget(widget, row, column + 1);
        if (column == 2)
            ++row;
    };
    const auto caption = [&](const QString& text) { return new QLabel(text, entry); };
    add(0, caption(QStringLiteral("人员姓名")), Ed_TName);
    add(2, caption(QStringLiteral("出生日期")), nullptr, birth);
    add(0, caption(QStringLiteral("身份证号")), Ed_TCardNum);
    add(2, caption(QStringLiteral("18位身份证号")), Ed_TCardNum18);
    add(0, caption(QStringLiteral("人员性别")), Ed_TSex);
    add(2, Lb_PersonType, Ed_TNation);
    add(0, caption(QStringLiteral("户籍地区")), Ed_TRegion);
    add(2, caption(QStringLiteral("户籍详址")), Ed_TAddress);
    add(0, caption(QStringLiteral("现住区划")), Ed_TNowRegion);
    add(2, caption(QStringLiteral("现住地址")), Ed_TNowAddress);
    // The section heading takes a row of its own at column 0, then the row advances.
    grid->addWidget(caption(QStringLiteral("主办信息")), row++, 0);
    add(0, caption(QStringLiteral("主办单位")), Ed_ZbDw);
    add(2, caption(QStringLiteral("主 办 人")), Ed_ZBR);
    // A left pair alone does not advance the row; the ++row below moves past it.
    add(0, caption(QStringLiteral("主办联系方式")), Ed_ZBLXFS);
    ++row;
    Me_Note = new QPlainTextEdit(entry);
    Me_Note->setObjectName(QStringLiteral("Me_Note"));
    Me_Note->setReadOnly(true);
    Me_Note->setFixedHeight(60);
    grid->addWidget(caption(QStringLiteral("案情简介")), row, 0);
    // The case text spans the three columns right of its caption.
    grid->addWidget(Me_Note, row, 1, 1, 3);
    root->addWidget(entry);

    auto* deal = new QGroupBox(this);
    auto* dealGrid = new QGridLayout(deal);
    Ed_DealTime = TAlarmPersonPanel::field(deal, "Ed_DealTime");
    Ed_DealPerson = TAlarmPersonPanel::field(deal, "Ed_DealPerson");
    Ed_DealResult = TAlarmPersonPanel::field(deal, "Ed_DealResult");
    Ed_DealNote = TAlarmPersonPanel::field(deal, "Ed_DealNote");
    dealGrid->addWidget(new QLabel(QStringLiteral("处理时间"), deal), 0, 0);
    dealGrid->addWidget(Ed_DealTime, 0, 1);
    dealGrid->addWidget(new QLabel(QStringLiteral("处理人"), deal), 0, 2);
    dealGrid->addWidget(Ed_DealPerson, 0, 3);
    dealGrid->addWidget(new QLabel(QStringLiteral("处理结果"), deal), 0, 4);
    dealGrid->addWidget(Ed_DealResult, 0, 5);
    dealGrid->addWidget(new QLabel(QStringLiteral("处理说明"), deal), 1, 0);
    dealGrid->addWidget(Ed_DealNote, 1, 1, 1, 5);
    root->addWidget(deal);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Btn_DealAlarm = new QPushButton(QStringLiteral("处理警情"), this);
    Btn_DealAlarm->setObjectName(QStringLiteral("Btn_DealAlarm"));
    Btn_Close = new QPushButton(QStringLiteral("关 闭"), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    buttons->addWidget(Btn_DealAlarm);
    buttons->addWidget(Btn_Close);
    root->addLayout(buttons);
    connect(Btn_DealAlarm, &QPushButton::clicked, this, &TFrm_AlarmPersonInfo::Btn_DealAlarmClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);

    // Loading in the constructor means the dialog is filled before exec shows it.
    LoadAlarmInfo();
}

// If the alarm cannot be read, the dialog keeps its empty fields and the button keeps its initial
// text and state.
void TFrm_AlarmPersonInfo::LoadAlarmInfo()
{
    TAlarmQueryOper oper;
    QVariantMap row;
    if (!oper.LoadAlarm(AlarmId, row))
        return;
    // A handled alarm shows its handling record and disables the button. An unhandled one
    // re-enables it and shows only "未处理" as the time.
    if (plain(row, "F_IsDeal") == QLatin1String("1")) {
        Btn_DealAlarm->setText(QStringLiteral("已处理"));
        Btn_DealAlarm->setEnabled(false);
        Ed_DealTime->setText(AlarmDisplay::Time(plain(row, "F_DealTime")));
        Ed_DealPerson->setText(plain(row, "F_DealPerson"));
        Ed_DealNote->setText(plain(row, "F_DealNote"));
        Ed_DealResult->setText(AlarmDisplay::DealResultName(plain(row, "F_DealResult")));
    } else {
        Btn_DealAlarm->setText(QStringLiteral("处理警情"));
        Btn_DealAlarm->setEnabled(true);
        Ed_DealTime->setText(QStringLiteral("未处理"));
    }
    AlarmType = plain(row, "F_AlarmType");
    m_person->Fill(row, AlarmId);
    // Types other than "01", "02" and "03" leave the header and the entry fields empty.
    if (AlarmType == QLatin1String("01")) {
        Lb_PersonInfo->setText(QStringLiteral("在逃人员信息"));
        LoadZtryInfo();
    } else if (AlarmType == QLatin1String("02")) {
        Lb_PersonInfo->setText(QStringLiteral("布控人员信息"));
        LoadBkryInfo();
    } else if (AlarmType == QLatin1String("03")) {
        Lb_PersonInfo->setText(QStringLiteral("本地临控人员信息"));
        LoadLkryInfo();
    }
}

// Converts dates, the sex code and both region codes for display. The nation arrives already as
// text because the LKRY loader passes its person category in that slot.
void TFrm_AlarmPersonInfo::showEntry(const QString& name, const QString& birthMin, const QString& birthMax,
                                     const QString& cardNum, const QString& cardNum18, const QString& sex,
                                     const QString& nation, const QString& region, const QString& address,
                                     const QString& nowRegion, const QString& nowAddress)
{
    Ed_TName->setText(name);
    Ed_TBirthDay_Min->setText(AlarmDisplay::Date(birthMin));
    Ed_TBirthDay_Max->setText(AlarmDisplay::Date(birthMax));
    Ed_TCardNum->setText(cardNum);
    Ed_TCardNum18->setText(cardNum18);
    Ed_TSex->setText(AlarmDisplay::SexName(sex));
    Ed_TNation->setText(nation);
    Ed_TRegion->setText(regionName(region));
    Ed_TAddress->setText(address);
    Ed_TNowRegion->setText(regionName(nowRegion));
    Ed_TNowAddress->setText(nowAddress);
}

void TFrm_AlarmPersonInfo::LoadZtryInfo()
{
    TAlarmQueryOper oper;
    QVariantMap r;
    if (!oper.LoadCopy(QStringLiteral("T_AlarmZTRY"), AlarmId, r))
        return;
    // Each ZTRY column is Base64; the nation code is decoded first and then resolved to a name.
    showEntry(decoded(r, "XM"), decoded(r, "CSRQ_SX"), decoded(r, "CSRQ_XX"), decoded(r, "SFZH"), decoded(r, "SFZH18"),
              decoded(r, "XB_DM"), nationName(decoded(r, "MZ_DM")), decoded(r, "HJD_QH"), decoded(r, "HJD_XZ"),
              decoded(r, "XZD_QH"), decoded(r, "XZD_XZ"));
    Ed_ZbDw->setText(decoded(r, "ZB_DWXC"));
    Ed_ZBR->setText(decoded(r, "ZB_LXR"));
    Ed_ZBLXFS->setText(decoded(r, "ZB_LXFS"));
    Me_Note->setPlainText(decoded(r, "JYAQ"));
}

void TFrm_AlarmPersonInfo::LoadBkryInfo()
{
    TAlarmQueryOper oper;
    QVariantMap r;
    if (!oper.LoadCopy(QStringLiteral("T_AlarmBKRY"), AlarmId, r))
        return;
    // Same layout for BKRY columns. The birth range comes from F_BIRTHDAYMIN and F_BIRTHDAYMAX.
    showEntry(decoded(r, "F_NAME"), decoded(r, "F_BIRTHDAYMIN"), decoded(r, "F_BIRTHDAYMAX"), decoded(r, "F_CARDID"),
              decoded(r, "F_CARDID18"), decoded(r, "F_SEX"), nationName(decoded(r, "F_NATIONALITY")),
              decoded(r, "F_HOMEREGION"), decoded(r, "F_HOMEADDRESS"), decoded(r, "F_NOWREGION"),
              decoded(r, "F_NOWADDRESS"));
    Ed_ZBR->setText(decoded(r, "F_DIRECTOR"));
    Ed_ZBLXFS->setText(decoded(r, "F_LINKWAY"));
    Me_Note->setPlainText(decoded(r, "F_NOTE"));
    // Replaces the "布控人员信息" header set by LoadAlarmInfo with the entry's own type text, since this
    // runs afterwards.
    Lb_PersonInfo->setText(decoded(r, "F_ZDRYLX"));
    const QString org = decoded(r, "F_ORGID");
    // The organisation id is shown as a name when the main module exists, otherwise as the raw id.
    Ed_ZbDw->setText(DM_Main && !org.isEmpty() ? DM_Main->GetOrgName(org) : org);
}

// The local-control copy keeps its values as plain text, not Base64.
void TFrm_AlarmPersonInfo::LoadLkryInfo()
{
    TAlarmQueryOper oper;
    QVariantMap r;
    if (!oper.LoadCopy(QStringLiteral("T_AlarmLKRY"), AlarmId, r))
        return;
    const QString cardNum = plain(r, "F_CardNum");
    // No birth range exists here. The 18-digit field repeats the number only when it has exactly
    // 18 characters, so a 15-character number leaves it empty. The nation slot carries the person
    // category (F_RYLB) instead.
    showEntry(plain(r, "F_Name"), QString(), QString(), cardNum, cardNum.size() == 18 ? cardNum : QString(),
              plain(r, "F_SEX"), plain(r, "F_RYLB"), plain(r, "F_Region"), plain(r, "F_RegionAddress"),
              plain(r, "F_NowRegion"), plain(r, "F_NowAddress"));
    Lb_PersonType->setText(QStringLiteral("人员类别"));
    Me_Note->setPlainText(plain(r, "F_AQJJ"));
    // Local-control entries belong to the own unit, so the sponsor fields are fixed texts.
    Ed_ZbDw->setText(DM_Main ? DM_Main->InstallInfo.UnitName : QString());
    Ed_ZBR->setText(QStringLiteral("本单位临控"));
    Ed_ZBLXFS->setText(QStringLiteral("无"));
}

void TFrm_AlarmPersonInfo::Btn_DealAlarmClick()
{
    // Modal; the handling dialog sets its Dealt when a handling was saved.
    TFrm_DealAlarm deal(AlarmId, this);
    deal.exec();
    // Only after a saved handling is the alarm reloaded, which shows the new record and disables
    // the button. Dealt stays true for the rest of this dialog's life.
    if (deal.Dealt) {
        Dealt = true;
        LoadAlarmInfo();
    }
}
