/*
 * Measures a floor for the program's database work by issuing the same statements straight through
 * libpq or the sqlite3 C API, and adds helpers that time a bulk reload and empty caches between
 * runs. EngineFloor::open picks SqliteFloor or PostgresFloor by driver name, and each prepares
 * every statement once on a connection of its own. run turns one Round into per-statement values
 * with valuesOf and executes them in RoundOrder. The static helpers work apart from any floor:
 * reloadTable drives the engine's command-line client through runClient and the program's own
 * session, evictFile and restartServer drop data from the page cache, and defaultPgCtl finds the
 * pg_ctl that restartServer takes.
 */
#include "EngineFloor.h"

#include "DbSession.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {
// Indexes into Sql, the per-statement values and each floor's prepared statements. StatementCount
// sizes every such array, so a new statement goes before it, with its text at the same position in
// Sql.
enum Statement
{
    Begin,
    Commit,
    Person,
    Photo,
    Stat,
    Local,
    Surveillance,
    Fugitive,
    Day,
    Total,
    NotUploaded,
    StatementCount
};

// The statements of TLPersonOper, UpdatePersonStat, TPersonCompare and TCollectStatOper.
const std::array<const char*, StatementCount> Sql{
    "BEGIN",
    "COMMIT",
    "INSERT INTO T_LPerson(F_PersonId,F_Name,F_Name_PY,F_Sex,F_Nation,F_BirthDay,F_CardType,F_CardNum,F_Region,"
    "F_Address,F_OrderId,F_RegPerson,F_RegTime,F_RegLinkType,F_IsUpload,F_UploadTime,F_CompanyNum,F_TerminalNum,"
    "F_Version,F_CollectType)Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
    "INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG,F_Time)values(?,?,?,?,?)",
    "INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,F_COLLECTNAME,F_CollectLNum,F_CollectFNum,"
    "F_CollectNum) VALUES(?,?,?,?,?,?,?) ON CONFLICT (F_CLIENTID,F_CollectType,F_CollectDate) DO UPDATE SET "
    "F_CollectLNum=COALESCE(T_PersonStat.F_CollectLNum,0)+excluded.F_CollectLNum,"
    "F_CollectFNum=COALESCE(T_PersonStat.F_CollectFNum,0)+excluded.F_CollectFNum,"
    "F_CollectNum=COALESCE(T_PersonStat.F_CollectNum,0)+excluded.F_CollectNum",
    "SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum=?",
    "SELECT F_ID,F_ZDRYLXDM FROM T_BKRY_JBXX WHERE F_ISRELIEVE='0' AND F_DEADLINE >=? AND (F_CARDID=? OR "
    "F_CARDID18=?)",
    "SELECT RYID FROM T_ZTRY_JBXX WHERE SFZH=? OR SFZH18=?",
    "SELECT SUM(F_CollectNum) AS F_CollectNum FROM T_PersonStat WHERE F_CollectDate=?",
    "SELECT SUM(F_CollectNum) AS F_CollectNum FROM T_PersonStat",
    "SELECT SUM(F_Count) FROM T_NotUploadCount",
};

// The order of one round: as the program runs them after a card (the day's count in the
// registration's transaction).
const std::array<Statement, StatementCount> RoundOrder{Begin,        Person,   Photo, Stat,  Commit,     Local,
                                                       Surveillance, Fugitive, Day,   Total, NotUploaded};

bool failWith(QString& error, const char* message)
{
    error = QString::fromUtf8(message);
    return false;
}

// One statement's values; index of the one binary value (the photo), or -1.
struct Values
{
    // Values in placeholder order, all as UTF-8 bytes. Begin, Commit, Total and NotUploaded keep
    // an empty list and bind nothing.
    std::vector<QByteArray> text;
    int binary = -1;
};

