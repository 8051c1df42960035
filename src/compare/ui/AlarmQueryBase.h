#pragma once

#include "AlarmQueryOper.h"

#include <QDialog>

class QButtonGroup;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDbWorker;

// What both alarm queries share: the name, number and time filters, the type buttons, the
// grid of one page, the pager and the status line. The list opens on today (the masks hold
// today 00:00 and 23:59) and is counted and paged by the database, on a connection of the
// screen's own thread ("alarmquery"): the window stays live, the grid shows that it waits, and
// only the newest query's answer is shown.
class TAlarmQueryBase : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PageSize = 50;

    // Builds and runs the list query from the filters (page 1); at opening and on "查 询".
    void QueryAlarmList();
    void Btn_ClearClick();
    void Btn_ViewAlarmClick();
    // The alarm number of the current row; empty without one.
    QString CurrentAlarmId() const;
    int TotalCount() const { return m_total; }
    int CurrentPage() const { return m_page; }
    // A count or page is being read; the grid follows by itself.
    bool Busy() const;

protected:
    TAlarmQueryBase(TAlarmQueryOper::Table table, const QString& caption, QSize size, QWidget* parent);

    // The grid's columns: captions; the subclass fills a row's texts.
    void setColumns(const QStringList& captions);
    virtual QStringList rowTexts(const TAlarmRow& row) const = 0;
    // The colour of the type column's text.
    virtual QColor typeColour(const QString& typeText) const = 0;
    virtual int typeColumn() const = 0;
    virtual void fillFilter(TAlarmFilter& filter) const = 0;
    virtual void clearChoices() = 0;
    virtual void openDetail(const QString& alarmId) = 0;
    // A radio button in the group box of that caption, laid out in the filter area.
    QRadioButton* addChoice(QButtonGroup* group, const QString& name, const QString& text, int id);
    QButtonGroup* addChoiceGroup(const QString& caption);
    QPushButton* addButton(const QString& name, const QString& text);
    const TAlarmRow* currentRow() const;
    // Page number (1-based).
    void showPage(int page);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first showing runs the query.
    void showEvent(QShowEvent* event) override;

    QLineEdit* Ed_Name = nullptr;
    QLineEdit* Ed_CardNum = nullptr;
    QLineEdit* MEd_StartTime = nullptr;
    QLineEdit* MEd_EndTime = nullptr;
    QDateEdit* Dtp_StartTime = nullptr;
    QDateEdit* DTP_EndTime = nullptr;
    QPushButton* Btn_ViewAlarm = nullptr;
    QPushButton* Btn_QueryAlarm = nullptr;
    QPushButton* Btn_Clear = nullptr;
    QPushButton* Btn_Close = nullptr;
    QPushButton* Btn_PrevPage = nullptr;
    QPushButton* Btn_NextPage = nullptr;
    QLabel* Lb_Page = nullptr;
    QTableWidget* DBGrid_Info = nullptr;
    QLabel* StatusBar = nullptr;

private:
    // "yyyyMMddHHmm" of a mask holding a valid date and time, else empty.
    static QString maskValue(const QLineEdit* mask);

    // Reads page (1-based; counts first when count) off the user-interface thread.
    void request(int page, bool count);
    void updateBusy();

    TAlarmQueryOper m_oper;
    TDbWorker* m_worker;
    quint64 m_serial = 0;
    TAlarmFilter m_filter;
    QList<TAlarmRow> m_rows;
    int m_total = 0;
    int m_page = 1;
    bool m_opened = false;
    bool m_shown = false;
    QGridLayout* m_filters = nullptr;
    QWidget* m_buttons = nullptr;
    int m_choiceColumn = 0;
};
