/*
 * Dialog where the user picks a time window and a log kind; it runs TLogQueryOper::Query on a
 * background database connection and shows the rows in a grid, with the selected row's full
 * content above it. The query button stays disabled from the request until ShowRows. ShowRows
 * replaces m_rows, refills the grid and the status line, then emits Queried. The current-cell
 * handler reads content from m_rows by row index, so the grid rows and m_rows must keep the same
 * order.
 */
#include "LogQuery.h"

#include "Clock.h"
#include "FileOper.h"
#include "GridOper.h"
#include "StatScreenParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

TFrm_LogQuery::TFrm_LogQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_LogQuery"));
    setWindowTitle(QStringLiteral("日志查询"));
    resize(1010, 600);
    auto* root = new QVBoxLayout(this);
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("日志时间"), this), 0, 0);
    MEd_StartTime = new QLineEdit(this);
    MEd_StartTime->setObjectName(QStringLiteral("MEd_StartTime"));
    // The picker beside the field writes the chosen day plus " 00:00", which fits the "yyyy-MM-dd
    // hh:mm" form the filter expects; the end picker appends " 23:59".
    filters->addLayout(StatScreenParts::DateField(this, MEd_StartTime, "Dtp_StartTime", QStringLiteral(" 00:00")), 0,
                       1);
    filters->addWidget(new QLabel(QStringLiteral("到"), this), 0, 2);
    MEd_EndTime = new QLineEdit(this);
    MEd_EndTime->setObjectName(QStringLiteral("MEd_EndTime"));
    filters->addLayout(StatScreenParts::DateField(this, MEd_EndTime, "Dtp_EndTime", QStringLiteral(" 23:59")), 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("日志类型"), this), 0, 4);
    Cb_Logtype = new QComboBox(this);
    Cb_Logtype->setObjectName(QStringLiteral("Cb_Logtype"));
    Cb_Logtype->addItems(TLogQueryOper::TypeEntries());
    filters->addWidget(Cb_Logtype, 0, 5);
    Btn_QueryAlarm = new QPushButton(QStringLiteral("查 询"), this);
    Btn_QueryAlarm->setObjectName(QStringLiteral("Btn_QueryAlarm"));
    Btn_Clear = new QPushButton(QStringLiteral("清 空"), this);
    Btn_Clear->setObjectName(QStringLiteral("Btn_Clear"));
    Btn_Close = new QPushButton(QStringLiteral("退 出"), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    filters->addWidget(Btn_QueryAlarm, 0, 6);
    filters->addWidget(Btn_Clear, 0, 7);
    filters->addWidget(Btn_Close, 0, 8);
    root->addLayout(filters);

    root->addWidget(new QLabel(QStringLiteral("日志详细内容"), this));
    Me_LogDetail = new QPlainTextEdit(this);
    Me_LogDetail->setObjectName(QStringLiteral("Me_LogDetail"));
    Me_LogDetail->setReadOnly(true);
    Me_LogDetail->setFixedHeight(90);
    Me_LogDetail->setStyleSheet(QStringLiteral("background: #ffffe1;"));
    root->addWidget(Me_LogDetail);

    DBGrid_Info = new QTableWidget(0, 3, this);
    DBGrid_Info->setObjectName(QStringLiteral("DBGrid_Info"));
    DBGrid_Info->setHorizontalHeaderLabels(
        {QStringLiteral("日志类型"), QStringLiteral("日志内容"), QStringLiteral("记录时间")});
    const int widths[] = {101, 725, 161};
    for (int i = 0; i < 3; ++i)
        DBGrid_Info->setColumnWidth(i, widths[i]);
    DBGrid_Info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid_Info->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid_Info->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid_Info->verticalHeader()->hide();
    // The filter sits on the viewport, where the wheel events arrive, not on the table itself.
    DBGrid_Info->viewport()->installEventFilter(this);
    root->addWidget(DBGrid_Info, 1);
    Lb_Status = new QLabel(this);
    Lb_Status->setObjectName(QStringLiteral("Lb_Status"));
    root->addWidget(Lb_Status);

    // On creation: today's whole day.
    const TLogFilter today = TLogQueryOper::DefaultFilter(Clock::now().date());
    // Set only here and in Btn_ClearClick; later shows keep whatever the user has typed.
    MEd_StartTime->setText(today.StartTime);
    MEd_EndTime->setText(today.EndTime);

    connect(Btn_QueryAlarm, &QPushButton::clicked, this, &TFrm_LogQuery::Btn_QueryAlarmClick);
    connect(Btn_Clear, &QPushButton::clicked, this, &TFrm_LogQuery::Btn_ClearClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // The index check covers -1, which arrives when the grid is emptied, and clears the detail box
    // then.
    connect(DBGrid_Info, &QTableWidget::currentCellChanged, this, [this](int row) {
        Me_LogDetail->setPlainText(row >= 0 && row < m_rows.size() ? m_rows[row].LogContent : QString());
    });
}

void TFrm_LogQuery::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only non-spontaneous shows, those caused by show() or exec(), run a query; a spontaneous
    // show from the window system, such as a restore, keeps the current result.
    if (!event->spontaneous())
        Btn_QueryAlarmClick();
}