// Builds every statement's values from one round, so both engines bind the same data. Birthday and
// region are cut from the card number: for 110101198001010010, mid(6, 8) gives 19800101 and
// left(6) gives 110101. The surveillance and fugitive look-ups take the encoded number twice
// because each compares it with two columns.
std::array<Values, StatementCount> valuesOf(const EngineFloor::Round& r)
{
    const auto u = [](const QString& s) { return s.toUtf8(); };
    std::array<Values, StatementCount> v;
    v[Person].text = {u(r.personId),
                      u(QStringLiteral("测试人员")),
                      "CSRY",
                      "1",
                      "01",
                      u(r.cardNum.mid(6, 8)),
                      "11",
                      u(r.cardNum),
                      u(r.cardNum.left(6)),
                      u(QStringLiteral("测试地址")),
                      u(r.stamp),
                      "bench",
                      u(r.minute),
                      "",
                      "0",
                      "",
                      u(r.company),
                      u(r.terminal),
                      u(r.version),
                      "0"};
    v[Photo].text = {u(r.personId), "L", r.photo, "0", u(r.minute)};
    // Only the photo is binary: SqliteFloor binds it as a blob and PostgresFloor sends it in
    // binary format.
    v[Photo].binary = 2;
    v[Stat].text = {u(r.terminal), "0", u(r.day), u(QStringLiteral("二代证读卡采集")), "1", "0", "1"};
    v[Local].text = {u(r.cardNum)};
    v[Surveillance].text = {u(r.day), u(r.coded), u(r.coded)};
    v[Fugitive].text = {u(r.coded), u(r.coded)};
    v[Day].text = {u(r.day)};
    return v;
}

// Owns one SQLite connection and its prepared statements. The destructor finalizes the statements
// before closing the connection; entries left null by a failed open are no-ops for
// sqlite3_finalize.
class SqliteFloor : public EngineFloor
{
public:
    ~SqliteFloor() override
    {
        for (sqlite3_stmt* s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    bool open(const QString& file, QString& error)
    {
        // READWRITE without CREATE: a missing file fails here instead of being created empty.
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return fail(error);
        // Waits up to 10 s for a lock held by another connection to the file, such as the
        // program's own, instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 10000);
        for (int i = 0; i < StatementCount; ++i) {
            if (sqlite3_prepare_v3(m_db, Sql[i], -1, SQLITE_PREPARE_PERSISTENT, &m_statements[i], nullptr) != SQLITE_OK)
                return fail(error);
        }
        return true;
    }

    bool run(const Round& round, QString& error) override
    {
        // values must outlive every step, because SQLITE_STATIC makes SQLite read the bound bytes
        // in place without copying them.
        const auto values = valuesOf(round);
        for (const Statement i : RoundOrder) {
            sqlite3_stmt* s = m_statements[i];
            const Values& v = values[i];
            for (int k = 0; k < int(v.text.size()); ++k) {
                const QByteArray& b = v.text[k];
                if (k == v.binary)
                    sqlite3_bind_blob(s, k + 1, b.constData(), int(b.size()), SQLITE_STATIC);
                else
                    sqlite3_bind_text(s, k + 1, b.constData(), int(b.size()), SQLITE_STATIC);
            }
            // Rows are stepped through and dropped unread. The reset comes before the check so the
            // next round can run the statement again.
            int rc = SQLITE_ROW;
            while (rc == SQLITE_ROW)
                rc = sqlite3_step(s);
            sqlite3_reset(s);
            // A failure inside the transaction rolls it back, so the connection is not left in an
            // open transaction. A failing BEGIN or COMMIT is reported without a rollback.
            if (rc != SQLITE_DONE) {
                if (i != Begin && i != Commit)
                    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                return fail(error);
            }
        }
        return true;
    }

private:
    bool fail(QString& error) { return failWith(error, sqlite3_errmsg(m_db)); }

    sqlite3* m_db = nullptr;
    std::array<sqlite3_stmt*, StatementCount> m_statements{};
};

// Owns one libpq connection. Statements are prepared under the decimal text of their index, "0" to
// "10", which run uses to find them again.
class PostgresFloor : public EngineFloor
{
public:
    ~PostgresFloor() override { PQfinish(m_connection); }

    bool open(const DbConnSettings& s, QString& error)
    {
        // The byte arrays keep the UTF-8 text alive while libpq reads the two parallel,
        // null-terminated lists. An expand_dbname of 0 takes the database name literally.
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = s.database.toUtf8(),
                         user = s.user.toUtf8(), password = s.password.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* vals[] = {host.constData(), port.constData(),     db.constData(),
                              user.constData(), password.constData(), nullptr};
        m_connection = PQconnectdbParams(keys, vals, 0);
        // libpq returns a connection object even when connecting fails, so fail can read its
        // message here and the destructor's PQfinish frees it.
        if (PQstatus(m_connection) != CONNECTION_OK)
            return fail(error);
        for (int i = 0; i < StatementCount; ++i) {
            // "?" becomes $1, $2 … as the Qt driver does.
            QByteArray sql;
            int n = 0;
            for (const char* c = Sql[i]; *c; ++c)
                sql += *c == '?' ? "$" + QByteArray::number(++n) : QByteArray(1, *c);
            PGresult* r = PQprepare(m_connection, QByteArray::number(i).constData(), sql.constData(), 0, nullptr);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok)
                return fail(error);
        }
        return true;
    }

    bool run(const Round& round, QString& error) override
    {
        const auto values = valuesOf(round);
        for (const Statement i : RoundOrder) {
            const Values& v = values[i];
            // Three parallel arrays per statement hold pointers into values, lengths, and formats
            // (1 for the photo, 0 for text). libpq uses a length only for a binary value.
            std::vector<const char*> data;
            std::vector<int> lengths;
            std::vector<int> formats;
            for (int k = 0; k < int(v.text.size()); ++k) {
                data.push_back(v.text[k].constData());
                lengths.push_back(int(v.text[k].size()));
                formats.push_back(k == v.binary ? 1 : 0);
            }
            PGresult* r = PQexecPrepared(m_connection, QByteArray::number(i).constData(), int(data.size()), data.data(),
                                         lengths.data(), formats.data(), 0);
            const ExecStatusType status = PQresultStatus(r);
            PQclear(r);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                // The message is read before the ROLLBACK, whose own result would replace the
                // connection's error text.
                fail(error);
                PQclear(PQexec(m_connection, "ROLLBACK"));
                return false;
            }
        }
        return true;
    }

private:
    bool fail(QString& error) { return failWith(error, PQerrorMessage(m_connection)); }

