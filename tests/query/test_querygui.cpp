/*
 * Drives the person-query screens end to end against an SQLite fixture: the code and region
 * pickers opened from the filter dialogs, the paged result grid and its status labels, filtering,
 * the detail window and its PDF printout, spreadsheet export, photo viewing, and newer queries
 * replacing older ones. initTestCase builds the fixture once for the run. Before each test, init
 * empties the person tables and creates a new ScriptedPrompt, and cleanup drops it, so each test
 * sees only the rows it inserts and reads only its own prompt object. Most steps act through real
 * mouse and key events and then wait with QTRY_ macros, because counting and reading happen off
 * the user-interface thread and their results arrive through the event loop.
 */
#include "CodePicker.h"
#include "DbSession.h"
#include "PersonFilterDialog.h"
#include "PersonQuery.h"
#include "QueryFixture.h"
#include "RecordingLauncher.h"
#include "ScriptedPrompt.h"
#include "TestImages.h"
#include "ViewPhoto.h"
#include "WhenShown.h"
#include "XlsxReader.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "PersonDetail.h"

namespace {
// Looks a child up by object name and returns null when none matches, after a warning that names
// the missing object so a failing test shows which lookup missed.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

// Joins the texts of labels Lb_Status0 through Lb_Status6 in index order with single spaces. The
// expected strings in the tests, such as "总记录数 共30条记录 …", are those seven labels in exactly that
// order.
QString statusText(QWidget* screen)
{
    QStringList texts;
    for (int i = 0; i < 7; ++i)
        texts << child<QLabel>(screen, qPrintable(QStringLiteral("Lb_Status%1").arg(i)))->text();
    return texts.join(u' ');
}

// Shows the filter dialog and clicks its field, which opens the picker P under it.
template <typename P> P* clickToPick(QWidget* filter, QLineEdit* field)
{
    filter->show();
    // A click sent before the window is exposed would miss the field. A window that never appears
    // yields null, and the caller's QVERIFY fails.
    if (!QTest::qWaitForWindowExposed(filter))
        return nullptr;
    QTest::mouseClick(field, Qt::LeftButton);
    // The picker is searched for as a descendant of the filter dialog; findChild gives the first
    // match or null.
    return filter->findChild<P*>();
}

QString pdfText(const QString& file)
{
    QProcess pdftotext;
    // Passing "-" as the output file makes pdftotext print the extracted text to standard output,
    // which is read below.
    pdftotext.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    // Waits up to 30 seconds. If the process fails to start or does not finish in that time, an
    // empty string comes back, and every contains check in the caller then fails.
    if (!pdftotext.waitForFinished(30000))
        return {};
    // The CJK font maps some glyphs back to radicals of the same shape (⼈ for 人).
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}
} // namespace

class QueryGuiTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Uses the SQLite backend. When setup fails, errorText becomes the failure message and the
        // run stops here.
        m_fixture = std::make_unique<QueryFixture>(TestDatabase::Backend::Sqlite);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorText()));
    }
    void init()
    {
        // Every test starts with no persons, so the counts it checks come only from its own
        // inserts.
        QVERIFY(QueryFixture::clearPersons());
        // Replaced before each test, so the boxes() and texts() a test reads belong to the object
        // created for that test.
        m_prompt = std::make_unique<ScriptedPrompt>();
    }
    void cleanup() { m_prompt.reset(); }
    void cleanupTestCase() { m_fixture.reset(); }

    void pickerNarrowsAndPicksTheCodeWithItsName();
    void escapeLeavesTheFieldAsItWas();
    void enterWhileReadingPicksWhenTheRowsArrive();
    void pickerNearTheScreenBottomOpensAboveTheField();
    void screenFromFilterToPrintedPdf();
    void failedQueryClearsTheGridAndSaysSo();
    void exportAllWritesEveryRowAndOpensTheFile();
    void doubleClickedPhotoOpensTheViewer();
    void newerQuerySupersedesOlderWhileTheGridShowsBusy();
    void countPastItsLimitSaysMoreThanAndPagesFromTheEnd();

