/*
 * Checks the table helpers that clear a grid, look up combo box text and export tables to an xlsx
 * sheet. Each export takes a FileChooser that returns the chosen path, or an empty string for
 * cancel. chooseIn supplies one inside the test home. ScriptedPrompt records message boxes instead
 * of showing them, and RecordingLauncher::Scope records which file would be opened afterwards. The
 * sheet is read back through xlsxRow and xlsxSharedStrings: row 1 holds the title, row 2 the
 * headers of the exported columns, and data rows follow, with cell text trimmed and hidden or key
 * columns left out.
 */
#include "FixedClock.h"
#include "Gbk.h"
#include "GridOper.h"
#include "RecordingLauncher.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "XlsxReader.h"

#include <QComboBox>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

class TestGridOper : public QObject
{
    Q_OBJECT
private slots:
    void clearGridLeavesOneEmptyRow();
    void existsInComboBox_data();
    void existsInComboBox();
    void exportGridLeavesHiddenColumnOut();
    void exportQueryExportsChosenColumns();
    void exportQueryCoversRecordsNotYetFetched();
    void cancelledChoiceWritesNothing();
    void writeFailureShowsExcelError();
    void noProgramToOpenTheSheetIsShown();
};

namespace {
using Row = QMap<QString, QString>;

// A grid as the query screen fills it: a hidden key column, then the shown columns.
std::unique_ptr<QTableWidget> personGrid()
{
    // The grid has 2 rows and 3 columns, and column 0 holds the person key and is hidden below.
    auto grid = std::make_unique<QTableWidget>(2, 3);
    grid->setHorizontalHeaderLabels({QStringLiteral("人员编号"), QStringLiteral("姓名"), QStringLiteral("证件号码")});
    const QStringList rows[] = {
        {QStringLiteral("P-001"), QStringLiteral(" 张三 "), QStringLiteral("110101199003071234")},
        {QStringLiteral("P-002"), QStringLiteral("李四"), QString()}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Empty strings get no item, so that cell stays null, and row 4 of the export lacks
            // column B.
            if (!rows[r][c].isEmpty())
                grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
        }
    }
    grid->setColumnHidden(0, true);
    return grid;
}

TGridOper::FileChooser chooseIn(const TestHome& home, const QString& name, QString* askedTitle = nullptr)
{
    // The chooser captures home by reference, so it must not outlive the TestHome, and an empty
    // name acts as a cancelled dialog.
    return [&home, name, askedTitle](QWidget*, const QString& title) {
        if (askedTitle)
            *askedTitle = title;
        return name.isEmpty() ? QString() : home.file(name);
    };
}
} // namespace

void TestGridOper::clearGridLeavesOneEmptyRow()
{
    auto grid = personGrid();
    TGridOper::ClearGrid(grid.get());
    // ClearGrid keeps the columns and headers but leaves exactly one row with no items.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->columnCount(), 3);
    for (int c = 0; c < 3; ++c)
        QVERIFY(!grid->item(0, c));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("姓名"));
}

void TestGridOper::existsInComboBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exists");
    QTest::newRow("exact") << "旅客" << true;
    QTest::newRow("case ignored") << "staff" << true;
    // Only a match with a whole item counts: a prefix or a leading space fails, although case is
    // ignored.
    QTest::newRow("prefix only") << "Sta" << false;
    QTest::newRow("blank around") << " Staff" << false;
    QTest::newRow("empty") << "" << false;
}

void TestGridOper::existsInComboBox()
{
    QFETCH(QString, text);
    QFETCH(bool, exists);
    QComboBox box;
    box.setEditable(true);
    box.addItems({QStringLiteral("旅客"), QStringLiteral("Staff")});
    box.setEditText(text);
    QCOMPARE(TGridOper::ExistsInComboBox(&box), exists);
}

void TestGridOper::exportGridLeavesHiddenColumnOut()
{
    TestHome home;
    ScriptedPrompt prompt;
    RecordingLauncher::Scope launcher;
    auto grid = personGrid();
    QString askedTitle;
    TGridOper::ExportGridToExcel(grid.get(), QStringLiteral("国内人员信息第1页"),
                                 chooseIn(home, QStringLiteral("page"), &askedTitle));
    const QString file = home.file(QStringLiteral("page.xlsx"));
    QCOMPARE(askedTitle, QStringLiteral("国内人员信息第1页"));
    QCOMPARE(launcher.log->opened, QStringList{file});
    // A successful export shows no message.
    QCOMPARE(prompt.texts(), QStringList());
    QCOMPARE(xlsxRow(file, 1), (Row{{"A", "国内人员信息第1页"}}));
    QCOMPARE(xlsxRow(file, 2), (Row{{"A", "姓名"}, {"B", "证件号码"}}));
    QCOMPARE(xlsxRow(file, 3), (Row{{"A", "张三"}, {"B", "110101199003071234"}}));
    QCOMPARE(xlsxRow(file, 4), (Row{{"A", "李四"}}));
    const QStringList strings = xlsxSharedStrings(file);
    // The hidden column is absent entirely, in its header and in its data.
    QVERIFY(!strings.contains(QStringLiteral("人员编号")));
    QVERIFY(!strings.contains(QStringLiteral("P-001")));
}

