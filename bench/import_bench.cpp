// The control-list spreadsheet import (TBlankOper::Func_ImportBlankInfo) of N rows next to the
// engine's floor: the same sheet read by the same reader on a thread of its own, and per chunk
// of rows the same look-ups and the same bulk path for the new rows (reused INSERTs of many rows
// on SQLite, COPY on PostgreSQL) in one transaction, through the sqlite3 C API or libpq.
// Both write into an emptied T_LKRY_JBXX of the same home in the same run.
//
//   import-bench --db sqlite|postgres [--rows N] [--format xlsx|csv] [--file SHEET] [--home DIR]
//
// --file imports a sheet made elsewhere (an .xls holds at most 65 535 data rows:
// tools/gen_import_fixtures.py --rows N --out FILE.xls); otherwise an .xlsx or .csv of N
// synthetic rows is written first. PostgreSQL: KESTREL_BENCH_PG / KESTREL_BENCH_PG_PASSWORD
// as for compare-bench.
#include "BenchSupport.h"
#include "BlankOper.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "ListFeed.h"
#include "MainDataModule.h"
#include "SheetReader.h"
#include "SqlDialect.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace BenchSupport;

namespace {
// A demo home (homeOption, else a temporary folder) on SQLite or a throw-away PostgreSQL
// database; KESTREL_HOME points at it.
class BenchHome
{
public:
    bool install(bool postgres, const QString& homeOption, QString& error)
    {
        m_home = homeOption.isEmpty() ? m_temporary.path() : homeOption;
        if (!m_home.endsWith(QLatin1Char('/')))
            m_home += QLatin1Char('/');
        qputenv("KESTREL_HOME", m_home.toLocal8Bit());
        return installDemoHome(m_home, postgres, m_database, error);
    }
    QString path() const { return m_home; }

private:
    QTemporaryDir m_temporary;
    PostgresDatabase m_database;
    QString m_home;
};

const QStringList Headers = {QStringLiteral("人员类别"),   QStringLiteral("姓名"),     QStringLiteral("性别"),
                             QStringLiteral("身份证号码"), QStringLiteral("户籍地址"), QStringLiteral("现住地址"),
                             QStringLiteral("情况"),       QStringLiteral("备注")};
constexpr int Batch = 50;   // rows per progress step, as the import
constexpr int Lookup = 500; // numbers per look-up on SQLite, as the import
constexpr int Chunk = 5000; // rows looked up and written at a time, as the import
constexpr int Columns = 16;

QStringList syntheticRow(qint64 i)
{
    const QString number = TListFeed::UnlistedIdNumber(i);
    return {QStringLiteral("涉稳人员"),
            QStringLiteral("测试人员%1").arg(i),
            i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
            number,
            QStringLiteral("户籍地址") + number.left(6),
            QStringLiteral("现住地址%1号").arg(i),
            QStringLiteral("情况说明"),
            QString()};
}

bool writeSheet(const QString& path, qint64 rows, bool xlsx)
{
    if (!xlsx) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(Headers.join(QLatin1Char(',')).toUtf8() + "\r\n");
        for (qint64 i = 0; i < rows; ++i)
            file.write(syntheticRow(i).join(QLatin1Char(',')).toUtf8() + "\r\n");
        return file.error() == QFile::NoError;
    }
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const auto put = [sheet](qint64 r, const QStringList& cells) {
        for (int c = 0; c < cells.size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells.at(c).toUtf8().constData(), nullptr);
    };
    put(0, Headers);
    for (qint64 i = 0; i < rows; ++i)
        put(i + 1, syntheticRow(i));
    return workbook_close(book) == LXW_NO_ERROR;
}

// The floor's statements on one engine: the import's look-ups of a chunk's numbers (IN lists of
// Lookup numbers on SQLite, one array walked by the index on PostgreSQL), prepared once per
// size, and the import's bulk path for the new entries (prepared INSERTs of many rows on SQLite, a
// COPY fed as the rows come on PostgreSQL).
class Floor
{
public:
    virtual ~Floor() = default;
    virtual bool exec(const char* sql) = 0;
    // Returns how many rows the look-up found.
    virtual int lookUp(const QList<QByteArray>& numbers) = 0;
    virtual bool insert(const QList<QByteArray>& values) = 0; // Columns values per row
    // Ends what insert() left open, before the commit.
    virtual bool finish() { return true; }
    QString error;
};

QByteArray marks(int count, int columns, bool dollar)
{
    QByteArray text;
    int n = 0;
    for (int r = 0; r < count; ++r) {
        text += r ? ",(" : "(";
        for (int c = 0; c < columns; ++c) {
            text += c ? "," : "";
            text += dollar ? "$" + QByteArray::number(++n) : QByteArray("?");
        }
        text += ")";
    }
    return text;
}

