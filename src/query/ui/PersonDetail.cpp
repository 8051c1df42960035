/*
 * Shows one registered person read-only in a dialog and prints the same person on an A4 sheet.
 * TPersonDetail builds the layout in order: addField stacks labelled read-only edits in the left
 * column, addPhoto places photo frames in further columns, and finishLayout adds the button row,
 * so subclass constructors call them in that sequence. Each time the dialog is shown, the subclass
 * Load reads the person by PersonId and fills the edits and photos. PersonPrint::Print reads the
 * template and the record again, fills it through PersonSheet, and hands the document either to
 * the options' preview or to a print preview dialog with an added PDF export action.
 */
#include "PersonDetail.h"

#include "ConfigDataModule.h"
#include "DateOper.h"
#include "FPersonOper.h"
#include "FileOper.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "PersonSheet.h"
#include "SysOper.h"
#include "TrainPublic.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QToolBar>

// Shows a photo that a left click switches between stretched to the frame and its natural size. A
// double click hands the photo, with the enclosing window, to the viewer callback.
class TPhotoFrame : public QLabel
{
public:
    TPhotoFrame(std::function<void(const QImage&, QWidget*)> view, QWidget* parent)
        : QLabel(parent), m_view(std::move(view))
    {
        setFrameShape(QFrame::Box);
        setAlignment(Qt::AlignCenter);
        setMinimumSize(204, 252);
    }

    void setPhoto(const QImage& image, bool stretched)
    {
        // The image is kept apart from the pixmap so the mouse handlers can tell whether a photo
        // is set.
        m_image = image;
        setPixmap(QPixmap::fromImage(image));
        setScaledContents(stretched);
    }
    const QImage& photo() const { return m_image; }
    bool stretched() const { return hasScaledContents(); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Without a photo, clicks change nothing.
        if (event->button() == Qt::LeftButton && !m_image.isNull())
            setScaledContents(!hasScaledContents());
        QLabel::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (m_view && !m_image.isNull())
            m_view(m_image, window());
        QLabel::mouseDoubleClickEvent(event);
    }

private:
    std::function<void(const QImage&, QWidget*)> m_view;
    QImage m_image;
};

namespace {
// Picture shown when a person's photo data does not decode, looked up under the application
// folder.
QString placeholderPath()
{
    return TSysOper::GetAppPath() + QStringLiteral("Image/NotPhoto.jpg");
}
} // namespace

TPersonDetailOptions TPersonDetailOptions::FromConfig()
{
    TPersonDetailOptions options;
    // Missing data modules leave the defaults. The print button is visible only when the second
    // character of S0028 is Y.
    if (DM_Config) {
        options.PrintVisible = DM_Config->S0028.mid(1, 1) == u"Y";
        options.WorkerName = DM_Config->CurrentUser.UserName;
    }
    if (DM_Main)
        options.CompanyName = DM_Main->InstallInfo.CompanyName;
    return options;
}

bool PersonPrint::WritePdf(QTextDocument& sheet, const QString& file)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    sheet.print(&printer);
    // Success is judged by the output: a file that exists and is not empty.
    return QFile::exists(file) && QFile(file).size() > 0;
}

void PersonPrint::PreviewDialog(QTextDocument& sheet, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("Dlg_PrintPreview"));
    // The preview asks for pages whenever it repaints. The sheet is captured by reference, which
    // holds because exec below blocks until the dialog closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&sheet](QPrinter* target) { sheet.print(target); });
    // The export action goes on the first toolbar found in the preview; without one, the dialog
    // has no export.
    if (auto* toolbar = preview.findChild<QToolBar*>()) {
        QAction* pdf = toolbar->addAction(QStringLiteral("导出PDF"));
        pdf->setObjectName(QStringLiteral("Act_ExportPdf"));
        QObject::connect(pdf, &QAction::triggered, &preview, [&sheet, &preview] {
            const QString file = QFileDialog::getSaveFileName(&preview, QStringLiteral("导出PDF"), QString(),
                                                              QStringLiteral("PDF (*.pdf)"));
            // A cancelled save dialog returns an empty name, and nothing is written.
            if (!file.isEmpty() && !WritePdf(sheet, file))
                TTrainPublic::ShowError(QStringLiteral("导出PDF失败:") + file);
        });
    }
    preview.exec();
}

