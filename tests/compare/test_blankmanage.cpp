/*
 * Exercises the person-list management screen (TFrm_BlankManage) through its named widgets against
 * a real database, once on SQLite and once on Postgres. Before every test, init resets the lists
 * and alarms, pins the clock, writes the person-type file and seeds two entries, A1 and A2. Each
 * test builds a fresh screen under a ScriptedPrompt that records and answers every message box. It
 * then clicks tool buttons or types into fields, and checks the recorded prompt texts and the rows
 * CompareFixture reads back. The two subclasses differ only in the backend they hand to the base
 * class, and main runs both.
 */
#include "BlankManage.h"
#include "CompareFixture.h"
#include "FocusKeys.h"
#include "Gbk.h"
#include "IDCardCheck.h"
#include "ScriptedPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {
// Card number of seeded entry A1, ending in an upper-case X; tests use it as the number that is
// already on the list.
const QString Listed = QStringLiteral("11010119900307123X");

// Finds a descendant widget by object name; on a miss it logs the name and returns null, so the
// failing lookup is named in the output.
template <typename T> T* child(QWidget* parent, const char* name)
{
    auto* widget = parent->findChild<T*>(QLatin1String(name));
    if (!widget)
        qWarning("no %s", name);
    return widget;
}
} // namespace

// "重点人员管理" on real databases, driven through its widgets; one subclass per backend.
class BlankManageTest : public QObject
{
    Q_OBJECT

public:
    // The backend is only stored here; the database fixture is built later, in initTestCase.
    explicit BlankManageTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void browseListsNewestChangeFirst();
    void saveChecks_data();
    void saveChecks();
    void addStoresUpperCaseNumberAndRegionCodes();
    void editKeepsItsOwnNumber();
    void searchThroughTheQueryDialog();
    void deleteAsksFirst();
    void importButtonFollowsS0040();
    void regionsComeFromThePicker();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void savedNumberFindsRegistrationsOnFile_data();
    void savedNumberFindsRegistrationsOnFile();

private:
    // Every toolbar action in these tests is a left click on a QToolButton found by its object
    // name.
    void click(QWidget* screen, const char* name)
    {
        QTest::mouseClick(child<QToolButton>(screen, name), Qt::LeftButton);
    }
    void fillValid(QWidget* screen, const QString& number);

    TestDatabase::Backend m_backend;
    // Owned for the whole run of one backend class: created in initTestCase and released in
    // cleanupTestCase.
    std::unique_ptr<CompareFixture> m_f;
};

void BlankManageTest::initTestCase()
{
    // Built once per backend class; if the database is not ready, QVERIFY2 fails the class with
    // the fixture's own error text.
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
}

void BlankManageTest::init()
{
    // init runs before every test function and every data row, so each starts from the same two
    // entries, with no alarms and a fixed clock.
    CompareFixture::clearListsAndAlarms();
    CompareFixture::setNow(CompareFixture::Now);
    // Two categories, GBK-encoded with CRLF line ends; addStoresUpperCaseNumberAndRegionCodes
    // later looks for a third one in this file.
    m_f->home().write(QStringLiteral("Config/PersonType.txt"), Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n")));
    // Reset before each test because importButtonFollowsS0040 changes it.
    DM_Config->S0040 = QStringLiteral("YYY");
    // A1 (甲, sex "9") was changed on 2024-05-18 and A2 (乙, sex "2") a day later. Because the list
    // shows the newest change first, A2 is row 0 and A1 is row 1, which later row indices rely on.
    QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_Sex,F_Region,F_RYLB,"
                                                "F_AddTime,F_OperTime) VALUES(?,?,?,?,?,?,?,?)"),
                                 {"A1", "甲", Listed, "9", "110101", "涉稳人员", "20240518080000", "20240518080000"}));
    QVERIFY(CompareFixture::exec(
        QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_Sex,F_Region,F_RYLB,"
                       "F_AddTime,F_OperTime) VALUES(?,?,?,?,?,?,?,?)"),
        {"A2", "乙", "110101199003071234", "2", "110101", "涉毒人员", "20240519080000", "20240519080000"}));
}

