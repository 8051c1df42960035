/*
 * Exercises TBlankOper, the local control list store, against a live database. It covers new ids
 * built from the terminal number, the day and a seven-digit counter, and adding, changing,
 * deleting and looking up entries in T_LKRY_JBXX with their add and change stamps. It also covers
 * logging of a failed insert, the person-type list kept in Config/PersonType.txt, the filtered
 * paged query and the taken-number check. One CompareFixture is built per backend in initTestCase
 * and shared by every slot. init puts rows, clock, log file and person-type file back before each
 * slot, so no slot depends on another having run.
 */
#include "BlankOper.h"
#include "CompareFixture.h"
#include "Gbk.h"
#include "TestLog.h"

#include <QFile>
#include <QGuiApplication>

// Lets QTest::addColumn and QFETCH carry TBlankFilter values in the data table of
// searchBindsEveryCondition.
Q_DECLARE_METATYPE(TBlankFilter)

namespace {
// Must be the day of CompareFixture::Now, which init sets as the clock: the expected ids and the
// add stamp checked in addModifyDeleteAndLookUp are built on it.
const QString Day = QStringLiteral("20240520");

// Only the id and card number vary between calls, so a refused insert can be traced to one of
// those two. Region takes the number's first six characters.
TBlankInfo entry(const QString& id, const QString& cardNum)
{
    TBlankInfo info;
    info.ID = id;
    info.Name = QStringLiteral("临控甲");
    info.CardNum = cardNum;
    info.Nation = QStringLiteral("01");
    info.Sex = QStringLiteral("1");
    info.Region = cardNum.left(6);
    info.RegionAddress = QStringLiteral("北京市东城区某街1号");
    info.NowRegion = QStringLiteral("110105");
    info.NowAddress = QStringLiteral("北京市朝阳区某路2号");
    info.RYLB = QStringLiteral("涉稳人员");
    info.AQJJ = QStringLiteral("多次聚集上访");
    info.Note = QStringLiteral("备注");
    return info;
}
} // namespace

// The local control list's store on real databases; one subclass per backend.
class BlankOperTest : public QObject
{
    Q_OBJECT

public:
    explicit BlankOperTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nextBlankId_data();
    void nextBlankId();
    void firstEntryOfTheDayAndTheNext();
    void addModifyDeleteAndLookUp();
    void failedInsertIsLogged();
    void personTypesFromFileWithoutDoubles();
    void missingPersonTypeFileMakesItUnready();
    void searchBindsEveryCondition_data();
    void searchBindsEveryCondition();
    void takenNumberIsComparedUpperCased();

private:
    // Expected id stem: terminal number followed by Day; Func_GetNewBlankId appends a seven-digit
    // counter to it.
    QString prefix() const { return m_f->terminalNum() + Day; }

    TestDatabase::Backend m_backend;
    // Created in initTestCase and released in cleanupTestCase, so one database setup serves all
    // slots of a backend.
    std::unique_ptr<CompareFixture> m_f;
};

void BlankOperTest::initTestCase()
{
    m_f = std::make_unique<CompareFixture>(m_backend);
    QVERIFY2(m_f->isReady(), qPrintable(m_f->errorText()));
}

void BlankOperTest::init()
{
    CompareFixture::clearListsAndAlarms();
    // The modify case moves the clock forward; this puts it back before the next slot.
    CompareFixture::setNow(CompareFixture::Now);
    // With the log removed, todaysLog shows only lines written by the current slot.
    QFile::remove(TFileOper::LogFilePath());
    // Rewritten each time because one slot deletes the file and another saves over it. The blank
    // line and the padded third type let personTypesFromFileWithoutDoubles see how loading treats
    // them.
    m_f->home().write(QStringLiteral("Config/PersonType.txt"),
                      Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n\r\n 重点人员 \r\n")));
}

void BlankOperTest::cleanupTestCase()
{
    m_f.reset();
}

void BlankOperTest::nextBlankId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("next");
    // A 21-character stem: a 13-character terminal number and the day. NextBlankId raises the
    // trailing counter by one and keeps its zero padding, so 0000099 gives 0000100, while 9999999
    // grows to eight digits, 10000000, rather than wrapping. A counter with a non-digit, or no
    // counter at all, yields an empty string.
    const QString p = QStringLiteral("JCZ000000000020240520");
    QTest::newRow("plain") << p + "0000001" << p + "0000002";
    QTest::newRow("carry") << p + "0000099" << p + "0000100";
    QTest::newRow("beyond seven digits") << p + "9999999" << p + "10000000";
    QTest::newRow("counter not digits") << p + "00000A1"
                                        << "";
    QTest::newRow("no counter") << p << "";
}

