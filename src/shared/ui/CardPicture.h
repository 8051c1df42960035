#pragma once

#include <QSize>
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

// The identity-card picture with its overlay labels and the card photo, as the collection
// screen and LiveMonitor show a person (tools/gen_card_image.cpp draws the picture's blanks).
struct TCardPicture
{
    static constexpr QSize Size{428, 270};

    // Builds Img_Back (the picture, Image/RdzBack.jpg of the home when it loads) with
    // Lb_Name, Lb_Sex, Lb_Nation, Lb_Year, Lb_Month, Lb_Day, Lb_Address, Lb_IDCard and
    // Img_LPhoto, and the red tip line Lb_ErrorTip on top.
    explicit TCardPicture(QWidget* parent);

    QLabel* Img_Back = nullptr;
    QLabel* Lb_Name = nullptr;
    QLabel* Lb_Sex = nullptr;
    QLabel* Lb_Nation = nullptr;
    QLabel* Lb_Year = nullptr;
    QLabel* Lb_Month = nullptr;
    QLabel* Lb_Day = nullptr;
    QLabel* Lb_Address = nullptr;
    QLabel* Lb_IDCard = nullptr;
    QLabel* Img_LPhoto = nullptr;
    QLabel* Lb_ErrorTip = nullptr;

    // One "prefix [value] suffix" line of the counts beside the card ("当前共采集[" … "]条人员信息").
    static QHBoxLayout* CountLine(QWidget* parent, const QString& prefix, QLabel* value, const QString& suffix);
};