void BlankManageTest::cleanupTestCase()
{
    // Drops the fixture at the end of the class, so the other backend's class builds its own.
    m_f.reset();
}

// Fills every required field with values that pass the save checks; "新类别" is not in the seeded
// person-type file.
void BlankManageTest::fillValid(QWidget* screen, const QString& number)
{
    child<QComboBox>(screen, "Cb_PersonType")->setCurrentText(QStringLiteral("新类别"));
    child<QLineEdit>(screen, "Ed_Name")->setText(QStringLiteral("丙"));
    child<QLineEdit>(screen, "Ed_IDCard")->setText(number);
    child<QRadioButton>(screen, "Rbt_Nv")->setChecked(true);
}

// Row 0 is A2 because its F_OperTime is later. Columns 1, 3 and 5 give name, sex shown as 女 for
// "2", and the time reformatted with dashes and colons. On opening, the first row's details fill
// read-only fields and Save stays disabled.
void BlankManageTest::browseListsNewestChangeFirst()
{
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    auto* grid = child<QTableWidget>(&screen, "DBGrid_Info");
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(0, 1)->text() + grid->item(0, 3)->text() + grid->item(0, 5)->text(),
             QStringLiteral("乙女2024-05-19 08:00:00"));
    QCOMPARE(child<QLabel>(&screen, "Sb_Status")->text(), QStringLiteral("共查询到本地临控人员【2】条"));
    QCOMPARE(child<QLineEdit>(&screen, "Ed_Name")->text(), QStringLiteral("乙"));
    QVERIFY(child<QLineEdit>(&screen, "Ed_Name")->isReadOnly());
    QVERIFY(!child<QComboBox>(&screen, "Cb_PersonType")->isEnabled());
    QVERIFY(!child<QToolButton>(&screen, "Tbt_Save")->isEnabled());
    // An entry of sex "9" checks neither radio.
    grid->setCurrentCell(1, 0);
    QCOMPARE(child<QLineEdit>(&screen, "Ed_Name")->text(), QStringLiteral("甲"));
    QVERIFY(!child<QRadioButton>(&screen, "Rbt_Nan")->isChecked());
    QVERIFY(!child<QRadioButton>(&screen, "Rbt_Nv")->isChecked());
    // The region field is filled from A1's code "110101"; only its being non-empty is checked.
    QVERIFY(!child<QLineEdit>(&screen, "Ed_Region")->text().isEmpty());
}

// Each row gives one input set and the first prompt expected from Save. "no name" uses a single
// space, so a blank name counts as empty. The two "listed" rows show that the duplicate check
// ignores the case of the final x.
void BlankManageTest::saveChecks_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("sex");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no category") << ""
                                 << "丙"
                                 << "110101199003071242" << true << "【人员类别】不能为空";
    QTest::newRow("no name") << "新类别"
                             << " "
                             << "110101199003071242" << true << "【姓名】不能为空";
    QTest::newRow("no number") << "新类别"
                               << "丙"
                               << "" << true << "【身份证号】不能为空";
    QTest::newRow("17 characters") << "新类别"
                                   << "丙"
                                   << "11010119900307124" << true << "【身份证号】长度不正确,必须是15或18位";
    QTest::newRow("listed, lower x") << "新类别"
                                     << "丙"
                                     << "11010119900307123x" << true << "【身份证号】已存在,不能重复添加";
    QTest::newRow("listed, upper X") << "新类别"
                                     << "丙" << Listed << true << "【身份证号】已存在,不能重复添加";
    QTest::newRow("no sex") << "新类别"
                            << "丙"
                            << "110101199003071242" << false << "【性别】必须选择!";
    QTest::newRow("fine") << "新类别"
                          << "丙"
                          << "110101199003071242" << true << "保存人员信息成功";
}