    PGconn* m_connection = nullptr;
};
} // namespace

// Any driver other than QSQLITE is taken as PostgreSQL. For SQLite the database setting is the
// file path. On a failed open the half-opened floor is destroyed, and null is returned with error
// set.
std::unique_ptr<EngineFloor> EngineFloor::open(const DbConnSettings& settings, QString& error)
{
    if (settings.driver == QLatin1String("QSQLITE")) {
        auto floor = std::make_unique<SqliteFloor>();
        return floor->open(settings.database, error) ? std::move(floor) : nullptr;
    }
    auto floor = std::make_unique<PostgresFloor>();
    return floor->open(settings, error) ? std::move(floor) : nullptr;
}

namespace {
// Runs a client program; false with its error output.
bool runClient(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               const QString& outputFile, QString& error)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Only the sqlite3 export needs this: sqlite3 -csv prints rows on standard output, while
    // psql's \copy writes the file itself.
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    // Waits with no time limit. A failure to start, a crash or a non-zero exit is an error,
    // reported as the client's standard error followed by the process error text.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed() +
                process.errorString();
        return false;
    }
    return true;
}
} // namespace

bool EngineFloor::reloadTable(const DbConnSettings& settings, const QString& table, const QString& file,
                              double& seconds, QString& error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString program;
    QStringList connection;
    QStringList exportArguments;
    QString emptying;
    QStringList loadArguments;
    if (settings.driver == QLatin1String("QSQLITE")) {
        program = QStringLiteral("sqlite3");
        exportArguments = {QStringLiteral("-csv"), settings.database, QStringLiteral("SELECT * FROM ") + table};
        emptying = QStringLiteral("DELETE FROM ") + table;
        loadArguments = {settings.database, QStringLiteral(".import --csv ") + file + QLatin1Char(' ') + table};
    } else {
        program = QStringLiteral("psql");
        environment.insert(QStringLiteral("PGPASSWORD"), settings.password);
        // -X skips the user's psqlrc, and ON_ERROR_STOP=1 makes a failing \copy end psql with a
        // non-zero code, which runClient turns into an error. PGPASSWORD, set above, keeps psql
        // from prompting.
        connection = {
            QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), settings.host,        QStringLiteral("-p"), QString::number(settings.port),
            QStringLiteral("-U"), settings.user,        QStringLiteral("-d"), settings.database};
        exportArguments =
            connection + QStringList{QStringLiteral("-c"), QStringLiteral("\\copy ") + table + QStringLiteral(" TO '") +
                                                               file + QLatin1Char('\'')};
        emptying = QStringLiteral("TRUNCATE ") + table;
        loadArguments =
            connection + QStringList{QStringLiteral("-c"), QStringLiteral("\\copy ") + table +
                                                               QStringLiteral(" FROM '") + file + QLatin1Char('\'')};
    }
    // The export runs through the client, then the table is emptied through the program's session
    // (SqlCall). If the load fails after that, the table stays empty. Only the load is timed.
    if (!runClient(program, exportArguments, environment,
                   settings.driver == QLatin1String("QSQLITE") ? file : QString(), error))
        return false;
    SqlCall call;
    if (!call.exec(emptying)) {
        error = call.errorText();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!runClient(program, loadArguments, environment, QString(), error))
        return false;
    seconds = double(timer.nsecsElapsed()) / 1e9;
    return true;
}

