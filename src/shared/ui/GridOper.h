#pragma once

#include <QSet>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QComboBox;
class QEvent;
class QTableWidget;
class QWidget;

// The toolbox operations on widgets: grids, combo boxes and the spreadsheet exports.
class TGridOper
{
public:
    TGridOper() = delete;

    // Asks where the export goes; an empty path cancels it. The default asks with a save dialog.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title)>;

    // Removes every data row and leaves one empty row under the header.
    static void ClearGrid(QTableWidget* grid);
    // True when the box's current text equals one of its items, letter case ignored.
    static bool ExistsInComboBox(QComboBox* box);

    // Exports the header and every row of the visible columns (hidden ones are left out).
    static void ExportGridToExcel(QTableWidget* grid, const QString& title, const FileChooser& chooseFile = {});
    // Exports the header labels and every record of the model's columns in `columns`, in
    // column order; column 0 holds the record key and is never exported.
    static void ExportQueryToExcel(const QAbstractItemModel* model, const QString& title, const QSet<int>& columns,
                                   const FileChooser& chooseFile = {});

    static QString ChooseExportFile(QWidget* parent, const QString& title);

    // For an event filter on the grid's viewport: a wheel notch moves the current row down
    // (turned towards the user) or up instead of scrolling. True when the event was a wheel.
    static bool MoveRowByWheel(QTableWidget* grid, QEvent* event);
};
