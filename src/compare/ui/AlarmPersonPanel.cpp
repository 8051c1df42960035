/*
 * Shows an alarm's registered person with the head and scene photos, for both detail windows. The
 * constructor places seven line edits and an address box in a two-pair grid and adds two photo
 * labels at the right. Fill sets the texts from a row with upper-case keys and loads both photos
 * through the main module. One event filter on the photo labels toggles stretching on a click and
 * opens the photo viewer on a double click.
 */
#include "AlarmPersonPanel.h"

#include "AlarmQueryOper.h"
#include "ConfigDataModule.h"
#include "ImgOper.h"
#include "MainDataModule.h"
#include "SysOper.h"

#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// Upper-cases the column name for the row's keys and trims the value; a missing column gives an
// empty string.
QString text(const QVariantMap& row, const char* column)
{
    return row.value(QString::fromLatin1(column).toUpper()).toString().trimmed();
}
} // namespace

// Creates only the edit itself, named and read-only, without a layout; the caller places it and
// its caption.
QLineEdit* TAlarmPersonPanel::field(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

TAlarmPersonPanel::TAlarmPersonPanel(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("进站人员信息"), this);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    Ed_PName = field(box, "Ed_PName");
    Ed_PCardNum = field(box, "Ed_PCardNum");
    Ed_PSex = field(box, "Ed_PSex");
    Ed_PNation = field(box, "Ed_PNation");
    Ed_PBirthday = field(box, "Ed_PBirthday");
    Ed_PRegion = field(box, "Ed_PRegion");
    Ed_PInputTime = field(box, "Ed_PInputTime");
    ME_PAddress = new QPlainTextEdit(box);
    ME_PAddress->setObjectName(QStringLiteral("ME_PAddress"));
    ME_PAddress->setReadOnly(true);
    ME_PAddress->setFixedHeight(48);
    const QList<std::pair<QString, QWidget*>> rows{
        {QStringLiteral("人员姓名"), Ed_PName},      {QStringLiteral("证件号码"), Ed_PCardNum},
        {QStringLiteral("人员性别"), Ed_PSex},       {QStringLiteral("民族"), Ed_PNation},
        {QStringLiteral("出生日期"), Ed_PBirthday},  {QStringLiteral("户籍地区"), Ed_PRegion},
        {QStringLiteral("进站时间"), Ed_PInputTime}, {QStringLiteral("户籍详址"), ME_PAddress}};
    // Two pairs per grid row: i / 2 is the row, and (i % 2) × 2 is the caption column. Example: i
    // = 5 (户籍地区) lands at row 2 with the caption in column 2 and the value in column 3. Columns 4
    // and 5 stay free for the photos.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, box), i / 2, (i % 2) * 2);
        grid->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    // Each photo has its caption in row 0 and spans rows 1–3 of its column.
    const auto photo = [&](const char* name, const QString& caption, int column) {
        auto* label = new QLabel(box);
        label->setObjectName(QLatin1String(name));
        label->setFixedSize(127, 146);
        label->setFrameShape(QFrame::Box);
        label->setScaledContents(true);
        // The panel filters the label's mouse events to handle clicks and double clicks.
        label->installEventFilter(this);
        grid->addWidget(new QLabel(caption, box), 0, column, Qt::AlignHCenter);
        grid->addWidget(label, 1, column, 3, 1);
        return label;
    };
    Img_Head = photo("Img_Head", QStringLiteral("证件照片"), 4);
    Img_Scene = photo("Img_Scene", QStringLiteral("现场照片"), 5);
}

void TAlarmPersonPanel::Fill(const QVariantMap& row, const QString& alarmId)
{
    Ed_PName->setText(text(row, "F_Name"));
    Ed_PCardNum->setText(text(row, "F_CardNum"));
    Ed_PSex->setText(AlarmDisplay::SexName(text(row, "F_Sex")));
    const QString nation = text(row, "F_Nation");
    const QString region = text(row, "F_Region");
    Ed_PNation->setText(DM_Config && !nation.isEmpty() ? DM_Config->Func_GetNameByCode(QStringLiteral("002"), nation)
                                                       : QString());
    Ed_PBirthday->setText(AlarmDisplay::Date(text(row, "F_BirthDay")));
    Ed_PRegion->setText(DM_Config && !region.isEmpty() ? DM_Config->GetRegionNameEx(region) : QString());
    ME_PAddress->setPlainText(text(row, "F_Address"));
    Ed_PInputTime->setText(AlarmDisplay::Time(text(row, "F_RegTime")));
    // Flag "0" loads the photo shown under "证件照片", and flag "1" the one under "现场照片".
    loadPhoto(Img_Head, alarmId, QStringLiteral("0"));
    loadPhoto(Img_Scene, alarmId, QStringLiteral("1"));
}

void TAlarmPersonPanel::loadPhoto(QLabel* label, const QString& alarmId, const QString& flag)
{
    QImage image;
    // Without the main module or a stored photo, the panel shows Image/NotPhoto.jpg from the
    // application folder, or nothing if that file is missing. Stretching is switched back on so
    // the placeholder fits even after the user toggled it off.
    if (!DM_Main || !DM_Main->Func_GetPersonPhoto(alarmId, image, flag)) {
        const QString notPhoto = TSysOper::GetAppPath() + QStringLiteral("Image/NotPhoto.jpg");
        image = QFile::exists(notPhoto) ? QImage(notPhoto) : QImage();
        label->setScaledContents(true);
    }
    // A null image clears the label instead of showing an empty pixmap.
    label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

bool TAlarmPersonPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && (label == Img_Head || label == Img_Scene)) {
        // Qt sends press, release, double click and release for a double click. The two releases
        // toggle stretching twice, which leaves it as it was.
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (!label->pixmap().isNull())
                TImgOper::ViewPhotoInfo(label->pixmap().toImage(), this);
            // Consumed even without a picture, so the label never sees the double click.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            label->setScaledContents(!label->hasScaledContents());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
