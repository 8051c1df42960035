// Registrations with the control-list comparison, as the collection screen makes them, against
// lists of a given size, next to the engine's floor: the same statements, prepared once, issued
// through the engine's own client library (libpq, the sqlite3 C API) on a connection of its own.
// One run builds a home (SQLite, or a throw-away PostgreSQL database), generates the lists, then
// alternates one registration and one floor round so that both see the same database and load.
// The registration is the whole path after a card: the row and photos, the comparison, the
// day's count and the three figures the collection screen shows after every save.
//
//   compare-bench --db sqlite|postgres --list-size N [--registrations R] [--hit-percent P]
//                 [--registrations-on-file F] [--cold-registrations C [--restart-server DATADIR]]
//                 [--list-load] [--home DIR]
//
// --registrations-on-file puts F made-up registrations on file first (the bulk generator of
// kestrel-admin persons generate, no photos). --cold-registrations measures C more rounds with
// the database cold before each registration and each floor round: on SQLite the file dropped
// from the page cache; on PostgreSQL the server restarted (and its files dropped from the page
// cache), which the bench does only to a server it is given leave to restart with
// --restart-server DATADIR (a private one, e.g. started by scripts/pg-test-server.sh with
// KESTREL_PG_DATA and KESTREL_PG_PORT; --pg-ctl PATH when not the newest installed); both
// connections are reopened after each restart, outside the timing. --list-load loads the surveillance list from a CSV
// file through the list feed and then again through the engine's own bulk load (psql \copy, sqlite3 .import), timing
// both. --trace FILE (PostgreSQL) writes libpq's protocol trace of the program's connection over
// the measured registrations, to count what each one sends.
//
// --home DIR that holds a home already (one filled by `kestrel-admin persons generate`, SQLite or
// PostgreSQL) is used as it is: its registrations are the ones on file (--registrations-on-file
// is not given then); its three lists are emptied and generated anew, the bench's registrations
// and alarms stay.
//
// PostgreSQL: KESTREL_BENCH_PG is the server in DBConn form with "%s" for the password
// ("Driver=QPSQL;Host=127.0.0.1;Port=55433;Database=postgres;User=postgres;Password=%s") and
// KESTREL_BENCH_PG_PASSWORD the password; the run creates its own database and drops it.
#include "BenchSupport.h"
#include "Clock.h"
#include "CollectStatOper.h"
#include "ConfigDataModule.h"
#include "DateOper.h"
#include "DbSession.h"
#include "EngineFloor.h"
#include "FileOper.h"
#include "LPersonOper.h"
#include "ListColumns.h"
#include "ListFeed.h"
#include "ListGenerator.h"
#include "MainDataModule.h"
#include "PersonCompare.h"
#include "PersonGenerator.h"
#include "SqlDialect.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace BenchSupport;

namespace {
const QString FloorTerminal = QStringLiteral("BENCHFLOOR000");

// One second of "now" per registration: a gate never registers 99 persons in one second,
// which the person identifier could not number.
class StepClock : public Clock
{
public:
    QDateTime currentDateTime() const override { return now; }
    QDateTime now = QDateTime::currentDateTime();
};

class Bench
{
public:
    Bench(qint64 listSize, int hitPercent)
        : m_listSize(listSize), m_hitPercent(hitPercent), m_photo(TPersonGenerator::CardPhoto())
    {
    }

    // The number registered in round i: a share of each list's entries, else a number on none.
    QString number(int i)
    {
        const int slot = i % 100;
        const qint64 pick = qint64(m_random.bounded(quint64(m_listSize)));
        if (slot < m_hitPercent)
            return TListFeed::SyntheticIdNumber(TListFeed::Kind::Fugitive, pick);
        if (slot < 2 * m_hitPercent) // one generated surveillance entry in ten is relieved
            return TListFeed::SyntheticIdNumber(TListFeed::Kind::Surveillance, pick % 10 == 9 ? pick - 1 : pick);
        if (slot < 3 * m_hitPercent)
            return TListFeed::SyntheticIdNumber(TListFeed::Kind::Local, pick);
        return TListFeed::UnlistedIdNumber(i);
    }

