/*
 * Builds the identity-card view as one fixed-size picture label whose children are placed labels,
 * one per printed field, plus a photo label and a red tip line. The rectangles are in the
 * picture's own pixels, so they line up only while Img_Back keeps TCardPicture::Size.
 */
#include "CardPicture.h"

#include "SysOper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace {
// The blank places on the card picture.
constexpr QRect NameRect(88, 36, 190, 24);
constexpr QRect SexRect(88, 72, 48, 24);
constexpr QRect NationRect(196, 72, 84, 24);
constexpr QRect YearRect(88, 104, 44, 24);
constexpr QRect MonthRect(152, 104, 24, 24);
constexpr QRect DayRect(198, 104, 24, 24);
constexpr QRect AddressRect(88, 136, 196, 78);
constexpr QRect IDCardRect(150, 222, 262, 24);
constexpr QRect PhotoRect(290, 40, 110, 136);
constexpr QRect ErrorTipRect(10, 4, 408, 26);

// Creates a child label of the card at a fixed place with left, vertically centred text; callers
// change the alignment afterwards where a field differs.
QLabel* overlay(QWidget* card, const char* name, const QRect& place, int pixelSize, bool bold = false)
{
    auto* label = new QLabel(card);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}
} // namespace

TCardPicture::TCardPicture(QWidget* parent)
{
    Img_Back = new QLabel(parent);
    Img_Back->setObjectName(QStringLiteral("Img_Back"));
    Img_Back->setFixedSize(Size);
    Img_Back->setScaledContents(true);
    QPixmap card;
    // When the picture file is missing or unreadable the label stays blank, but every overlay is
    // still built, so callers can fill the fields either way.
    if (card.load(TSysOper::GetAppPath() + QStringLiteral("Image/RdzBack.jpg")))
        Img_Back->setPixmap(card);
    Lb_Name = overlay(Img_Back, "Lb_Name", NameRect, 17, true);
    Lb_Sex = overlay(Img_Back, "Lb_Sex", SexRect, 15);
    Lb_Nation = overlay(Img_Back, "Lb_Nation", NationRect, 15);
    Lb_Year = overlay(Img_Back, "Lb_Year", YearRect, 15);
    Lb_Month = overlay(Img_Back, "Lb_Month", MonthRect, 15);
    Lb_Day = overlay(Img_Back, "Lb_Day", DayRect, 15);
    Lb_Address = overlay(Img_Back, "Lb_Address", AddressRect, 14);
    Lb_Address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Lb_Address->setWordWrap(true);
    Lb_IDCard = overlay(Img_Back, "Lb_IDCard", IDCardRect, 17, true);
    Img_LPhoto = new QLabel(Img_Back);
    Img_LPhoto->setObjectName(QStringLiteral("Img_LPhoto"));
    Img_LPhoto->setGeometry(PhotoRect);
    Img_LPhoto->setScaledContents(true);
    // Created last among the card's children, so it is drawn above the other labels where their
    // places overlap.
    Lb_ErrorTip = overlay(Img_Back, "Lb_ErrorTip", ErrorTipRect, 15, true);
    Lb_ErrorTip->setStyleSheet(QStringLiteral("color: red;"));
    Lb_ErrorTip->setAlignment(Qt::AlignCenter);
}

// The layout is returned without a parent and must be added by the caller; value keeps its own
// parent and is only placed between the two new labels, and the stretch keeps the line
// left-aligned.
QHBoxLayout* TCardPicture::CountLine(QWidget* parent, const QString& prefix, QLabel* value, const QString& suffix)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    line->addWidget(new QLabel(prefix, parent));
    line->addWidget(value);
    line->addWidget(new QLabel(suffix, parent));
    line->addStretch();
    return line;
}
