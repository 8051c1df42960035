/*
 * Runs every test twice, once on SQLite and once on Postgres, through two subclasses that differ
 * only in their backend. initTestCase builds the modules once per backend. init resets S0048 to
 * 10000 and clears S0047 and C0013, so each test starts with the default limit and no counter.
 * Most tests build a fresh TDM_Manual through restart, which runs Func_GetLocalConfigInfo as a
 * newly started program would, then read back what it stored in T_SysConfig.
 */
#include "FixedClock.h"
#include "ManualDataModule.h"
#include "TestDatabase.h"

#include <QTest>

#include <memory>

// ManualDesk's data module on GateStation's modules: its own items, the daily limit of
// population queries kept in C0013, and what it hands to the person store.
class ManualDataModuleTest : public QObject
{
    Q_OBJECT

public:
    // The backend is fixed by the subclass. initTestCase uses it to choose the database that the
    // whole run works on.
    explicit ManualDataModuleTest(TestDatabase::Backend backend) : m_backend(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void items_data();
    void items();
    void dailyLimitSurvivesARestart();
    void missingCounterRowIsInserted();
    void unlimitedNeverCounts();
    void populationPassword_data();
    void populationPassword();
    void commandLineStandsForTheCompany();

private:
    // A failed update is recorded through QVERIFY2 with the database's error text. It returns only
    // from this helper, so the calling test goes on and fails later.
    void setItem(const QString& item, const QString& value);
    // Returns "(none)" when C0013 cannot be read or has no row. An empty stored value stays
    // distinguishable from a missing row.
    QString storedCounter();
    // Builds a module and loads its items as a new process would. It returns nullptr when loading
    // fails, so each caller checks it with QVERIFY.
    std::unique_ptr<TDM_Manual> restart();

    TestDatabase::Backend m_backend;
    std::unique_ptr<TestDataModules> m_modules;
};

void ManualDataModuleTest::initTestCase()
{
    // All tests of one backend share these modules. Per-test state is reset through config items
    // in init, not by rebuilding.
    m_modules = std::make_unique<TestDataModules>(m_backend);
    QVERIFY2(m_modules->isReady(), qPrintable(m_modules->errorText()));
}

void ManualDataModuleTest::init()
{
    setItem(QStringLiteral("S0048"), QStringLiteral("10000"));
    // S0047 and C0013 are emptied, so no counter or password is left over from the previous test.
    setItem(QStringLiteral("S0047"), QString());
    setItem(QStringLiteral("C0013"), QString());
}

void ManualDataModuleTest::cleanupTestCase()
{
    m_modules.reset();
}

void ManualDataModuleTest::setItem(const QString& item, const QString& value)
{
    QString error;
    QVERIFY2(TDM_Config::UpdateConfigItem(item, value, error), qPrintable(error));
}

QString ManualDataModuleTest::storedCounter()
{
    QString value;
    QString error;
    bool found = false;
    if (!TDM_Config::ReadConfigItem(QStringLiteral("C0013"), value, found, error) || !found)
        return QStringLiteral("(none)");
    return value;
}

std::unique_ptr<TDM_Manual> ManualDataModuleTest::restart()
{
    auto manual = std::make_unique<TDM_Manual>();
    return manual->Func_GetLocalConfigInfo() ? std::move(manual) : nullptr;
}

// loads says whether Func_GetLocalConfigInfo accepts the item's value; limit is the S0048 the
// module holds when it does.
void ManualDataModuleTest::items_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("limit");

    // An empty S0048 loads as 10000, while "0" loads as 0 (next row) and a non-number refuses to
    // load.
    QTest::newRow("limit empty is 10000") << QStringLiteral("S0048") << QString() << true << 10000;
    QTest::newRow("limit 0 is none") << QStringLiteral("S0048") << QStringLiteral("0") << true << 0;
    QTest::newRow("limit not a number") << QStringLiteral("S0048") << QStringLiteral("viele") << false << 10000;
    QTest::newRow("strictness empty") << QStringLiteral("S0001") << QString() << false << 10000;
    // S0050 is accepted only with five comma-separated parts; three parts fail the load.
    QTest::newRow("S0050 of three parts") << QStringLiteral("S0050") << QStringLiteral("a,b,c") << false << 10000;
    QTest::newRow("S0050 of five parts") << QStringLiteral("S0050") << QStringLiteral("u,p,c,n,d") << true << 10000;
}

void ManualDataModuleTest::items()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(bool, loads);
    QFETCH(int, limit);

    // The old value is read first and written back before the comparison. A failing QCOMPARE
    // returns at once, so without this the changed item would remain for the next rows.
    QString before;
    bool found = false;
    QString error;
    QVERIFY(TDM_Config::ReadConfigItem(item, before, found, error));
    setItem(item, value);
    TDM_Manual manual;
    const bool loaded = manual.Func_GetLocalConfigInfo();
    setItem(item, before);
    QCOMPARE(loaded, loads);
    if (loads)
        QCOMPARE(manual.S0048, limit);
}

