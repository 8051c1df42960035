/*
 * Implements the grid and combo-box helpers and the two spreadsheet exports. Each export gathers
 * its header texts and column list, then hands a row-filling callback to exportSheet. exportSheet
 * asks for the path, forces the .xlsx suffix, writes the rows through TXlsxExport under a wait
 * cursor and opens the file with the desktop's spreadsheet program. Failures are logged with the
 * operation's name and shown as a warning box.
 */
#include "GridOper.h"

#include "FileOper.h"
#include "ProcessLauncher.h"
#include "TrainPublic.h"
#include "XlsxExport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTableWidget>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Shows the busy cursor for the lifetime of the object, so it is restored on every return path.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void warn(const QString& text)
{
    TTrainPublic::ShowBox(PromptSink::Kind::Warning, QStringLiteral("提示"), text);
}

// Asks for the file, writes the sheet and hands it to the desktop's spreadsheet program.
void exportSheet(const QString& operation, QWidget* parent, const QString& title, const QStringList& headers,
                 const TGridOper::FileChooser& chooseFile, const std::function<void(TXlsxExport&)>& addRows)
{
    // A supplied chooser replaces the save dialog; an empty result cancels before any file is
    // touched.
    QString file = chooseFile ? chooseFile(parent, title) : TGridOper::ChooseExportFile(parent, title);
    if (file.isEmpty())
        return;
    // A name such as 人员 becomes 人员.xlsx, while 人员.XLSX is kept as it is.
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    {
        // The inner block ends the wait cursor and destroys the workbook object before the desktop
        // program is started.
        WaitCursor wait;
        TXlsxExport sheet(file, title, headers);
        addRows(sheet);
        if (!sheet.Close()) {
            TFileOper::WriteLog(QStringLiteral("导出Excel文件失败,TSysOper->") + operation + QStringLiteral("中错误:") +
                                file + QLatin1Char(' ') + sheet.ErrorString());
            warn(QStringLiteral("操作Excel出错"));
            return;
        }
    }
    auto& launcher = ProcessLauncher::instance();
    if (!launcher.openWithDesktop(file)) {
        TFileOper::WriteLog(QStringLiteral("打开Excel文件失败,TSysOper->") + operation + QStringLiteral("中错误:") +
                            file + QLatin1Char(' ') + launcher.errorString());
        warn(QStringLiteral("没有找到Excel程序,无法完成导出功能"));
    }
}
} // namespace

void TGridOper::ClearGrid(QTableWidget* grid)
{
    if (!grid)
        return;
    // clearContents empties the cells but keeps the header labels; setRowCount(1) then drops every
    // row after the first.
    grid->clearContents();
    grid->setRowCount(1);
}

bool TGridOper::ExistsInComboBox(QComboBox* box)
{
    return box && box->findText(box->currentText(), Qt::MatchFixedString) >= 0;
}

void TGridOper::ExportGridToExcel(QTableWidget* grid, const QString& title, const FileChooser& chooseFile)
{
    if (!grid)
        return;
    // columns maps each sheet position to its grid column, so headers and cells stay aligned when
    // hidden columns are skipped: visible columns 0, 2 and 3 give a sheet of three columns.
    QList<int> columns;
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        columns.append(c);
        headers.append(grid->model()->headerData(c, Qt::Horizontal).toString());
    }
    exportSheet(QStringLiteral("ExportGridToExcel"), grid->window(), title, headers, chooseFile,
                [&](TXlsxExport& sheet) {
                    for (int r = 0; r < grid->rowCount(); ++r) {
                        QStringList cells;
                        for (int c : columns) {
                            const QTableWidgetItem* item = grid->item(r, c);
                            cells.append(item ? item->text() : QString());
                        }
                        sheet.AddRow(cells);
                    }
                });
}

void TGridOper::ExportQueryToExcel(const QAbstractItemModel* model, const QString& title, const QSet<int>& columns,
                                   const FileChooser& chooseFile)
{
    if (!model)
        return;
    // A query model holds only what it has fetched so far; the export covers every record.
    auto* fetching = const_cast<QAbstractItemModel*>(model);
    // Fetching everything first makes rowCount() below cover all records, not only the first
    // fetched batch.
    while (fetching->canFetchMore(QModelIndex()))
        fetching->fetchMore(QModelIndex());

    QList<int> exported;
    for (int c : columns) {
        // Column 0 and numbers outside the model are dropped, and the set's unordered contents are
        // sorted into column order: {4, 0, 2, 9} on a six-column model gives 2, 4.
        if (c >= 1 && c < model->columnCount())
            exported.append(c);
    }
    std::sort(exported.begin(), exported.end());
    QStringList headers;
    for (int c : exported)
        headers.append(model->headerData(c, Qt::Horizontal).toString());
    exportSheet(QStringLiteral("ExportQueryToExcel"), QApplication::activeWindow(), title, headers, chooseFile,
                [&](TXlsxExport& sheet) {
                    for (int r = 0; r < model->rowCount(); ++r) {
                        QStringList cells;
                        for (int c : exported)
                            cells.append(model->index(r, c).data().toString());
                        sheet.AddRow(cells);
                    }
                });
}

QString TGridOper::ChooseExportFile(QWidget* parent, const QString& title)
{
    QString name = title;
    // A slash would be read as a folder, so a title A/B suggests the file A_B.xlsx in the home
    // folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QFileDialog::getSaveFileName(parent, QStringLiteral("导出到Excel"),
                                        QDir::home().filePath(name + QStringLiteral(".xlsx")),
                                        QStringLiteral("Excel 工作簿 (*.xlsx)"));
}

bool TGridOper::MoveRowByWheel(QTableWidget* grid, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    if (grid->rowCount() > 0) {
        const int step = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? 1 : -1;
        // qBound keeps the move inside the grid: with no current row (-1) a downward notch selects
        // row 0, and at the last row a further notch down stays there.
        grid->selectRow(qBound(0, grid->currentRow() + step, grid->rowCount() - 1));
    }
    // A wheel event counts as handled even when the grid has no rows, so the filter can swallow
    // it.
    return true;
}