private:
    // Options shared by the screen tests. Export and print are visible, and the detail carries a
    // company name and a worker name with an apostrophe, which the PDF test later looks for.
    // ChooseFile skips any dialog by always answering all.xlsx in the fixture home, which the
    // export test reads back.
    TPersonQueryOptions options()
    {
        TPersonQueryOptions o;
        o.ExportVisible = true;
        o.Detail.PrintVisible = true;
        o.Detail.CompanyName = QStringLiteral("演示检查站");
        o.Detail.WorkerName = QStringLiteral("O'Neil");
        // Captures this, so these options are usable only while the test object and its fixture
        // are alive.
        o.ChooseFile = [this](QWidget*, const QString&) { return m_fixture->database().home().file("all.xlsx"); };
        return o;
    }

    std::unique_ptr<QueryFixture> m_fixture;
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

void QueryGuiTest::pickerNarrowsAndPicksTheCodeWithItsName()
{
    TFrm_FPersonFilter filter;
    auto* nationality = child<QLineEdit>(&filter, "Ed_Nationality");
    auto* picker = clickToPick<TFrm_CodeFilter>(&filter, nationality);
    QVERIFY(picker);
    QTRY_VERIFY(picker->Showing());
    auto* text = child<QLineEdit>(picker, "Ed_QueryFilter");
    // Focus moves to the filter edit on its own. The keys below go to whatever has focus, so
    // waiting here makes sure they land in the edit.
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zg"));
    // Text typed in lower case appears in upper case in the edit.
    QCOMPARE(text->text(), QStringLiteral("ZG"));
    // The rows come from a worker; the typed text narrows them when they arrive.
    QTRY_VERIFY(!picker->Loading());
    auto* grid = child<QTableWidget>(picker, "DBGrid_Code");
    QStringList shown;
    // Collects the first-column codes of the rows that the narrowing left visible.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (!grid->isRowHidden(r))
            shown << grid->item(r, 0)->text();
    QVERIFY(shown.contains(QStringLiteral("CHN")));
    // Down to the grid, onto 中国, Enter picks it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), grid);
    // The loop runs past a match, so the last row whose code is CHN becomes current.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == u"CHN")
            grid->setCurrentCell(r, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!picker->isVisible());
    QVERIFY(picker->Selected());
    QCOMPARE(nationality->text(), QStringLiteral("中国"));
    // The edit shows the name, while the filter keeps the code.
    QCOMPARE(filter.Filter().Nationality, QStringLiteral("CHN"));

    // Clearing the filter text shows the whole list again without a reload.
    QTest::mouseClick(nationality, Qt::LeftButton);
    QTRY_VERIFY(picker->Showing());
    // Checked without waiting: reopening reuses the rows already read, so Loading is false at
    // once.
    QVERIFY(!picker->Loading());
    QVERIFY(grid->rowCount() > 0);
    QCOMPARE(text->text(), QString());
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClicks(text, QStringLiteral("ZZZQ"));
    // No row matches ZZZQ, so Return keeps focus in the edit instead of moving into an empty list.
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), text);
    text->clear();
    // After clear, every row must be visible again, counted one by one against rowCount.
    int visible = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        visible += grid->isRowHidden(r) ? 0 : 1;
    QCOMPARE(visible, grid->rowCount());
}

void QueryGuiTest::escapeLeavesTheFieldAsItWas()
{
    TFrm_LPersonFilter filter;
    auto* region = child<QLineEdit>(&filter, "Ed_Region");
    auto* picker = clickToPick<TFrm_RegionFilter>(&filter, region);
    QVERIFY(picker);
    QTRY_VERIFY(picker->Showing());
    QTest::keyClicks(child<QLineEdit>(picker, "Ed_QueryFilter"), QStringLiteral("110101"));
    // Escape closes the picker with nothing chosen. Both the shown text and the filter's Region
    // stay empty, even though a full code was typed.
    QTest::keyClick(child<QLineEdit>(picker, "Ed_QueryFilter"), Qt::Key_Escape);
    QTRY_VERIFY(!picker->isVisible());
    QVERIFY(!picker->Selected());
    QCOMPARE(region->text(), QString());
    QCOMPARE(filter.Filter().Region, QString());
}