void BlankOperTest::nextBlankId()
{
    QFETCH(QString, id);
    QTEST(TBlankOper::NextBlankId(id), "next");
}

void BlankOperTest::firstEntryOfTheDayAndTheNext()
{
    TBlankOper oper;
    // With no rows for this terminal and day, the counter starts at 0000001.
    QCOMPARE(oper.Func_GetNewBlankId(), prefix() + QStringLiteral("0000001"));
    // Higher counters of an earlier day and of another terminal take no part.
    QVERIFY(CompareFixture::addLocal(m_f->terminalNum() + QStringLiteral("202405190000042"),
                                     QStringLiteral("110101199003071234")));
    QVERIFY(CompareFixture::addLocal(QStringLiteral("JCZ9999999999") + Day + QStringLiteral("0000077"),
                                     QStringLiteral("110101199003071242")));
    // Still 0000001 after the earlier call: asking for an id reserves nothing. The counter comes
    // from rows already stored for this terminal and day, as the next id shows once the entry is
    // added.
    const QString first = oper.Func_GetNewBlankId();
    QCOMPARE(first, prefix() + QStringLiteral("0000001"));
    QVERIFY(oper.Func_AddBlankInfo(entry(first, QStringLiteral("110101199003071250"))));
    QCOMPARE(oper.Func_GetNewBlankId(), prefix() + QStringLiteral("0000002"));
}

void BlankOperTest::addModifyDeleteAndLookUp()
{
    TBlankOper oper;
    // Ready only because init wrote the person-type file; missingPersonTypeFileMakesItUnready
    // shows the other case.
    QVERIFY(oper.IsReady());
    const QString id = oper.Func_GetNewBlankId();
    QVERIFY(oper.Func_AddBlankInfo(entry(id, QStringLiteral("11010119900307123X"))));
    SqlCall call;
    QVERIFY(call.exec(QStringLiteral("SELECT F_Name,F_CardNum,F_RYLB,F_AQJJ,F_NowRegion,F_AddTime,F_AddPerson,"
                                     "F_OperTime,F_OperPerson FROM T_LKRY_JBXX WHERE F_ID=?"),
                      {id}));
    // Columns in SELECT order: 0 name, 2 category, 4 current region, 5 and 6 add time and person,
    // 7 and 8 change time and person. A new entry gets the same clock time and user in both pairs.
    QVERIFY(call.next());
    QCOMPARE(call.text(0), QStringLiteral("临控甲"));
    QCOMPARE(call.text(2), QStringLiteral("涉稳人员"));
    QCOMPARE(call.text(4), QStringLiteral("110105"));
    QCOMPARE(call.text(5) + call.text(6), QStringLiteral("20240520093015操作员甲"));
    QCOMPARE(call.text(7) + call.text(8), QStringLiteral("20240520093015操作员甲"));

    QString found;
    QVERIFY(oper.Func_GetIdByCardNum(QStringLiteral("11010119900307123X"), found));
    QCOMPARE(found, id);
    // The look-up compares the text exactly.
    QVERIFY(!oper.Func_GetIdByCardNum(QStringLiteral("11010119900307123x"), found));

    // Clock and user are switched for the change only. The user is set back at once because init
    // does not reset it, and later slots expect the first user in their add stamps.
    CompareFixture::setNow(QDateTime(QDate(2024, 5, 21), QTime(8, 0, 0)));
    DM_Config->CurrentUser.UserName = QStringLiteral("操作员乙");
    TBlankInfo changed = entry(id, QStringLiteral("11010119900307123X"));
    changed.Name = QStringLiteral("临控乙");
    QVERIFY(oper.Func_ModifyBlankInfo(changed));
    DM_Config->CurrentUser.UserName = QStringLiteral("操作员甲");
    // A change leaves the add stamp as it was and writes the new clock time and user into the
    // change stamp.
    QCOMPARE(CompareFixture::value(QStringLiteral("SELECT F_Name || '|' || F_AddTime || '|' || F_AddPerson || '|' || "
                                                  "F_OperTime || '|' || F_OperPerson FROM T_LKRY_JBXX WHERE F_ID=?"),
                                   {id}),
             QStringLiteral("临控乙|20240520093015|操作员甲|20240521080000|操作员乙"));

    QVERIFY(oper.Func_DeleteBlankInfo(id));
    QVERIFY(!oper.Func_GetIdByCardNum(QStringLiteral("11010119900307123X"), found));
    // A run of successful calls writes nothing to the log.
    QCOMPARE(todaysLog(), QString());
}