QByteArray lookUpSql(int count)
{
    QByteArray list = marks(count, 1, false).replace("(", "").replace(")", "");
    return "SELECT F_CardNum,F_ID FROM T_LKRY_JBXX WHERE F_CardNum IN (" + list + ")";
}

QByteArray insertSql(int count, bool dollar)
{
    return "INSERT INTO T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_Nation,F_Sex,F_Region,F_RegionAddress,F_NowRegion,"
           "F_NowAddress,F_RYLB,F_AQJJ,F_Note,F_AddTime,F_AddPerson,F_OperTime,F_OperPerson)values" +
           marks(count, Columns, dollar);
}

class SqliteFloor : public Floor
{
public:
    explicit SqliteFloor(const QString& file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA cache_size = -262144"); // as the bulk writer's BulkCache
    }
    ~SqliteFloor() override
    {
        for (auto* s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    bool exec(const char* sql) override { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // As the import: IN lists of Lookup numbers.
    int lookUp(const QList<QByteArray>& numbers) override
    {
        int found = 0;
        for (qsizetype from = 0; from < numbers.size(); from += Lookup) {
            const qsizetype count = std::min<qsizetype>(Lookup, numbers.size() - from);
            sqlite3_stmt* s = statement(lookUpSql(int(count)));
            for (int i = 0; i < count; ++i)
                sqlite3_bind_text(s, i + 1, numbers[from + i].constData(), int(numbers[from + i].size()),
                                  SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW)
                ++found;
            sqlite3_reset(s);
        }
        return found;
    }
    // As the bulk writer: statements of RowsPerInsert rows as the rows come, the rest one by one
    // at the end.
    bool insert(const QList<QByteArray>& values) override
    {
        m_pending += values;
        qsizetype done = 0;
        for (; m_pending.size() - done >= RowsPerInsert * Columns; done += RowsPerInsert * Columns) {
            if (!step(RowsPerInsert, done))
                return false;
        }
        m_pending.remove(0, done);
        return true;
    }
    bool finish() override
    {
        for (qsizetype at = 0; at < m_pending.size(); at += Columns) {
            if (!step(1, at))
                return false;
        }
        m_pending.clear();
        return true;
    }

private:
    static constexpr int RowsPerInsert = 4000 / Columns; // the writer's ValuesPerInsert

    bool step(int rows, qsizetype from)
    {
        sqlite3_stmt* s = statement(insertSql(rows, false));
        for (int i = 0; i < rows * Columns; ++i) {
            const QByteArray& value = m_pending[from + i];
            sqlite3_bind_text(s, i + 1, value.constData(), int(value.size()), SQLITE_STATIC);
        }
        const bool done = sqlite3_step(s) == SQLITE_DONE;
        if (!done)
            error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(s);
        return done;
    }
    sqlite3_stmt* statement(const QByteArray& sql)
    {
        sqlite3_stmt*& s = m_statements[sql];
        if (!s)
            sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &s, nullptr);
        return s;
    }
    sqlite3* m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt*> m_statements;
    QList<QByteArray> m_pending;
};

class PostgresFloor : public Floor
{
public:
    explicit PostgresFloor(const DbConnSettings& s)
    {
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), name = s.database.toUtf8(),
                         user = s.user.toUtf8(), password = s.password.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {host.constData(), port.constData(),     name.constData(),
                                user.constData(), password.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            error = QString::fromUtf8(PQerrorMessage(m_conn));
    }
    ~PostgresFloor() override { PQfinish(m_conn); }
    bool exec(const char* sql) override
    {
        PGresult* r = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    }
    // As the import: every number in one array, each looked up by the number index.
    int lookUp(const QList<QByteArray>& numbers) override
    {
        QStringList texts;
        for (const QByteArray& number : numbers)
            texts << QString::fromUtf8(number);
        PGresult* r = run("SELECT N.F_CardNum,L.F_ID FROM unnest(CAST($1 AS text[])) N(F_CardNum) CROSS JOIN LATERAL "
                          "(SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum=N.F_CardNum LIMIT 1) L",
                          {SqlDialect::textArray(texts).toUtf8()});
        const int found = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
        PQclear(r);
        return found;
    }
    bool insert(const QList<QByteArray>& values) override
    {
        if (!m_copying) {
            PGresult* r = PQexec(m_conn, "COPY T_LKRY_JBXX(F_ID,F_Name,F_CardNum,F_Nation,F_Sex,F_Region,"
                                         "F_RegionAddress,F_NowRegion,F_NowAddress,F_RYLB,F_AQJJ,F_Note,F_AddTime,"
                                         "F_AddPerson,F_OperTime,F_OperPerson) FROM STDIN");
            m_copying = PQresultStatus(r) == PGRES_COPY_IN;
            PQclear(r);
            if (!m_copying) {
                error = QString::fromUtf8(PQerrorMessage(m_conn));
                return false;
            }
        }
        QByteArray text;
        for (int i = 0; i < values.size(); ++i) {
            text += values[i];
            text += (i + 1) % Columns ? '\t' : '\n';
        }
        if (PQputCopyData(m_conn, text.constData(), int(text.size())) == 1)
            return true;
        error = QString::fromUtf8(PQerrorMessage(m_conn));
        return false;
    }
    bool finish() override
    {
        if (!m_copying)
            return true;
        m_copying = false;
        bool ok = PQputCopyEnd(m_conn, nullptr) == 1;
        while (PGresult* r = PQgetResult(m_conn)) {
            ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!ok)
            error = QString::fromUtf8(PQerrorMessage(m_conn));
        return ok;
    }

private:
    PGresult* run(const QByteArray& sql, const QList<QByteArray>& values)
    {
        QByteArray& name = m_prepared[sql];
        if (name.isEmpty()) {
            name = "s" + QByteArray::number(m_prepared.size());
            PQclear(PQprepare(m_conn, name.constData(), sql.constData(), int(values.size()), nullptr));
        }
        std::vector<const char*> params;
        for (const QByteArray& v : values)
            params.push_back(v.constData());
        return PQexecPrepared(m_conn, name.constData(), int(params.size()), params.data(), nullptr, nullptr, 0);
    }
    PGconn* m_conn = nullptr;
    bool m_copying = false;
    QHash<QByteArray, QByteArray> m_prepared;
};

// The floor's import, as the import goes: the sheet read on a thread of its own (the same
// feed), and per Chunk rows one look-up per Lookup numbers, then the chunk's rows by the bulk
// path, all in one transaction. One duration per Batch rows read, as the import's progress; the
// first also holds opening the sheet, the last the final chunk and the commit.
bool floorImport(Floor& floor, const QString& path, std::vector<qint64>& batches, QString& error)
{
    QElapsedTimer timer;
    timer.start();
    const QString prefix = DM_Main->InstallInfo.TerminalNum() + QStringLiteral("20000101");
    const QByteArray now = "20240520093015";
    floor.exec("BEGIN");
    qint64 written = 0;
    QList<QStringList> chunk;
    const auto writeChunk = [&]() {
        QList<QByteArray> numbers;
        for (const QStringList& row : std::as_const(chunk))
            numbers << row.value(3).trimmed().toUpper().toUtf8();
        if (floor.lookUp(numbers) < 0)
            return false;
        QList<QByteArray> values;
        for (const QStringList& row : std::as_const(chunk)) {
            const auto cell = [&row](int column) { return row.value(column - 1).trimmed(); };
            const QByteArray number = cell(4).toUpper().toUtf8();
            const QByteArray id = (prefix + QStringLiteral("%1").arg(++written, 7, 10, QLatin1Char('0'))).toUtf8();
            values << id << cell(2).toUtf8() << number << QByteArray()
                   << (cell(3).contains(QStringLiteral("男")) ? "1" : "2") << number.left(6) << cell(5).toUtf8()
                   << QByteArray() << cell(6).toUtf8() << cell(1).toUtf8() << cell(7).toUtf8() << cell(8).toUtf8()
                   << now << "bench" << now << "bench";
        }
        chunk.clear();
        return floor.insert(values) && floor.finish();
    };
    TSheetFeed sheet(path);
    TSheetFeed::Batch batch;
    int row = 0;
    while (sheet.Next(batch)) {
        for (QStringList& cells : batch.rows) {
            if (++row == 1)
                continue; // the header
            chunk << std::move(cells);
            if ((row - 2) % Batch == 0) {
                batches.push_back(timer.nsecsElapsed());
                timer.start();
            }
            if (chunk.size() == Chunk && !writeChunk()) {
                error = floor.error;
                return false;
            }
        }
    }
    if (!sheet.ErrorText().isEmpty()) {
        error = sheet.ErrorText();
        return false;
    }
    if ((row - 2) % Batch != 0) {
        batches.push_back(timer.nsecsElapsed());
        timer.start();
    }
    if ((!chunk.isEmpty() && !writeChunk()) || !floor.exec("COMMIT")) {
        error = floor.error.isEmpty() ? QStringLiteral("COMMIT") : floor.error;
        return false;
    }
    batches.back() += timer.nsecsElapsed();
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Control-list spreadsheet import against the engine's floor"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("data rows to write"), QStringLiteral("N"), "100000"});
    parser.addOption({QStringLiteral("format"), QStringLiteral("xlsx or csv"), QStringLiteral("F"), "xlsx"});
    parser.addOption({QStringLiteral("file"), QStringLiteral("sheet to import instead"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("home"), QStringLiteral("program directory to build (default: temporary)"),
                      QStringLiteral("DIR")});
    parser.process(app);
    const bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    const qint64 rows = parser.value(QStringLiteral("rows")).toLongLong();
    if (rows <= 0) {
        std::fprintf(stderr, "import-bench: --rows must be positive\n");
        return 2;
    }
    BenchHome home;
    QString error;
    if (!home.install(postgres, parser.value(QStringLiteral("home")), error)) {
        std::fprintf(stderr, "import-bench: %s\n", qPrintable(error));
        return 1;
    }
    TDM_Main dmMain;
    TDM_Config dmConfig;
    if (!dmMain.ReadInstallInfo() || !dmMain.GetConnectionDB() || !dmConfig.Func_GetLocalConfigInfo()) {
        std::fprintf(stderr, "import-bench: the home does not open, see %s\n", qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    QString path = parser.value(QStringLiteral("file"));
    if (path.isEmpty()) {
        const bool xlsx = parser.value(QStringLiteral("format")) != QLatin1String("csv");
        path = home.path() + (xlsx ? QStringLiteral("Temp/bench.xlsx") : QStringLiteral("Temp/bench.csv"));
        QElapsedTimer writing;
        writing.start();
        if (!writeSheet(path, rows, xlsx)) {
            std::fprintf(stderr, "import-bench: cannot write %s\n", qPrintable(path));
            return 1;
        }
        print(QStringLiteral("sheet of %1 rows written in %2 s")
                  .arg(withThousands(rows))
                  .arg(double(writing.elapsed()) / 1000.0, 0, 'f', 1));
    }
    const QString engine = postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    const QString format = QFileInfo(path).suffix();

    TBlankOper oper;
    oper.UserName = QStringLiteral("bench");
    std::vector<qint64> measured;
    QElapsedTimer timer;
    timer.start();
    const int result = oper.Func_ImportBlankInfo(
        path,
        [&](int row, int, const QString&) {
            // One duration per Batch rows; the first also holds reading the sheet.
            if (row > 0) {
                measured.push_back(timer.nsecsElapsed());
            }
            timer.start();
            return true;
        },
        false);
    if (!measured.empty())
        measured.back() += timer.nsecsElapsed();
    if (result != 1 || oper.SuccessNum != oper.TotalNum) {
        std::fprintf(stderr, "import-bench: import failed (%s), %d of %d written\n", qPrintable(oper.ImportError),
                     oper.SuccessNum, oper.TotalNum);
        return 1;
    }
    if (!SqlCall().exec(QStringLiteral("DELETE FROM T_LKRY_JBXX"))) {
        std::fprintf(stderr, "import-bench: cannot empty T_LKRY_JBXX\n");
        return 1;
    }
    std::unique_ptr<Floor> floor;
    if (postgres)
        floor = std::make_unique<PostgresFloor>(DbSession::settings());
    else
        floor = std::make_unique<SqliteFloor>(DbSession::settings().database);
    std::vector<qint64> bare;
    if (!floor->error.isEmpty() || !floorImport(*floor, path, bare, error)) {
        std::fprintf(stderr, "import-bench: floor failed: %s %s\n", qPrintable(floor->error), qPrintable(error));
        return 1;
    }
    const Figures r = figures(measured);
    const Figures f = figures(bare);
    const double importRate = double(oper.TotalNum) / r.totalSeconds;
    const double floorRate = double(oper.TotalNum) / f.totalSeconds;
    print(QStringLiteral("import-bench: %1, %2, %3 rows").arg(engine, format, withThousands(oper.TotalNum)));
    print(QStringLiteral("          rows/s   p50 ms   p95 ms   p99 ms   (per %1 rows)").arg(Batch));
    print(QStringLiteral("import  %1 %2 %3 %4")
              .arg(importRate, 8, 'f', 0)
              .arg(r.p50, 8, 'f', 2)
              .arg(r.p95, 8, 'f', 2)
              .arg(r.p99, 8, 'f', 2));
    print(QStringLiteral("floor   %1 %2 %3 %4")
              .arg(floorRate, 8, 'f', 0)
              .arg(f.p50, 8, 'f', 2)
              .arg(f.p95, 8, 'f', 2)
              .arg(f.p99, 8, 'f', 2));
    print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 |")
              .arg(engine, format, withThousands(oper.TotalNum))
              .arg(importRate, 0, 'f', 0)
              .arg(r.p50, 0, 'f', 2)
              .arg(r.p95, 0, 'f', 2)
              .arg(r.p99, 0, 'f', 2)
              .arg(floorRate, 0, 'f', 0)
              .arg(f.p50, 0, 'f', 2)
              .arg(f.p95, 0, 'f', 2)
              .arg(f.p99, 0, 'f', 2)
              .arg(r.totalSeconds / f.totalSeconds, 0, 'f', 2));
    return 0;
}