// Only the first prompt is compared. Success returns the screen to Browse and adds a third row;
// any refusal keeps Add mode and leaves the two seeded rows.
void BlankManageTest::saveChecks()
{
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(bool, sex);
    QFETCH(QString, refusal);
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    click(&screen, "Tbt_Add");
    QCOMPARE(screen.mode(), TFrm_BlankManage::Mode::Add);
    child<QComboBox>(&screen, "Cb_PersonType")->setCurrentText(category);
    child<QLineEdit>(&screen, "Ed_Name")->setText(name);
    child<QLineEdit>(&screen, "Ed_IDCard")->setText(number);
    if (sex)
        child<QRadioButton>(&screen, "Rbt_Nan")->setChecked(true);
    click(&screen, "Tbt_Save");
    QCOMPARE(prompt.texts().value(0), refusal);
    // Only the success message counts as a save.
    const bool saved = refusal == QStringLiteral("保存人员信息成功");
    QCOMPARE(screen.mode(), saved ? TFrm_BlankManage::Mode::Browse : TFrm_BlankManage::Mode::Add);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), saved ? 3 : 2);
}

// The number is typed with a lower-case x, yet it is looked up with an upper-case X. Male is
// checked first, yet the stored sex is "2" because leaving the number field overrode it. The
// stored region, 110101, equals the number's first six characters. The ID is the terminal number,
// today's date and the sequence 0000001.
void BlankManageTest::addStoresUpperCaseNumberAndRegionCodes()
{
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    click(&screen, "Tbt_Add");
    fillValid(&screen, QStringLiteral("11010119850307118x"));
    child<QRadioButton>(&screen, "Rbt_Nan")->setChecked(true);
    // Leaving the number sets the sex from it and fills the household fields where they are empty.
    auto* number = child<QLineEdit>(&screen, "Ed_IDCard");
    // Keyboard focus only moves in an active window, so the test waits for activation before
    // tabbing out of the number.
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Tab);
    QVERIFY(child<QRadioButton>(&screen, "Rbt_Nv")->isChecked());
    QVERIFY(!child<QLineEdit>(&screen, "Ed_Region")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(&screen, "Ed_RegionAddress")->text(), child<QLineEdit>(&screen, "Ed_Region")->text());
    click(&screen, "Tbt_Save");
    // Exactly one prompt: the tab-out filled everything the save needed.
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("保存人员信息成功")});
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ID || '|' || F_Sex || '|' || F_Region || '|' || F_RYLB "
                                                  "FROM T_LKRY_JBXX WHERE F_CardNum=?"),
                                   {QStringLiteral("11010119850307118X")}),
             m_f->terminalNum() + CompareFixture::Today + QStringLiteral("0000001|2|110101|新类别"));
    // The new category reaches the file and the list.
    QVERIFY(Gbk::decode(m_f->home().read(QStringLiteral("Config/PersonType.txt"))).contains(QStringLiteral("新类别")));
    // The new entry is now the newest change, so it takes row 0.
    QCOMPARE(child<QTableWidget>(&screen, "DBGrid_Info")->item(0, 1)->text(), QStringLiteral("丙"));
}

// Editing A1 keeps its own number, which would otherwise be refused as already listed. Only the
// sex check fires, because sex "9" left both radios unchecked. After 男 is chosen, "1" is stored.
void BlankManageTest::editKeepsItsOwnNumber()
{
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    child<QTableWidget>(&screen, "DBGrid_Info")->setCurrentCell(1, 0); // 甲, sex "9"
    click(&screen, "Tbt_Edit");
    child<QLineEdit>(&screen, "Ed_Name")->setText(QStringLiteral("甲改"));
    click(&screen, "Tbt_Save");
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("【性别】必须选择!")});
    child<QRadioButton>(&screen, "Rbt_Nan")->setChecked(true);
    // Cleared so that the second save's prompt is compared on its own.
    prompt.clear();
    click(&screen, "Tbt_Save");
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("修改人员信息成功")});
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Name || F_Sex FROM T_LKRY_JBXX WHERE F_ID='A1'")),
             QStringLiteral("甲改1"));
}