void QueryGuiTest::enterWhileReadingPicksWhenTheRowsArrive()
{
    TFrm_LPersonFilter filter;
    auto* region = child<QLineEdit>(&filter, "Ed_Region");
    auto* picker = clickToPick<TFrm_RegionFilter>(&filter, region);
    QVERIFY(picker);
    // Opening does not wait for the rows: the list says it is reading, the filter has the keys.
    QVERIFY(picker->Showing());
    // Checked without waiting, right after the click, while the rows are still being read.
    QVERIFY(picker->Loading());
    auto* state = child<QLabel>(picker, "Lb_State");
    QVERIFY(state->isVisibleTo(picker));
    QVERIFY(state->text().contains(QStringLiteral("正在读取")));
    // Keys go straight to the filter: waiting for its focus would let the rows in first.
    auto* text = child<QLineEdit>(picker, "Ed_QueryFilter");
    QTest::keyClicks(text, QStringLiteral("310104"));
    QTest::keyClick(text, Qt::Key_Return); // into the list
    QTest::keyClick(text, Qt::Key_Return); // takes the row
    QTRY_VERIFY(!picker->isVisible());
    QVERIFY(picker->Selected());
    // Both Returns were sent before the rows arrived, yet the row for 310104 is taken once they
    // do.
    QCOMPARE(filter.Filter().Region, QStringLiteral("310104"));
    QVERIFY(!region->text().isEmpty());
    // The reading label is hidden once loading has finished.
    QVERIFY(!state->isVisibleTo(picker));
}

void QueryGuiTest::pickerNearTheScreenBottomOpensAboveTheField()
{
    TFrm_LPersonFilter filter;
    auto* region = child<QLineEdit>(&filter, "Ed_Region");
    filter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&filter));
    // The picker must fit inside the screen's available geometry.
    const QRect area = filter.screen()->availableGeometry();
    // The field's bottom edge 10 pixels above the end of the screen.
    filter.move(filter.pos() + QPoint(0, area.bottom() - 10 - region->mapToGlobal(QPoint(0, region->height())).y()));
    // The window can reach its new position only after the event loop runs, so the position is
    // waited for rather than read once.
    QTRY_COMPARE(region->mapToGlobal(QPoint(0, region->height())).y(), area.bottom() - 10);
    auto* picker = clickToPick<TFrm_RegionFilter>(&filter, region);
    QVERIFY(picker);
    QTRY_VERIFY(picker->Showing());
    // The whole picker must lie on screen. The failure message prints its position and size.
    QVERIFY2(area.contains(picker->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                               .arg(picker->x())
                                                               .arg(picker->y())
                                                               .arg(picker->width())
                                                               .arg(picker->height())));
    // QRect::bottom is top + height - 1, hence the + 1. The picker's lower edge lies 2 pixels
    // below the field's top edge, so it opens above the field and overlaps it slightly instead of
    // opening below.
    QCOMPARE(picker->geometry().bottom() + 1, region->mapToGlobal(QPoint(0, 0)).y() + 2);
    // The picker's left edge is 3 pixels left of the field's left edge.
    QCOMPARE(picker->x(), region->mapToGlobal(QPoint(0, 0)).x() - 3);
}

