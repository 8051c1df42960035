/*
 * Shows one tab of results per person kind; the foreign tab appears only when the configuration
 * allows it. Every read goes through a TPersonQueryWorker. RunQuery and the paging buttons send
 * requests, the worker answers with pageReady, PageReady stores the page per kind in m_tabs and
 * draws it, and waitingChanged drives UpdateBusy. Each tab keeps its grid, its last page and the
 * filter of its last query, which "导出全部信息" reuses. The first show opens both kinds unfiltered. "查
 * 询" runs the filter dialog of the shown kind, and "详 情" or a double click opens a detail dialog
 * by the hidden id column. "导出全部信息" writes every row on a thread of its own, while a progress
 * dialog and a local event loop keep the window live.
 */
#include "PersonQuery.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "PersonExport.h"
#include "PersonFilterDialog.h"
#include "ProcessLauncher.h"
#include "TrainPublic.h"

#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

// With no DM_Config the defaults stay. S0002 of anything but "N" shows the foreign tab, and an
// S0028 starting with 'Y' shows "导 出".
TPersonQueryOptions TPersonQueryOptions::FromConfig()
{
    TPersonQueryOptions options;
    if (DM_Config) {
        options.ForeignShown = DM_Config->S0002 != u"N";
        options.ExportVisible = DM_Config->S0028.startsWith(u'Y');
    }
    options.Detail = TPersonDetailOptions::FromConfig();
    return options;
}

