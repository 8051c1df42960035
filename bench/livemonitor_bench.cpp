// LiveMonitor's one-second tick and the collection statistics against the engine's floor:
// the same statements, prepared once through the sqlite3 C API or libpq on the same data in
// the same run.
//
//   livemonitor-bench --db sqlite|postgres --rows N [--ticks K] [--monitors N --seconds S] [--home DIR]
//
// A --home that holds a home already (one filled by `kestrel-admin persons generate N --days 365
// --terminals 50`) is used as it is: its registrations instead of generated ones; what the run
// adds (its new registrations and the year of statistics) is removed again at the end.
#include "BenchSupport.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "LiveChoice.h"
#include "LiveQuery.h"
#include "MainDataModule.h"
#include "PersonGenerator.h"
#include "PersonStatOper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace BenchSupport;

namespace {
// The person generator's terminals GEN0000000001 … GEN0000000050: the first 49 get the new
// registrations, the last one stays quiet.
constexpr int Terminals = 50;
constexpr int Busy = 49;
constexpr int StatGates = 49;

// The generator numbers its terminals after those already on file (the demo's).
int g_terminalBase = 0;

// Pads the terminal number to ten digits after "GEN", e.g. base 0 and number 7 give GEN0000000007,
// and base 100 with number 1 gives GEN0000000101, so the run's terminals follow those already on
// file.
QString generatedTerminal(int number)
{
    return QStringLiteral("GEN%1").arg(g_terminalBase + number, 10, 10, QLatin1Char('0'));
}

// Spreads registrations round-robin over terminals 1 to Busy: i = 48 gives terminal 49, i = 49
// gives terminal 1. Terminal Terminals (the 50th) is never chosen, which is what keeps it quiet in
// the second case.
QString busyTerminal(qint64 i)
{
    return generatedTerminal(int(i % Busy) + 1);
}

// The engine's own client: statements prepared once, text values, every row read.
class Floor
{
public:
    virtual ~Floor() = default;
    // Returns the index that run() takes for this statement, or -1 if the engine refuses the SQL.
    virtual int prepare(const QString& sql) = 0;
    // Rows read; -1 on failure.
    virtual int run(int statement, const QStringList& values) = 0;
    virtual QString error() const = 0;
};

// Reads through the sqlite3 C API on the same database file the application opened.
class SqliteFloor : public Floor
{
public:
    // Opens read-write without a create flag, so the file must already exist. The five-second busy
    // timeout makes a step wait on a lock held by the application's own connection instead of
    // failing at once.
    explicit SqliteFloor(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    // Every prepared statement is finalized before the handle is closed.
    ~SqliteFloor() override
    {
        for (sqlite3_stmt* s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    // Indexes are positions in m_statements: 0, 1, 2 … in order of successful prepares.
    int prepare(const QString& sql) override
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        m_statements.push_back(statement);
        return int(m_statements.size()) - 1;
    }
    // Resets first so a statement that ran before can be bound and stepped again. Values are bound
    // as text with SQLITE_TRANSIENT so SQLite copies them before the temporary QByteArray goes.
    // Any step result other than ROW or DONE yields -1.
    int run(int index, const QStringList& values) override
    {
        sqlite3_stmt* s = m_statements[size_t(index)];
        sqlite3_reset(s);
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray text = values[i].toUtf8();
            sqlite3_bind_text(s, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        int rows = 0;
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(s)) == SQLITE_ROW) {
            // Fetching each column as a blob makes SQLite hand over every value, like a client
            // that reads all it selected.
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                sqlite3_column_blob(s, c);
            ++rows;
        }
        return code == SQLITE_DONE ? rows : -1;
    }
    QString error() const override { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

// Reads through libpq over its own connection, built from the same settings the application uses.
class PostgresFloor : public Floor
{
public:
    explicit PostgresFloor(const DbConnSettings& s)
    {
        // A keyword/value connection string assembled from the session's host, port, database,
        // user and password.
        const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                    .arg(s.host)
                                    .arg(s.port)
                                    .arg(s.database, s.user, s.password)
                                    .toUtf8();
        m_conn = PQconnectdb(info.constData());
    }
    ~PostgresFloor() override { PQfinish(m_conn); }
    int prepare(const QString& sql) override
    {
        // "?" → "$1", "$2" …
        QString numbered;
        int n = 0;
        for (const QChar c : sql)
            numbered += c == QLatin1Char('?') ? QStringLiteral("$") + QString::number(++n) : QString(c);
        // Statements are named s0, s1 …; m_count only advances on success, so the index run() gets
        // maps back to the same name.
        const QByteArray name = "s" + QByteArray::number(m_count);
        PGresult* result = PQprepare(m_conn, name.constData(), numbered.toUtf8().constData(), 0, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok ? m_count++ : -1;
    }
    // Every argument is sent as text with server-inferred types and text results. The byte arrays
    // are all built before pointers to them are taken, so growing the vector cannot move data out
    // from under params.
    int run(int index, const QStringList& values) override
    {
        std::vector<QByteArray> texts;
        std::vector<const char*> params;
        for (const QString& v : values)
            texts.push_back(v.toUtf8());
        for (const QByteArray& t : texts)
            params.push_back(t.constData());
        const QByteArray name = "s" + QByteArray::number(index);
        PGresult* result =
            PQexecPrepared(m_conn, name.constData(), int(params.size()), params.data(), nullptr, nullptr, 0);
        // Only a PGRES_TUPLES_OK result counts as rows; any other status, including a command
        // without rows, gives -1.
        const int rows = PQresultStatus(result) == PGRES_TUPLES_OK ? PQntuples(result) : -1;
        // Touches every value, matching SqliteFloor so both floors read the same amount.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < PQnfields(result); ++c)
                PQgetvalue(result, r, c);
        PQclear(result);
        return rows;
    }
    QString error() const override { return QString::fromUtf8(PQerrorMessage(m_conn)); }

private:
    PGconn* m_conn = nullptr;
    int m_count = 0;
};

// Runs one statement through the application's SqlCall; on failure prints the error and the first
// 200 characters of the SQL, and returns false.
bool exec(const QString& sql, const QVariantList& values = {})
{
    SqlCall call;
    if (call.exec(sql, values))
        return true;
    std::fprintf(stderr, "livemonitor-bench: %s\n  %s\n", qPrintable(call.errorText()), qPrintable(sql.left(200)));
    return false;
}

// Registrations as `kestrel-admin persons generate` writes them (COPY on PostgreSQL): half
// current, half history, 50 terminals, over 2025; the new ones of the run come after them.
bool generate(qint64 rows)
{
    {
        // Finds the highest terminal starting with "GEN" across current and history tables, both
        // kinds; the range GEN ≤ x < GEO selects exactly the values with that prefix.
        SqlCall call;
        if (!call.exec(QStringLiteral("SELECT MAX(F_TerminalNum) FROM (SELECT F_TerminalNum FROM T_LPerson UNION ALL "
                                      "SELECT F_TerminalNum FROM T_Old_LPerson UNION ALL SELECT F_TerminalNum FROM "
                                      "T_FPerson UNION ALL SELECT F_TerminalNum FROM T_Old_FPerson) A WHERE "
                                      "F_TerminalNum >= ? AND F_TerminalNum < ?"),
                       {QStringLiteral("GEN"), QStringLiteral("GEO")})) {
            std::fprintf(stderr, "livemonitor-bench: %s\n", qPrintable(call.errorText()));
            return false;
        }
        // Drops the three-letter prefix, e.g. GEN0000000100 gives 100, so the generator's
        // terminals are numbered after it.
        g_terminalBase = call.next() ? call.text(0).mid(3).toInt() : 0;
    }
    // A year ending 2025-12-31 23:00, no foreign registrations, half moved to history.
    TPersonGenerator::Options options;
    options.Count = rows;
    options.Days = 365;
    options.Terminals = Terminals;
    options.ForeignPercent = 0;
    options.HistoryPercent = 50;
    options.End = QDateTime(QDate(2025, 12, 31), QTime(23, 0));
    QString error;
    QElapsedTimer shown;
    shown.start();
    // Progress is printed at most every 30 s of the write, plus once when the last row is written.
    if (!TPersonGenerator::Generate(options, error, [&shown, rows](qint64 written) {
            if (shown.elapsed() > 30000 || written == rows) {
                std::fprintf(stderr, "livemonitor-bench: %lld registrations written\n",
                             static_cast<long long>(written));
                shown.restart();
            }
        })) {
        std::fprintf(stderr, "livemonitor-bench: generate: %s\n", qPrintable(error));
        return false;
    }
    // Runs ANALYZE after the bulk load so the engine's planner sees the new table sizes.
    return exec(QStringLiteral("ANALYZE"));
}

// A year of daily counts: this workstation's card and manual kinds, 49 gates.
bool generateStats(bool postgres, const QString& terminal)
{
    // Day expression: i divided by %1 is the day offset from 2026-01-01. With %1 = 1 each i is its
    // own day; with %1 = 49, i = 100 gives offset 2, i.e. 20260103.
    const QString day = postgres ? QStringLiteral("to_char(date '2026-01-01' + (i / %1)::int, 'YYYYMMDD')")
                                 : QStringLiteral("strftime('%Y%m%d', '2026-01-01', '+' || (i / %1) || ' days')");
    // Both row sources yield i from 0 up to and including %1: generate_series is inclusive, and
    // the recursive CTE stops once i reaches %1. So 364 gives 365 rows.
    const QString rows = postgres ? QStringLiteral("FROM generate_series(0, %1) i")
                                  : QStringLiteral("FROM (WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM s "
                                                   "WHERE i < %1) SELECT i FROM s)");
    const QString insert = QStringLiteral("INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,"
                                          "F_CollectLNum,F_CollectFNum,F_CollectNum,F_UpdateTime) ");
    // For kinds 0 and 1 on this workstation: 365 days with L = i%90, F = i%7 and their sum,
    // updated at noon of that day.
    for (const QString& type : {QStringLiteral("0"), QStringLiteral("1")}) {
        if (!exec(insert + QStringLiteral("SELECT ?,?,") + day.arg(1) +
                      QStringLiteral(",i % 90,i % 7,i % 90 + i % 7,") + day.arg(1) + QStringLiteral("||'120000' ") +
                      rows.arg(364),
                  {terminal, type}))
            return false;
    }
    // Gate ids are G followed by i%49 padded to twelve digits (G000000000000 … G000000000048):
    // lpad on PostgreSQL, printf on SQLite.
    const QString gate = postgres
                             ? QStringLiteral("'G'||lpad((i % %1)::text,12,'0')").arg(StatGates)
                             : QStringLiteral("printf('G%012d', i % ") + QString::number(StatGates) + QLatin1Char(')');
    // 365 × 49 = 17885 rows for kind 2: i / 49 walks the days, while i % 49 cycles the gates, so
    // each gate gets exactly one row per day, updated at 18:00.
    return exec(insert + QStringLiteral("SELECT ") + gate + QStringLiteral(",'2',") + day.arg(StatGates) +
                QStringLiteral(",i % 300,0,i % 300,") + day.arg(StatGates) + QStringLiteral("||'180000' ") +
                rows.arg(365 * StatGates - 1));
}

// Counts the run's own registrations; main sets it to the number of registrations first, so ids
// and order numbers continue from there.
qint64 g_next = 0;
// The newest order number on file: the run's registrations come after it.
qint64 g_orderBase = 0;

// The newest order number of the registrations on file and the generator's terminals (the
// last Terminals of them are the run's) of a home filled before the run.
bool readOnFile(bool reused)
{
    // The largest order number over current and history registrations; one row is expected even on
    // empty tables.
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT MAX(O) FROM (SELECT MAX(F_OrderId) AS O FROM T_LPerson UNION ALL SELECT "
                                  "MAX(F_OrderId) FROM T_Old_LPerson) A"),
                   QVariantList{}) ||
        !call.next()) {
        std::fprintf(stderr, "livemonitor-bench: %s\n", qPrintable(call.errorText()));
        return false;
    }
    g_orderBase = call.text(0).toLongLong();
    if (!reused)
        return true;
    SqlCall terminals;
    // A reused home must hold current registrations on GEN terminals numbered at least Terminals.
    // The last Terminals of them are taken as the generator's, e.g. highest GEN0000000150 gives
    // base 100 and terminals 101 to 150.
    if (!terminals.exec(QStringLiteral("SELECT MAX(F_TerminalNum) FROM T_LPerson WHERE F_TerminalNum >= ? AND "
                                       "F_TerminalNum < ?"),
                        {QStringLiteral("GEN"), QStringLiteral("GEO")}) ||
        !terminals.next() || terminals.text(0).mid(3).toInt() < Terminals) {
        std::fprintf(stderr, "livemonitor-bench: the home holds no registrations of %d generated terminals\n",
                     Terminals);
        return false;
    }
    g_terminalBase = terminals.text(0).mid(3).toInt() - Terminals;
    return true;
}

// What a run adds to a home: its new registrations with their photos and the year of statistics.
bool forgetOwnRows(const QString& terminal)
{
    // The range catches person ids starting with N, which registerOne writes. Photos are deleted
    // before their persons. The statistics delete touches only 2026: this terminal's kinds 0 and
    // 1, and kind 2 rows whose client id starts with G.
    const QString newRows = QStringLiteral(" WHERE F_PersonId >= 'N' AND F_PersonId < 'O'");
    return exec(QStringLiteral("DELETE FROM T_PersonPhoto") + newRows) &&
           exec(QStringLiteral("DELETE FROM T_LPerson") + newRows) &&
           exec(QStringLiteral("DELETE FROM T_PersonStat WHERE F_CollectDate >= '20260101' AND F_CollectDate <= "
                               "'20261231' AND (F_CLIENTID = ? AND F_CollectType IN ('0','1') OR F_CLIENTID >= 'G' "
                               "AND F_CLIENTID < 'H' AND F_CollectType = '2')"),
                {terminal});
}

// One new registration with photos, as the next in order, on a busy terminal.
bool registerOne()
{
    // Ids are N plus 29 zero-padded digits, e.g. g_next 100001 gives N followed by 23 zeros and
    // 100001. The order number g_orderBase + g_next exceeds every order on file, so each
    // registration is the newest.
    ++g_next;
    const QString id = QStringLiteral("N%1").arg(g_next, 29, 10, QLatin1Char('0'));
    static const QByteArray photo(4000, 'j');
    // Two photo rows per person, flags 0 and 1, both holding the same 4000-byte buffer.
    return exec(QStringLiteral("INSERT INTO T_LPerson(F_PersonId,F_Name,F_Sex,F_BirthDay,F_Nation,F_CardNum,F_OrderId,"
                               "F_CollectType,F_TerminalNum) VALUES(?,'新','1','19800101','01','110101198001010011',"
                               "?,'0',?)"),
                {id, QString::number(g_orderBase + g_next), busyTerminal(g_next)}) &&
           exec(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG) VALUES(?,'L',?,'0'),"
                               "(?,'L',?,'1')"),
                {id, photo, id, photo});
}

// CPU seconds (user + system) the given processes have used so far; the server's backends
// of this run's connections, read from /proc.
double cpuSeconds(const QList<qint64>& pids)
{
    // Fields are split after the last ')' because the command name may hold spaces or parentheses.
    // Index 0 is then field 3, so utime (14) is index 11 and stime (15) index 12. A process whose
    // stat cannot be opened adds nothing.
    double ticks = 0;
    for (const qint64 pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the command: state is field 3, utime 14, stime 15.
        if (fields.size() > 12)
            ticks += fields[11].toDouble() + fields[12].toDouble();
    }
    // Converts clock ticks to seconds, e.g. 250 ticks at 100 per second give 2.5 s.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The server process id of the calling thread's connection, or 0 when the call fails.
qint64 backendPid()
{
    SqlCall call;
    return call.exec(QStringLiteral("SELECT pg_backend_pid()")) && call.next() ? call.value(0).toLongLong() : 0;
}

// One LiveMonitor: its own connection, a tick every second from the common start plus its
// phase. LiveMonitors on different workstations are started at different moments, so their
// ticks spread over the second; all twenty in the same millisecond would time the queue for
// the CPU in front of the last of them, not a tick.
class Monitor : public QThread
{
public:
    // phaseMs delays every tick of this monitor by a fixed offset within the second; go is shared
    // with runMonitors and must outlive the thread.
    Monitor(int number, int phaseMs, const TLiveChoice& choice, int ticks, int warmReads, const std::atomic<bool>& go)
        : m_name(QStringLiteral("monitor%1").arg(number)), m_phaseMs(phaseMs), m_choice(choice), m_ticks(ticks),
          m_warmReads(warmReads), m_go(go)
    {
    }
    // Times holds the nanoseconds of each measured tick. Pid is the monitor's server backend.
    // Ready and Done are the handshake runMonitors waits on, and Error is read only after one of
    // them is set.
    std::vector<qint64> Times;
    qint64 Pid = 0;
    QString Error;
    std::atomic<bool> Ready{false};
    std::atomic<bool> Done{false};

protected:
    // Ready is set on every path, including a failed connection, because runMonitors waits for it
    // on each thread.
    void run() override
    {
        DbThreadConnection connection(m_name);
        if (!connection.isOpen()) {
            Error = connection.errorText();
            Ready = true;
            return;
        }
        Pid = backendPid();
        TLiveQuery query;
        query.SetChoice(m_choice);
        // The query's first tick reads its rows; it is left out of Times so only steady ticks are
        // timed.
        query.Tick(QDate::currentDate());
        // A fresh query reads its rows on its first tick: the connection's statement runs as
        // often as a LiveMonitor that has been open a while has run it.
        for (int w = 0; w < m_warmReads; ++w) {
            // Each warm query is fresh, so its first tick reads the rows again through the same
            // connection, raising the count of runs of that connection's statement.
            TLiveQuery warm;
            warm.SetChoice(m_choice);
            warm.Tick(QDate::currentDate());
        }
        Ready = true;
        // Spins until runMonitors releases all monitors together, so the tick schedules share one
        // start.
        while (!m_go)
            QThread::usleep(200);
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer timer;
        for (int t = 0; t < m_ticks; ++t) {
            // Tick t falls at phase + t × 1000 ms after go, e.g. phase 250 and t = 3 give 3250 ms.
            // A tick that is late starts at once rather than skipping.
            const qint64 wait = m_phaseMs + qint64(t) * 1000 - clock.elapsed();
            if (wait > 0)
                QThread::msleep(static_cast<unsigned long>(wait));
            timer.start();
            const TLiveSnapshot snapshot = query.Tick(QDate::currentDate());
            Times.push_back(timer.nsecsElapsed());
            if (snapshot.Status != TLiveSnapshot::State::Ok) {
                Error = snapshot.ErrorText;
                break;
            }
        }
        // The connection (and its server backend) stays until the CPU has been read.
        Done = true;
        // Holds here until runMonitors clears go after reading the CPU.
        while (m_go)
            QThread::usleep(200);
    }

private:
    QString m_name;
    int m_phaseMs;
    TLiveChoice m_choice;
    int m_ticks;
    int m_warmReads;
    const std::atomic<bool>& m_go;
};

// Monitors ticking at once for `seconds`, a new registration every second in between.
bool runMonitors(const QString& engine, qint64 rows, int monitors, int seconds, int warmReads,
                 const TLiveChoice& choice)
{
    // go is passed by reference to every monitor; every thread is joined before this function
    // returns.
    std::atomic<bool> go{false};
    std::vector<std::unique_ptr<Monitor>> threads;
    for (int m = 0; m < monitors; ++m) {
        // Phases spread evenly over the second: 20 monitors get 0, 50, 100 … 950 ms.
        threads.push_back(std::make_unique<Monitor>(m, m * 1000 / monitors, choice, seconds, warmReads, go));
        threads.back()->start();
    }
    // All connections and warm reads must finish before the CPU baseline is read.
    for (const auto& t : threads)
        while (!t->Ready)
            QThread::msleep(5);
    QList<qint64> pids;
    for (const auto& t : threads) {
        // A failed monitor aborts the run. go is raised so the others leave their start wait and
        // tick their round; then it is lowered so they leave the final wait, and all are joined.
        if (!t->Error.isEmpty()) {
            std::fprintf(stderr, "livemonitor-bench: monitor: %s\n", qPrintable(t->Error));
            // The others tick their round, then end with their connections.
            go = true;
            for (const auto& w : threads)
                while (w->isRunning() && !w->Done)
                    QThread::msleep(5);
            go = false;
            for (const auto& w : threads)
                w->wait();
            return false;
        }
        pids << t->Pid;
    }
    // The registering connection's own backend is counted with the monitors'.
    pids << backendPid();
    const double cpuBefore = cpuSeconds(pids);
    QElapsedTimer wall;
    wall.start();
    go = true;
    bool ok = true;
    for (int s = 0; s < seconds && ok; ++s) {
        // Registration s falls at s × 1000 + 500 ms, midway through each second of the run.
        const qint64 wait = qint64(s) * 1000 + 500 - wall.elapsed();
        if (wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
        ok = registerOne();
    }
    // The CPU is read after every monitor is done but before go drops, so each backend still
    // exists to be measured.
    for (const auto& t : threads)
        while (!t->Done)
            QThread::msleep(5);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    // CPU over wall time as a share of one core, e.g. 30 s of CPU over 60 s gives 50.0 %.
    const double cpu = cpuSeconds(pids) - cpuBefore;
    go = false;
    std::vector<qint64> all;
    for (const auto& t : threads) {
        t->wait();
        if (!t->Error.isEmpty()) {
            std::fprintf(stderr, "livemonitor-bench: monitor: %s\n", qPrintable(t->Error));
            ok = false;
        }
        all.insert(all.end(), t->Times.begin(), t->Times.end());
    }
    if (!ok)
        return false;
    // The percentiles pool the ticks of all monitors.
    const Figures f = figures(all);
    // The first arg fills %1 and %2, and each following arg takes the lowest placeholder left, so
    // the warm-read suffix lands on %10.
    print(QStringLiteral("| %1 | %2 | %3 LiveMonitors at once, a new registration every second%10 | %4 | %5 | %6 | "
                         "server CPU of their connections: %7 % of one core over %8 s (%9 ticks) |")
              .arg(engine, withThousands(rows))
              .arg(monitors)
              .arg(f.p50, 0, 'f', 2)
              .arg(f.p95, 0, 'f', 2)
              .arg(f.p99, 0, 'f', 2)
              .arg(100.0 * cpu / elapsed, 0, 'f', 1)
              .arg(elapsed, 0, 'f', 0)
              .arg(all.size())
              .arg(warmReads > 0 ? QStringLiteral(", each after %1 reads of its rows").arg(warmReads) : QString()));
    return true;
}

// One report line: the application's timings against the bare engine's for the same work.
struct Row
{
    QString label;
    Figures tick;
    Figures floor;
};

// The last column is total tick time over total floor time, e.g. 3.0 s against 1.5 s gives 2.00.
void report(const QString& engine, qint64 rows, const Row& r)
{
    print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |")
              .arg(engine, withThousands(rows), r.label)
              .arg(r.tick.p50, 0, 'f', 2)
              .arg(r.tick.p95, 0, 'f', 2)
              .arg(r.tick.p99, 0, 'f', 2)
              .arg(r.floor.p50, 0, 'f', 2)
              .arg(r.floor.p95, 0, 'f', 2)
              .arg(r.floor.p99, 0, 'f', 2)
              .arg(r.tick.totalSeconds / r.floor.totalSeconds, 0, 'f', 2));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("LiveMonitor tick and statistics against the engine's floor"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite or postgres"), QStringLiteral("DB"), "sqlite"});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("registrations"), QStringLiteral("N"), "100000"});
    parser.addOption({QStringLiteral("ticks"), QStringLiteral("measured ticks per case"), QStringLiteral("K"), "300"});
    parser.addOption({QStringLiteral("monitors"), QStringLiteral("then N LiveMonitors ticking at once (PostgreSQL)"),
                      QStringLiteral("N"), "0"});
    parser.addOption(
        {QStringLiteral("seconds"), QStringLiteral("how long the monitors tick"), QStringLiteral("S"), "60"});
    parser.addOption({QStringLiteral("warm-reads"),
                      QStringLiteral("each monitor reads its rows W times before the run (PostgreSQL plans a "
                                     "prepared statement afresh on its first five runs)"),
                      QStringLiteral("W"), "0"});
    parser.addOption({QStringLiteral("home"), QStringLiteral("a home filled before (default: a new temporary one)"),
                      QStringLiteral("DIR")});
    parser.process(app);
    bool postgres = parser.value(QStringLiteral("db")) == QLatin1String("postgres");
    qint64 rows = parser.value(QStringLiteral("rows")).toLongLong();
    const int ticks = parser.value(QStringLiteral("ticks")).toInt();
    const int monitors = parser.value(QStringLiteral("monitors")).toInt();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const int warmReads = parser.value(QStringLiteral("warm-reads")).toInt();
    // Only rows and ticks are checked; monitors, seconds and warm-reads are taken as given.
    if (rows <= 0 || ticks <= 0) {
        std::fprintf(stderr, "livemonitor-bench: --rows and --ticks must be positive\n");
        return 2;
    }

    // The temporary directory exists in every run but is used only without --home, and it is
    // removed when main returns.
    QTemporaryDir temporary;
    const QString home =
        (parser.isSet(QStringLiteral("home")) ? parser.value(QStringLiteral("home")) : temporary.path()) +
        QLatin1Char('/');
    // The home is announced in the environment before anything opens it.
    qputenv("KESTREL_HOME", home.toLocal8Bit());
    const bool reused = holdsHome(home);
    PostgresDatabase database;
    if (!reused) {
        QString error;
        if (!installDemoHome(home, postgres, database, error)) {
            std::fprintf(stderr, "livemonitor-bench: %s\n", qPrintable(error));
            return 1;
        }
    }
    TDM_Main dmMain;
    // Reads the install info and opens the database connection the application's modules use.
    if (!dmMain.ReadInstallInfo() || !dmMain.GetConnectionDB()) {
        std::fprintf(stderr, "livemonitor-bench: the home does not open, see %s\n",
                     qPrintable(TFileOper::LogFilePath()));
        return 1;
    }
    const QString engine = engineName();
    postgres = DbSession::dialect().driver() == u"QPSQL";
    QElapsedTimer loading;
    loading.start();
    if (reused) {
        // On a reused home, rows becomes the count on file, and what an earlier run left is
        // removed before adding anew.
        if ((rows = registrationsOnFile()) < 0 || !forgetOwnRows(dmMain.InstallInfo.TerminalNum()))
            return 1;
    } else if (!generate(rows)) {
        return 1;
    }
    // Order numbers are read after generation so the run's registrations follow the generated ones
    // too.
    if (!readOnFile(reused) || !generateStats(postgres, dmMain.InstallInfo.TerminalNum()))
        return 1;
    print(QStringLiteral("livemonitor-bench: %1, %2 registrations %3 in %4 s")
              .arg(engine, withThousands(rows),
                   reused ? QStringLiteral("on file, made ready") : QStringLiteral("generated"))
              .arg(double(loading.elapsed()) / 1000.0, 0, 'f', 1));

    // The floor opens its own connection beside the application's, on the same database.
    std::unique_ptr<Floor> floor;
    if (postgres)
        floor = std::make_unique<PostgresFloor>(DbSession::settings());
    else
        floor = std::make_unique<SqliteFloor>(DbSession::settings().database);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Scalar subqueries always return exactly one row, which the floor run checks for.
    const int check = floor->prepare(
        QStringLiteral("SELECT (SELECT SUM(F_CollectNum) FROM T_PersonStat WHERE F_CollectDate=?),"
                       "(SELECT MAX(F_OrderId) FROM T_LPerson),(SELECT MAX(F_OrderId) FROM T_Old_LPerson)"));
    const int photos = floor->prepare(QStringLiteral("SELECT F_FLAG,F_Photo FROM T_PersonPhoto WHERE F_PersonId=? AND "
                                                     "F_PersonType='L' AND F_FLAG IN ('0','1')"));
    QStringList all;
    for (int t = 1; t <= Terminals; ++t)
        all << generatedTerminal(t);
    struct Case
    {
        QString label;
        TLiveChoice choice;
        bool news;
    };
    // The quiet case watches only the 50th terminal, which busyTerminal never picks. The last case
    // registers nothing, so its ticks find nothing new.
    const QList<Case> cases = {
        {QStringLiteral("all 50 terminals, news"), {all, true, true}, true},
        {QStringLiteral("one quiet terminal, news elsewhere"), {{generatedTerminal(Terminals)}, true, true}, true},
        {QStringLiteral("all 50 terminals, nothing new"), {all, true, true}, false}};
    // Continues numbering after the registrations on file or generated.
    g_next = rows;
    for (const Case& c : cases) {
        // The floor prepares the SQL the screen itself builds for this choice, with its values
        // turned into text.
        const TLiveStatement statement = TLiveChoiceOper::BuildQuery(c.choice);
        const int list = floor->prepare(statement.Sql);
        QStringList values;
        for (const QVariant& v : statement.Values)
            values << v.toString();
        if (check < 0 || photos < 0 || list < 0) {
            std::fprintf(stderr, "livemonitor-bench: prepare: %s\n", qPrintable(floor->error()));
            return 1;
        }
        // A fresh query per case; its untimed first tick reads the rows before the loop.
        TLiveQuery query;
        query.SetChoice(c.choice);
        query.Tick(QDate::currentDate());
        std::vector<qint64> measured;
        std::vector<qint64> bare;
        QElapsedTimer timer;
        QString newest;
        // The 20 iterations with negative i warm up both paths and are not recorded.
        for (int i = -20; i < ticks; ++i) {
            // In the news cases each tick is preceded by one registration, so the tick sees a new
            // newest row.
            if (c.news && !registerOne())
                return 1;
            timer.start();
            const TLiveSnapshot snapshot = query.Tick(QDate::currentDate());
            const qint64 ticked = timer.nsecsElapsed();
            if (snapshot.Status != TLiveSnapshot::State::Ok) {
                std::fprintf(stderr, "livemonitor-bench: tick failed: %s\n", qPrintable(snapshot.ErrorText));
                return 1;
            }
            // The floor does what the tick had to: the check, the rows when something is new,
            // the photos when the newest row changed.
            timer.start();
            bool ok = floor->run(check, {today}) == 1;
            if (c.news)
                ok = ok && floor->run(list, values) >= 0;
            // Photos are fetched for the first row's person, and only when the tick reports a new
            // newest row.
            if (snapshot.NewestChanged)
                ok = ok && floor->run(photos, {snapshot.Rows.first().PersonId}) >= 0;
            const qint64 floored = timer.nsecsElapsed();
            if (!ok) {
                std::fprintf(stderr, "livemonitor-bench: floor failed: %s\n", qPrintable(floor->error()));
                return 1;
            }
            if (i >= 0) {
                measured.push_back(ticked);
                bare.push_back(floored);
            }
        }
        report(engine, rows, {c.label, figures(measured), figures(bare)});
    }

    // Statistics over the year: the screen's run against its statements issued bare.
    const QString terminal = dmMain.InstallInfo.TerminalNum();
    const QString sums = QStringLiteral("SELECT F_ClientId,SUM(F_CollectLNum),SUM(F_CollectFNum),SUM(F_CollectNum) "
                                        "FROM T_PersonStat WHERE F_CollectType=?");
    const QString range = QStringLiteral(" AND F_CollectDate>=? AND F_CollectDate<=? GROUP BY F_ClientId ORDER BY "
                                         "F_ClientId");
    const QString latest =
        QStringLiteral("SELECT F_ClientId,MAX(F_UpdateTime) FROM T_PersonStat WHERE F_CollectType=?");
    const int own = floor->prepare(sums + QStringLiteral(" AND F_ClientId=?") + range);
    const int gates = floor->prepare(sums + range);
    const int ownTime = floor->prepare(latest + QStringLiteral(" AND F_ClientId=? GROUP BY F_ClientId"));
    const int gateTime = floor->prepare(latest + QStringLiteral(" GROUP BY F_ClientId"));
    std::vector<qint64> measured;
    std::vector<qint64> bare;
    QElapsedTimer timer;
    // Five untimed rounds, then ticks / 3 measured ones, e.g. 100 for the default 300.
    for (int i = -5; i < ticks / 3; ++i) {
        timer.start();
        const TStatResult result = TPersonStatOper::Run(QStringLiteral("9-全部"), QStringLiteral("2026-01-01"),
                                                        QStringLiteral("2026-12-31"), terminal);
        const qint64 run = timer.nsecsElapsed();
        timer.start();
        bool ok = true;
        // For each of the terminal's kinds 0 and 1, its year's sums and its latest update must
        // each be exactly one row.
        for (const QString& type : {QStringLiteral("0"), QStringLiteral("1")}) {
            ok = ok && floor->run(own, {type, terminal, QStringLiteral("20260101"), QStringLiteral("20261231")}) == 1;
            ok = ok && floor->run(ownTime, {type, terminal}) == 1;
        }
        // The gate queries must return one group per gate, StatGates in all.
        ok = ok && floor->run(gates, {QStringLiteral("2"), QStringLiteral("20260101"), QStringLiteral("20261231")}) ==
                       StatGates;
        ok = ok && floor->run(gateTime, {QStringLiteral("2")}) == StatGates;
        const qint64 floored = timer.nsecsElapsed();
        // The screen's result must hold the terminal's two kinds plus one row per gate; a
        // different count fails the run.
        if (!ok || result.AnyFailed || result.Rows.size() != 2 + StatGates) {
            std::fprintf(stderr, "livemonitor-bench: statistics failed: %s\n", qPrintable(floor->error()));
            return 1;
        }
        if (i >= 0) {
            measured.push_back(run);
            bare.push_back(floored);
        }
    }
    report(engine, rows, {QStringLiteral("statistics, a year of 50 terminals"), figures(measured), figures(bare)});
    // Monitors run last and only on request.
    if (monitors > 0 && !runMonitors(engine, rows, monitors, seconds, warmReads, {all, true, true}))
        return 1;
    // A reused home gets the run's rows removed again; a failure there makes the exit code 1.
    return reused && !forgetOwnRows(terminal) ? 1 : 0;
}