bool PersonPrint::Print(PersonKind kind, const QString& personId, const TPersonDetailOptions& options, QWidget* parent)
{
    const bool domestic = kind == PersonKind::Domestic;
    const QString path =
        TSysOper::GetAppPath() + (domestic ? PersonSheet::DomesticTemplate : PersonSheet::ForeignTemplate);
    QFile file(path);
    // Without the template, nothing is read from the database.
    if (!file.open(QIODevice::ReadOnly)) {
        TTrainPublic::ShowError(QStringLiteral("未找到报表文件,不能打印数据"));
        return false;
    }
    const QString html = QString::fromUtf8(file.readAll());
    TCodeNameCache names;
    QMap<QString, QString> fields;
    QByteArray photo;
    bool found = false;
    if (domestic) {
        TLPersonOper oper;
        TLPersonInfo info;
        found = oper.Func_GetPersonDetail(personId, info);
        // Fields are built before the found check but are used only when the person was found.
        fields = PersonSheet::DomesticFields(info, names);
        photo = oper.Func_GetPersonPhotoData(personId, QStringLiteral("0"));
    } else {
        TFPersonOper oper;
        TFPersonInfo info;
        found = oper.Func_GetPersonDetail(personId, info);
        fields = PersonSheet::ForeignFields(info, names);
        photo = oper.Func_GetPersonPhotoData(personId, QStringLiteral("0"));
    }
    if (!found) {
        TFileOper::WriteLog((domestic ? QStringLiteral("打印报表失败,TFrm_LPersonDetail.Btn_PrintClick中错误:")
                                      : QStringLiteral("打印报表失败,TFrm_FPersonDetail.Btn_PrintClick中错误:")) +
                            QStringLiteral("未找到人员") + personId);
        TTrainPublic::ShowError(QStringLiteral("未找到该人员的登记信息,不能打印"));
        return false;
    }
    // The template's free [CompanyName] and [WorkerName] placeholders take these values.
    const QMap<QString, QString> variables{{QStringLiteral("CompanyName"), options.CompanyName},
                                           {QStringLiteral("WorkerName"), options.WorkerName}};
    QTextDocument sheet;
    sheet.setHtml(PersonSheet::Fill(html, domestic ? PersonSheet::DomesticDataset : PersonSheet::ForeignDataset, fields,
                                    variables));
    // The picture is registered under the name the template's img tag uses, so the document
    // resolves it from memory. If neither the photo nor the fallback picture loads, the image is
    // left out.
    QImage picture = QImage::fromData(photo);
    if (picture.isNull())
        picture.load(placeholderPath());
    if (!picture.isNull())
        sheet.addResource(QTextDocument::ImageResource,
                          QUrl(domestic ? PersonSheet::DomesticPicture : PersonSheet::ForeignPicture), picture);
    // Returning true means the sheet was shown, not that it was printed.
    if (options.Preview)
        options.Preview(sheet, parent);
    else
        PreviewDialog(sheet, parent);
    return true;
}

