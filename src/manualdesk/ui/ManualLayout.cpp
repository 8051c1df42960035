/*
 * Builds the whole widget tree of TFrm_Manual. buildForm creates the tab control and fills it from
 * buildDomesticPage and buildForeignPage, which create every field and assign the raw member
 * pointers that the rest of the window works with. It then adds the day-counter row and the status
 * bar. Small helpers in the anonymous namespace name each widget and set its length limit, mask or
 * size. buildForm has to run before any other member touches these pointers, because they are set
 * nowhere else.
 */
#include "Manual.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Sets the Qt object name and returns the same pointer with its type kept, so a widget can be
// created, named and assigned to its member in one expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// maxLength caps how many characters can be typed, for example 18 for Ed_LIDCard. A read-only
// field cannot be typed into but can still be filled from code.
QLineEdit* edit(const char* name, int maxLength, bool readOnly = false)
{
    auto* field = named(new QLineEdit, name);
    field->setMaxLength(maxLength);
    field->setReadOnly(readOnly);
    return field;
}

// A birth date typed as digits; blank is allowed.
QLineEdit* birthField(const char* name)
{
    auto* field = named(new QLineEdit, name);
    // In a Qt input mask each '0' accepts an optional digit, so an empty field passes the mask.
    // The hyphens are fixed characters, and '_' is drawn in the places not yet filled.
    field->setInputMask(QStringLiteral("0000-00-00;_"));
    return field;
}

QDateEdit* datePicker(const char* name)
{
    // Only the drop-down arrow fits in 24 pixels, so the date itself is shown and edited in the
    // paired birth field. NoFocus keeps the picker out of keyboard focus, so Tab never stops on
    // it.
    auto* picker = named(new QDateEdit, name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setFixedWidth(24);
    picker->setFocusPolicy(Qt::NoFocus);
    return picker;
}

// Zero margins let a row of several widgets line up with the single-widget rows of the form. The
// box has no parent until a layout takes it.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return box;
}
} // namespace

