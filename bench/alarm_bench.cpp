// Alarms at scale and the gate while the key-person service is slow or silent.
//
//   alarm-bench --db sqlite|postgres [--alarms N] [--days D] [--rounds R] [--registrations C] [--home DIR]
//
// 1. N alarms (T_AlarmInfo, spread over the last D days, a quarter not handled, surveillance
//    alarms with their list copy) written in bulk, then the alarm query's opening (count and
//    first page) with the screen's filters and the handling of one alarm, each alternating
//    with the same statements issued bare through the sqlite3 C API or libpq (the floor).
// 2. C registrations of cards (every tenth a key person of the services' stand-in) with the
//    remote check on, while the stand-in answers at once, after 2 s, or never: the time of
//    each registration (row, photo, count, comparison, queueing) is the gate's latency for the
//    next card; slow and silent are held against the service answering at once.
// PostgreSQL: KESTREL_BENCH_PG / KESTREL_BENCH_PG_PASSWORD as for compare-bench.
#include "AlarmQueryOper.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "DateOper.h"
#include "DbSession.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "LPersonOper.h"
#include "MainDataModule.h"
#include "OnlineCheckThread.h"
#include "PersonCompare.h"
#include "PersonGenerator.h"
#include "ServiceStandIn.h"
#include "SqlDialect.h"
#include "StrOper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace BenchSupport;