void QueryGuiTest::screenFromFilterToPrintedPdf()
{
    // A name containing HTML-special characters and both kinds of quote. It is given to person 7
    // so the grid, the detail window and the printed report can each be checked to show it
    // literally.
    const QString odd = QStringLiteral("<张&\"三'>");
    for (int i = 0; i < 30; ++i)
        QVERIFY(QueryFixture::addDomestic(
            {{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
             {QStringLiteral("F_Name"), i == 7 ? odd : QStringLiteral("人员%1").arg(i)},
             {QStringLiteral("F_Sex"), QStringLiteral("1")},
             {QStringLiteral("F_Region"), QStringLiteral("110101")},
             {QStringLiteral("F_RegPerson"), QStringLiteral("演示操作员")},
             {QStringLiteral("F_RegTime"), QStringLiteral("2024052009%1").arg(i, 2, 10, QChar(u'0'))}}));
    // Only person 7 gets a photo: a solid red JPEG with type L and flag 0.
    QVERIFY(QueryFixture::insert(QStringLiteral("T_PersonPhoto"),
                                 {{QStringLiteral("F_PersonId"), QueryFixture::personId(7)},
                                  {QStringLiteral("F_PersonType"), QStringLiteral("L")},
                                  {QStringLiteral("F_FLAG"), QStringLiteral("0")},
                                  {QStringLiteral("F_Photo"), solidJpeg(Qt::red)}}));
    const TestHome& home = m_fixture->database().home();
    QFile report(TestHome::sourceDir() + QStringLiteral("/resources/Report/LPersonInfo.html"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The report template is copied from the source tree into the test home, under
    // Report/LPersonInfo.html, so the print step can read it from there.
    home.write(QStringLiteral("Report/LPersonInfo.html"), report.readAll());
    const QString pdf = home.file("sheet.pdf");
    TPersonQueryOptions o = options();
    // Preview writes the sheet to a PDF instead of showing it, so the printed text can be read
    // back with pdfText.
    o.Detail.Preview = [pdf](QTextDocument& sheet, QWidget*) { PersonPrint::WritePdf(sheet, pdf); };
    TFrm_PersonQuery screen(o);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Counted and read off the user-interface thread.
    QTRY_VERIFY(!screen.Busy());
    // 30 rows at 25 per page give 2 pages.
    QCOMPARE(statusText(&screen), QStringLiteral("总记录数 共30条记录 总页数 共2页 当前页 第1页 国内人员信息"));
    auto* grid = child<QTableWidget>(&screen, "SG_LPerson");
    QCOMPARE(grid->rowCount(), 25);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("人员29"));
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Next"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    QCOMPARE(grid->rowCount(), 5);
    QVERIFY(statusText(&screen).contains(QStringLiteral("第2页")));
    // Next on the last page leaves the screen on page 2.
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Next"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    QVERIFY(statusText(&screen).contains(QStringLiteral("第2页")));
    QTest::mouseClick(child<QToolButton>(&screen, "TBt_First"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    QCOMPARE(grid->rowCount(), 25);
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Last"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    // The last page holds positions 26 to 30 of the newest-first list, so its fifth row is the
    // oldest person, 人员0.
    QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("人员0"));

    // The filter: clear the preset upload times, search a name with a quote in it.
    whenShown("Frm_LPersonFilter", [](QWidget* dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, "Btn_Clear"), Qt::LeftButton);
        // Chinese cannot be typed key by key here; the edit takes it as pasted text.
        child<QLineEdit>(dialog, "Ed_Name")->insert(QStringLiteral("\"三'"));
        QTest::mouseClick(child<QPushButton>(dialog, "Btn_Query"), Qt::LeftButton);
    });
    // The callback is registered before this click because the click opens the filter dialog.
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Query"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    // Only the odd name contains the fragment "三', so a single row on a single page remains.
    QCOMPARE(statusText(&screen), QStringLiteral("总记录数 共1条记录 总页数 共1页 当前页 第1页 国内人员信息"));
    QCOMPARE(grid->item(0, 0)->text(), odd);

    // Details, then the printout.
    bool detailSeen = false;
    whenShown("Frm_LPersonDetail", [&](QWidget* detail) {
        detailSeen = true;
        QCOMPARE(child<QLineEdit>(detail, "Ed_Name")->text(), odd);
        // The stored region code 110101 is shown as its name.
        QCOMPARE(child<QLineEdit>(detail, "Ed_Region")->text(), QStringLiteral("北京市东城区"));
        QCOMPARE(child<QLineEdit>(detail, "Ed_IsUpload")->text(), QStringLiteral("未上传"));
        QTest::mouseClick(child<QPushButton>(detail, "Btn_Print"), Qt::LeftButton);
        QTest::keyClick(detail, Qt::Key_Escape);
    });
    // The current cell decides which person Tbt_Ok opens.
    grid->setCurrentCell(0, 0);
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Ok"), Qt::LeftButton);
    // Checked straight after the click, so the detail window must have opened, printed and closed
    // within it.
    QVERIFY(detailSeen);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(odd), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("国内人员信息")));
    QVERIFY(text.contains(QStringLiteral("演示检查站")));
    QVERIFY(text.contains(QStringLiteral("O'Neil")));
    // No message box came up anywhere along this path.
    QCOMPARE(m_prompt->boxes().size(), 0);
}