TPersonDetail::TPersonDetail(PersonKind kind, const TPersonDetailOptions& options, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_options(options)
{
    // m_fields sits in row 0, column 0 of m_layout. Photo boxes take further columns of row 0, and
    // the buttons take row 1.
    m_layout = new QGridLayout(this);
    m_fields = new QGridLayout;
    m_layout->addLayout(m_fields, 0, 0);
    Btn_Print = new QPushButton(QStringLiteral("打印详情"), this);
    Btn_Print->setObjectName(QStringLiteral("Btn_Print"));
    Btn_Print->setVisible(options.PrintVisible);
    Btn_Close = new QPushButton(QStringLiteral("退出(ESC)"), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // PersonId is read when the button is clicked, so it must be set by then, not when the dialog
    // is built.
    connect(Btn_Print, &QPushButton::clicked, this, [this] { PersonPrint::Print(m_kind, PersonId, m_options, this); });
}

TPersonDetail::~TPersonDetail() = default;

QLineEdit* TPersonDetail::addField(const char* name, const QString& label)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setStyleSheet(QStringLiteral("background-color: palette(tool-tip-base);"));
    // Each field takes the next row in call order, with its label in column 0 and its edit in
    // column 1.
    m_fields->addWidget(new QLabel(label, this), m_row, 0);
    m_fields->addWidget(edit, m_row, 1);
    ++m_row;
    return edit;
}

TPhotoFrame* TPersonDetail::addPhoto(const char* name, const QString& label, int column)
{
    auto* box = new QWidget(this);
    auto* layout = new QGridLayout(box);
    // Each frame gets the options' viewer for double clicks.
    auto* frame = new TPhotoFrame(m_options.ViewPhoto, box);
    frame->setObjectName(QLatin1String(name));
    layout->addWidget(new QLabel(label, box), 0, 0, Qt::AlignHCenter);
    layout->addWidget(frame, 1, 0);
    m_layout->addWidget(box, 0, column);
    return frame;
}

void TPersonDetail::finishLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Print);
    buttons->addWidget(Btn_Close);
    // The button row spans the field column and both photo columns, and the stretch pushes the
    // buttons to the right. It must be added after the fields and photos.
    m_layout->addLayout(buttons, 1, 0, 1, 3);
}

void TPersonDetail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading on every show refreshes the data each time the dialog opens again.
    Load();
}

void TPersonDetail::fillRegistration(const QString& cardTypeName, const QString& cardNum, const QString& sex,
                                     const QString& birthDay, const QString& regPerson, const QString& regTime,
                                     const QString& isUpload, const QString& uploadTime)
{
    Ed_CardType->setText(cardTypeName);
    Ed_CardNum->setText(cardNum);
    Ed_Sex->setText(m_names.Name(QStringLiteral("001"), sex));
    MEd_BirthDay->setText(PersonTexts::DateText(birthDay, false));
    Ed_RegPerson->setText(regPerson);
    MEd_RegTime->setText(PersonTexts::DateText(regTime, true));
    Ed_IsUpload->setText(PersonTexts::UploadText(isUpload));
    // Unlike the printed sheet, which shows the upload status text here, the upload time stays
    // blank until the record is uploaded.
    MEd_UploadTime->setText(PersonTexts::IsUploaded(isUpload) ? PersonTexts::DateText(uploadTime, true) : QString());
}

bool TPersonDetail::PhotoOrPlaceholder(const QByteArray& jpeg, QImage& image)
{
    // Returns false only when neither the data nor the fallback picture loads; the caller then
    // leaves the frame as it was.
    image = QImage::fromData(jpeg);
    if (image.isNull())
        image.load(placeholderPath());
    return !image.isNull();
}

TFrm_LPersonDetail::TFrm_LPersonDetail(const TPersonDetailOptions& options, QWidget* parent)
    : TPersonDetail(PersonKind::Domestic, options, parent)
{
    setObjectName(QStringLiteral("Frm_LPersonDetail"));
    setWindowTitle(QStringLiteral("国内人员详情"));
    Ed_CardType = addField("Ed_CardType", QStringLiteral("证件类型"));
    Ed_CardNum = addField("Ed_CardNum", QStringLiteral("证件号码"));
    Ed_Name = addField("Ed_Name", QStringLiteral("姓    名"));
    Ed_Sex = addField("Ed_Sex", QStringLiteral("性    别"));
    Ed_Nation = addField("Ed_Nation", QStringLiteral("民    族"));
    MEd_BirthDay = addField("MEd_BirthDay", QStringLiteral("出生日期"));
    Ed_Region = addField("Ed_Region", QStringLiteral("户籍地区"));
    ME_Address = addField("ME_Address", QStringLiteral("住    址"));
    Ed_RegPerson = addField("Ed_RegPerson", QStringLiteral("登 记 人"));
    MEd_RegTime = addField("MEd_RegTime", QStringLiteral("登记时间"));
    Ed_IsUpload = addField("Ed_IsUpload", QStringLiteral("是否上传"));
    MEd_UploadTime = addField("MEd_UploadTime", QStringLiteral("上传时间"));
    Img_CardPhoto = addPhoto("Img_CardPhoto", QStringLiteral("证件照片"), 1);
    Img_Head = addPhoto("Img_Head", QStringLiteral("现场照片"), 2);
    finishLayout();
    resize(916, 349);
}

