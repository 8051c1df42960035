/*
 * Builds the whole person-collection form in one pass. The title banner comes first. Below it, an
 * upper row holds a framed grid of read-only identity fields on the left, and on the right the
 * card picture with a status row and two check labels. Under a second banner, a lower row holds a
 * count panel and a list-statistics panel, followed by a read-only tip box. Every widget the form
 * uses later is created here, named with its member's name and stored in that member. The widgets
 * of the card picture come from a TCardPicture built for this form. The statistics timer is only
 * configured here, not started or connected.
 */
#include "PersonCollect.h"

#include "CardPicture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Keeps the widget's own pointer type, so creating, naming and assigning to a typed member fit in
// one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Both section headings use this: 18-pixel bold, centred, dark blue text.
QLabel* banner(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(18);
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #1a4f8b;"));
    return label;
}

// Value labels share one bold red style. A tooltip is set only when a hint is given, so in the
// lists panel a bare number still shows its category on hover.
QLabel* countLabel(QWidget* parent, const char* name, const QString& hint = QString())
{
    auto* label = named(new QLabel(parent), name);
    label->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    if (!hint.isEmpty())
        label->setToolTip(hint);
    return label;
}
} // namespace

// Creating root with this as parent installs it as the form's layout. Qt accepts only one layout
// per widget, so a second call would not replace the first.
void TFrm_PersonCollect::buildLayout()
{
    auto* root = new QVBoxLayout(this);
    Lb_Title = named(banner(QStringLiteral("* 居民二代身份证信息 *"), this), "Lb_Title");
    root->addWidget(Lb_Title);

    // Left: the data fields, all read-only.
    auto* upper = new QHBoxLayout;
    auto* data = named(new QFrame(this), "Pnl_Data");
    data->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(data);
    int row = 0;
    // Captions go in column 0 and fields in column 1, and row advances after each call, so the
    // call order is the on-screen order. Top alignment keeps a caption level with the first line
    // of the taller address box.
    const auto addField = [&](const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption, data), row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(field, row++, 1);
    };
    Cb_LCardType = named(new QComboBox(data), "Cb_LCardType");
    // The combo box is disabled, because the read-only loop below covers only the line edits and
    // the address box.
    Cb_LCardType->setEnabled(false);
    addField(QStringLiteral("证件类型"), Cb_LCardType);
    Ed_LIDCard = named(new QLineEdit(data), "Ed_LIDCard");
    // Eighteen characters fit an identity number such as 110101198001010010.
    Ed_LIDCard->setMaxLength(18);
    addField(QStringLiteral("证件号码"), Ed_LIDCard);
    Ed_Name = named(new QLineEdit(data), "Ed_Name");
    Ed_Name->setMaxLength(30);
    addField(QStringLiteral("人员姓名"), Ed_Name);
    auto* sex = new QWidget(data);
    auto* sexLine = new QHBoxLayout(sex);
    sexLine->setContentsMargins(0, 0, 0, 0);
    Rbt_LNan = named(new QRadioButton(QStringLiteral("男"), sex), "Rbt_LNan");
    Rbt_LNv = named(new QRadioButton(QStringLiteral("女"), sex), "Rbt_LNv");
    // The group makes the two radio buttons exclusive. It is not a widget, so it is parented to
    // the form rather than to the sex row.
    m_sexGroup = new QButtonGroup(this);
    m_sexGroup->addButton(Rbt_LNan);
    m_sexGroup->addButton(Rbt_LNv);
    sexLine->addWidget(Rbt_LNan);
    sexLine->addWidget(Rbt_LNv);
    sexLine->addStretch();
    addField(QStringLiteral("人员性别"), sex);
    MEd_LBirthDay = named(new QLineEdit(data), "MEd_LBirthDay");
    // The mask asks for 4, 2 and 2 digits with fixed dashes and shows blanks as underscores, so a
    // date reads as 1980-01-01.
    MEd_LBirthDay->setInputMask(QStringLiteral("0000-00-00;_"));
    addField(QStringLiteral("出生日期"), MEd_LBirthDay);
    Ed_Nation = named(new QLineEdit(data), "Ed_Nation");
    addField(QStringLiteral("人员民族"), Ed_Nation);
    Ed_Region = named(new QLineEdit(data), "Ed_Region");
    addField(QStringLiteral("户籍地区"), Ed_Region);
    ME_Address = named(new QPlainTextEdit(data), "ME_Address");
    ME_Address->setFixedHeight(64);
    addField(QStringLiteral("住    址"), ME_Address);
    Lb_LSaveTip = named(new QLabel(data), "Lb_LSaveTip");
    Lb_LSaveTip->setStyleSheet(QStringLiteral("color: #006400;"));
    // The save tip spans both columns. The stretch on the next, empty row keeps all fields packed
    // at the top of the panel.
    grid->addWidget(Lb_LSaveTip, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    // Read-only blocks only typing; the form's code can still fill these fields.
    for (QLineEdit* edit : {Ed_LIDCard, Ed_Name, MEd_LBirthDay, Ed_Nation, Ed_Region})
        edit->setReadOnly(true);
    ME_Address->setReadOnly(true);
    upper->addWidget(data, 1);

    // Right: the card picture with the overlay labels, the status lines and the restart button.
    auto* cardPanel = new QVBoxLayout;
    // The card object is local, but the widget pointers copied from it into members stay in use
    // after it ends.
    const TCardPicture card(this);
    Img_Back = card.Img_Back;
    Lb_Name = card.Lb_Name;
    Lb_Sex = card.Lb_Sex;
    Lb_Nation = card.Lb_Nation;
    Lb_Year = card.Lb_Year;
    Lb_Month = card.Lb_Month;
    Lb_Day = card.Lb_Day;
    Lb_Address = card.Lb_Address;
    Lb_IDCard = card.Lb_IDCard;
    Img_LPhoto = card.Img_LPhoto;
    Lb_ErrorTip = card.Lb_ErrorTip;
    cardPanel->addWidget(Img_Back);
    auto* status = new QHBoxLayout;
    Lb_Info = named(new QLabel(QStringLiteral("请放卡..."), this), "Lb_Info");
    Lb_Info->setStyleSheet(QStringLiteral("color: blue;"));
    QFont infoFont = Lb_Info->font();
    infoFont.setPixelSize(16);
    infoFont.setBold(true);
    Lb_Info->setFont(infoFont);
    // A reader fault beside the restart button takes two lines.
    Lb_Info->setWordWrap(true);
    Btn_Rdz = named(new QPushButton(QStringLiteral("重启读卡器"), this), "Btn_Rdz");
    Btn_ReSave = named(new QPushButton(QStringLiteral("重新保存"), this), "Btn_ReSave");
    // The re-save button starts hidden, but it already has its place between the info label and
    // the restart button.
    Btn_ReSave->hide();
    // Stretch factor 1 gives the info label all spare width, so the buttons keep their natural
    // size.
    status->addWidget(Lb_Info, 1);
    status->addWidget(Btn_ReSave);
    status->addWidget(Btn_Rdz);
    cardPanel->addLayout(status);
    Lb_CardCheck = named(new QLabel(this), "Lb_CardCheck");
    Lb_CardCheck->setStyleSheet(QStringLiteral("color: #e07000; font-weight: bold;"));
    // This reuses the info label's 16-pixel bold font.
    Lb_CardCheck->setFont(infoFont);
    cardPanel->addWidget(Lb_CardCheck);
    Lb_RemoteCheck = named(new QLabel(this), "Lb_RemoteCheck");
    Lb_RemoteCheck->setStyleSheet(QStringLiteral("color: #c00000;"));
    Lb_RemoteCheck->setWordWrap(true);
    cardPanel->addWidget(Lb_RemoteCheck);
    cardPanel->addStretch();
    upper->addLayout(cardPanel);
    root->addLayout(upper);

    // The tip banner is kept in no member; only its object name identifies it.
    root->addWidget(named(banner(QStringLiteral("* 温馨提示 *"), this), "Lb_Tip"));
    auto* lower = new QHBoxLayout;

    // Counts.
    auto* counts = named(new QFrame(this), "Pnl_Count");
    counts->setFrameShape(QFrame::StyledPanel);
    auto* countLines = new QVBoxLayout(counts);
    Lb_ServerTel = countLabel(counts, "Lb_ServerTel");
    auto* tel = new QHBoxLayout;
    // Zero spacing puts the telephone value directly after its caption.
    tel->setSpacing(0);
    tel->addWidget(new QLabel(QStringLiteral("您在使用中如有任何问题,请拨打客服电话:"), counts));
    tel->addWidget(Lb_ServerTel);
    tel->addStretch();
    countLines->addLayout(tel);
    Lb_CountPerson = countLabel(counts, "Lb_CountPerson");
    // Each count line hands its value label, together with the caption before and after it, to
    // TCardPicture::CountLine.
    countLines->addLayout(
        TCardPicture::CountLine(counts, QStringLiteral("当前共采集["), Lb_CountPerson, QStringLiteral("]条人员信息")));
    Lb_DayCountPerson = countLabel(counts, "Lb_DayCountPerson");
    countLines->addLayout(TCardPicture::CountLine(counts, QStringLiteral("今日共采集["), Lb_DayCountPerson,
                                                  QStringLiteral("]条人员信息")));
    Lb_NotUploadPerson = countLabel(counts, "Lb_NotUploadPerson");
    countLines->addLayout(
        TCardPicture::CountLine(counts, QStringLiteral("当前未上传人员["), Lb_NotUploadPerson, QStringLiteral("]条")));
    auto* highRisk = new QHBoxLayout;
    highRisk->setSpacing(0);
    Lb_WZXH = named(new QLabel(QStringLiteral("*"), counts), "Lb_WZXH");
    Lb_WZXH->setStyleSheet(QStringLiteral("color: red;"));
    Lb_WZQ = named(new QLabel(QStringLiteral("今日进站高危人员["), counts), "Lb_WZQ");
    Lb_WZNUM = countLabel(counts, "Lb_WZNUM");
    Lb_WZH = named(new QLabel(QStringLiteral("]条"), counts), "Lb_WZH");
    // All four labels of the high-risk line, including its red star, start invisible.
    for (QLabel* label : {Lb_WZXH, Lb_WZQ, Lb_WZNUM, Lb_WZH}) {
        highRisk->addWidget(label);
        label->setVisible(false);
    }
    highRisk->addStretch();
    countLines->addLayout(highRisk);
    countLines->addStretch();
    lower->addWidget(counts, 1);

    // Control lists.
    auto* lists = named(new QFrame(this), "Pnl_List");
    lists->setFrameShape(QFrame::StyledPanel);
    auto* listLines = new QVBoxLayout(lists);
    // A line holds the caption, then the value labels in the given order, then a stretch that
    // keeps them left-aligned.
    const auto captioned = [&](const QString& caption, QList<QLabel*> values) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(caption, lists));
        for (QLabel* value : values)
            line->addWidget(value);
        line->addStretch();
        listLines->addLayout(line);
    };
    LB_TFRQ = countLabel(lists, "LB_TFRQ");
    captioned(QStringLiteral("TF增量更新时间:"), {LB_TFRQ});
    Lb_QBTFRQ = countLabel(lists, "Lb_QBTFRQ");
    Lb_TFNUM = countLabel(lists, "Lb_TFNUM");
    captioned(QStringLiteral("TF全库更新日期:"), {Lb_QBTFRQ, Lb_TFNUM});
    Lb_BKRQ = countLabel(lists, "Lb_BKRQ");
    Lb_BKNum = countLabel(lists, "Lb_BKNum");
    captioned(QStringLiteral("BK库更新时间:"), {Lb_BKRQ, Lb_BKNum});
    // These labels hold only a number, so the hint names the category in a tooltip.
    Lb_SKNUM = countLabel(lists, "Lb_SKNUM", QStringLiteral("涉恐人员"));
    LB_SDNUM = countLabel(lists, "LB_SDNUM", QStringLiteral("涉毒人员"));
    Lb_BKRYNUM = countLabel(lists, "Lb_BKRYNUM", QStringLiteral("布控人员"));
    LB_SFNUM = countLabel(lists, "LB_SFNUM", QStringLiteral("上访(非访)人员"));
    captioned(QStringLiteral("BK库包括人员:"), {Lb_SKNUM, LB_SDNUM, Lb_BKRYNUM, LB_SFNUM});
    Lb_JSBNUM = countLabel(lists, "Lb_JSBNUM", QStringLiteral("精神病人员"));
    Lb_SWNUM = countLabel(lists, "Lb_SWNUM", QStringLiteral("涉稳人员"));
    LB_SQNUM = countLabel(lists, "LB_SQNUM", QStringLiteral("涉枪人员"));
    Lb_SBNUM = countLabel(lists, "Lb_SBNUM", QStringLiteral("涉爆人员"));
    // The empty caption still adds an empty label at the start of this second line of categories.
    captioned(QString(), {Lb_JSBNUM, Lb_SWNUM, LB_SQNUM, Lb_SBNUM});
    listLines->addStretch();
    lower->addWidget(lists, 1);
    root->addLayout(lower);

    Me_Tip = named(new QPlainTextEdit(this), "Me_Tip");
    Me_Tip->setReadOnly(true);
    Me_Tip->setFixedHeight(48);
    root->addWidget(Me_Tip);

    // The interval is 5000 ms, i.e. five seconds. Nothing starts the timer or connects it here.
    Timer_Stat = named(new QTimer(this), "Timer_Stat");
    Timer_Stat->setInterval(5000);
}