void TFrm_Manual::buildForm()
{
    setObjectName(QStringLiteral("TFrm_Manual"));
    setWindowTitle(Caption);
    // The flag list has no maximize button. WindowStaysOnTopHint starts the window on top, which
    // is why Chb_TopShow is created already checked below.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    Page_Person = named(new QTabWidget, "Page_Person");
    // Both pages are built before addTab, because building them is what sets the member pointers
    // of their fields.
    Tab_LPerson = buildDomesticPage();
    TabSheet2 = buildForeignPage();
    Page_Person->addTab(Tab_LPerson, QStringLiteral("国内人员"));
    Page_Person->addTab(TabSheet2, QStringLiteral("国外人员"));

    // The counter starts at "0". It sits between two fixed labels so that the number reads inside
    // the brackets of the sentence.
    Lb_DayCountPerson = named(new QLabel(QStringLiteral("0")), "Lb_DayCountPerson");
    Lb_DayCountPerson->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Chb_TopShow = named(new QCheckBox(QStringLiteral("始终显示在最前面")), "Chb_TopShow");
    Chb_TopShow->setChecked(true);
    // NoFocus keeps the check box out of the Tab path through the fields.
    Chb_TopShow->setFocusPolicy(Qt::NoFocus);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("您已手工采集[")));
    bottom->addWidget(Lb_DayCountPerson);
    bottom->addWidget(new QLabel(QStringLiteral("]条人员信息")));
    bottom->addStretch();
    bottom->addWidget(Chb_TopShow);

    Stb_Info = named(new QStatusBar, "Stb_Info");
    Stb_Info->setSizeGripEnabled(false);
    Lb_StatusUser = named(new QLabel, "Lb_StatusUser");
    Lb_StatusUser->setFixedWidth(300);
    Lb_StatusTel = named(new QLabel, "Lb_StatusTel");
    Stb_Info->addWidget(Lb_StatusUser);
    // The user label keeps its fixed 300 pixels, and the stretch factor of 1 gives the telephone
    // label the rest of the bar's width.
    Stb_Info->addWidget(Lb_StatusTel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Page_Person);
    layout->addLayout(bottom);
    layout->addWidget(Stb_Info);
    // SetFixedSize makes the window exactly as large as its contents, so the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TFrm_Manual::buildDomesticPage()
{
    auto* page = named(new QWidget, "Tab_LPerson");
    Cb_LCardType = named(new QComboBox, "Cb_LCardType");
    // 18 characters is the longest identity number the field accepts.
    Ed_LIDCard = edit("Ed_LIDCard", 18);
    Sbt_Validate = named(new QPushButton(QStringLiteral("查询")), "Sbt_Validate");
    Sbt_Validate->setFixedWidth(55);
    Ed_Name = edit("Ed_Name", 30);
    Rbt_LNan = named(new QRadioButton(QStringLiteral("男")), "Rbt_LNan");
    Rbt_LNv = named(new QRadioButton(QStringLiteral("女")), "Rbt_LNv");
    // A QButtonGroup is exclusive by default, so only one sex button can be checked at a time. Its
    // parent is the window, so it is deleted with the window.
    m_lSex = new QButtonGroup(this);
    m_lSex->addButton(Rbt_LNan);
    m_lSex->addButton(Rbt_LNv);
    MEd_LBirthDay = birthField("MEd_LBirthDay");
    Dtp_LBirthDay = datePicker("Dtp_LBirthDay");
    Ed_Nation = edit("Ed_Nation", 40, true);
    Ed_Nation->setToolTip(QStringLiteral("002"));
    Ed_Region = edit("Ed_Region", 60, true);
    Ed_Region->setToolTip(QStringLiteral("1"));
    ME_Address = edit("ME_Address", 100);
    Img_Card = named(new QLabel, "Img_Card");
    // The photo box has a fixed 102 by 126 size. Scaled contents stretches any pixmap to that box,
    // whatever the picture's own size.
    Img_Card->setFixedSize(102, 126);
    Img_Card->setFrameShape(QFrame::Box);
    Img_Card->setScaledContents(true);
    Btn_LSave = named(new QPushButton(QStringLiteral("保存(Ctrl+S)")), "Btn_LSave");
    Btn_LClear = named(new QPushButton(QStringLiteral("清 空(F2)")), "Btn_LClear");
    Lb_LSaveTip = named(new QLabel, "Lb_LSaveTip");
    Lb_LSaveTip->setStyleSheet(QStringLiteral("color: blue;"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("证件类型"), Cb_LCardType);
    form->addRow(QStringLiteral("证件号码"), row({Ed_LIDCard, Sbt_Validate}));
    form->addRow(QStringLiteral("姓    名"), Ed_Name);
    auto* sex = row({Rbt_LNan, Rbt_LNv});
    form->addRow(QStringLiteral("性    别"), sex);
    form->addRow(QStringLiteral("出生日期"), row({MEd_LBirthDay, Dtp_LBirthDay}));
    form->addRow(QStringLiteral("民    族"), Ed_Nation);
    form->addRow(QStringLiteral("户籍地区"), Ed_Region);
    form->addRow(QStringLiteral("详细住址"), ME_Address);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(Img_Card, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Lb_LSaveTip, 1);
    buttons->addWidget(Btn_LSave);
    buttons->addWidget(Btn_LClear);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Every listed field gets StrongFocus except Rbt_LNv, which takes focus only on a click. Tab
    // therefore stops once on the sex group, at Rbt_LNan.
    for (QWidget* w :
         {static_cast<QWidget*>(Cb_LCardType), static_cast<QWidget*>(Ed_LIDCard), static_cast<QWidget*>(Ed_Name),
          static_cast<QWidget*>(Rbt_LNan), static_cast<QWidget*>(Rbt_LNv), static_cast<QWidget*>(MEd_LBirthDay),
          static_cast<QWidget*>(Ed_Nation), static_cast<QWidget*>(Ed_Region), static_cast<QWidget*>(ME_Address),
          static_cast<QWidget*>(Btn_LSave), static_cast<QWidget*>(Btn_LClear)})
        w->setFocusPolicy(w == Rbt_LNv ? Qt::ClickFocus : Qt::StrongFocus);
    // The chain runs the listed fields top to bottom and ends at the two buttons. The picker,
    // having no focus, is never part of it.
    QWidget::setTabOrder(Cb_LCardType, Ed_LIDCard);
    QWidget::setTabOrder(Ed_LIDCard, Ed_Name);
    QWidget::setTabOrder(Ed_Name, Rbt_LNan);
    QWidget::setTabOrder(Rbt_LNan, MEd_LBirthDay);
    QWidget::setTabOrder(MEd_LBirthDay, Ed_Nation);
    QWidget::setTabOrder(Ed_Nation, Ed_Region);
    QWidget::setTabOrder(Ed_Region, ME_Address);
    QWidget::setTabOrder(ME_Address, Btn_LSave);
    QWidget::setTabOrder(Btn_LSave, Btn_LClear);
    return page;
}

QWidget* TFrm_Manual::buildForeignPage()
{
    auto* page = named(new QWidget, "TabSheet2");
    Cb_FCardType = named(new QComboBox, "Cb_FCardType");
    Ed_FCardNum = edit("Ed_FCardNum", 40);
    Ed_SurName = edit("Ed_SurName", 40);
    Ed_EngName = edit("Ed_EngName", 40);
    Ed_Nationality = edit("Ed_Nationality", 60, true);
    Ed_Nationality->setToolTip(QStringLiteral("003"));
    Rbt_FNan = named(new QRadioButton(QStringLiteral("男")), "Rbt_FNan");
    Rbt_FNv = named(new QRadioButton(QStringLiteral("女")), "Rbt_FNv");
    m_fSex = new QButtonGroup(this);
    m_fSex->addButton(Rbt_FNan);
    m_fSex->addButton(Rbt_FNv);
    MEd_FBirthDay = birthField("MEd_FBirthDay");
    DTP_FBirthDay = datePicker("DTP_FBirthDay");
    Btn_FSave = named(new QPushButton(QStringLiteral("保存(Ctrl+S)")), "Btn_FSave");
    Btn_FClear = named(new QPushButton(QStringLiteral("清 空(F2)")), "Btn_FClear");
    Lb_FSaveTip = named(new QLabel, "Lb_FSaveTip");
    Lb_FSaveTip->setStyleSheet(QStringLiteral("color: blue;"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("证件类型"), Cb_FCardType);
    form->addRow(QStringLiteral("证件号码"), Ed_FCardNum);
    // A row with an empty label only shows the hint that Enter in the number field looks up
    // earlier registrations.
    form->addRow(QString(), new QLabel(QStringLiteral("回车(Enter)可从历史人员中获取信息!")));
    form->addRow(QStringLiteral("英 文 姓"), Ed_SurName);
    form->addRow(QStringLiteral("英 文 名"), Ed_EngName);
    form->addRow(QStringLiteral("国    籍"), Ed_Nationality);
    form->addRow(QStringLiteral("性    别"), row({Rbt_FNan, Rbt_FNv}));
    form->addRow(QStringLiteral("出生日期"), row({MEd_FBirthDay, DTP_FBirthDay}));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Lb_FSaveTip, 1);
    buttons->addWidget(Btn_FSave);
    buttons->addWidget(Btn_FClear);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // As on the domestic page, the second sex button takes focus only on a click, so the chain
    // goes from Rbt_FNan straight to the birth date.
    Rbt_FNv->setFocusPolicy(Qt::ClickFocus);
    QWidget::setTabOrder(Cb_FCardType, Ed_FCardNum);
    QWidget::setTabOrder(Ed_FCardNum, Ed_SurName);
    QWidget::setTabOrder(Ed_SurName, Ed_EngName);
    QWidget::setTabOrder(Ed_EngName, Ed_Nationality);
    QWidget::setTabOrder(Ed_Nationality, Rbt_FNan);
    QWidget::setTabOrder(Rbt_FNan, MEd_FBirthDay);
    QWidget::setTabOrder(MEd_FBirthDay, Btn_FSave);
    QWidget::setTabOrder(Btn_FSave, Btn_FClear);
    return page;
}