void QueryGuiTest::failedQueryClearsTheGridAndSaysSo()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
                                           {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")}}));
    TFrm_PersonQuery screen(options());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_VERIFY(!screen.Busy());
    auto* grid = child<QTableWidget>(&screen, "SG_LPerson");
    QCOMPARE(grid->rowCount(), 3);
    // Dropping the view that the domestic query reads makes the next query fail.
    QVERIFY(QueryFixture::dropDomesticView());
    screen.RunQuery(PersonKind::Domestic, {});
    QTRY_VERIFY(!screen.Busy());
    // The view is restored before the checks, so a failing check cannot leave it missing for later
    // tests.
    QVERIFY(QueryFixture::restoreDomesticView());
    // A failed query leaves one empty row instead of the three old ones, and the count drops to
    // zero.
    QCOMPARE(grid->rowCount(), 1);
    QVERIFY(!grid->item(0, 0) || grid->item(0, 0)->text().isEmpty());
    QVERIFY(statusText(&screen).contains(QStringLiteral("共0条记录")));
    // Exactly one prompt is shown, carrying the failure message.
    QCOMPARE(m_prompt->texts(), QStringList{QStringLiteral("查询失败,列表已清空,详见日志")});
}

void QueryGuiTest::exportAllWritesEveryRowAndOpensTheFile()
{
    for (int i = 0; i < 30; ++i)
        QVERIFY(QueryFixture::addDomestic(
            {{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
             {QStringLiteral("F_Name"), QStringLiteral("人员%1").arg(i)},
             {QStringLiteral("F_Nation"), QStringLiteral("01")},
             {QStringLiteral("F_RegTime"), QStringLiteral("2024052009%1").arg(i, 2, 10, QChar(u'0'))}}));
    // While this scope lives, files the screen opens are recorded in launcher.log, which the test
    // checks below.
    RecordingLauncher::Scope launcher;
    TFrm_PersonQuery screen(options());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_VERIFY(!screen.Busy());
    // The action with object name N2 exports every row, not only the 25 on the page.
    auto* export2 = screen.findChild<QAction*>(QStringLiteral("N2"));
    export2->trigger();
    // This is the path that ChooseFile answers in options().
    const QString file = m_fixture->database().home().file("all.xlsx");
    QCOMPARE(launcher.log->opened, QStringList{file});
    using Row = QMap<QString, QString>;
    // Row 1 holds only the title, in column A. Row 2 holds the headers. Rows 3 to 32 hold the 30
    // persons, newest first. Row 33 is empty.
    QCOMPARE(xlsxRow(file, 1), (Row{{"A", "国内人员信息"}}));
    QCOMPARE(xlsxRow(file, 2).value("D"), QStringLiteral("民族"));
    QCOMPARE(xlsxRow(file, 3).value("A"), QStringLiteral("人员29"));
    // Nation code 01 is exported as its name.
    QCOMPARE(xlsxRow(file, 3).value("D"), QStringLiteral("汉族"));
    QCOMPARE(xlsxRow(file, 32).value("A"), QStringLiteral("人员0"));
    QCOMPARE(xlsxRow(file, 33), Row());
}

void QueryGuiTest::doubleClickedPhotoOpensTheViewer()
{
    QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(1)},
                                       {QStringLiteral("F_RegTime"), QStringLiteral("202405200900")}}));
    QVERIFY(QueryFixture::insert(QStringLiteral("T_PersonPhoto"),
                                 {{QStringLiteral("F_PersonId"), QueryFixture::personId(1)},
                                  {QStringLiteral("F_PersonType"), QStringLiteral("L")},
                                  {QStringLiteral("F_FLAG"), QStringLiteral("0")},
                                  {QStringLiteral("F_Photo"), solidJpeg(Qt::red)}}));
    // The default options: the program's own viewer.
    TFrm_LPersonDetail detail(TPersonDetailOptions{});
    detail.PersonId = QueryFixture::personId(1);
    detail.setWindowModality(Qt::ApplicationModal);
    detail.show();
    QVERIFY(QTest::qWaitForWindowExposed(&detail));
    auto* photo = child<QLabel>(&detail, "Img_CardPhoto");
    QTest::mouseDClick(photo, Qt::LeftButton);
    // Current returns the open viewer, or null once it has closed.
    TFrm_ViewPhoto* viewer = TFrm_ViewPhoto::Current();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    const QImage shown = viewer->Source();
    // A red value above 200 at the centre pixel allows for JPEG loss in the solid red photo.
    QVERIFY(qRed(shown.pixel(shown.width() / 2, shown.height() / 2)) > 200);
    // It belongs to the modal detail window, so its buttons are not blocked.
    QCOMPARE(viewer->parentWidget(), &detail);
    viewer->close();
    // Current is cleared only after the close has been processed, hence the wait.
    QTRY_VERIFY(!TFrm_ViewPhoto::Current());
}

