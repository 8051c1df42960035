#pragma once

#include "ImgOper.h"
#include "PersonQueryStore.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextDocument;

// What the detail windows and the printout take from the program.
struct TPersonDetailOptions
{
    // "打印详情" is offered (second character of S0028 "Y").
    bool PrintVisible = false;
    QString CompanyName;
    QString WorkerName;
    // Shows the prepared sheet; the default is the print preview (print, PDF, zoom, page
    // set-up, navigation). Tests write the PDF instead.
    std::function<void(QTextDocument& sheet, QWidget* parent)> Preview;
    // Enlarges a photo; the default is the photo viewer. None: a double click does nothing.
    std::function<void(const QImage& photo, QWidget* parent)> ViewPhoto = TImgOper::ViewPhotoInfo;

    // The values of DM_Config and DM_Main.
    static TPersonDetailOptions FromConfig();
};

// The printout of one registration (shared by both detail windows).
namespace PersonPrint {
// False after a prompt when the template is missing or the registration cannot be read.
bool Print(PersonKind kind, const QString& personId, const TPersonDetailOptions& options, QWidget* parent);
// The print preview with a "导出PDF" button beside the standard ones.
void PreviewDialog(QTextDocument& sheet, QWidget* parent);
bool WritePdf(QTextDocument& sheet, const QString& file);
} // namespace PersonPrint

// A photo frame: a click toggles stretched and unscaled, a double click enlarges.
class TPhotoFrame;

// "国内人员详情" and "国外人员详情": one registration, read-only, with its photos.
class TPersonDetail : public QDialog
{
    Q_OBJECT

public:
    ~TPersonDetail() override;
    QString PersonId;

protected:
    TPersonDetail(PersonKind kind, const TPersonDetailOptions& options, QWidget* parent);
    QLineEdit* addField(const char* name, const QString& label);
    TPhotoFrame* addPhoto(const char* name, const QString& label, int column);
    void finishLayout();
    void showEvent(QShowEvent* event) override;
    virtual void Load() = 0;
    // The fields both kinds show, from a registration record.
    template <typename Info> void fillRegistration(const Info& info, const QString& cardTypeTable)
    {
        fillRegistration(m_names.Name(cardTypeTable, info.CardType), info.CardNum, info.Sex, info.BirthDay,
                         info.RegPerson, info.RegTime, info.IsUpload, info.UploadTime);
    }
    void fillRegistration(const QString& cardTypeName, const QString& cardNum, const QString& sex,
                          const QString& birthDay, const QString& regPerson, const QString& regTime,
                          const QString& isUpload, const QString& uploadTime);
    // The stored photo or Image/NotPhoto.jpg; false when neither exists.
    static bool PhotoOrPlaceholder(const QByteArray& jpeg, QImage& image);

    PersonKind m_kind;
    TPersonDetailOptions m_options;
    TCodeNameCache m_names;
    QGridLayout* m_fields;
    QGridLayout* m_layout;
    int m_row = 0;
    QPushButton* Btn_Print;
    QPushButton* Btn_Close;
    QLineEdit* Ed_CardType = nullptr;
    QLineEdit* Ed_CardNum = nullptr;
    QLineEdit* Ed_Sex = nullptr;
    QLineEdit* MEd_BirthDay = nullptr;
    QLineEdit* Ed_RegPerson = nullptr;
    QLineEdit* MEd_RegTime = nullptr;
    QLineEdit* Ed_IsUpload = nullptr;
    QLineEdit* MEd_UploadTime = nullptr;
};

class TFrm_LPersonDetail : public TPersonDetail
{
    Q_OBJECT

public:
    explicit TFrm_LPersonDetail(const TPersonDetailOptions& options, QWidget* parent = nullptr);

protected:
    void Load() override;

private:
    QString m_cardType;
    QLineEdit* Ed_Name;
    QLineEdit* Ed_Nation;
    QLineEdit* Ed_Region;
    QLineEdit* ME_Address;
    TPhotoFrame* Img_CardPhoto;
    TPhotoFrame* Img_Head;
};

class TFrm_FPersonDetail : public TPersonDetail
{
    Q_OBJECT

public:
    explicit TFrm_FPersonDetail(const TPersonDetailOptions& options, QWidget* parent = nullptr);

protected:
    void Load() override;

private:
    QLineEdit* Ed_SurName;
    QLineEdit* Ed_EngName;
    QLineEdit* Ed_Nationality;
    TPhotoFrame* Img_CardPhoto;
};
