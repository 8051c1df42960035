/*
 * Declares the control-list alarm detail dialog. The constructor builds the widgets and loads the
 * alarm, LoadAlarmInfo picks one of the three entry loaders by AlarmType, and Btn_DealAlarmClick
 * reloads after a handling is saved. The load methods are public, so a caller can refresh the
 * dialog or read Dealt after it closes.
 */
#pragma once

#include <QDialog>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TAlarmPersonPanel;

// "预警信息详情": a control-list alarm's registered person (upper half), the list entry of its
// copy (lower half), the handling, and "处理警情" for an alarm not handled yet.
class TFrm_AlarmPersonInfo : public QDialog
{
    Q_OBJECT

public:
    // Builds the layout and loads the alarm at once.
    TFrm_AlarmPersonInfo(const QString& alarmId, QWidget* parent = nullptr);

    // Rereads the alarm row and refills everything; LoadAlarmInfo calls the entry loaders itself.
    void LoadAlarmInfo();
    void LoadZtryInfo();
    void LoadBkryInfo();
    void LoadLkryInfo();
    void Btn_DealAlarmClick();

    // Fixed at construction; every load and the handling dialog use it.
    const QString AlarmId;
    // Set from F_AlarmType on each load; "01", "02" and "03" choose the entry loader.
    QString AlarmType;
    // Becomes true once a handling was saved from this dialog and is never reset.
    bool Dealt = false;

private:
    // Writes the shared entry fields; region codes are resolved here, and the nation must already
    // be text.
    void showEntry(const QString& name, const QString& birthMin, const QString& birthMax, const QString& cardNum,
                   const QString& cardNum18, const QString& sex, const QString& nation, const QString& region,
                   const QString& address, const QString& nowRegion, const QString& nowAddress);

    // The upper half: the registered person and the photos.
    TAlarmPersonPanel* m_person = nullptr;
    QLabel* Lb_PersonInfo = nullptr;
    QLineEdit* Ed_TName = nullptr;
    QLineEdit* Ed_TBirthDay_Min = nullptr;
    QLineEdit* Ed_TBirthDay_Max = nullptr;
    QLineEdit* Ed_TCardNum = nullptr;
    QLineEdit* Ed_TCardNum18 = nullptr;
    QLineEdit* Ed_TSex = nullptr;
    QLabel* Lb_PersonType = nullptr;
    QLineEdit* Ed_TNation = nullptr;
    QLineEdit* Ed_TRegion = nullptr;
    QLineEdit* Ed_TAddress = nullptr;
    QLineEdit* Ed_TNowRegion = nullptr;
    QLineEdit* Ed_TNowAddress = nullptr;
    QLineEdit* Ed_ZbDw = nullptr;
    QLineEdit* Ed_ZBR = nullptr;
    QLineEdit* Ed_ZBLXFS = nullptr;
    QPlainTextEdit* Me_Note = nullptr;
    QLineEdit* Ed_DealTime = nullptr;
    QLineEdit* Ed_DealPerson = nullptr;
    QLineEdit* Ed_DealResult = nullptr;
    QLineEdit* Ed_DealNote = nullptr;
    QPushButton* Btn_DealAlarm = nullptr;
    QPushButton* Btn_Close = nullptr;
};