TFrm_PersonQuery::TFrm_PersonQuery(const TPersonQueryOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options)
{
    setObjectName(QStringLiteral("Frm_PersonQuery"));
    setWindowTitle(QStringLiteral("人员信息查询"));
    // With the foreign tab hidden, a page holds one row more than DefaultPageSize.
    const int pageSize =
        options.ForeignShown ? TPersonQueryStore::DefaultPageSize : TPersonQueryStore::DefaultPageSize + 1;
    m_worker = new TPersonQueryWorker(pageSize, this);
    // Each tab's page carries its kind before any answer arrives, so page.Kind and the tab index
    // agree from the start.
    for (PersonKind kind : {PersonKind::Domestic, PersonKind::Foreign})
        m_tabs[index(kind)].page.Kind = kind;

    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Tb_Query"));
    layout->addWidget(toolbar);
    Tbt_Query = addTool("Tbt_Query", QStringLiteral("查  询"));
    Tbt_Ok = addTool("Tbt_Ok", QStringLiteral("详 情"));
    Tbt_Export = addTool("Tbt_Export", QStringLiteral("导 出"));
    TBt_First = addTool("TBt_First", QStringLiteral("最前页"));
    Tbt_Previous = addTool("Tbt_Previous", QStringLiteral("上一页"));
    Tbt_Next = addTool("Tbt_Next", QStringLiteral("下一页"));
    Tbt_Last = addTool("Tbt_Last", QStringLiteral("最后页"));
    Tbt_Close = addTool("Tbt_Close", QStringLiteral(" 退 出 "));
    for (auto* tool : {Tbt_Query, Tbt_Ok, Tbt_Export, TBt_First, Tbt_Previous, Tbt_Next, Tbt_Last, Tbt_Close})
        toolbar->addWidget(tool);
    Pm_Excel = new QMenu(this);
    Pm_Excel->setObjectName(QStringLiteral("Pm_Excel"));
    N1 = Pm_Excel->addAction(QStringLiteral("导出当前页"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = Pm_Excel->addAction(QStringLiteral("导出全部信息"));
    N2->setObjectName(QStringLiteral("N2"));
    Tbt_Export->setMenu(Pm_Excel);
    Tbt_Export->setPopupMode(QToolButton::InstantPopup);
    Tbt_Export->setVisible(options.ExportVisible);

    Pgc_Person = new QTabWidget(this);
    Pgc_Person->setObjectName(QStringLiteral("Pgc_Person"));
    layout->addWidget(Pgc_Person, 1);
    // Both grids are always built, even when the foreign tab is hidden, because UpdateBusy touches
    // the grids of both kinds.
    m_tabs[0].grid = addGrid("SG_LPerson", PersonKind::Domestic, {144, 74, 119, 154, 171, 107, 150});
    m_tabs[1].grid = addGrid("SG_FPerson", PersonKind::Foreign, {141, 135, 135, 132, 154, 87, 143});
    Pgc_Person->addTab(m_tabs[0].grid, QStringLiteral("国内人员查询"));
    if (options.ForeignShown)
        Pgc_Person->addTab(m_tabs[1].grid, QStringLiteral("国外人员查询"));
    else
        Pgc_Person->tabBar()->hide();

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    // Seven labels, one for each of the seven texts UpdateStatus writes, in the same order.
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(status);
        label->setObjectName(QStringLiteral("Lb_Status%1").arg(i));
        status->addWidget(label);
        m_status << label;
    }
    Lb_Busy = new QLabel(QStringLiteral("正在查询,请稍候..."), status);
    Lb_Busy->setObjectName(QStringLiteral("Lb_Busy"));
    Lb_Busy->setStyleSheet(QStringLiteral("color: #c00000;"));
    Lb_Busy->hide();
    status->addPermanentWidget(Lb_Busy);
    layout->addWidget(status);

    // Each filter dialog is built once and kept, so it shows the last values entered at the next
    // query.
    m_lFilter = new TFrm_LPersonFilter(this);
    m_fFilter = new TFrm_FPersonFilter(this);

    connect(Tbt_Query, &QToolButton::clicked, this, &TFrm_PersonQuery::Tbt_QueryClick);
    connect(Tbt_Ok, &QToolButton::clicked, this, &TFrm_PersonQuery::Tbt_OkClick);
    using Move = TPersonQueryWorker::Move;
    connect(TBt_First, &QToolButton::clicked, this, [this] { page(Move::First); });
    connect(Tbt_Previous, &QToolButton::clicked, this, [this] { page(Move::Previous); });
    connect(Tbt_Next, &QToolButton::clicked, this, [this] { page(Move::Next); });
    connect(Tbt_Last, &QToolButton::clicked, this, [this] { page(Move::Last); });
    connect(m_worker, &TPersonQueryWorker::pageReady, this, &TFrm_PersonQuery::PageReady);
    connect(m_worker, &TPersonQueryWorker::waitingChanged, this, &TFrm_PersonQuery::UpdateBusy);
    connect(Tbt_Close, &QToolButton::clicked, this, &QDialog::reject);
    connect(N1, &QAction::triggered, this, &TFrm_PersonQuery::ExportPage);
    connect(N2, &QAction::triggered, this, &TFrm_PersonQuery::ExportAll);
    connect(Pgc_Person, &QTabWidget::currentChanged, this, &TFrm_PersonQuery::UpdateStatus);
    resize(1080, 760);
}

TFrm_PersonQuery::~TFrm_PersonQuery() = default;

QToolButton* TFrm_PersonQuery::addTool(const char* name, const QString& text)
{
    auto* tool = new QToolButton(this);
    tool->setObjectName(QLatin1String(name));
    tool->setText(text);
    tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return tool;
}

// The grid starts with one empty row. Column 7 is hidden; it holds the person id that Tbt_OkClick
// reads. The widths cover columns 0 to 6 only.
QTableWidget* TFrm_PersonQuery::addGrid(const char* name, PersonKind kind, const QList<int>& widths)
{
    const QStringList headers = TPersonQueryStore::Headers(kind);
    auto* grid = new QTableWidget(1, int(headers.size()), this);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths[c]);
    grid->setColumnHidden(7, true);
    connect(grid, &QTableWidget::cellDoubleClicked, this, &TFrm_PersonQuery::Tbt_OkClick);
    return grid;
}

PersonKind TFrm_PersonQuery::ShownKind() const
{
    return Pgc_Person->currentIndex() == 1 ? PersonKind::Foreign : PersonKind::Domestic;
}

// m_shown makes the opening queries run on the first show only. A later show keeps the pages
// already loaded.
void TFrm_PersonQuery::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Pgc_Person->setCurrentIndex(0);
    RunQuery(PersonKind::Domestic, {});
    if (m_options.ForeignShown)
        RunQuery(PersonKind::Foreign, {});
    UpdateStatus();
}

// The filter is stored before the request, so "导出全部信息" repeats the filter of the last query of
// that kind.
void TFrm_PersonQuery::RunQuery(PersonKind kind, const TPersonFilter& filter)
{
    m_tabs[index(kind)].filter = filter;
    m_worker->Request(kind, TPersonQueryWorker::Move::Open, filter);
    UpdateBusy();
}

