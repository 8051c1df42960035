// The hindsight comparison at scale: E new fugitive entries against N registrations on file.
//
//   hindsight-bench --db sqlite|postgres --registrations N [--entries E] [--hits H] [--rounds R]
//                   [--home DIR]
//
// N registrations (half current, half history, domestic) are put on file by the person
// generator. Each round commits E new fugitive entries (untimed; H of them carry numbers that
// were registered, the others numbers nobody registered), then times THindsightCompare::Run
// over their keys (read back, looked up by number in both person tables, the alarm check, and
// the H alarms written with copies and photos), then the same look-ups issued bare through the
// sqlite3 C API or libpq, prepared once (the floor; it writes no alarms). A round with H = 0
// shows the look-up alone.
// A --home that holds a home already is used as it is, with its registrations (the entries and
// alarms of the bench's earlier runs there are removed first and again at the end).
// PostgreSQL: KESTREL_BENCH_PG / KESTREL_BENCH_PG_PASSWORD as for compare-bench.
#include "AlarmFoundBy.h"
#include "BenchSupport.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "HindsightCompare.h"
#include "ListBulkWriter.h"
#include "ListColumns.h"
#include "ListFeed.h"
#include "MainDataModule.h"
#include "PersonGenerator.h"
#include "StrOper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace BenchSupport;