void TFrm_LPersonDetail::Load()
{
    TLPersonOper oper;
    TLPersonInfo info;
    // An unknown person leaves the fields as they were.
    if (!oper.Func_GetPersonDetail(PersonId, info))
        return;
    m_cardType = info.CardType;
    fillRegistration(info, QStringLiteral("004"));
    Ed_Name->setText(info.Name);
    Ed_Nation->setText(m_names.Name(QStringLiteral("002"), info.Nation));
    Ed_Region->setText(m_names.RegionName(info.Region));
    ME_Address->setText(info.Address);
    QImage image;
    const QByteArray card = oper.Func_GetPersonPhotoData(PersonId, QStringLiteral("0"));
    // The card photo is stretched unless the card type is 11.
    if (PhotoOrPlaceholder(card, image))
        Img_CardPhoto->setPhoto(image, m_cardType != u"11");
    const QByteArray head = oper.Func_GetPersonPhotoData(PersonId, QStringLiteral("1"));
    // The head photo is stretched whenever photo data came back. With no data, the fallback
    // picture shows at its own size.
    if (PhotoOrPlaceholder(head, image))
        Img_Head->setPhoto(image, !head.isEmpty());
}

TFrm_FPersonDetail::TFrm_FPersonDetail(const TPersonDetailOptions& options, QWidget* parent)
    : TPersonDetail(PersonKind::Foreign, options, parent)
{
    setObjectName(QStringLiteral("Frm_FPersonDetail"));
    setWindowTitle(QStringLiteral("国外人员详情"));
    Ed_SurName = addField("Ed_SurName", QStringLiteral("英 文 姓"));
    Ed_EngName = addField("Ed_EngName", QStringLiteral("英 文 名"));
    Ed_CardType = addField("Ed_CardType", QStringLiteral("证件类型"));
    Ed_CardNum = addField("Ed_CardNum", QStringLiteral("证件号码"));
    Ed_Sex = addField("Ed_Sex", QStringLiteral("性    别"));
    MEd_BirthDay = addField("MEd_BirthDay", QStringLiteral("出生日期"));
    Ed_Nationality = addField("Ed_Nationality", QStringLiteral("国    籍"));
    Ed_RegPerson = addField("Ed_RegPerson", QStringLiteral("登 记 人"));
    MEd_RegTime = addField("MEd_RegTime", QStringLiteral("登记时间"));
    Ed_IsUpload = addField("Ed_IsUpload", QStringLiteral("是否上传"));
    MEd_UploadTime = addField("MEd_UploadTime", QStringLiteral("上传时间"));
    Img_CardPhoto = addPhoto("Img_CardPhoto", QStringLiteral("证件照片"), 1);
    // Unlike the domestic dialog, no fixed size is set here.
    finishLayout();
}

void TFrm_FPersonDetail::Load()
{
    TFPersonOper oper;
    TFPersonInfo info;
    // An unknown person leaves the fields as they were.
    if (!oper.Func_GetPersonDetail(PersonId, info))
        return;
    fillRegistration(info, QStringLiteral("005"));
    Ed_SurName->setText(info.SurName);
    Ed_EngName->setText(info.EngName);
    Ed_Nationality->setText(m_names.Name(QStringLiteral("003"), info.Nationality));
    QImage image;
    // The foreign card photo is always stretched.
    if (PhotoOrPlaceholder(oper.Func_GetPersonPhotoData(PersonId, QStringLiteral("0")), image))
        Img_CardPhoto->setPhoto(image, true);
}
