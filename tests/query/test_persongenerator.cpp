#include "IDCardCheck.h"
#include "PersonGenerator.h"
#include "QueryFixture.h"
#include "SysOper.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

class PersonGeneratorTest : public QObject
{
    Q_OBJECT

public:
    explicit PersonGeneratorTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<QueryFixture>(m_backend);
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorText()));
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void rowsAreWellFormedAndSpreadOverTheTables();
    void tooManyPerSecondIsRefused();
    void secondRunOnTheSameDatabaseAddsItsRows();

private:
    static qint64 count(const QString& sql)
    {
        SqlCall call;
        return call.exec(sql, QVariantList{}) && call.next() ? call.value(0).toLongLong() : -1;
    }

    TestDatabase::Backend m_backend;
    std::unique_ptr<QueryFixture> m_fixture;
};

void PersonGeneratorTest::rowsAreWellFormedAndSpreadOverTheTables()
{
    QVERIFY(QueryFixture::clearPersons());
    TPersonGenerator::Options options;
    options.Count = 1000;
    options.Days = 1;
    options.Terminals = 2;
    options.PhotoPercent = 50;
    options.End = QDateTime(QDate(2024, 5, 20), QTime(12, 0));
    QString error;
    qint64 reported = 0;
    QVERIFY2(TPersonGenerator::Generate(options, error, [&](qint64 rows) { reported = rows; }), qPrintable(error));
    QCOMPARE(reported, qint64(1000));
    const qint64 current = count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson"));
    const qint64 old = count(QStringLiteral("SELECT COUNT(*) FROM T_Old_LPerson"));
    const qint64 foreign = count(QStringLiteral("SELECT COUNT(*) FROM V_FPerson"));
    QCOMPARE(current + old + foreign, qint64(1000));
    QVERIFY(current > 300 && old > 300 && foreign > 40);
    const qint64 photos = count(QStringLiteral("SELECT COUNT(*) FROM T_PersonPhoto"));
    QVERIFY(photos > 400 && photos < 600);
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM T_Old_LPerson WHERE F_IsUpload <> '1' OR F_UploadTime < F_RegTime")),
        qint64(0));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_LPerson WHERE F_IsUpload <> '0' OR F_UploadTime <> ''")),
             qint64(0));

    SqlCall rows;
    QVERIFY(rows.exec(QStringLiteral("SELECT F_PersonId, F_Name, F_Name_PY, F_CardNum, F_Region, F_Sex, F_BirthDay, "
                                     "F_RegTime FROM V_LPerson"),
                      QVariantList{}));
    QSet<QString> ids;
    while (rows.next()) {
        const QString id = rows.text(0);
        const QString number = rows.text(3);
        QCOMPARE(id.size(), 30);
        QVERIFY(id.startsWith(QStringLiteral("GEN00000000")));
        QCOMPARE(id.mid(13, 12), rows.text(7));
        ids << id;
        QCOMPARE(rows.text(2), TSysOper::GetStrPy(rows.text(1)).toUpper());
        QCOMPARE(number.size(), 18);
        QCOMPARE(number.right(1), TIDCardCheck::CheckCharOf(number.left(17)));
        QCOMPARE(number.left(6), rows.text(4));
        QCOMPARE(number.mid(6, 8), rows.text(6));
        QCOMPARE(rows.text(5), number.at(16).digitValue() % 2 ? QStringLiteral("1") : QStringLiteral("2"));
    }
    QCOMPARE(ids.size(), int(current + old));
}

void PersonGeneratorTest::tooManyPerSecondIsRefused()
{
    TPersonGenerator::Options options;
    options.Count = 100 * 86400;
    options.Days = 1;
    QString error;
    QVERIFY(!TPersonGenerator::CheckDensity(options, error));
    QVERIFY(!error.isEmpty());
    options.Terminals = 2;
    QVERIFY(TPersonGenerator::CheckDensity(options, error));
}

// A demo home already holds generated rows: more of them over the same days must not meet
// their identifiers.
void PersonGeneratorTest::secondRunOnTheSameDatabaseAddsItsRows()
{
    QVERIFY(QueryFixture::clearPersons());
    TPersonGenerator::Options options;
    options.Count = 300;
    options.Days = 1;
    options.Terminals = 2;
    options.End = QDateTime(QDate(2024, 5, 20), QTime(12, 0));
    QString error;
    QVERIFY2(TPersonGenerator::Generate(options, error), qPrintable(error));
    QVERIFY2(TPersonGenerator::Generate(options, error), qPrintable(error));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM V_LPerson")) +
                 count(QStringLiteral("SELECT COUNT(*) FROM V_FPerson")),
             qint64(600));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT F_TerminalNum) FROM V_LPerson")), qint64(4));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    struct Sqlite : PersonGeneratorTest
    {
        Sqlite() : PersonGeneratorTest(TestDatabase::Backend::Sqlite) {}
    };
    struct Postgres : PersonGeneratorTest
    {
        Postgres() : PersonGeneratorTest(TestDatabase::Backend::Postgres) {}
    };
    return runOnBothBackends<Sqlite, Postgres>(argc, argv);
}

#include "test_persongenerator.moc"