namespace {
bool exec(const QString& sql, const QVariantList& values = {})
{
    SqlCall call;
    if (call.exec(sql, values))
        return true;
    std::fprintf(stderr, "hindsight-bench: %s\n  %s\n", qPrintable(call.errorText()), qPrintable(sql.left(200)));
    return false;
}

bool generate(qint64 rows)
{
    TPersonGenerator::Options options;
    options.Count = rows;
    options.Days = 365;
    options.Terminals = 50;
    options.ForeignPercent = 0;
    options.HistoryPercent = 50;
    QString error;
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer shown;
    shown.start();
    if (!TPersonGenerator::Generate(options, error, [&shown, rows](qint64 written) {
            if (shown.elapsed() > 60000 || written == rows) {
                std::fprintf(stderr, "hindsight-bench: %lld registrations written\n", static_cast<long long>(written));
                shown.restart();
            }
        })) {
        std::fprintf(stderr, "hindsight-bench: generate: %s\n", qPrintable(error));
        return false;
    }
    print(QStringLiteral("hindsight-bench: %1 registrations generated in %2 s")
              .arg(withThousands(rows))
              .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    return exec(QStringLiteral("ANALYZE"));
}

// What the bench's runs add to a home: its entries ("HB…") and the alarms the comparison
// found, with their copies and photos; the registrations stay as they are.
bool forgetOwnRows()
{
    const QString alarms = QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_FoundBy=?");
    const QVariantList hindsight{AlarmFoundBy::Hindsight};
    return exec(QStringLiteral("DELETE FROM T_AlarmPhoto WHERE F_AlarmId IN (") + alarms + QLatin1Char(')'),
                hindsight) &&
           exec(QStringLiteral("DELETE FROM T_AlarmZTRY WHERE F_AlarmId IN (") + alarms + QLatin1Char(')'),
                hindsight) &&
           exec(QStringLiteral("DELETE FROM T_AlarmInfo WHERE F_FoundBy=?"), hindsight) &&
           exec(QStringLiteral("DELETE FROM T_ZTRY_JBXX WHERE RYID >= 'HB' AND RYID < 'HC'"));
}

// Numbers of generated registrations (the generator's terminals), count of them from the
// offset on, alternately current and history.
bool registeredNumbers(qint64 offset, int count, QStringList& numbers)
{
    for (const char* table : {"T_LPerson", "T_Old_LPerson"}) {
        SqlCall call;
        if (!call.exec(QStringLiteral("SELECT F_CardNum FROM ") + QLatin1String(table) +
                           QStringLiteral(" WHERE F_PersonId >= 'GEN' AND F_PersonId < 'GEO' ORDER BY F_PersonId "
                                          "LIMIT ? OFFSET ?"),
                       {(count + 1) / 2, offset})) {
            std::fprintf(stderr, "hindsight-bench: %s\n", qPrintable(call.errorText()));
            return false;
        }
        while (call.next() && numbers.size() < count)
            numbers << call.text(0);
    }
    return true;
}

// The round's entries committed by the feed's writer without the comparison; their keys.
bool addEntries(int round, int entries, const QStringList& hits, QStringList& keys)
{
    const QStringList columns = ListColumns::Fugitive();
    const qsizetype key = columns.indexOf(QStringLiteral("RYID"));
    const qsizetype number = columns.indexOf(QStringLiteral("SFZH"));
    ListBulkWriter writer(DbSession::Main, QStringLiteral("T_ZTRY_JBXX"), columns, {});
    for (int i = 0; i < entries; ++i) {
        QStringList row(columns.size(), QString());
        row[key] = QStringLiteral("HB%1_%2").arg(round).arg(i, 6, 10, QLatin1Char('0'));
        row[number] = TStrOper::Base64Encode(
            i < hits.size() ? hits.at(i) : TListFeed::UnlistedIdNumber(qint64(round) * entries + i));
        keys << row.at(key);
        if (!writer.add(0, row))
            break;
    }
    if (writer.flush())
        return true;
    std::fprintf(stderr, "hindsight-bench: entries: %s\n", qPrintable(writer.error()));
    return false;
}

QString marks(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(QLatin1Char(','));
}

// What the floor binds, known before it runs: the keys, the numbers as the program looks them
// up (one ending in X also with x), the persons those numbers find.
struct FloorValues
{
    QStringList keys;
    QStringList numbers;
    QStringList persons;
};

bool floorValues(const QStringList& keys, const QStringList& hits, int round, int entries, FloorValues& values)
{
    values.keys = keys;
    for (int i = 0; i < entries; ++i) {
        const QString number = i < hits.size() ? hits.at(i) : TListFeed::UnlistedIdNumber(qint64(round) * entries + i);
        values.numbers << number;
        if (number.endsWith(QLatin1Char('X')))
            values.numbers << number.left(number.size() - 1) + QLatin1Char('x');
    }
    for (qsizetype from = 0; from < values.numbers.size(); from += THindsightCompare::Chunk) {
        const QStringList part = values.numbers.mid(from, THindsightCompare::Chunk);
        for (const char* table : {"T_LPerson", "T_Old_LPerson"}) {
            SqlCall call;
            if (!call.exec(QStringLiteral("SELECT F_PersonId FROM ") + QLatin1String(table) +
                               QStringLiteral(" WHERE F_CardNum IN (") + marks(part.size()) + QLatin1Char(')'),
                           QVariantList(part.cbegin(), part.cend())))
                return false;
            while (call.next())
                values.persons << call.text(0);
        }
    }
    return true;
}

// The comparison's look-ups bare, a statement per chunk as the program issues them: the
// entries by key, the numbers in both person tables (every column the program reads), the
// alarm check of the persons found. No alarm is written.
bool floorRound(BareStatements& bare, const FloorValues& values)
{
    const int chunk = THindsightCompare::Chunk;
    for (qsizetype from = 0; from < values.keys.size(); from += chunk) {
        const QStringList part = values.keys.mid(from, chunk);
        if (bare.run(QStringLiteral("SELECT RYID,SFZH,SFZH18 FROM T_ZTRY_JBXX WHERE RYID IN (") + marks(part.size()) +
                         QLatin1Char(')'),
                     QVariantList(part.cbegin(), part.cend())) < 0)
            return false;
    }
    for (qsizetype from = 0; from < values.numbers.size(); from += chunk) {
        const QStringList part = values.numbers.mid(from, chunk);
        for (const char* table : {"T_LPerson", "T_Old_LPerson"})
            if (bare.run(QStringLiteral("SELECT F_PersonId,F_Name,F_Name_PY,F_Sex,F_Nation,F_BirthDay,F_CardType,"
                                        "F_CardNum,F_Region,F_Address,F_CollectType,F_RegTime,F_CompanyNum,"
                                        "F_TerminalNum FROM ") +
                             QLatin1String(table) + QStringLiteral(" WHERE F_CardNum IN (") + marks(part.size()) +
                             QLatin1Char(')'),
                         QVariantList(part.cbegin(), part.cend())) < 0)
                return false;
    }
    for (qsizetype from = 0; from < values.persons.size(); from += chunk) {
        const QStringList part = values.persons.mid(from, chunk);
        if (bare.run(QStringLiteral("SELECT F_PersonId FROM T_AlarmInfo WHERE F_AlarmType=? AND F_PersonId IN (") +
                         marks(part.size()) + QLatin1Char(')'),
                     QVariantList{QStringLiteral("01")} + QVariantList(part.cbegin(), part.cend())) < 0)
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Hindsight comparison: new entries against registrations"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption(
        {QStringLiteral("registrations"), QStringLiteral("registrations on file"), QStringLiteral("N"), "100000"});
    parser.addOption(
        {QStringLiteral("entries"), QStringLiteral("new entries per round"), QStringLiteral("E"), "10000"});
    parser.addOption(
        {QStringLiteral("hits"), QStringLiteral("entries per round that were registered"), QStringLiteral("H"), "100"});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("measured rounds per case"), QStringLiteral("R"), "5"});
    parser.addOption(
        {QStringLiteral("home"), QStringLiteral("program directory (default: temporary)"), QStringLiteral("DIR")});
    parser.process(app);
    const bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    qint64 registrations = parser.value(QStringLiteral("registrations")).toLongLong();
    const int entries = parser.value(QStringLiteral("entries")).toInt();
    const int hits = parser.value(QStringLiteral("hits")).toInt();
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    if (registrations <= 0 || entries <= 0 || hits < 0 || hits > entries || rounds <= 0) {
        std::fprintf(stderr, "hindsight-bench: --registrations, --entries and --rounds must be positive, "
                             "--hits at most --entries\n");
        return 2;
    }
    DemoHome demo;
    if (const int code = demo.open("hindsight-bench", parser.value(QStringLiteral("home")), postgres))
        return code;
    // Every list compared, as the demo has it.
    DM_Config->S0041 = QStringLiteral("YYY");
    // The generator's index build at 10 000 000 rows runs longer than a workstation's statement
    // may: the bench's session waits as kestrel-admin's loads do.
    if (DbSession::dialect().driver() == u"QPSQL" &&
        !(exec(QStringLiteral("SET statement_timeout = 0")) && exec(QStringLiteral("SET lock_timeout = 0"))))
        return 1;
    const QString engine = engineName();
    if (demo.reused && ((registrations = registrationsOnFile()) < 0 || !forgetOwnRows()))
        return 1;
    print(QStringLiteral("hindsight-bench: %1, %2 registrations, %3 new entries a round (%4 registered), %5 rounds")
              .arg(engine, withThousands(registrations), withThousands(entries))
              .arg(hits)
              .arg(rounds));
    if (!demo.reused && !generate(registrations))
        return 1;