void QueryGuiTest::newerQuerySupersedesOlderWhileTheGridShowsBusy()
{
    const QStringList names{QStringLiteral("甲一"), QStringLiteral("乙一"), QStringLiteral("乙二")};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(QueryFixture::addDomestic({{QStringLiteral("F_PersonId"), QueryFixture::personId(i)},
                                           {QStringLiteral("F_Name"), names[i]},
                                           {QStringLiteral("F_RegTime"), QStringLiteral("20240520090%1").arg(i)}}));
    TFrm_PersonQuery screen(options());
    // The worker is a child of the screen and exists before show, so the test can watch pageReady
    // from the opening query on.
    auto* worker = screen.findChild<TPersonQueryWorker*>();
    QVERIFY(worker);
    QList<qint64> domesticCounts;
    // Records the count of every domestic page the worker delivers.
    connect(worker, &TPersonQueryWorker::pageReady, this, [&](const TPersonPage& page) {
        if (page.Kind == PersonKind::Domestic)
            domesticCounts << page.Count;
    });
    screen.show();
    auto* grid = child<QTableWidget>(&screen, "SG_LPerson");
    auto* busy = child<QLabel>(&screen, "Lb_Busy");
    // Checked without waiting: right after show, the opening query is still pending, the busy
    // label is visible and the grid viewport is disabled.
    QVERIFY(screen.Busy());
    QVERIFY(busy->isVisible());
    QVERIFY(!grid->viewport()->isEnabled());

    // Answers arrive through the event loop: the opening query and the first filter are
    // superseded before either can show.
    TPersonFilter first;
    first.Name = QStringLiteral("甲");
    TPersonFilter second;
    second.Name = QStringLiteral("乙");
    screen.RunQuery(PersonKind::Domestic, first);
    screen.RunQuery(PersonKind::Domestic, second);
    QTRY_VERIFY(!screen.Busy());
    // Only one domestic page arrives, the one for the second filter with its 2 matches. The
    // opening query and the 甲 query deliver nothing.
    QCOMPARE(domesticCounts, QList<qint64>{2});
    QCOMPARE(grid->rowCount(), 2);
    // Newest first: 乙二 (registered at …0902) comes before 乙一.
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("乙二"));
    QVERIFY(statusText(&screen).contains(QStringLiteral("共2条记录")));
    QVERIFY(!busy->isVisible());
    QVERIFY(grid->viewport()->isEnabled());

    // While the next query counts, the status line says so instead of the old count.
    screen.RunQuery(PersonKind::Domestic, first);
    // Checked without waiting: the old count is gone and the counting text shows at once.
    QVERIFY(!statusText(&screen).contains(QStringLiteral("共2条记录")));
    QVERIFY(statusText(&screen).contains(QStringLiteral("正在统计")));
    QTRY_VERIFY(statusText(&screen).contains(QStringLiteral("共1条记录")));
    // Once the count is in, no in-progress text remains in the status line.
    QVERIFY(!statusText(&screen).contains(QStringLiteral("正在")));
}