// The partial number "123x" matches only A1's number, whatever the case of the x, and the end date
// of 2024-05-18 also excludes A2. One row remains, and the status label counts it.
void BlankManageTest::searchThroughTheQueryDialog()
{
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    // The timer is armed before the click, so it runs once the event loop turns with the query
    // dialog open, then fills and submits it.
    QTimer::singleShot(0, &screen, [&screen] {
        auto* dialog = screen.findChild<QDialog*>(QStringLiteral("Frm_QueryBlank"));
        dialog->findChild<QLineEdit*>(QStringLiteral("Ed_CardNum"))->setText(QStringLiteral("123x"));
        dialog->findChild<QLineEdit*>(QStringLiteral("MEd_EndDate"))->setText(QStringLiteral("2024-05-18"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Btn_Query")), Qt::LeftButton);
    });
    click(&screen, "Tbt_Query");
    QCOMPARE(child<QTableWidget>(&screen, "DBGrid_Info")->rowCount(), 1);
    QCOMPARE(child<QLabel>(&screen, "Sb_Status")->text(), QStringLiteral("共查询到本地临控人员【1】条"));
}

// With no row chosen, the current row is row 0 (A2). A "no" answer leaves both rows; a "yes"
// deletes A2. Both confirmations are recorded, and only A1 remains.
void BlankManageTest::deleteAsksFirst()
{
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    prompt.answer(false);
    click(&screen, "Tbt_Delete");
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), 2);
    prompt.answer(true);
    click(&screen, "Tbt_Delete");
    QCOMPARE(prompt.texts(),
             (QStringList{QStringLiteral("确认删除该人员信息？"), QStringLiteral("确认删除该人员信息？")}));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), QStringLiteral("A1"));
    QCOMPARE(child<QTableWidget>(&screen, "DBGrid_Info")->rowCount(), 1);
}

// The import button's visibility is read from S0040 when a screen is built, so the value is set
// before constructing each screen.
void BlankManageTest::importButtonFollowsS0040()
{
    ScriptedPrompt prompt;
    DM_Config->S0040 = QStringLiteral("YNY");
    TFrm_BlankManage hidden;
    hidden.show();
    QVERIFY(!child<QToolButton>(&hidden, "Tbt_ImportExcel")->isVisible());
    DM_Config->S0040 = QStringLiteral("NYN");
    TFrm_BlankManage shown;
    shown.show();
    QVERIFY(child<QToolButton>(&shown, "Tbt_ImportExcel")->isVisible());
}

