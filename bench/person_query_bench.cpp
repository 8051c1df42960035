// The person query's pages against the engine's floor: the same page statement prepared once
// and run bare through the sqlite3 C API or libpq on the same connection, alternating with the
// store's own call round by round, on a home filled by the registration generator.
//
//   person-query-bench --db sqlite|postgres --rows N [--rounds R] [--home DIR]
//
// A --home that holds a home already (a later run's, or one filled by `kestrel-admin persons
// generate`, SQLite or PostgreSQL) is used as it is: its registrations instead of generated ones.
// PostgreSQL: KESTREL_BENCH_PG / KESTREL_BENCH_PG_PASSWORD as for compare-bench.
#include "BenchSupport.h"
#include "CodeNames.h"
#include "ConfigDataModule.h"
#include "DataBaseUpdate.h"
#include "DbSession.h"
#include "FileOper.h"
#include "HomeInstaller.h"
#include "MainDataModule.h"
#include "PersonGenerator.h"
#include "PersonQueryStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
using namespace BenchSupport;

// Resident memory of this process in KiB (VmRSS), 0 where it cannot be read.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Person query pages against the engine's floor"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("registrations"), QStringLiteral("N"), "100000"});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("measured rounds per case"), QStringLiteral("R"), "30"});
    parser.addOption(
        {QStringLiteral("home"), QStringLiteral("program directory (default: temporary)"), QStringLiteral("DIR")});
    parser.process(app);
    const bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    qint64 rows = parser.value(QStringLiteral("rows")).toLongLong();
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    if (rows <= 0 || rounds <= 0) {
        std::fprintf(stderr, "person-query-bench: --rows and --rounds must be positive\n");
        return 2;
    }

    QTemporaryDir temporary;
    QString home = parser.isSet(QStringLiteral("home")) ? parser.value(QStringLiteral("home")) : temporary.path();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    qputenv("KESTREL_HOME", home.toLocal8Bit());
    const bool reuse = holdsHome(home);
    PostgresDatabase database;
    if (!reuse) {
        QString error;
        if (!installDemoHome(home, postgres, database, error)) {
            std::fprintf(stderr, "person-query-bench: %s\n", qPrintable(error));
            return 1;
        }
    }
    TDM_Main dmMain;
    TDM_Config dmConfig;
    if (!dmMain.ReadInstallInfo() || !dmMain.GetConnectionDB()) {
        std::fprintf(stderr, "person-query-bench: the home does not open, see %s\n",
                     qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    // A home made by an older version gets what the program adds at its start (kept counts,
    // indexes), as GateStation would do before the first query.
    if (reuse && !TDataBaseUpdate().Func_UpdateDataBase()) {
        std::fprintf(stderr, "person-query-bench: the database could not be brought up to date, see %s\n",
                     qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    const QString engine = engineName();
    if (reuse && (rows = registrationsOnFile()) < 0)
        return 1;
    const QDateTime now = QDateTime::currentDateTime();
    if (!reuse) {
        QElapsedTimer loading;
        loading.start();
        TPersonGenerator::Options options;
        options.Count = rows;
        options.Days = 30;
        options.Terminals = 10;
        options.End = now;
        QString error;
        if (!TPersonGenerator::Generate(options, error, [&](qint64 done) {
                if (done % 1'000'000 == 0)
                    print(QStringLiteral("  %1 rows, %2 s").arg(withThousands(done)).arg(loading.elapsed() / 1000));
            })) {
            std::fprintf(stderr, "person-query-bench: generating failed: %s\n", qPrintable(error));
            return 1;
        }
        SqlCall analyze;
        analyze.exec(QStringLiteral("ANALYZE"));
        print(QStringLiteral("%1 registrations generated in %2 s")
                  .arg(withThousands(rows))
                  .arg(double(loading.elapsed()) / 1000.0, 0, 'f', 1));
    }
    print(QStringLiteral("person-query-bench: %1, %2 registrations, %3 rounds")
              .arg(engine, withThousands(rows))
              .arg(rounds));

    TCodeNameCache codeNames;
    BareStatements floor;
    bool ok = true;
    QList<Measured> results;
    using Direction = TPersonQueryStore::Direction;
    const int page = TPersonQueryStore::DefaultPageSize;

    // The floor of a page read: the same statement, conditions, values and key, bare.
    auto floorPage = [&](const TSqlConditions& where, Direction direction, const TPersonRow* key, int limit) {
        const QVariantList values =
            TPersonQueryStore::PageValues(where, key ? QVariantList{key->RegTime, key->PersonId} : QVariantList{});
        return floor.run(TPersonQueryStore::PageSql(PersonKind::Domestic, where, direction, key != nullptr, limit),
                         values, where.PlanPerValue) >= 0;
    };
    // The floor of opening: the count and page 1 (with the conditions the store's count chose), bare.
    auto floorOpen = [&](const TPersonFilter& filter, const TSqlConditions& pageWhere) {
        const TSqlConditions where =
            PersonFilterSql::Build(PersonKind::Domestic, filter, PersonFilterSql::SessionIndex());
        return floor.run(TPersonQueryStore::CountSql(PersonKind::Domestic, where, TPersonQueryStore::DefaultCountLimit),
                         TPersonQueryStore::CountValues(where), where.PlanPerValue) >= 0 &&
               floorPage(pageWhere, Direction::Down, nullptr, page);
    };

    TPersonFilter today;
    today.UploadFrom = QDateTime(now.date(), QTime(0, 0));
    today.UploadTo = QDateTime(now.date(), QTime(23, 59));
    TPersonFilter all;
    // Names of one and two characters: a surname that about one name in 60 holds, a character
    // that no name holds, a surname with a given name, a rarer pair of given names.
    QList<QPair<QString, TPersonFilter>> names;
    for (const char* text : {"王", "翔", "王伟", "建国"}) {
        TPersonFilter name;
        name.Name = QString::fromUtf8(text);
        names.append({QStringLiteral("name contains ") + name.Name, name});
    }
    // A street that a tenth of the addresses hold: more rows than the count limit.
    TPersonFilter street;
    street.Address = QStringLiteral("中山路");
    TPersonFilter initials;
    initials.NamePY = QStringLiteral("ZW");
    TPersonFilter region;
    {
        SqlCall newest;
        newest.exec(QStringLiteral("SELECT F_Region FROM T_LPerson ORDER BY F_RegTime DESC LIMIT 1"), QVariantList{});
        region.Region = newest.next() ? newest.text(0) : QStringLiteral("110101");
    }
    // Rare texts of a registration half-way down: a contains-search that has to look far.
    TPersonFilter number;
    TPersonFilter address;
    {
        SqlCall middle;
        middle.exec(QStringLiteral("SELECT F_CardNum, F_Address FROM V_LPerson ORDER BY F_RegTime DESC, F_PersonId "
                                   "DESC LIMIT 1 OFFSET ?"),
                    QVariantList{rows / 2});
        if (middle.next()) {
            number.CardNum = middle.text(0).right(10);
            address.Address = middle.text(1).right(6);
        }
    }

    // Opening: the count and page 1; then page 1 again without the count.
    const QList<QPair<QString, TPersonFilter>> filters =
        QList<QPair<QString, TPersonFilter>>{{QStringLiteral("today's default filter"), today},
                                             {QStringLiteral("no filter"), all}} +
        names +
        QList<QPair<QString, TPersonFilter>>{{QStringLiteral("number contains ") + number.CardNum, number},
                                             {QStringLiteral("address contains ") + address.Address, address},
                                             {QStringLiteral("address contains 中山路"), street},
                                             {QStringLiteral("pinyin initials ZW"), initials},
                                             {QStringLiteral("region ") + region.Region, region}};
    for (const auto& [label, filter] : filters) {
        Measured open{QStringLiteral("open (count and page 1), ") + label, {}, {}};
        Measured first{QStringLiteral("page 1, ") + label, {}, {}};
        TPersonQueryStore store(PersonKind::Domestic, codeNames);
        for (int i = -2; i < rounds; ++i) {
            const qint64 o = timed([&] { return store.Open(filter); }, ok);
            const qint64 of = timed([&] { return floorOpen(filter, store.PageConditions()); }, ok);
            // Page 1 again without the count ("最前页" from page 2, or from page 1 of a short list):
            // the store's own page read.
            if (!store.Next())
                store.Last();
            const qint64 p = timed(
                [&] {
                    return store.First() || store.ForEachChunk(page, [](const QList<TPersonRow>&) { return false; });
                },
                ok);
            const qint64 pf =
                timed([&] { return floorPage(store.PageConditions(), Direction::Down, nullptr, page); }, ok);
            if (i >= 0) {
                open.store.push_back(o);
                open.floor.push_back(of);
                first.store.push_back(p);
                first.floor.push_back(pf);
            }
        }
        results << open << first;
    }

    // Paging through everything: next pages from the top, and the last page.
    {
        Measured next{QStringLiteral("next page, no filter"), {}, {}};
        Measured last{QStringLiteral("last page, no filter"), {}, {}};
        TPersonQueryStore store(PersonKind::Domestic, codeNames);
        store.Open(all);
        const qint64 rssBefore = residentKiB();
        for (int i = -2; i < std::max(rounds, 1000); ++i) {
            // A home of fewer pages starts again from the top (untimed) after its last page.
            if (store.CurrentPage() >= store.PageCount())
                store.First();
            const TPersonRow key = store.Rows().isEmpty() ? TPersonRow() : store.Rows().last();
            const qint64 n = timed([&] { return store.Next(); }, ok);
            const qint64 nf = timed([&] { return floorPage(store.PageConditions(), Direction::Down, &key, page); }, ok);
            if (i >= 0 && i < rounds) {
                next.store.push_back(n);
                next.floor.push_back(nf);
            }
        }
        const qint64 rssAfter = residentKiB();
        const int lastRows = int(store.RecordCount() - (store.PageCount() - 1) * page);
        for (int i = -2; i < rounds; ++i) {
            store.First();
            const qint64 l = timed([&] { return store.Last(); }, ok);
            const qint64 lf =
                timed([&] { return floorPage(store.PageConditions(), Direction::Up, nullptr, lastRows); }, ok);
            if (i >= 0) {
                last.store.push_back(l);
                last.floor.push_back(lf);
            }
        }
        results << next << last;
        print(QStringLiteral("resident memory while paging 1000 pages: %1 KiB before, %2 KiB after")
                  .arg(rssBefore)
                  .arg(rssAfter));
    }
    if (!ok) {
        std::fprintf(stderr, "person-query-bench: a query failed, see %s\n", qPrintable(TFileOper::LogFilePath()));
        return 1;
    }

    printTable(engine, withThousands(rows), results);
    return 0;
}