bool EngineFloor::evictFile(const QString& path, QString& error)
{
    // A file that cannot be opened, such as an absent WAL, is skipped. The first file that fails
    // to sync or to be advised ends the call with false.
    for (const QString& name : {path, path + QStringLiteral("-wal")}) {
        const int fd = ::open(name.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            continue;
        // Dirty pages would stay: written out first, then dropped.
        const bool ok = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        ::close(fd);
        if (!ok) {
            error = name + QStringLiteral(": posix_fadvise failed");
            return false;
        }
    }
    return true;
}

// Versions are sorted as numbers, so 9.6 comes before 10 and 16, which text order would not give.
// Names that are not numbers count as 0. The newest executable pg_ctl wins; otherwise the one on
// PATH, or an empty string.
QString EngineFloor::defaultPgCtl()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString pgCtl = QStringLiteral("/usr/lib/postgresql/") + *it + QStringLiteral("/bin/pg_ctl");
        if (QFileInfo(pgCtl).isExecutable())
            return pgCtl;
    }
    return QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
}

bool EngineFloor::restartServer(const QString& pgCtl, const QString& dataDirectory, QString& error)
{
    // -w waits until the server is up again, and -m fast ends open sessions without waiting for
    // them. The log goes into the data directory.
    const QStringList arguments{QStringLiteral("-D"), dataDirectory,
                                QStringLiteral("-l"), dataDirectory + QStringLiteral("/server.log"),
                                QStringLiteral("-m"), QStringLiteral("fast"),
                                QStringLiteral("-w"), QStringLiteral("restart")};
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The restarted server must not inherit this process's open files: a lock held by the
    // caller (flock on the shared benchmark lock) would stay held by the server.
    process.setChildProcessModifier([] {
        // Runs in the child between fork and exec. Descriptors 3 to 1023 get FD_CLOEXEC and close
        // at exec; 0 to 2 stay and are sent to the null device; descriptors above 1023 are not
        // touched.
        for (int fd = 3; fd < 1024; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    });
    if (::geteuid() == 0) {
        // The server refuses to run as root: its own user restarts it, as the test script starts it.
        QStringList quoted{pgCtl};
        // Each argument is single-quoted for the shell that su starts, an inner quote becoming
        // '\'': a'b becomes 'a'\''b'.
        for (const QString& argument : arguments)
            quoted << QLatin1Char('\'') + QString(argument).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                          QLatin1Char('\'');
        process.start(QStringLiteral("su"), {QStringLiteral("postgres"), QStringLiteral("-c"), quoted.join(u' ')});
    } else {
        process.start(pgCtl, arguments);
    }
    // The restart counts as failed after two minutes.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("pg_ctl restart failed for ") + dataDirectory;
        return false;
    }
    // Every file under the data directory, the server log included, is advised out of the page
    // cache. Unopenable files are skipped and advice results ignored. Unlike evictFile, nothing is
    // synced first, so dirty pages can stay cached.
    QDirIterator files(dataDirectory, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString name = files.next();
        const int fd = ::open(name.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    return true;
}