// The region picker is a child widget that exists from the start. In Browse mode a click on a
// region field does not open it; in Add mode each region field opens it, and typing a code and
// pressing Return twice fills the field with a name.
void BlankManageTest::regionsComeFromThePicker()
{
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    screen.show();
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    auto* picker = screen.findChild<QWidget*>(QStringLiteral("Frm_RegionFilter"));
    QVERIFY(picker);
    // Browsing: a region field opens nothing.
    auto* nowRegion = child<QLineEdit>(&screen, "Ed_NowRegion");
    QTest::mouseClick(nowRegion, Qt::LeftButton);
    QVERIFY(!picker->isVisible());

    click(&screen, "Tbt_Add");
    fillValid(&screen, QStringLiteral("110101199003071242"));
    for (const char* name : {"Ed_Region", "Ed_NowRegion"}) {
        auto* field = child<QLineEdit>(&screen, name);
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(picker->isVisible());
        auto* filter = picker->findChild<QLineEdit*>(QStringLiteral("Ed_QueryFilter"));
        QTRY_COMPARE(QApplication::focusWidget(), filter);
        // FocusKeys sends keys to whichever widget has focus, which is why the test first waits
        // for the picker's filter to take focus.
        FocusKeys::type(name == QByteArray("Ed_Region") ? QStringLiteral("110101") : QStringLiteral("310104"));
        FocusKeys::press(Qt::Key_Return);  // into the list
        FocusKeys::press(Qt::Key_Return);  // takes the row
        QTRY_VERIFY(!picker->isVisible()); // the rows may still have been on their way
        QVERIFY(!field->text().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
    // The field shows the name the configuration gives for the code, not the code itself.
    QCOMPARE(nowRegion->text(), DM_Config->Func_GetRegionNameById(QStringLiteral("310104")));
    click(&screen, "Tbt_Save");
    QCOMPARE(prompt.texts(), QStringList{QStringLiteral("保存人员信息成功")});
    // The codes came with the names from the picker.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Region || '|' || F_NowRegion FROM T_LKRY_JBXX "
                                                  "WHERE F_CardNum='110101199003071242'")),
             QStringLiteral("110101|310104"));
}

// The answer is carried as an int so that it fits a data column. Yes overwrites A1's name and
// imports both rows; No keeps 甲 and imports only the new person; Cancel imports nothing.
void BlankManageTest::overwriteQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name"); // of the listed person afterwards
    QTest::addColumn<bool>("imported");
    QTest::newRow("Yes: overwrite") << int(PromptSink::Answer::Yes) << QStringLiteral("甲新") << true;
    QTest::newRow("No: keep") << int(PromptSink::Answer::No) << QStringLiteral("甲") << true;
    QTest::newRow("Cancel: no import") << int(PromptSink::Answer::Cancel) << QStringLiteral("甲") << false;
}

void BlankManageTest::overwriteQuestion()
{
    QFETCH(int, answer);
    QFETCH(QString, name);
    QFETCH(bool, imported);
    // The listed person again, and a new one (numbers that pass the national check).
    const QString listed =
        QStringLiteral("11010119900307123") + TIDCardCheck::CheckCharOf(QStringLiteral("11010119900307123"));
    const QString fresh =
        QStringLiteral("11010119900307124") + TIDCardCheck::CheckCharOf(QStringLiteral("11010119900307124"));
    QVERIFY(CompareFixture::exec(QStringLiteral("UPDATE T_LKRY_JBXX SET F_CardNum=? WHERE F_ID='A1'"), {listed}));
    // The header names the columns in order; the two rows are a duplicate of A1 and a new person,
    // with empty address, situation and remark fields.
    m_f->home().write(QStringLiteral("import.csv"),
                      QStringLiteral("人员类别,姓名,性别,身份证号码,户籍地址,现住地址,情况,备注\n"
                                     "涉稳人员,甲新,男,%1,,,,\n涉毒人员,丁,女,%2,,,,\n")
                          .arg(listed, fresh)
                          .toUtf8());
    ScriptedPrompt prompt;
    TFrm_BlankManage screen;
    // The file chooser is replaced so that the import reads the fixture's CSV without opening a
    // dialog.
    screen.SetFileChooser([this](QWidget*) { return m_f->home().file(QStringLiteral("import.csv")); });
    screen.show();
    prompt.answer(PromptSink::Answer(answer));
    click(&screen, "Tbt_ImportExcel");
    // The first box must be the overwrite question, with its caption, and it must carry the
    // scripted answer as its choice.
    QVERIFY(!prompt.boxes().isEmpty());
    const ScriptedPrompt::Box question = prompt.boxes().first();
    QCOMPARE(question.text, QStringLiteral("重复【身份证号】是否覆盖现有数据?"));
    QCOMPARE(question.caption, QStringLiteral("提示"));
    QCOMPARE(int(question.choice), answer);
    // Cancel ends at the question; Yes and No import and report.
    QCOMPARE(prompt.boxes().size(), imported ? 2 : 1);
    if (imported)
        QVERIFY2(prompt.texts().last().contains(answer == int(PromptSink::Answer::Yes)
                                                    ? QStringLiteral("导入成功【2】条")
                                                    : QStringLiteral("导入成功【1】条")),
                 qPrintable(prompt.texts().last()));
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Name FROM T_LKRY_JBXX WHERE F_ID='A1'")), name);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX")), imported ? 3 : 2);
}