// hadRows is taken before the page is overwritten. A fresh open or a page move redraws the grid,
// and an answer that turns existing rows into none clears it. Any other answer only refreshes the
// status line.
void TFrm_PersonQuery::PageReady(const TPersonPage& page)
{
    Tab& tab = m_tabs[index(page.Kind)];
    const bool hadRows = !tab.page.Rows.isEmpty();
    tab.page = page;
    // A failed read leaves no old rows on screen as if they were the answer.
    if (page.Opened || page.Moved || (hadRows && page.Rows.isEmpty()))
        ShowPage(page.Kind);
    else
        UpdateStatus();
    // The prompt appears only for a failed open or a failure while rows were shown. A failure on a
    // tab that was already empty stays silent.
    if (!page.Ok && (page.Opened || hadRows))
        TTrainPublic::ShowError(QStringLiteral("查询失败,列表已清空,详见日志"));
}

// A waiting kind's viewport is disabled and shows a busy cursor, so its rows cannot be clicked
// mid-request. Lb_Busy shows while any request runs.
void TFrm_PersonQuery::UpdateBusy()
{
    const bool busy = m_worker->Busy();
    Lb_Busy->setVisible(busy);
    for (PersonKind kind : {PersonKind::Domestic, PersonKind::Foreign}) {
        QTableWidget* grid = m_tabs[index(kind)].grid;
        const bool waiting = m_worker->Busy(kind);
        grid->viewport()->setEnabled(!waiting);
        if (waiting)
            grid->viewport()->setCursor(Qt::BusyCursor);
        else
            grid->viewport()->unsetCursor();
    }
    UpdateStatus();
}

// Rows are set only for a non-empty page; an empty page leaves the row count as ClearGrid leaves
// it. The first cell is then selected, so "详 情" works without a click.
void TFrm_PersonQuery::ShowPage(PersonKind kind)
{
    Tab& tab = m_tabs[index(kind)];
    TGridOper::ClearGrid(tab.grid);
    const auto& rows = tab.page.Rows;
    if (!rows.isEmpty())
        tab.grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].Cells.size(); ++c)
            tab.grid->setItem(r, c, new QTableWidgetItem(rows[r].Cells[c]));
    if (!rows.isEmpty())
        tab.grid->setCurrentCell(0, 0);
    UpdateStatus();
}

// FromEnd counts from the last page: Page 2 with FromEnd gives "倒数第2页".
QString TFrm_PersonQuery::PageText(const TPersonPage& page)
{
    return (page.FromEnd ? QStringLiteral("倒数第%1页") : QStringLiteral("第%1页")).arg(page.Page);
}

// Example: Count 500 with CountBounded gives "共超过500条记录".
void TFrm_PersonQuery::UpdateStatus()
{
    const TPersonPage& page = shown().page;
    // While a request of the shown kind runs, the last answer's numbers are no answer.
    const bool counting = m_worker->Busy(ShownKind());
    const QString pending = QStringLiteral("正在统计...");
    // A count that stopped at its limit says so: "more than" the limit.
    const QString more = page.CountBounded ? QStringLiteral("超过") : QString();
    const QStringList texts{QStringLiteral("总记录数"),
                            counting ? pending : QStringLiteral("共%1%2条记录").arg(more).arg(page.Count),
                            QStringLiteral("总页数"),
                            counting ? pending : QStringLiteral("共%1%2页").arg(more).arg(page.Pages),
                            QStringLiteral("当前页"),
                            counting ? QStringLiteral("正在查询...") : PageText(page),
                            TPersonQueryStore::Title(ShownKind())};
    for (int i = 0; i < texts.size(); ++i)
        m_status[i]->setText(texts[i]);
}

// A close of the dialog keeps the tab's current filter and page; only "查 询" starts a new query.
void TFrm_PersonQuery::Tbt_QueryClick()
{
    const PersonKind kind = ShownKind();
    TPersonFilterDialog* dialog = kind == PersonKind::Domestic ? static_cast<TPersonFilterDialog*>(m_lFilter)
                                                               : static_cast<TPersonFilterDialog*>(m_fFilter);
    dialog->exec();
    if (dialog->Confirmed())
        RunQuery(kind, dialog->Filter());
}