void TestGridOper::exportQueryExportsChosenColumns()
{
    TestHome home;
    ScriptedPrompt prompt;
    RecordingLauncher::Scope launcher;
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("F_ID"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("证件号码")});
    model.appendRow({new QStandardItem(QStringLiteral("1")), new QStandardItem(QStringLiteral("张三")),
                     new QStandardItem(QStringLiteral("男")), new QStandardItem(QStringLiteral(" 0012 "))});
    model.appendRow({new QStandardItem(QStringLiteral("2")), new QStandardItem(QStringLiteral("李四")),
                     new QStandardItem(QStringLiteral("女")), new QStandardItem(QStringLiteral("0034"))});
    // Column 0 is the record key: never exported, even when asked for.
    TGridOper::ExportQueryToExcel(&model, QStringLiteral("国内人员信息"), {3, 1, 0},
                                  chooseIn(home, QStringLiteral("all.xlsx")));
    const QString file = home.file(QStringLiteral("all.xlsx"));
    QCOMPARE(launcher.log->opened, QStringList{file});
    QCOMPARE(xlsxRow(file, 2), (Row{{"A", "姓名"}, {"B", "证件号码"}}));
    QCOMPARE(xlsxRow(file, 3), (Row{{"A", "张三"}, {"B", "0012"}}));
    QCOMPARE(xlsxRow(file, 4), (Row{{"A", "李四"}, {"B", "0034"}}));
    // The sex column was not requested, so its values never reach the sheet.
    QVERIFY(!xlsxSharedStrings(file).contains(QStringLiteral("男")));
}

void TestGridOper::exportQueryCoversRecordsNotYetFetched()
{
    TestHome home;
    ScriptedPrompt prompt;
    RecordingLauncher::Scope launcher;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE t (id INTEGER, name TEXT)")));
        // The recursive CTE inserts 600 rows with ids 1 to 600.
        QVERIFY(
            query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                      "INSERT INTO t SELECT i, 'name' || i FROM n")));
        QSqlQueryModel model;
        model.setQuery(QStringLiteral("SELECT id, name FROM t ORDER BY id"), db);
        // QSqlQueryModel fetches rows lazily, so fewer than 600 are loaded at this point, and the
        // export has to reach the rest.
        QVERIFY(model.rowCount() < 600);
        TGridOper::ExportQueryToExcel(&model, QStringLiteral("全部"), {1}, chooseIn(home, QStringLiteral("big.xlsx")));
    }
    // This comes after the block closes, so no QSqlDatabase or model still uses the connection
    // when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("export"));
    const QString file = home.file(QStringLiteral("big.xlsx"));
    // The 600 data rows start at row 3, so the last one is row 602 and row 603 is empty.
    QCOMPARE(xlsxRow(file, 602), (Row{{"A", "name600"}}));
    QCOMPARE(xlsxRow(file, 603), Row());
}

void TestGridOper::cancelledChoiceWritesNothing()
{
    TestHome home;
    ScriptedPrompt prompt;
    RecordingLauncher::Scope launcher;
    auto grid = personGrid();
    // An empty path from the chooser means cancel: nothing is opened and no message is shown.
    TGridOper::ExportGridToExcel(grid.get(), QStringLiteral("标题"), chooseIn(home, QString()));
    QCOMPARE(launcher.log->opened, QStringList());
    QCOMPARE(prompt.texts(), QStringList());
}

void TestGridOper::writeFailureShowsExcelError()
{
    TestHome home;
    FixedClockScope clock(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)));
    ScriptedPrompt prompt;
    RecordingLauncher::Scope launcher;
    auto grid = personGrid();
    // The path's directory does not exist, so writing fails: one warning is shown, nothing is
    // opened, and the log line carries the full path.
    TGridOper::ExportGridToExcel(grid.get(), QStringLiteral("标题"), chooseIn(home, QStringLiteral("no/dir/x.xlsx")));
    QCOMPARE(launcher.log->opened, QStringList());
    QCOMPARE(prompt.boxes().size(), 1);
    QCOMPARE(prompt.boxes()[0].kind, PromptSink::Kind::Warning);
    QCOMPARE(prompt.boxes()[0].caption, QStringLiteral("提示"));
    QCOMPARE(prompt.boxes()[0].text, QStringLiteral("操作Excel出错"));
    const QString log = Gbk::decode(home.read(QStringLiteral("LogFiles/20240309.txt")));
    QVERIFY2(
        log.contains(QStringLiteral("TSysOper->ExportGridToExcel中错误:") + home.file(QStringLiteral("no/dir/x.xlsx"))),
        qPrintable(log));
}

void TestGridOper::noProgramToOpenTheSheetIsShown()
{
    TestHome home;
    ScriptedPrompt prompt;
    RecordingLauncher::Scope launcher;
    // The launcher is set to fail, so the file is still written but the user is told that no
    // program was found.
    launcher.log->fails = true;
    auto grid = personGrid();
    TGridOper::ExportGridToExcel(grid.get(), QStringLiteral("标题"), chooseIn(home, QStringLiteral("x.xlsx")));
    QVERIFY(QFile::exists(home.file(QStringLiteral("x.xlsx"))));
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("没有找到Excel程序,无法完成导出功能")});
    QCOMPARE(prompt.boxes()[0].caption, QStringLiteral("提示"));
}

// QTEST_MAIN is used here, not the GUI-less form, because QTableWidget and QComboBox need a
// QApplication.
QTEST_MAIN(TestGridOper)
#include "test_gridoper.moc"