void BlankOperTest::failedInsertIsLogged()
{
    TBlankOper oper;
    const QString id = oper.Func_GetNewBlankId();
    QVERIFY(oper.Func_AddBlankInfo(entry(id, QStringLiteral("110101199003071234"))));
    // Same id with another card number, so only the id collides. The call returns false and writes
    // a log line naming the method.
    QVERIFY(!oper.Func_AddBlankInfo(entry(id, QStringLiteral("110101199003071242"))));
    QVERIFY(todaysLog().contains(QStringLiteral("添加临控人员信息失败,错误TBlankOper->Func_AddBlankInfo中错误:")));
}

void BlankOperTest::personTypesFromFileWithoutDoubles()
{
    TBlankOper oper;
    // Loading drops the blank line, keeps the spaces around the third type and keeps file order.
    QCOMPARE(oper.PersonTypes, (QStringList{"涉稳人员", "涉毒人员", " 重点人员 "}));
    QCOMPARE(oper.PersonTypeCount, 3);
    // The duplicate check compares trimmed text. The first two calls match stored types and are
    // ignored, so only the third raises the count from 3 to 4.
    oper.Func_AddPersonType(QStringLiteral("重点人员"));
    oper.Func_AddPersonType(QStringLiteral(" 涉毒人员"));
    oper.Func_AddPersonType(QStringLiteral("刑满释放人员"));
    QCOMPARE(oper.PersonTypeCount, 4);
    QVERIFY(oper.Func_SavePersonTypes());
    // Saved in GBK with CRLF after each type, and the stored padding is kept as loaded.
    QCOMPARE(m_f->home().read(QStringLiteral("Config/PersonType.txt")),
             Gbk::encode(QStringLiteral("涉稳人员\r\n涉毒人员\r\n 重点人员 \r\n刑满释放人员\r\n")));
}

void BlankOperTest::missingPersonTypeFileMakesItUnready()
{
    QVERIFY(QFile::remove(m_f->home().file(QStringLiteral("Config/PersonType.txt"))));
    TBlankOper oper;
    // Without the file the store reports not ready, and its error text names the file.
    QVERIFY(!oper.IsReady());
    QVERIFY(oper.ErrorText().contains(QStringLiteral("Config/PersonType.txt")));
}