    // SaveLocalInfo of the collection screen, without the screen.
    bool registration(const QString& cardNum)
    {
        TLPersonOper oper;
        TLPersonInfo p;
        if (!oper.Func_GetNewGuestNum(p.PersonId))
            return false;
        p.Name = QStringLiteral("测试人员");
        p.Name_PY = TSysOper::GetStrPy(p.Name);
        p.Sex = QStringLiteral("1");
        p.Nation = QStringLiteral("01");
        p.BirthDay = cardNum.mid(6, 8);
        p.CardType = QStringLiteral("11");
        p.CollectType = QStringLiteral("0");
        p.CardNum = cardNum;
        p.Region = cardNum.left(6);
        p.Address = QStringLiteral("测试地址") + p.Region;
        p.RegPerson = QStringLiteral("bench");
        p.RegTime = Clock::now().toString(QStringLiteral("yyyyMMddHHmm"));
        p.IsUpload = QStringLiteral("0");
        p.CompanyNum = DM_Main->InstallInfo.CompanyNum;
        p.TerminalNum = DM_Main->InstallInfo.TerminalNum();
        p.Version = DM_Main->Version;
        p.CardPhoto = m_photo;
        if (!oper.Func_AddPersionInfo(p))
            return false;
        DM_Main->LastLPersonId = p.PersonId;
        // The figures the collection screen shows after every save.
        int count = 0;
        return TCollectStatOper::Func_GetCollectCount(TDateOper::GetNowDate(), count) &&
               TCollectStatOper::Func_GetTotalCollectCount(count) && TCollectStatOper::Func_GetNotUploadCount(count);
    }

