#pragma once

#include "GridOper.h"
#include "PersonDetail.h"
#include "PersonQueryStore.h"
#include "PersonQueryWorker.h"

#include <QDialog>

#include <array>
#include <memory>

class QLabel;
class QMenu;
class QAction;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TFrm_FPersonFilter;
class TFrm_LPersonFilter;

// What the query window takes from the program.
struct TPersonQueryOptions
{
    // S0002 "N": no tab headers, domestic persons only, 26 rows a page.
    bool ForeignShown = true;
    // "导 出" is offered (first character of S0028 "Y").
    bool ExportVisible = false;
    TPersonDetailOptions Detail;
    // Where an export goes; the default asks with a save dialog.
    TGridOper::FileChooser ChooseFile;

    static TPersonQueryOptions FromConfig();
};

// "人员信息查询": registrations newest first in pages of 25, domestic and foreign on two tabs,
// filters, details, the printout and the exports. Only reads.
class TFrm_PersonQuery : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_PersonQuery(const TPersonQueryOptions& options = TPersonQueryOptions::FromConfig(),
                              QWidget* parent = nullptr);
    ~TFrm_PersonQuery() override;

    // The page shown on the kind's tab.
    const TPersonPage& Page(PersonKind kind) const { return m_tabs[index(kind)].page; }
    // A count or page is being read (the grid shows it); the answer follows by itself.
    bool Busy() const { return m_worker->Busy(); }
    TFrm_LPersonFilter* LPersonFilter() const { return m_lFilter; }
    TFrm_FPersonFilter* FPersonFilter() const { return m_fFilter; }
    // Runs the tab's query with a filter (as "查  询" does once its dialog is confirmed); the
    // rows follow off the user-interface thread.
    void RunQuery(PersonKind kind, const TPersonFilter& filter);
    PersonKind ShownKind() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Tab
    {
        QTableWidget* grid = nullptr;
        TPersonFilter filter;
        TPersonPage page;
    };
    static int index(PersonKind kind) { return kind == PersonKind::Domestic ? 0 : 1; }
    Tab& shown() { return m_tabs[index(ShownKind())]; }

    QToolButton* addTool(const char* name, const QString& text);
    QTableWidget* addGrid(const char* name, PersonKind kind, const QList<int>& widths);
    void ShowPage(PersonKind kind);
    void UpdateStatus();
    // "第n页", or "倒数第n页" where the pages are counted from the last.
    static QString PageText(const TPersonPage& page);
    void Tbt_QueryClick();
    void Tbt_OkClick();
    void page(TPersonQueryWorker::Move move);
    void PageReady(const TPersonPage& page);
    void UpdateBusy();
    void ExportPage();
    void ExportAll();

    TPersonQueryOptions m_options;
    TPersonQueryWorker* m_worker;
    std::array<Tab, 2> m_tabs;
    TFrm_LPersonFilter* m_lFilter;
    TFrm_FPersonFilter* m_fFilter;
    bool m_shown = false;

    QTabWidget* Pgc_Person;
    QToolButton* Tbt_Query;
    QToolButton* Tbt_Ok;
    QToolButton* Tbt_Export;
    QToolButton* TBt_First;
    QToolButton* Tbt_Previous;
    QToolButton* Tbt_Next;
    QToolButton* Tbt_Last;
    QToolButton* Tbt_Close;
    QMenu* Pm_Excel;
    QAction* N1;
    QAction* N2;
    QList<QLabel*> m_status;
    QLabel* Lb_Busy;
};