void ManualDataModuleTest::dailyLimitSurvivesARestart()
{
    setItem(QStringLiteral("S0048"), QStringLiteral("2"));
    // Holds "now" at one fixed moment for this scope. The counter's day stamp is taken from it.
    FixedClockScope day(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    QString refusal;
    {
        auto manual = restart();
        QVERIFY(manual);
        // With a limit of 2, the first two checks pass and each successful query is counted.
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(manual->CanQueryCK(refusal), qPrintable(QString::number(i)));
            manual->CountCKQuery();
        }
        QVERIFY(!manual->CanQueryCK(refusal));
        QCOMPARE(refusal, QStringLiteral("今日查询常口库次数已超上限,不能进行查询常口操作!"));
    }
    // After two counted queries and one refused check, C0013 holds the fixed day as yyyyMMdd, a
    // dash and 3.
    QCOMPARE(storedCounter(), QStringLiteral("20260504-3"));
    // A shift change starts a new ManualDesk: the day's count is the stored one.
    auto again = restart();
    QVERIFY(again);
    // A newly started module takes its count from C0013, so the refusal carries over the restart.
    QCOMPARE(again->CKQueryCount, 3);
    QVERIFY(!again->CanQueryCK(refusal));

    FixedClockScope nextDay(QDateTime(QDate(2026, 5, 5), QTime(8, 0)));
    // On the next day the first check passes and restarts C0013 at that day with a count of 1.
    QVERIFY(again->CanQueryCK(refusal));
    QCOMPARE(storedCounter(), QStringLiteral("20260505-1"));
}

void ManualDataModuleTest::missingCounterRowIsInserted()
{
    // The C0013 row is removed entirely, unlike the empty value init writes.
    QVERIFY(m_modules && DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_SysConfig WHERE F_ItemId='C0013'")));
    QCOMPARE(storedCounter(), QStringLiteral("(none)"));
    setItem(QStringLiteral("S0048"), QStringLiteral("1"));
    FixedClockScope day(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    {
        auto manual = restart();
        QVERIFY(manual);
        // Loading the module inserts the missing row with the current day and a count of 0.
        QCOMPARE(storedCounter(), QStringLiteral("20260504-0"));
        QString refusal;
        QVERIFY(manual->CanQueryCK(refusal));
        manual->CountCKQuery();
    }
    auto again = restart();
    QVERIFY(again);
    QString refusal;
    QVERIFY(!again->CanQueryCK(refusal));
    // The count reached 1 through the earlier query and then 2, so the limit of 1 refuses.
    QCOMPARE(storedCounter(), QStringLiteral("20260504-2"));
}

void ManualDataModuleTest::unlimitedNeverCounts()
{
    // With S0048 at 0 the counter is never compared, even though 99999 is stored far above any
    // limit.
    setItem(QStringLiteral("S0048"), QStringLiteral("0"));
    setItem(QStringLiteral("C0013"), QStringLiteral("20260504-99999"));
    FixedClockScope day(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    auto manual = restart();
    QVERIFY(manual);
    QString refusal;
    QVERIFY(manual->CanQueryCK(refusal));
    // No refusal text is produced at all, not merely an allowed query.
    QVERIFY(refusal.isEmpty());
}

void ManualDataModuleTest::populationPassword_data()
{
    QTest::addColumn<QString>("s0047");
    QTest::addColumn<QString>("sent");
    // An empty S0047 falls back to the installation's default password.
    QTest::newRow("empty: the installation's value") << QString() << TInstallInfo::DefaultPopulationServicePassword;
    // Characters such as & and % come back unchanged in the settings.
    QTest::newRow("configured") << QStringLiteral("an&other%pw") << QStringLiteral("an&other%pw");
}

void ManualDataModuleTest::populationPassword()
{
    QFETCH(QString, s0047);
    QFETCH(QString, sent);
    setItem(QStringLiteral("S0047"), s0047);
    setItem(QStringLiteral("S0046"), QStringLiteral("http://127.0.0.1:9/Population"));
    auto manual = restart();
    QVERIFY(manual);
    const TPopulationSettings settings = manual->PopulationSettings();
    QCOMPARE(settings.Password, sent);
    QCOMPARE(settings.Url, QStringLiteral("http://127.0.0.1:9/Population"));
    // The region id is the first four characters of the installation's company id.
    QCOMPARE(settings.RegionId, DM_Main->InstallInfo.CompanyId.left(4));
    // S0046 is cleared here because init does not reset it.
    setItem(QStringLiteral("S0046"), QString());
}

void ManualDataModuleTest::commandLineStandsForTheCompany()
{
    // The installation info is copied and restored right after StoreContext, so later tests see
    // the original values whatever SetParams wrote into them.
    const TInstallInfo before = DM_Main->InstallInfo;
    TDM_Manual manual;
    TManualParams params;
    params.CompanyType = QStringLiteral("ABC");
    params.CompanyId = QStringLiteral("9999999999");
    manual.SetParams(params);
    const TPersonStoreContext context = manual.StoreContext();
    DM_Main->InstallInfo = before;
    QCOMPARE(context.program, TPersonStoreContext::Program::ManualDesk);
    // The terminal number is the company type followed by the company id: "ABC" + "9999999999".
    QCOMPARE(context.TerminalNum, QStringLiteral("ABC9999999999"));
    QCOMPARE(context.DomesticKind(), QStringLiteral("M"));
}

class ManualDataModuleSqlite : public ManualDataModuleTest
{
    Q_OBJECT
public:
    ManualDataModuleSqlite() : ManualDataModuleTest(TestDatabase::Backend::Sqlite) {}
};

class ManualDataModulePostgres : public ManualDataModuleTest
{
    Q_OBJECT
public:
    ManualDataModulePostgres() : ManualDataModuleTest(TestDatabase::Backend::Postgres) {}
};

int main(int argc, char* argv[])
{
    // A QCoreApplication is enough, because nothing here builds widgets.
    QCoreApplication app(argc, argv);
    return runOnBothBackends<ManualDataModuleSqlite, ManualDataModulePostgres>(argc, argv);
}

#include "test_manualdatamodule.moc"
