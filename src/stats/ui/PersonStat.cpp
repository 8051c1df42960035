/*
 * Dialog that takes a collection kind and a day range, runs TPersonStatOper::Run on a background
 * database connection, and shows one grid row per result row plus a total row. Each
 * non-spontaneous show resets the range from S0018 and runs at once; 统 计 reruns with the current
 * fields. The button stays disabled from the request until ShowResult, which also emits Counted.
 */
#include "PersonStat.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "StatScreenParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

TFrm_PersonStat::TFrm_PersonStat(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_PersonStat"));
    setWindowTitle(QStringLiteral("人员信息采集统计"));
    resize(860, 420);
    auto* root = new QVBoxLayout(this);
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("采集类型"), this), 0, 0);
    Cb_TypeList = new QComboBox(this);
    Cb_TypeList->setObjectName(QStringLiteral("Cb_TypeList"));
    Cb_TypeList->addItems(TPersonStatOper::KindEntries());
    filters->addWidget(Cb_TypeList, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("采集日期  从"), this), 0, 2);
    MEd_StartDate = new QLineEdit(this);
    MEd_StartDate->setObjectName(QStringLiteral("MEd_StartDate"));
    filters->addLayout(StatScreenParts::DateField(this, MEd_StartDate, "Dtp_StartDate", QString()), 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("到"), this), 0, 4);
    MEd_EndDate = new QLineEdit(this);
    MEd_EndDate->setObjectName(QStringLiteral("MEd_EndDate"));
    filters->addLayout(StatScreenParts::DateField(this, MEd_EndDate, "Dtp_EndDate", QString()), 0, 5);
    root->addLayout(filters);

    auto* buttons = new QHBoxLayout;
    Btn_Stat = new QPushButton(QStringLiteral("统 计"), this);
    Btn_Stat->setObjectName(QStringLiteral("Btn_Stat"));
    Btn_Clear = new QPushButton(QStringLiteral("清 空"), this);
    Btn_Clear->setObjectName(QStringLiteral("Btn_Clear"));
    Btn_Close = new QPushButton(QStringLiteral("退出(ESC)"), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    buttons->addWidget(new QLabel(QStringLiteral("说明:手工采集和二代证读卡采集只统计本终端采集的信息!"), this), 1);
    buttons->addWidget(Btn_Stat);
    buttons->addWidget(Btn_Clear);
    buttons->addWidget(Btn_Close);
    root->addLayout(buttons);

    SG_Person = new QTableWidget(0, 5, this);
    SG_Person->setObjectName(QStringLiteral("SG_Person"));
    SG_Person->setHorizontalHeaderLabels({QStringLiteral("采集类型"), QStringLiteral("国内人员数量"),
                                          QStringLiteral("国外人员数量"), QStringLiteral("总人数"),
                                          QStringLiteral("最后采集时间")});
    const int widths[] = {200, 144, 125, 134, 216};
    for (int i = 0; i < 5; ++i)
        SG_Person->setColumnWidth(i, widths[i]);
    SG_Person->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Person->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_Person->verticalHeader()->hide();
    root->addWidget(SG_Person, 1);

    connect(Btn_Stat, &QPushButton::clicked, this, &TFrm_PersonStat::Btn_StatClick);
    connect(Btn_Clear, &QPushButton::clicked, this, &TFrm_PersonStat::Btn_ClearClick);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_PersonStat::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const QDate today = Clock::now().date();
    // Without DM_Config the range is today only; with S0018 at 7 the start is seven days before
    // today and the end is today.
    const int days = DM_Config ? DM_Config->S0018 : 0;
    MEd_StartDate->setText(today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")));
    MEd_EndDate->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    Btn_StatClick();
}

void TFrm_PersonStat::Btn_StatClick()
{
    SG_Person->setRowCount(0);
    Btn_Stat->setEnabled(false);
    const QString entry = Cb_TypeList->currentText();
    const QString start = MEd_StartDate->text();
    const QString end = MEd_EndDate->text();
    // Without DM_Main an empty terminal number is bound, so the card-reader and manual kinds count
    // only rows whose F_ClientId equals that empty text.
    const QString terminal = DM_Main ? DM_Main->InstallInfo.TerminalNum() : QString();
    StatScreenParts::RunInBackground<TStatResult>(
        this, QStringLiteral("personstat"),
        [entry, start, end, terminal](const DbThreadConnection& db) {
            // With no connection the whole request becomes a single failed row, named by the full
            // entry text, with the connection's error text in the time column.
            if (!db.isOpen()) {
                TStatResult failed;
                failed.AnyFailed = true;
                failed.Rows.append({entry, TPersonStatOper::Failed, TPersonStatOper::Failed, TPersonStatOper::Failed,
                                    db.errorText(), true});
                return failed;
            }
            return TPersonStatOper::Run(entry, start, end, terminal);
        },
        [this](const TStatResult& result) { ShowResult(result); });
}

void TFrm_PersonStat::ShowResult(const TStatResult& result)
{
    Btn_Stat->setEnabled(true);
    QList<TStatRow> rows = result.Rows;
    // The total row sums only the kinds that counted; when any kind failed, its time cell carries
    // a warning and the row turns red like the failed rows.
    rows.append({QStringLiteral("合    计"), QString::number(result.LTotal), QString::number(result.FTotal),
                 QString::number(result.Total),
                 result.AnyFailed ? QStringLiteral("部分类型统计失败,合计不完整") : QString(), result.AnyFailed});
    // The grid was emptied when the run started, so the count set here creates only fresh cells.
    SG_Person->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TStatRow& row = rows[r];
        const QString cells[] = {row.Name, row.LNum, row.FNum, row.Num, row.LastTime};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (row.Failed)
                item->setForeground(Qt::red);
            SG_Person->setItem(r, c, item);
        }
    }
    emit Counted();
}

// Back to "9-全部" with both dates empty, so the next run leaves both ends of the range open and
// counts every day; nothing runs until 统 计 is clicked.
void TFrm_PersonStat::Btn_ClearClick()
{
    Cb_TypeList->setCurrentIndex(0);
    MEd_StartDate->clear();
    MEd_EndDate->clear();
}