void BlankOperTest::searchBindsEveryCondition_data()
{
    QTest::addColumn<TBlankFilter>("filter");
    QTest::addColumn<QStringList>("names");
    const auto on = [](int day) { return QDate(2024, 5, day); };
    // Filter fields in order: category, name, card number, sex, from-date, to-date. The three rows
    // differ in category, sex and change time; with no condition they come newest change first.
    QTest::newRow("all, newest change first") << TBlankFilter{} << QStringList{"丙", "乙'", "甲"};
    // A lone quote matches only the name that contains it, so the text reaches the query as a
    // bound value.
    QTest::newRow("quote in the name") << TBlankFilter{{}, QStringLiteral("'"), {}, {}, {}, {}} << QStringList{"乙'"};
    // Category matches on part of the text: both entries whose category contains it.
    QTest::newRow("category part") << TBlankFilter{QStringLiteral("涉稳"), {}, {}, {}, {}, {}}
                                   << QStringList{"乙'", "甲"};
    // A lower-case x still finds the entry stored with upper-case X.
    QTest::newRow("number part, lower x")
        << TBlankFilter{{}, {}, QStringLiteral("123x"), {}, {}, {}} << QStringList{"甲"};
    QTest::newRow("women") << TBlankFilter{{}, {}, {}, QStringLiteral("2"), {}, {}} << QStringList{"丙"};
    // The second row changed in the last second of the to-date's day and is still kept, so the
    // bound covers that whole day.
    QTest::newRow("to-date keeps the whole day")
        << TBlankFilter{{}, {}, {}, {}, {}, on(19)} << QStringList{"乙'", "甲"};
    // The third row changed at the midnight that starts the from-date, and it is the only one
    // kept.
    QTest::newRow("from-date") << TBlankFilter{{}, {}, {}, {}, on(20), {}} << QStringList{"丙"};
}

void BlankOperTest::searchBindsEveryCondition()
{
    QFETCH(TBlankFilter, filter);
    QFETCH(QStringList, names);
    const QString insert =
        QStringLiteral("INSERT INTO T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_Sex,F_RYLB,F_AddTime,F_OperTime)"
                       " VALUES(?,?,?,?,?,?,?)");
    QVERIFY(CompareFixture::exec(
        insert, {"A1", "甲", "11010119900307123X", "1", "涉稳人员", "20240518080000", "20240518080000"}));
    QVERIFY(CompareFixture::exec(
        insert, {"A2", "乙'", "110101199003071234", "1", "涉稳人员", "20240519235959", "20240519235959"}));
    QVERIFY(CompareFixture::exec(
        insert, {"A3", "丙", "110101199003071242", "2", "涉毒人员", "20240520000000", "20240520000000"}));
    TBlankOper oper;
    QList<TBlankRow> rows;
    int total = 0;
    // Page size 2: total counts every match while rows holds only the first page, hence
    // names.mid(0, 2). With no filter, total is 3 and rows holds the first two names.
    QVERIFY(oper.Func_QueryBlankList(filter, 2, rows, total));
    QCOMPARE(total, names.size());
    QStringList found;
    for (const TBlankRow& row : std::as_const(rows))
        found << row.Info.Name;
    QCOMPARE(found, names.mid(0, 2));
}

void BlankOperTest::takenNumberIsComparedUpperCased()
{
    QVERIFY(CompareFixture::addLocal(QStringLiteral("A1"), QStringLiteral("11010119900307123X")));
    TBlankOper oper;
    bool taken = false;
    // Spaces around the number and a lower-case x still count as taken, so the number is trimmed
    // and upper-cased before the comparison.
    QVERIFY(oper.Func_CardNumTaken(QStringLiteral(" 11010119900307123x "), QString(), taken));
    QVERIFY(taken);
    // Its own entry does not count when it is edited.
    QVERIFY(oper.Func_CardNumTaken(QStringLiteral("11010119900307123x"), QStringLiteral("A1"), taken));
    QVERIFY(!taken);
    // The unique key stops a second entry that slipped past the check (another workstation).
    QVERIFY(!oper.Func_AddBlankInfo(entry(QStringLiteral("A2"), QStringLiteral("11010119900307123X"))));
}

// Each subclass only fixes the backend; runOnBothBackends in main runs both with the same slots.
class SqliteBlankOper : public BlankOperTest
{
    Q_OBJECT
public:
    SqliteBlankOper() : BlankOperTest(TestDatabase::Backend::Sqlite) {}
};

class PostgresBlankOper : public BlankOperTest
{
    Q_OBJECT
public:
    PostgresBlankOper() : BlankOperTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    return runOnBothBackends<SqliteBlankOper, PostgresBlankOper>(argc, argv);
}

#include "test_blankoper.moc"
