#pragma once

#include "PersonFilter.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCodePicker;

// What both person filters share: the upload state, the two upload-time fields with their
// date pickers, "查 询", "清 空" and "退 出". A dialog lives as long as the query window and
// keeps the values last entered; Confirmed() tells whether "查 询" ended it.
class TPersonFilterDialog : public QDialog
{
    Q_OBJECT

public:
    ~TPersonFilterDialog() override;

    bool Confirmed() const { return m_confirmed; }
    // The conditions entered; the time fields count only when they hold a valid time.
    virtual TPersonFilter Filter() const = 0;

protected:
    TPersonFilterDialog(const QString& caption, const QString& objectName, QWidget* parent);

    QLineEdit* addEdit(const char* name, const QString& label);
    // The read-only field filled through a picker (the picker's code table is its tool tip).
    QLineEdit* addPickField(const char* name, const QString& label, TCodePicker* picker, bool reopenAlways);
    // The code picked for that field; empty while the field is empty.
    QString PickedCode() const;
    // The radio group of "全部" and the given choices, in a row of the form.
    QButtonGroup* addRadios(const QString& label, const QList<QPair<const char*, QString>>& choices);
    // Upload state and times (preset to today when presetToday), then the buttons.
    void addUploadRows(bool presetToday);
    void fillUpload(TPersonFilter& filter) const;
    virtual void Clear();

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QFormLayout* m_form;
    QList<QLineEdit*> m_edits;
    QList<QButtonGroup*> m_radios;

private:
    QLineEdit* addTimeField(const char* name, const char* pickerName, QDateEdit*& picker, const QString& label,
                            const QString& clock);

    bool m_confirmed = false;
    QLineEdit* m_pickField = nullptr;
    TCodePicker* m_picker = nullptr;
    bool m_reopenAlways = false;
    QString m_pickedCode;
    QButtonGroup* m_upload = nullptr;
    QLineEdit* MEd_StartTime = nullptr;
    QLineEdit* MEd_EndTime = nullptr;
    QDateEdit* Dtp_Start = nullptr;
    QDateEdit* Dtp_End = nullptr;
    QPushButton* Btn_Query = nullptr;
    QPushButton* Btn_Clear = nullptr;
    QPushButton* Btn_Close = nullptr;
};

// "国内人员过滤".
class TFrm_LPersonFilter : public TPersonFilterDialog
{
    Q_OBJECT

public:
    explicit TFrm_LPersonFilter(QWidget* parent = nullptr);
    TPersonFilter Filter() const override;

private:
    QLineEdit* Ed_Name;
    QLineEdit* Ed_IDCard;
    QLineEdit* Ed_NamePY;
    QLineEdit* Ed_Address;
    QLineEdit* Ed_Region;
    QLineEdit* Ed_TerminalNum;
    QButtonGroup* m_sex;
};

// "国外人员过滤".
class TFrm_FPersonFilter : public TPersonFilterDialog
{
    Q_OBJECT

public:
    explicit TFrm_FPersonFilter(QWidget* parent = nullptr);
    TPersonFilter Filter() const override;

private:
    QLineEdit* Ed_SurName;
    QLineEdit* Ed_EngName;
    QLineEdit* Ed_CardNum;
    QLineEdit* Ed_Nationality;
    QLineEdit* Ed_TerminalNum;
};