void QueryGuiTest::countPastItsLimitSaysMoreThanAndPagesFromTheEnd()
{
    // 30 rows more than the count limit of 10 000, in one statement.
    QVERIFY(QueryFixture::exec(
        QStringLiteral("INSERT INTO T_LPerson (F_PersonId, F_Name, F_RegTime, F_IsUpload) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10030) "
                       "SELECT 'L' || (100000 + i), '人员' || i, '202405200900', '0' FROM n")));
    TFrm_PersonQuery screen(options());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_VERIFY(!screen.Busy());
    // Without a filter the kept total is exact.
    QCOMPARE(statusText(&screen), QStringLiteral("总记录数 共10030条记录 总页数 共402页 当前页 第1页 国内人员信息"));

    // A name filter that matches every row makes the count stop at its limit. The status then
    // reads "more than 10000" records and "more than 400" pages, since 10000 / 25 = 400.
    TPersonFilter everyone;
    everyone.Name = QStringLiteral("人员");
    screen.RunQuery(PersonKind::Domestic, everyone);
    QTRY_VERIFY(!screen.Busy());
    QCOMPARE(statusText(&screen),
             QStringLiteral("总记录数 共超过10000条记录 总页数 共超过400页 当前页 第1页 国内人员信息"));
    auto* grid = child<QTableWidget>(&screen, "SG_LPerson");
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("人员10030"));
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Last"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    // With the total unknown, the last page is numbered from the end.
    QVERIFY(statusText(&screen).contains(QStringLiteral("当前页 倒数第1页")));
    // 10030 is not a multiple of 25, yet the last page is full, because paging from the end takes
    // the final 25 rows.
    QCOMPARE(grid->rowCount(), 25);
    // The last page ends with 人员1, the first row inserted.
    QCOMPARE(grid->item(24, 0)->text(), QStringLiteral("人员1"));
    QTest::mouseClick(child<QToolButton>(&screen, "Tbt_Previous"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    QVERIFY(statusText(&screen).contains(QStringLiteral("当前页 倒数第2页")));
    // One page earlier holds 人员26 to 人员50, so its last row is 人员26.
    QCOMPARE(grid->item(24, 0)->text(), QStringLiteral("人员26"));
    QTest::mouseClick(child<QToolButton>(&screen, "TBt_First"), Qt::LeftButton);
    QTRY_VERIFY(!screen.Busy());
    QVERIFY(statusText(&screen).contains(QStringLiteral("当前页 第1页")));
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("人员10030"));
}

// QTEST_MAIN creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(QueryGuiTest)
#include "test_querygui.moc"