    // The same database work through the engine's own library.
    bool floor(EngineFloor& engine, const QString& cardNum, QString& error)
    {
        const QDateTime now = Clock::now();
        EngineFloor::Round round;
        round.personId = FloorTerminal + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("L01");
        round.cardNum = cardNum;
        round.coded = TStrOper::Base64Encode(cardNum);
        round.stamp = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        round.minute = now.toString(QStringLiteral("yyyyMMddHHmm"));
        round.day = now.toString(QStringLiteral("yyyyMMdd"));
        round.terminal = FloorTerminal;
        round.company = DM_Main->InstallInfo.CompanyNum;
        round.version = DM_Main->Version;
        round.photo = m_photo;
        return engine.run(round, error);
    }

private:
    qint64 m_listSize;
    int m_hitPercent;
    QByteArray m_photo;
    QRandomGenerator m_random{20240520};
};

// One CSV field as the list feed reads it.
QByteArray csvField(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace('"', "\"\"") + '"';
    return bytes;
}

// The surveillance list of the generator as the outside feed's CSV file: plain values.
bool writeListCsv(const QString& path, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QStringList& columns = ListColumns::SurveillanceStored();
    file.write(columns.join(QLatin1Char(',')).toUtf8() + '\n');
    ListGenerator generator(TListFeed::Kind::Surveillance, {});
    QByteArray chunk;
    for (qint64 i = 0; i < count; ++i) {
        const QHash<QString, QString> plain = generator.next();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (c)
                chunk += ',';
            chunk += csvField(plain.value(columns.at(c)));
        }
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && file.flush();
}

// The list feed's load of the surveillance list from CSV beside the engine's bulk load of the
// same rows into the same table. False when either failed.
bool measureListLoad(const QString& home, qint64 count, QString& row)
{
    const QString csv = home + QStringLiteral("bench_surveillance.csv");
    QElapsedTimer timer;
    timer.start();
    if (!writeListCsv(csv, count)) {
        std::fprintf(stderr, "compare-bench: cannot write %s\n", qPrintable(csv));
        return false;
    }
    print(QStringLiteral("list CSV of %1 rows written in %2 s")
              .arg(withThousands(count))
              .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    TListFeed feed;
    TListFeed::Result result;
    timer.start();
    if (!feed.LoadCsv(TListFeed::Kind::Surveillance, csv, result) || result.written != count) {
        std::fprintf(stderr, "compare-bench: the list feed's load failed (%lld of %lld written): %s\n",
                     qint64(result.written), count, qPrintable(result.error));
        return false;
    }
    const double ours = double(timer.nsecsElapsed()) / 1e9;
    double engine = 0;
    QString error;
    if (!EngineFloor::reloadTable(DbSession::settings(), QStringLiteral("T_BKRY_JBXX"),
                                  home + QStringLiteral("bench_surveillance.stored"), engine, error)) {
        std::fprintf(stderr, "compare-bench: the engine's bulk load failed: %s\n", qPrintable(error));
        return false;
    }
    print(QStringLiteral("list load of %1 rows: feed %2 s (%3 rows/s), engine's bulk load %4 s (%5 rows/s), "
                         "ratio (feed speed / engine speed) %6")
              .arg(withThousands(count))
              .arg(ours, 0, 'f', 1)
              .arg(double(count) / ours, 0, 'f', 0)
              .arg(engine, 0, 'f', 1)
              .arg(double(count) / engine, 0, 'f', 0)
              .arg(engine / ours, 0, 'f', 2));
    row = QStringLiteral("| %1 rows | %2 rows/s | %3 rows/s | %4 |")
              .arg(withThousands(count))
              .arg(double(count) / ours, 0, 'f', 0)
              .arg(double(count) / engine, 0, 'f', 0)
              .arg(engine / ours, 0, 'f', 2);
    QFile::remove(csv);
    QFile::remove(home + QStringLiteral("bench_surveillance.stored"));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Registrations with comparison against the engine's floor"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption(
        {QStringLiteral("list-size"), QStringLiteral("entries of each list"), QStringLiteral("N"), "10000"});
    parser.addOption(
        {QStringLiteral("registrations"), QStringLiteral("measured registrations"), QStringLiteral("R"), "2000"});
    parser.addOption(
        {QStringLiteral("hit-percent"), QStringLiteral("share hitting each list"), QStringLiteral("P"), "1"});
    parser.addOption({QStringLiteral("registrations-on-file"), QStringLiteral("registrations generated before the run"),
                      QStringLiteral("F"), "0"});
    parser.addOption({QStringLiteral("cold-registrations"),
                      QStringLiteral("rounds measured with the database file out of the page cache"),
                      QStringLiteral("C"), "0"});
    parser.addOption({QStringLiteral("restart-server"),
                      QStringLiteral("PostgreSQL: data directory of a private server the cold run may restart"),
                      QStringLiteral("DATADIR")});
    parser.addOption({QStringLiteral("pg-ctl"), QStringLiteral("pg_ctl for --restart-server"), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("list-load"),
                      QStringLiteral("load the surveillance list from CSV, beside the engine's bulk load")});
    parser.addOption({QStringLiteral("trace"),
                      QStringLiteral("PostgreSQL: libpq's protocol trace of the measured registrations"),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("home"), QStringLiteral("program directory to build, or a home filled before"),
                      QStringLiteral("DIR")});
    parser.process(app);
    bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    const qint64 listSize = parser.value(QStringLiteral("list-size")).toLongLong();
    const int registrations = parser.value(QStringLiteral("registrations")).toInt();
    const int hitPercent = parser.value(QStringLiteral("hit-percent")).toInt();
    qint64 onFile = parser.value(QStringLiteral("registrations-on-file")).toLongLong();
    const int coldRegistrations = parser.value(QStringLiteral("cold-registrations")).toInt();
    if (listSize <= 0 || registrations <= 0 || hitPercent < 0 || hitPercent > 33 || onFile < 0 ||
        coldRegistrations < 0) {
        std::fprintf(stderr, "compare-bench: --list-size and --registrations must be positive, --hit-percent 0..33, "
                             "--registrations-on-file and --cold-registrations not negative\n");
        return 2;
    }

    // The run empties the lists of the home it builds: never a folder that holds anything but a
    // home filled for benches.
    const bool reused = parser.isSet(QStringLiteral("home")) && holdsHome(parser.value(QStringLiteral("home")));
    if (reused && parser.isSet(QStringLiteral("registrations-on-file"))) {
        std::fprintf(stderr, "compare-bench: --home holds a home: its registrations are the ones on file\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("home")) && !reused &&
        !QDir(parser.value(QStringLiteral("home"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        std::fprintf(stderr, "compare-bench: --home %s exists and is not empty; give a new folder\n",
                     qPrintable(parser.value(QStringLiteral("home"))));
        return 2;
    }
    QTemporaryDir temporary;
    QString home = parser.isSet(QStringLiteral("home")) ? parser.value(QStringLiteral("home")) : temporary.path();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    qputenv("KESTREL_HOME", home.toLocal8Bit());

    PostgresDatabase database;
    if (!reused) {
        QString error;
        if (!installDemoHome(home, postgres, database, error)) {
            std::fprintf(stderr, "compare-bench: %s\n", qPrintable(error));
            return 1;
        }
    }
    TDM_Main dmMain;
    TDM_Config dmConfig;
    if (!dmMain.ReadInstallInfo() || !dmMain.GetConnectionDB() || !dmConfig.Func_GetLocalConfigInfo()) {
        std::fprintf(stderr, "compare-bench: the home does not open, see %s\n", qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    auto* clock = new StepClock;
    Clock::setInstance(clock);

    const QString engine = engineName();
    postgres = DbSession::dialect().driver() == u"QPSQL";
    if (reused) {
        if ((onFile = registrationsOnFile()) < 0)
            return 1;
        // An earlier run's registrations went one second apart into the future: this run's
        // identifiers start after the newest on file.
        const QDateTime newest = QDateTime::fromString(
            DM_Main->GetScalarValue(QStringLiteral("SELECT MAX(F_OrderId) FROM T_LPerson")).left(14),
            QStringLiteral("yyyyMMddHHmmss"));
        if (newest.isValid() && newest >= clock->now)
            clock->now = newest.addSecs(1);
        for (const char* list : {"T_ZTRY_JBXX", "T_BKRY_JBXX", "T_LKRY_JBXX"}) {
            SqlCall empty;
            if (!empty.exec(QStringLiteral("DELETE FROM ") + QLatin1String(list), QVariantList{})) {
                std::fprintf(stderr, "compare-bench: %s\n", qPrintable(empty.errorText()));
                return 1;
            }
        }
    }
    const qint64 alarmsBefore =
        DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_AlarmInfo")).toLongLong();
    print(QStringLiteral("compare-bench: %1, lists of %2 entries each, %3 registrations on file, %4 registrations, "
                         "%5% hitting each list")
              .arg(engine, withThousands(listSize), withThousands(onFile))
              .arg(registrations)
              .arg(hitPercent));
    QString listLoadRow;
    const bool listLoad = parser.isSet(QStringLiteral("list-load"));
    if (listLoad && !measureListLoad(home, listSize, listLoadRow))
        return 1;
    QElapsedTimer loading;
    loading.start();
    TListFeed feed;
    feed.SetProgress([](const QString& line) { print(QStringLiteral("  ") + line); });
    TListFeed::Generation generation;
    generation.fugitives = generation.local = listSize;
    generation.surveillance = listLoad ? 0 : listSize;
    TListFeed::Result loaded;
    if (!feed.Generate(generation, loaded) || loaded.written != (listLoad ? 2 : 3) * listSize) {
        std::fprintf(stderr, "compare-bench: generating the lists failed: %s\n", qPrintable(loaded.error));
        return 1;
    }
    print(QStringLiteral("lists generated in %1 s").arg(double(loading.elapsed()) / 1000.0, 0, 'f', 1));
    if (onFile > 0 && !reused) {
        loading.start();
        TPersonGenerator::Options options;
        options.Count = onFile;
        options.Days = 365;
        options.Terminals = int(std::max<qint64>(1, onFile / (365LL * 86400 * 50) + 1));
        QString error;
        if (!TPersonGenerator::Generate(options, error, {})) {
            std::fprintf(stderr, "compare-bench: generating the registrations on file failed: %s\n", qPrintable(error));
            return 1;
        }
        SqlCall analyse;
        for (const char* table : {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson"})
            analyse.exec(QStringLiteral("ANALYZE ") + QLatin1String(table));
        print(QStringLiteral("%1 registrations put on file in %2 s")
                  .arg(withThousands(onFile))
                  .arg(double(loading.elapsed()) / 1000.0, 0, 'f', 1));
    }

    TPersonCompare::InstallCompareHook();
    QString floorError;
    std::unique_ptr<EngineFloor> engineFloor = EngineFloor::open(DbSession::settings(), floorError);
    if (!engineFloor) {
        std::fprintf(stderr, "compare-bench: the engine's floor does not connect: %s\n", qPrintable(floorError));
        return 1;
    }
    Bench bench(listSize, hitPercent);
    DM_Main->LastLPersonId = PersonIds::Start(DM_Main->InstallInfo.TerminalNum(), QStringLiteral("L"));
    const int warmUp = std::min(100, registrations / 10 + 1);
    int failures = 0;
    const QString dbFile = DbSession::settings().database;
    const QString restartData = parser.value(QStringLiteral("restart-server"));
    const QString pgCtl =
        parser.isSet(QStringLiteral("pg-ctl")) ? parser.value(QStringLiteral("pg-ctl")) : EngineFloor::defaultPgCtl();
    // SQLite: the file out of the page cache. PostgreSQL: the server restarted, then both
    // connections opened again (the program's statements are prepared anew on first use, the
    // floor's when it connects).
    const auto makeCold = [&](QString& error) {
        if (!postgres)
            return EngineFloor::evictFile(dbFile, error);
        if (!EngineFloor::restartServer(pgCtl, restartData, error) || !DbSession::reopen(DbSession::Main, &error))
            return false;
        engineFloor = EngineFloor::open(DbSession::settings(), error);
        return engineFloor != nullptr;
    };
    // Rounds from..to (negative: warm-up, not kept); cold: as makeCold leaves it first.
    const auto measure = [&](int from, int to, bool cold, std::vector<qint64>& measured, std::vector<qint64>& bare) {
        QElapsedTimer timer;
        QString error;
        for (int i = from; i < to; ++i) {
            clock->now = clock->now.addSecs(1);
            const QString cardNum = bench.number(i + warmUp);
            if (cold && !makeCold(error))
                ++failures;
            timer.start();
            failures += bench.registration(cardNum) ? 0 : 1;
            const qint64 registered = timer.nsecsElapsed();
            if (cold && !makeCold(error))
                ++failures;
            timer.start();
            if (!bench.floor(*engineFloor, cardNum, floorError)) {
                std::fprintf(stderr, "compare-bench: floor round failed: %s\n", qPrintable(floorError));
                ++failures;
            }
            const qint64 floored = timer.nsecsElapsed();
            if (i >= 0) {
                measured.push_back(registered);
                bare.push_back(floored);
            }
        }
    };
    std::vector<qint64> measured;
    std::vector<qint64> bare;
    measure(-warmUp, 0, false, measured, bare);
    // The protocol trace of the program's connection over the measured rounds: each message the
    // client sends, so the round trips of a registration can be counted.
    FILE* trace = nullptr;
    if (postgres && parser.isSet(QStringLiteral("trace"))) {
        trace = std::fopen(parser.value(QStringLiteral("trace")).toLocal8Bit().constData(), "w");
        const QVariant handle = DbSession::connection(DbSession::Main).driver()->handle();
        if (trace && handle.isValid()) {
            PQtrace(*static_cast<PGconn* const*>(handle.constData()), trace);
            PQsetTraceFlags(*static_cast<PGconn* const*>(handle.constData()), PQTRACE_SUPPRESS_TIMESTAMPS);
        }
    }
    measure(0, registrations, false, measured, bare);
    if (trace) {
        PQuntrace(*static_cast<PGconn* const*>(DbSession::connection(DbSession::Main).driver()->handle().constData()));
        std::fclose(trace);
    }
    std::vector<qint64> coldMeasured;
    std::vector<qint64> coldBare;
    const bool coldRun = coldRegistrations > 0 && (!postgres || !restartData.isEmpty());
    if (coldRun)
        measure(registrations, registrations + coldRegistrations, true, coldMeasured, coldBare);
    else if (coldRegistrations > 0)
        print(QStringLiteral("cold run: not made on PostgreSQL (no --restart-server: the server is not the bench's "
                             "own to restart)"));
    const qint64 alarms =
        DM_Main->GetScalarValue(QStringLiteral("SELECT COUNT(*) FROM T_AlarmInfo")).toLongLong() - alarmsBefore;
    if (failures > 0) {
        std::fprintf(stderr, "compare-bench: %d operations failed, see %s\n", failures,
                     qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    print(QStringLiteral("alarms written: %1").arg(alarms));
    const auto report = [&](const QString& cache, const std::vector<qint64>& ours, const std::vector<qint64>& floor) {
        const Figures r = figures(ours);
        const Figures f = figures(floor);
        print(QStringLiteral("%1 cache       per second   p50 ms   p95 ms   p99 ms").arg(cache));
        const auto line = [](const QString& what, const Figures& x) {
            print(what + QStringLiteral("%1 %2 %3 %4")
                             .arg(x.perSecond, 12, 'f', 1)
                             .arg(x.p50, 8, 'f', 2)
                             .arg(x.p95, 8, 'f', 2)
                             .arg(x.p99, 8, 'f', 2));
        };
        line(QStringLiteral("registration  "), r);
        line(QStringLiteral("floor         "), f);
        print(QStringLiteral("ratio (registration / floor): p50 %1, p95 %2, p99 %3")
                  .arg(r.p50 / f.p50, 0, 'f', 2)
                  .arg(r.p95 / f.p95, 0, 'f', 2)
                  .arg(r.p99 / f.p99, 0, 'f', 2));
        const QStringList cells = percentiles(r, f);
        return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | ")
                   .arg(engine, withThousands(listSize), withThousands(onFile), cache)
                   .arg(ours.size()) +
               cells.mid(0, 3).join(QStringLiteral(" / ")) + QStringLiteral(" | ") +
               cells.mid(3, 3).join(QStringLiteral(" / ")) + QStringLiteral(" | ") +
               cells.mid(6, 3).join(QStringLiteral(" / ")) + QStringLiteral(" |");
    };
    QStringList table;
    table << report(QStringLiteral("warm"), measured, bare);
    if (coldRun)
        table << report(postgres ? QStringLiteral("cold (server restarted)") : QStringLiteral("cold"), coldMeasured,
                        coldBare);
    for (const QString& row : std::as_const(table))
        print(row);
    if (!listLoadRow.isEmpty())
        print(QStringLiteral("| %1 ").arg(engine) + listLoadRow);
    Clock::setInstance(nullptr);
    return 0;
}