// The id comes from hidden column 7, trimmed. With no current row or an empty id, nothing opens.
// The detail dialog is deleted when its exec returns.
void TFrm_PersonQuery::Tbt_OkClick()
{
    QTableWidget* grid = shown().grid;
    const int row = grid->currentRow();
    const QTableWidgetItem* cell = row >= 0 ? grid->item(row, 7) : nullptr;
    const QString personId = cell ? cell->text().trimmed() : QString();
    if (personId.isEmpty())
        return;
    std::unique_ptr<TPersonDetail> detail;
    if (ShownKind() == PersonKind::Domestic)
        detail = std::make_unique<TFrm_LPersonDetail>(m_options.Detail, this);
    else
        detail = std::make_unique<TFrm_FPersonDetail>(m_options.Detail, this);
    detail->PersonId = personId;
    detail->exec();
}

// UpdateBusy runs straight after the request, so the busy state shows before the answer arrives.
void TFrm_PersonQuery::page(TPersonQueryWorker::Move move)
{
    m_worker->Request(ShownKind(), move);
    UpdateBusy();
}

// Exports the grid exactly as shown, titled with the kind and the page text, such as "第3页".
void TFrm_PersonQuery::ExportPage()
{
    const QString title = TPersonQueryStore::Title(ShownKind()) + PageText(shown().page);
    TGridOper::ExportGridToExcel(shown().grid, title, m_options.ChooseFile);
}

// An empty file name cancels. ".xlsx" is appended unless it is already there in any case: "a"
// becomes "a.xlsx", and "A.XLSX" is kept.
void TFrm_PersonQuery::ExportAll()
{
    const PersonKind kind = ShownKind();
    const QString title = TPersonQueryStore::Title(kind);
    QString file = m_options.ChooseFile ? m_options.ChooseFile(this, title) : TGridOper::ChooseExportFile(this, title);
    if (file.isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");

    // A count that stopped at its limit gives no end: the bar then only shows it is busy.
    const qint64 total = shown().page.CountBounded ? 0 : shown().page.Count;
    // A maximum of 0, with the minimum also 0, makes the bar a busy indicator. Counts beyond
    // INT_MAX are clamped.
    QProgressDialog progress(QStringLiteral("正在导出%1…").arg(title), QStringLiteral("取消"), 0,
                             int(std::min<qint64>(total, INT_MAX)), this);
    progress.setObjectName(QStringLiteral("Dlg_ExportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Without this, reaching the maximum would reset and hide the dialog. That happens at once
    // when the maximum is 0.
    progress.setAutoReset(false);
    progress.setValue(0);
    // Atomic because the canceled handler writes it on the window's thread and the export callback
    // reads it on the export thread.
    std::atomic<bool> cancelled{false};
    connect(&progress, &QProgressDialog::canceled, this, [&cancelled] { cancelled = true; });

    // The rows are read on a connection of the export's own thread; the window stays live.
    const TPersonFilter filter = shown().filter;
    TPersonExport::Result result;
    // The lambda captures locals by reference, which holds because this function waits for the
    // thread before returning. Progress is posted to the dialog's thread through a queued call,
    // and the callback's false return asks the export to stop.
    QThread* worker = QThread::create([&] {
        DbThreadConnection connection(QStringLiteral("export"));
        if (!connection.isOpen()) {
            result.ErrorText = connection.errorText();
            return;
        }
        result = TPersonExport::ExportAll(kind, filter, file, [&](qint64 rows) {
            QMetaObject::invokeMethod(
                &progress, [&progress, rows] { progress.setValue(int(std::min<qint64>(rows, INT_MAX))); },
                Qt::QueuedConnection);
            return !cancelled.load();
        });
    });
    // The local loop keeps processing queued progress updates and the cancel click until the
    // thread finishes. wait() then makes sure it has fully ended before delete.
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    progress.close();

    // A cancelled export ends without a prompt.
    if (result.Cancelled)
        return;
    // The log names the failure with the export's error text, and the user sees only a short
    // warning.
    if (!result.Written) {
        TFileOper::WriteLog(QStringLiteral("导出全部信息失败,TFrm_PersonQuery->N2Click中错误:") + result.ErrorText);
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), QStringLiteral("导出失败,详见日志"));
        return;
    }
    auto& launcher = ProcessLauncher::instance();
    // The written file is handed to the desktop's default program. A failure is logged with the
    // launcher's error and reported as no Excel program.
    if (!launcher.openWithDesktop(file)) {
        TFileOper::WriteLog(QStringLiteral("打开Excel文件失败,TFrm_PersonQuery->N2Click中错误:") + file +
                            QLatin1Char(' ') + launcher.errorString());
        TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"),
                              QStringLiteral("没有找到Excel程序,无法完成导出功能"));
    }
}