    BareStatements bare;
    QList<Measured> results;
    bool ok = true;
    int round = 0;
    for (const int registered : {0, hits}) {
        Measured m{QStringLiteral("%1 entries, %2 registered").arg(withThousands(entries)).arg(registered), {}, {}};
        // One warm-up round, then the measured ones.
        for (int r = 0; r <= rounds && ok; ++r, ++round) {
            QStringList found;
            QStringList keys;
            FloorValues values;
            if (!registeredNumbers(qint64(round) * registered, registered, found) ||
                !addEntries(round, entries, found, keys) || !floorValues(keys, found, round, entries, values))
                return 1;
            int alarms = -1;
            timePair(
                m, r > 0,
                [&] {
                    alarms = THindsightCompare().Run(TListFeed::Kind::Fugitive, keys);
                    return alarms >= 0;
                },
                [&] { return floorRound(bare, values); }, ok);
            if (alarms != int(values.persons.size())) {
                std::fprintf(stderr, "hindsight-bench: round %d wrote %d alarms for %lld registrations found\n", round,
                             alarms, static_cast<long long>(values.persons.size()));
                ok = false;
            }
        }
        results << m;
    }
    if (!ok) {
        std::fprintf(stderr, "hindsight-bench: a round failed, see %s\n", qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    printTable(engine, withThousands(registrations) + QStringLiteral(" registrations"), results);
    return demo.reused && !forgetOwnRows() ? 1 : 0;
}
