#pragma once

#include "LogQueryOper.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "日志查询": the service log by time and kind, newest first, with the full text of the
// selected entry.
class TFrm_LogQuery : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_LogQuery(QWidget* parent = nullptr);

    QLineEdit* MEd_StartTime = nullptr;
    QLineEdit* MEd_EndTime = nullptr;
    QComboBox* Cb_Logtype = nullptr;
    QPushButton* Btn_QueryAlarm = nullptr;
    QPushButton* Btn_Clear = nullptr;
    QPushButton* Btn_Close = nullptr;
    QPlainTextEdit* Me_LogDetail = nullptr;
    QTableWidget* DBGrid_Info = nullptr;
    QLabel* Lb_Status = nullptr;

signals:
    // A query has been shown (tests wait for it).
    void Queried();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Btn_QueryAlarmClick();
    void Btn_ClearClick();
    void ShowRows(bool ok, const QList<TLogRow>& rows);

    QList<TLogRow> m_rows;
};
