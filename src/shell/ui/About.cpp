/*
 * Builds the about box as a fixed 460×300 dialog with a full-size background picture and a grid of
 * caption and value rows. The values are filled from TAboutInfo::Current() each time code shows
 * the dialog. An event filter on the two site labels passes the text of a left-clicked label to
 * TAboutInfo::OpenLink.
 */
#include "About.h"

#include "AboutInfo.h"
#include "SysOper.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QShowEvent>

namespace {
QLabel* valueLabel(QWidget* parent, const char* name)
{
    // Value labels can be selected with the mouse, so the telephone number and addresses can be
    // copied.
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

TFrm_About::TFrm_About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("关于系统"));
    setFixedSize(460, 300);

    // FormCreate: the picture fills the box; without the file the plain background stays.
    Img_About = new QLabel(this);
    // The picture label is created before every other child, so each label created later is
    // stacked above this picture that covers the whole box.
    Img_About->setObjectName(QStringLiteral("Img_About"));
    Img_About->setGeometry(rect());
    Img_About->setScaledContents(true);
    QPixmap picture;
    if (picture.load(TSysOper::GetAppPath() + QStringLiteral("Image/About.jpg")))
        Img_About->setPixmap(picture);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(40, 90, 40, 30);
    Lb_Version = valueLabel(this, "Lb_Version");
    Lb_ServTel = valueLabel(this, "Lb_ServTel");
    Lb_ServQQ = valueLabel(this, "Lb_ServQQ");
    Lb_CompanyStie = valueLabel(this, "Lb_CompanyStie");
    Lb_ServStie = valueLabel(this, "Lb_ServStie");
    const std::pair<const char*, QLabel*> rows[] = {{"软件版本：", Lb_Version},
                                                    {"客服电话：", Lb_ServTel},
                                                    {"客服QQ号：", Lb_ServQQ},
                                                    {"公司网站：", Lb_CompanyStie},
                                                    {"客服网站：", Lb_ServStie}};
    int row = 0;
    // Each pair puts its caption in column 0 and its value label in column 1 of the same row,
    // filling rows 0 to 4.
    for (const auto& [caption, value] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        grid->addWidget(value, row++, 1);
    }
    // Only the value column stretches, so long addresses take the spare width instead of the
    // captions.
    grid->setColumnStretch(1, 1);
    for (QLabel* link : {Lb_CompanyStie, Lb_ServStie}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        // A QLabel has no click signal, so the dialog receives the two site labels' events through
        // its own eventFilter.
        link->installEventFilter(this);
    }
}

void TFrm_About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show made by code refreshes the values; a spontaneous show, such as restoring the
    // window, keeps what is already there.
    if (!event->spontaneous())
        FormShow();
}

void TFrm_About::FormShow()
{
    const TAboutInfo info = TAboutInfo::Current();
    Lb_Version->setText(info.Version);
    Lb_ServTel->setText(info.ServTel);
    Lb_ServQQ->setText(info.ServQQ);
    Lb_CompanyStie->setText(info.CompanySite);
    Lb_ServStie->setText(info.ServSite);
}

bool TFrm_About::eventFilter(QObject* watched, QEvent* event)
{
    // Lb_CompanyStieClick, Lb_ServStieClick.
    if ((watched == Lb_CompanyStie || watched == Lb_ServStie) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        TAboutInfo::OpenLink(static_cast<QLabel*>(watched)->text());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
