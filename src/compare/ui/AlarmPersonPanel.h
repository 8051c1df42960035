#pragma once

#include <QImage>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// "进站人员信息": the registered person of an alarm with the head and scene photo, as both
// alarm detail windows show it. A click on a photo toggles stretching, a double click opens
// the photo viewer.
class TAlarmPersonPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TAlarmPersonPanel(QWidget* parent = nullptr);

    // Fills the fields from the alarm's row (upper-case keys) and its photos.
    void Fill(const QVariantMap& row, const QString& alarmId);

    // A read-only line edit with its caption, for the detail windows' own fields too.
    static QLineEdit* field(QWidget* parent, const char* name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPhoto(QLabel* label, const QString& alarmId, const QString& flag);

    QLineEdit* Ed_PName;
    QLineEdit* Ed_PCardNum;
    QLineEdit* Ed_PSex;
    QLineEdit* Ed_PNation;
    QLineEdit* Ed_PBirthday;
    QLineEdit* Ed_PRegion;
    QPlainTextEdit* ME_PAddress;
    QLineEdit* Ed_PInputTime;
    QLabel* Img_Head;
    QLabel* Img_Scene;
};