void TFrm_LogQuery::Btn_QueryAlarmClick()
{
    // The old detail text goes at once, but the old rows stay in the grid and in m_rows until the
    // answer arrives.
    Me_LogDetail->clear();
    Btn_QueryAlarm->setEnabled(false);
    // The filter and the date are copied into the work lambda, so the work never reads widgets
    // once it runs.
    const TLogFilter filter{MEd_StartTime->text(), MEd_EndTime->text(), Cb_Logtype->currentText()};
    const QDate today = Clock::now().date();
    using Answer = std::pair<bool, QList<TLogRow>>;
    StatScreenParts::RunInBackground<Answer>(
        this, QStringLiteral("logquery"),
        [filter, today](const DbThreadConnection& db) {
            QList<TLogRow> rows;
            QString error;
            // A connection that did not open is logged and reported as a failed query, which
            // ShowRows shows as an empty grid with the failure status.
            if (!db.isOpen()) {
                TFileOper::WriteLog(QStringLiteral("查询日志信息列表时失败,错误原因:") + db.errorText());
                return Answer{false, rows};
            }
            const bool ok = TLogQueryOper::Query(filter, today, rows, error);
            return Answer{ok, rows};
        },
        [this](const Answer& answer) { ShowRows(answer.first, answer.second); });
}

void TFrm_LogQuery::ShowRows(bool ok, const QList<TLogRow>& rows)
{
    Btn_QueryAlarm->setEnabled(true);
    // A failed query leaves nothing that could be taken for its result.
    m_rows = ok ? rows : QList<TLogRow>();
    // Resetting to zero first drops every old item before the new count is set.
    DBGrid_Info->setRowCount(0);
    DBGrid_Info->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TLogRow& row = m_rows[r];
        DBGrid_Info->setItem(r, 0, new QTableWidgetItem(row.TempLogType()));
        DBGrid_Info->setItem(r, 1, new QTableWidgetItem(row.LogContent));
        DBGrid_Info->setItem(r, 2, new QTableWidgetItem(row.TempLogTime()));
    }
    if (!ok) {
        Lb_Status->setText(QStringLiteral("查询日志失败,详见日志文件"));
    } else {
        QString status = QStringLiteral("共查询到【") + QString::number(m_rows.size()) + QStringLiteral("】条记录");
        // Reaching RowLimit means the cap may have cut rows, so the user is asked to narrow the
        // range: with 10000 rows the notice is added, with 9999 it is not.
        if (m_rows.size() >= TLogQueryOper::RowLimit)
            status += QStringLiteral(",只显示最新的") + QString::number(TLogQueryOper::RowLimit) +
                      QStringLiteral("条,请缩小时间范围");
        Lb_Status->setText(status);
    }
    // Selecting row 0 fires currentCellChanged, which fills the detail box with the newest entry's
    // content.
    if (!m_rows.isEmpty())
        DBGrid_Info->selectRow(0);
    emit Queried();
}

// Resets the fields only; the query runs again only when 查 询 is clicked.
void TFrm_LogQuery::Btn_ClearClick()
{
    // Back to today's period, never an open-ended read of the whole table.
    const TLogFilter today = TLogQueryOper::DefaultFilter(Clock::now().date());
    MEd_StartTime->setText(today.StartTime);
    MEd_EndTime->setText(today.EndTime);
    Cb_Logtype->setCurrentIndex(0);
}

bool TFrm_LogQuery::eventFilter(QObject* watched, QEvent* event)
{
    // When MoveRowByWheel reports that it handled the event, returning true keeps the viewport
    // from processing it as well; all other events pass on unchanged.
    if (watched == DBGrid_Info->viewport() && TGridOper::MoveRowByWheel(DBGrid_Info, event))
        return true;
    return QDialog::eventFilter(watched, event);
}