// Q_OBJECT gives each subclass its own meta-object, so each backend runs as a separate test class.
class SqliteBlankManage : public BlankManageTest
{
    Q_OBJECT
public:
    SqliteBlankManage() : BlankManageTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresBlankManage : public BlankManageTest
{
    Q_OBJECT
public:
    PostgresBlankManage() : BlankManageTest(TestDatabase::Backend::Postgres) {}
};

// R1's registration number equals "passed" and R2's equals Listed. Adding or changing to "passed"
// raises one alarm; another number raises none. Keeping A1's number raises none even though R2
// matches it.
void BlankManageTest::savedNumberFindsRegistrationsOnFile_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("number"); // typed into the screen
    QTest::addColumn<int>("alarms");
    const QString passed = QStringLiteral("110101198501010016");
    QTest::newRow("new entry with a registered number") << true << passed << 1;
    QTest::newRow("new entry with another number") << true << QStringLiteral("110101198501010024") << 0;
    QTest::newRow("number changed to a registered one") << false << passed << 1;
    // 甲's registration passed before: a change that keeps the number leaves who matches as it was.
    QTest::newRow("number kept") << false << Listed << 0;
}

// Saving an entry compares the registrations on file with its number off the screen's thread;
// the alarm waits for the gate that registered the person.
void BlankManageTest::savedNumberFindsRegistrationsOnFile()
{
    QFETCH(bool, adding);
    QFETCH(QString, number);
    // Two registrations at gate GATE07, neither uploaded.
    for (const auto& [id, cardNum] : {std::pair{"R1", "110101198501010016"}, std::pair{"R2", "11010119900307123X"}})
        QVERIFY(CompareFixture::exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId,F_Name,F_CardNum,F_RegTime,"
                                                    "F_TerminalNum,F_IsUpload) VALUES(?,'旅客',?,'202405100815',"
                                                    "'GATE07','0')"),
                                     {QString::fromLatin1(id), QString::fromLatin1(cardNum)}));
    ScriptedPrompt prompt;
    {
        TFrm_BlankManage screen;
        screen.show();
        if (adding) {
            click(&screen, "Tbt_Add");
            fillValid(&screen, number);
        } else {
            child<QTableWidget>(&screen, "DBGrid_Info")->setCurrentCell(1, 0); // 甲
            click(&screen, "Tbt_Edit");
            child<QLineEdit>(&screen, "Ed_IDCard")->setText(number);
            child<QRadioButton>(&screen, "Rbt_Nan")->setChecked(true);
        }
        click(&screen, "Tbt_Save");
        QCOMPARE(prompt.texts().size(), 1);
        QVERIFY(prompt.texts().first().endsWith(QStringLiteral("人员信息成功")));
    } // the screen waits for its comparison as it goes
    QFETCH(int, alarms);
    // The alarm must name R1, type '03', found by 'H', at GATE07. The second count shows that no
    // other alarm was written.
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_PersonId='R1' AND "
                                                  "F_AlarmType='03' AND F_FoundBy='H' AND F_TerminalNum='GATE07'")),
             alarms);
    QCOMPARE(CompareFixture::count(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo")), alarms);
}

// One QApplication serves both backend classes, which runOnBothBackends runs in turn.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return runOnBothBackends<SqliteBlankManage, PostgresBlankManage>(argc, argv);
}

#include "test_blankmanage.moc"