namespace {
// Every generated alarm carries this as both its terminal and its client, bound to the two bare ?
// among the selected columns.
const QString AlarmTerminal = QStringLiteral("GSA0000000001");

// Rows first..last of the alarm table, numbered by i, the i-th i*spacing seconds before now.
QString alarmInsert(bool postgres)
{
    // The dialects take the same five values in different orders. PostgreSQL takes terminal,
    // client, spacing, first, last. SQLite takes first and last for the recursive series, then
    // terminal, client and spacing. That is why generateAlarms builds two value lists. The
    // PostgreSQL casts give the bare parameters a type.
    const QString columns = QStringLiteral(
        "INSERT INTO T_AlarmInfo (F_AlarmId, F_PersonId, F_Name, F_Sex, F_Nation, F_CardType, F_CardNum, F_Region, "
        "F_RegTime, F_TerminalNum, F_AlarmTime, F_AlarmType, F_PERSONTYPE, F_IsShow, F_IsDeal, F_ClientId) ");
    // Each row derives from i alone. The type cycles 01, 02, 03, so a third are surveillance
    // alarms. F_IsDeal is 0 for every fourth row. The card number is 110101, then i mod 10^8 in
    // eight digits, then i mod 10^4 in four: for i = 123 that is 110101000001230123.
    if (postgres)
        return columns +
               QStringLiteral(
                   "SELECT 'B' || lpad(i::text, 10, '0'), 'P' || lpad(i::text, 10, '0'), '人员' || (i % 5000), "
                   "(1 + i % 2)::text, '01', '11', '110101' || lpad((i % 100000000)::text, 8, '0') || "
                   "lpad((i % 10000)::text, 4, '0'), '110101', to_char(t, 'YYYYMMDDHH24MI'), ?, "
                   "to_char(t, 'YYYYMMDDHH24MISS'), '0' || (1 + i % 3), '01', '1', "
                   "CASE WHEN i % 4 = 0 THEN '0' ELSE '1' END, ? "
                   "FROM (SELECT i, localtimestamp - make_interval(secs => i * ?::float8) AS t "
                   "FROM generate_series(?::bigint, ?::bigint) AS i) AS n");
    // CAST(i * ? AS INTEGER) drops the fraction of the offset in seconds. 'localtime' gives local
    // times, as localtimestamp does for PostgreSQL.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) ") + columns +
           QStringLiteral(
               "SELECT printf('B%010d', i), printf('P%010d', i), '人员' || (i % 5000), CAST(1 + i % 2 AS TEXT), "
               "'01', '11', printf('110101%08d%04d', i % 100000000, i % 10000), '110101', "
               "strftime('%Y%m%d%H%M', t), ?, strftime('%Y%m%d%H%M%S', t), '0' || (1 + i % 3), '01', '1', "
               "CASE WHEN i % 4 = 0 THEN '0' ELSE '1' END, ? "
               "FROM (SELECT i, datetime('now', 'localtime', '-' || CAST(i * ? AS INTEGER) || ' seconds') AS t FROM "
               "n)");
}

// Writes count alarms spaced evenly back from now, in batches of 100,000, each batch in its own
// transaction. With 1,000,000 alarms over 100 days, spacing is 8,640,000 / 1,000,000 = 8.64 s.
// 250,000 alarms go as rows 0–99,999, 100,000–199,999 and 200,000–249,999.
bool generateAlarms(bool postgres, qint64 count, int days, QString& error)
{
    const double spacing = double(days) * 86400.0 / double(count);
    const qint64 batch = 100'000;
    QElapsedTimer timer;
    timer.start();
    for (qint64 first = 0; first < count; first += batch) {
        const qint64 last = std::min(count, first + batch) - 1;
        const QVariantList values = postgres ? QVariantList{AlarmTerminal, AlarmTerminal, spacing, first, last}
                                             : QVariantList{first, last, AlarmTerminal, AlarmTerminal, spacing};
        DbTransaction transaction;
        SqlCall call;
        // Both error texts are joined, since either the call or the commit may hold the reason.
        if (!call.exec(alarmInsert(postgres), values) || !transaction.commit()) {
            error = call.errorText() + transaction.errorText();
            return false;
        }
    }
    // The surveillance alarms' list copies, which the page reads the category from.
    SqlCall copies;
    // One list copy per type 02 alarm, with category code 05 and the category name Base64-encoded.
    if (!copies.exec(QStringLiteral("INSERT INTO T_AlarmBKRY (F_ALARMID, F_ID, F_ZDRYLX, F_ZDRYLXDM) SELECT F_AlarmId, "
                                    "F_PersonId, ?, '05' FROM T_AlarmInfo WHERE F_AlarmType = '02'"),
                     {TStrOper::Base64Encode(QStringLiteral("涉稳人员"))})) {
        error = copies.errorText();
        return false;
    }
    SqlCall analyze;
    // Refreshes planner statistics over the new rows; its outcome is not checked.
    analyze.exec(QStringLiteral("ANALYZE"));
    print(QStringLiteral("%1 alarms written in %2 s")
              .arg(withThousands(count))
              .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    return true;
}

// Times each filter's count and first page, and the handling of one alarm, against the same SQL
// run through BareStatements on the session's main connection. A failing call sets ok to false,
// but measuring goes on.
QList<Measured> measureAlarms(int rounds, bool& ok)
{
    QList<Measured> results;
    BareStatements floor;
    TAlarmQueryOper oper;
    const QDate today = QDate::currentDate();
    TAlarmFilter todays;
    todays.StartTime = today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
    todays.EndTime = today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("2359");
    TAlarmFilter open = todays;
    open.IsDeal = QStringLiteral("0");
    TAlarmFilter named = todays;
    named.Name = QStringLiteral("人员123");
    TAlarmFilter week = todays;
    week.StartTime = today.addDays(-6).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
    week.AlarmType = QStringLiteral("02");
    const int pageRows = 50;

    const QList<QPair<QString, TAlarmFilter>> filters{{QStringLiteral("today (the screen's default)"), todays},
                                                      {QStringLiteral("today, not handled"), open},
                                                      {QStringLiteral("today, name contains 人员123"), named},
                                                      {QStringLiteral("last 7 days, surveillance"), week}};
    for (const auto& [label, filter] : filters) {
        Measured m{QStringLiteral("count and first page, ") + label, {}, {}};
        // Rounds -2 and -1 warm up and are not kept.
        for (int i = -2; i < rounds; ++i) {
            timePair(
                m, i >= 0,
                [&] {
                    int count = 0;
                    QList<TAlarmRow> rows;
                    return oper.Count(filter, count) && oper.Page(filter, 0, pageRows, rows);
                },
                [&] {
                    QVariantList countValues;
                    QVariantList pageValues;
                    // The floor runs the exact SQL and values that the query object builds, so
                    // both sides do the same work. The count must return exactly one row.
                    const QString countSql = oper.CountSql(filter, countValues);
                    const QString pageSql = oper.PageSql(filter, 0, pageRows, pageValues);
                    return floor.run(countSql, countValues) == 1 && floor.run(pageSql, pageValues) >= 0;
                },
                ok);
        }
        results << m;
    }

    // Handling: each round a different alarm of today that nobody handled yet.
    QStringList waiting;
    {
        QVariantList values;
        SqlCall call;
        // Fetches 2 × (rounds + 2) ids. Each pair gives one alarm to the program and the next to
        // the floor, so neither side handles an alarm already handled. With 30 rounds that is 64
        // ids in 32 pairs. A failing query leaves the list short and marks the run failed.
        if (!call.exec(oper.PageSql(open, 0, 2 * (rounds + 2), values), values))
            ok = false;
        while (call.next())
            waiting << call.text(0);
    }
    Measured deal{QStringLiteral("handling one alarm"), {}, {}};
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // i steps by pairs. The pairs at i = 0 and 2 warm up, so keeping starts at i = 4. With an odd
    // count, the last id stays unused.
    for (int i = 0; i + 1 < waiting.size(); i += 2) {
        timePair(
            deal, i >= 4,
            [&] {
                // Both sides get identical handling values, the note's quote and percent sign
                // included. The program's side counts as succeeded only when the outcome is Done.
                return oper.DealAlarmInfo(waiting[i], QStringLiteral("1"), now, QStringLiteral("bench 'note' 100%"),
                                          QStringLiteral("bench")) == TAlarmQueryOper::DealOutcome::Done;
            },
            [&] {
                return floor.run(TAlarmQueryOper::DealSql(),
                                 {QStringLiteral("1"), now, QStringLiteral("bench 'note' 100%"),
                                  QStringLiteral("bench"), waiting[i + 1]}) >= 0;
            },
            ok);
    }
    // Too few rounds is reported, not treated as a failure; the table still prints what was
    // measured.
    if (int(deal.store.size()) < rounds)
        print(
            QStringLiteral("handling one alarm: %1 of %2 rounds measured, today has %3 alarms not handled (%4 needed); "
                           "give more --alarms or fewer --days")
                .arg(deal.store.size())
                .arg(rounds)
                .arg(waiting.size())
                .arg(2 * (rounds + 2)));
    results << deal;
    return results;
}

// The stand-in of the remote services on a thread of its own, so that it answers while the
// registering thread is busy.
class ServicesThread
{
public:
    explicit ServicesThread(const QString& home)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, home] {
                m_services = std::make_unique<TServiceStandIn>(home);
                m_listening = m_services->listen(0);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServicesThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_services.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    QString url() const { return m_services->url(TServiceStandIn::KeyPersonPath); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<TServiceStandIn> m_services;
    bool m_listening = false;
};

// A card as the reader delivers it, saved the way the collection screen saves it.
class Gate
{
public:
    explicit Gate(QStringList keyPersons) : m_keyPersons(std::move(keyPersons)) {}

    // Saves a registration for card n; false when getting an identifier or saving fails. Every
    // tenth n takes a key-person number, the two in turn (n = 10 the second, n = 20 the first).
    // Any other n builds 17 digits from n mod 10,000,000 plus the check character, e.g. n = 7
    // gives 33010219900000007 and its check character.
    bool registerCard(int n)
    {
        TLPersonOper oper;
        TLPersonInfo person;
        if (!oper.Func_GetNewGuestNum(person.PersonId))
            return false;
        const QString first17 = QStringLiteral("3301021990%1").arg(n % 10000000, 7, 10, QChar(u'0'));
        person.CardNum = n % 10 == 0 && !m_keyPersons.isEmpty() ? m_keyPersons[(n / 10) % m_keyPersons.size()]
                                                                : first17 + TIDCardCheck::CheckCharOf(first17);
        person.Name = QStringLiteral("过闸人员");
        person.Name_PY = QStringLiteral("GZRY");
        person.Sex = QStringLiteral("1");
        person.Nation = QStringLiteral("01");
        // Birthday and region are cut from the chosen number, as valuesOf does for the floor.
        person.BirthDay = person.CardNum.mid(6, 8);
        person.CardType = QStringLiteral("11");
        person.CollectType = QStringLiteral("0");
        person.Region = person.CardNum.left(6);
        person.Address = QStringLiteral("浙江省杭州市西湖区");
        person.RegPerson = QStringLiteral("bench");
        person.RegTime = Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
        person.IsUpload = QStringLiteral("0");
        person.CompanyNum = DM_Main->InstallInfo.CompanyNum;
        person.TerminalNum = DM_Main->InstallInfo.TerminalNum();
        person.Version = DM_Main->Version;
        person.CardPhoto = m_photo;
        if (!oper.Func_AddPersionInfo(person))
            return false;
        // The next identifier of the same second follows this one, as at the collection screen.
        DM_Main->LastLPersonId = person.PersonId;
        return true;
    }

private:
    QStringList m_keyPersons;
    // Generated once per gate and reused for every registration.
    QByteArray m_photo = TPersonGenerator::CardPhoto();
};

std::vector<qint64> registrationsWhile(const QString& home, const ServiceFaultMode& mode, const QString& url, int count,
                                       Gate& gate, bool& ok)
{
    TServiceStandIn::WriteMode(home, mode);
    DM_Config->S0049 = QStringLiteral("1");
    DM_Config->S0051 = url;
    std::unique_ptr<TOnlineCheckThread> check(TOnlineCheckThread::Install(DM_Main->InstallInfo.TerminalNum()));
    TPersonCompare::InstallCompareHook();
    std::vector<qint64> times;
    // static: the serial keeps counting across calls, so each mode's generated cards continue
    // after the previous mode's instead of repeating them.
    static int serial = 0;
    for (int i = -5; i < count; ++i) {
        const qint64 t = timed([&] { return gate.registerCard(++serial); }, ok);
        if (i >= 0)
            times.push_back(t);
        // A gate takes a card about every second; here a tenth of that, so the run stays short
        // while the check thread works beside it.
        QThread::msleep(100);
    }
    TLPersonOper::SetCompareHook({});
    // Ends the thread before check goes out of scope and deletes it.
    check->StopAndWait();
    return times;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Alarm query and handling at scale; the gate beside a slow service"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption({QStringLiteral("alarms"), QStringLiteral("alarms on file"), QStringLiteral("N"), "1000000"});
    parser.addOption({QStringLiteral("days"), QStringLiteral("days the alarms span"), QStringLiteral("D"), "100"});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("measured rounds per case"), QStringLiteral("R"), "30"});
    parser.addOption(
        {QStringLiteral("registrations"), QStringLiteral("registrations per service mode"), QStringLiteral("C"), "60"});
    parser.addOption(
        {QStringLiteral("home"), QStringLiteral("program directory (default: temporary)"), QStringLiteral("DIR")});
    parser.process(app);
    const bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    const qint64 alarms = parser.value(QStringLiteral("alarms")).toLongLong();
    const int days = parser.value(QStringLiteral("days")).toInt();
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    const int registrations = parser.value(QStringLiteral("registrations")).toInt();
    // toLongLong and toInt give 0 for text that is not a number, so such input also ends here with
    // exit code 2.
    if (alarms <= 0 || days <= 0 || rounds <= 0 || registrations <= 0) {
        std::fprintf(stderr, "alarm-bench: --alarms, --days, --rounds and --registrations must be positive\n");
        return 2;
    }
    DemoHome demo;
    // A non-zero code means the home could not be installed or opened; the reason is already
    // printed.
    if (const int code = demo.open("alarm-bench", parser.value(QStringLiteral("home")), postgres))
        return code;
    const QString& home = demo.home;
    QString error;
    const QString engine = postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    print(QStringLiteral("alarm-bench: %1, %2 alarms over %3 days, %4 rounds")
              .arg(engine, withThousands(alarms))
              .arg(days)
              .arg(rounds));
    if (!generateAlarms(postgres, alarms, days, error)) {
        std::fprintf(stderr, "alarm-bench: writing the alarms failed: %s\n", qPrintable(error));
        return 1;
    }
    bool ok = true;
    // ok only collects failures: every table still prints, and the exit code reports them at the
    // end.
    printTable(engine, withThousands(alarms) + QStringLiteral(" alarms"), measureAlarms(rounds, ok));

    // The gate beside the remote check.
    if (!TServiceStandIn::WriteDemoFixtures(home, TPersonGenerator::CardPhoto(), &error)) {
        std::fprintf(stderr, "alarm-bench: %s\n", qPrintable(error));
        return 1;
    }
    ServicesThread services(home);
    if (!services.listening()) {
        std::fprintf(stderr, "alarm-bench: the services' stand-in does not listen\n");
        return 1;
    }
    // Every tenth registration uses one of these two card numbers.
    Gate gate({QStringLiteral("110101198001010010"), QStringLiteral("310104197506120022")});
    const std::vector<qint64> answering =
        registrationsWhile(home, ServiceFaultMode{}, services.url(), registrations, gate, ok);
    const QList<QPair<QString, ServiceFaultMode>> faults{
        {QStringLiteral("service slow (2 s)"), ServiceFaultMode{ServiceFaultMode::Slow, 2}},
        {QStringLiteral("service silent"), ServiceFaultMode{ServiceFaultMode::Silent, 0}}};
    QList<Measured> gateResults;
    for (const auto& [label, mode] : faults)
        gateResults << Measured{QStringLiteral("registration, ") + label +
                                    QStringLiteral(" (floor: answering at once)"),
                                registrationsWhile(home, mode, services.url(), registrations, gate, ok), answering};
    printTable(engine, withThousands(registrations) + QStringLiteral(" cards"), gateResults);
    if (!ok) {
        std::fprintf(stderr, "alarm-bench: a call failed, see %s\n", qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    return 0;
}
