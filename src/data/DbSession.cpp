/*
 * Manages named database connections that each belong to one thread, runs statements on them, and
 * groups statements into transactions. A mutex-guarded registry holds the configured settings, a
 * generation number, the thread owning each connection name and the generation each was opened
 * under; thread-local tables hold this thread's current name, its prepared statements, its
 * transaction depths and rollback-only flags. SqlCall opens the connection on demand, tries the
 * native PgStatement or SqliteStatement path, falls back to a QSqlQuery kept prepared per text,
 * and on a lost connection reopens and retries once outside a transaction. DbTransaction nests by
 * a depth count where only the outermost guard talks to the database, and BulkCache widens
 * SQLite's page cache for its lifetime.
 */
#include "DbSession.h"

#include "FileOper.h"
#include "PgStatement.h"
#include "SqlDialect.h"
#include "SqliteStatement.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

#include <memory>

namespace {
// State shared by every thread; each field is read and written only while mutex is held.
struct Registry
{
    QMutex mutex;
    DbConnSettings settings;
    bool configured = false;
    int generation = 0; // raised by every configure(); connections opened earlier are reopened
    // QPointer turns null once the QThread object is deleted, which mayUse treats as a free
    // connection.
    QHash<QString, QPointer<QThread>> owners;
    QHash<QString, int> openedGeneration;
};

// Function-local static, so it is built on first use and C++ guarantees that construction happens
// once even when threads race.
Registry& registry()
{
    static Registry r;
    return r;
}

// The connection name this thread last opened; empty until then, in which case currentName falls
// back to Main only on the application thread.
thread_local QString t_current;
// Prepared statements per connection of this thread, keyed by their text.
thread_local QHash<QString, QHash<QString, std::shared_ptr<QSqlQuery>>> t_statements;
// Statements built from varying parts must not grow the cache without end.
constexpr qsizetype MaxCachedStatements = 256;
// Number of live DbTransaction guards per connection on this thread; zero means no transaction.
thread_local QHash<QString, int> t_transactionDepth;
// Set when a nested guard ends without commit: the outer one must not commit then.
thread_local QHash<QString, bool> t_rollbackOnly;

// The marker in a connection string that receives the password.
const QString PasswordSlot = QStringLiteral("%s");

// Before the connection closes: its prepared statements die with it (SQLite's must be
// finalized, or the driver cannot close the file).
void dropStatements(const QString& name, const QSqlDatabase& db)
{
    t_statements.remove(name);
    PgStatement::forget(name);
    // SQLite's forget is given the database so it can finalize the handles it prepared on it.
    SqliteStatement::forget(name, db);
}

// Also true when no QCoreApplication exists, so a program without one uses Main by default.
bool isApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// A connection left by a thread that has ended (or whose QThread object is gone) may be
// taken over; one whose thread still runs may not.
bool mayUse(const QPointer<QThread>& owner)
{
    QThread* thread = owner.data();
    return !thread || thread == QThread::currentThread() || thread->isFinished();
}

// Connect options are set before open because the driver reads them when it connects; the
// dialect's per-connection setup runs only after a successful open, and on failure error holds the
// driver's text.
bool applyAndOpen(QSqlDatabase& db, const DbConnSettings& s, QString& error)
{
    const SqlDialect& dialect = SqlDialect::of(s.driver);
    dialect.setConnectOptions(db, s);
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    dialect.prepareConnection(db, s);
    return true;
}
} // namespace

// Example: "Driver=qsqlite; Database=data.db" gives driver QSQLITE and database GetAppPath() +
// "data.db". Keys are case-insensitive, values are trimmed, and a key given twice keeps its last
// value.
bool DbSession::parseDBConn(const QString& dbConn, const QString& password, DbConnSettings& settings, QString& error)
{
    // Reset first so nothing from an earlier parse survives a partial or failed one.
    settings = DbConnSettings();
    // Every %s would receive the password, so more than one is refused.
    if (dbConn.count(PasswordSlot) > 1) {
        error = QStringLiteral("连接字符串中的%s占位符多于一个");
        return false;
    }
    // Split first, then fill the password slot: a password holding ";" or "=" stays one value.
    const QStringList parts = dbConn.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // eq is -1 when there is no "=" and 0 when the key is empty, as in "=x"; both are format
        // errors.
        if (eq <= 0) {
            error = QStringLiteral("连接字符串格式错误:") + part;
            return false;
        }
        const QString key = part.left(eq).trimmed().toLower();
        QString value = part.mid(eq + 1).trimmed();
        // The substitution applies to every value, not only to the password key.
        value.replace(PasswordSlot, password);
        if (key == QLatin1String("driver")) {
            // Upper-cased so "qpsql" matches the driver names checked below.
            settings.driver = value.toUpper();
        } else if (key == QLatin1String("database")) {
            settings.database = value;
        } else if (key == QLatin1String("host")) {
            settings.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            settings.port = value.toInt(&ok);
            if (!ok || settings.port <= 0 || settings.port > 65535) {
                // The message quotes the value as written, before %s was replaced, so a password
                // never appears in it.
                error = QStringLiteral("连接字符串中的端口无效:") + part.mid(eq + 1).trimmed();
                return false;
            }
        } else if (key == QLatin1String("user")) {
            settings.user = value;
        } else if (key == QLatin1String("password")) {
            settings.password = value;
        } else if (key == QLatin1String("options")) {
            settings.options = value;
        } else {
            // The message names the key as written, not lower-cased.
            error = QStringLiteral("连接字符串中有不认识的键:") + part.left(eq).trimmed();
            return false;
        }
    }
    if (settings.driver != QLatin1String("QSQLITE") && settings.driver != QLatin1String("QPSQL")) {
        error = settings.driver.isEmpty() ? QStringLiteral("连接字符串中缺少Driver")
                                          : QStringLiteral("不支持的数据库驱动:") + settings.driver;
        return false;
    }
    if (settings.database.isEmpty()) {
        error = QStringLiteral("连接字符串中缺少Database");
        return false;
    }
    // A relative SQLite path is taken from the application directory, not the working directory.
    if (settings.driver == QLatin1String("QSQLITE") && QDir::isRelativePath(settings.database))
        settings.database = TSysOper::GetAppPath() + settings.database;
    return true;
}

// Raising the generation makes open() close and reconnect each connection opened earlier, even one
// still open, so the new settings take effect at its next open.
void DbSession::configure(const DbConnSettings& settings)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.settings = settings;
    r.configured = true;
    ++r.generation;
}

bool DbSession::isConfigured()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.configured;
}

DbConnSettings DbSession::settings()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.settings;
}

const SqlDialect& DbSession::dialect()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return SqlDialect::of(r.settings.driver);
}

// Holds the mutex while it checks and claims ownership, then connects without it. The name is
// claimed for this thread before connecting, so a failed connect leaves it owned here and closed,
// and the next open() tries again.
bool DbSession::open(const QString& name, QString* error)
{
    QString failure;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (!r.configured)
        return fail(QStringLiteral("数据库连接参数未设置"));
    // Settings and generation are copied so the connect below uses one consistent snapshot after
    // the lock is released.
    const DbConnSettings s = r.settings;
    const int generation = r.generation;

    auto owner = r.owners.constFind(name);
    if (owner != r.owners.cend()) {
        if (!mayUse(owner.value()))
            return fail(QStringLiteral("数据库连接") + name + QStringLiteral("正由另一个线程使用"));
        if (owner.value().data() != QThread::currentThread()) {
            // Left behind by a thread that ended: its driver may not be used here.
            r.owners.remove(name);
            r.openedGeneration.remove(name);
            // The dead thread's registration is dropped whole rather than reused, so a fresh
            // QSqlDatabase is made below.
            QSqlDatabase::removeDatabase(name);
        }
    }

    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase();
    // Reused only if open, on the configured driver and opened under the current generation.
    // Example: opened at generation 1, then configure() raises it to 2, so the test fails and the
    // connection is rebuilt.
    if (db.isValid() && db.isOpen() && db.driverName() == s.driver && r.openedGeneration.value(name) == generation) {
        t_current = name;
        return true;
    }
    if (db.isValid() && db.driverName() != s.driver) {
        // The handle is cleared first so no copy of the connection is alive when Qt removes it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(s.driver, name);
    // Cached statements go before the close, for the reason given at dropStatements.
    dropStatements(name, db);
    db.close();
    r.owners.insert(name, QThread::currentThread());
    r.openedGeneration.insert(name, generation);
    t_current = name;
    // The connection is this thread's now; connecting may take a while, others need not wait.
    lock.unlock();

    // Without the create setting a missing SQLite file is an error, since opening it would
    // otherwise make an empty database there.
    if (s.driver == QLatin1String("QSQLITE") && !s.create && !QFileInfo::exists(s.database))
        return fail(QStringLiteral("数据库文件不存在:") + s.database);
    if (!applyAndOpen(db, s, failure))
        return fail(failure);
    return true;
}

// Does nothing for an unknown name or one owned by a thread that still runs. For a connection left
// by a finished thread, only the registration is removed and its driver is not touched.
void DbSession::close(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto owner = r.owners.constFind(name);
    if (owner == r.owners.cend() || !mayUse(owner.value()))
        return;
    if (owner.value().data() == QThread::currentThread()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        dropStatements(name, db);
        db.close();
    }
    r.owners.remove(name);
    r.openedGeneration.remove(name);
    QSqlDatabase::removeDatabase(name);
    if (t_current == name)
        t_current.clear();
}

// Closes only a connection this thread owns, then lets open() reconnect with the current settings.
// The inner block releases the mutex first, since open() takes the same mutex and QMutex is not
// recursive.
bool DbSession::reopen(const QString& name, QString* error)
{
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        auto owner = r.owners.constFind(name);
        if (owner != r.owners.cend() && owner.value().data() == QThread::currentThread()) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            dropStatements(name, db);
            db.close();
        }
    }
    return open(name, error);
}

// Empty on a worker thread that opened nothing; a SqlCall built there fails with the no-connection
// message.
QString DbSession::currentName()
{
    if (!t_current.isEmpty())
        return t_current;
    return isApplicationThread() ? Main : QString();
}

// Gives an invalid QSqlDatabase unless this thread owns the name, which callers detect with
// isValid; false keeps database() from opening it.
QSqlDatabase DbSession::connection(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto owner = r.owners.constFind(name);
    if (owner == r.owners.cend() || owner.value().data() != QThread::currentThread())
        return QSqlDatabase();
    return QSqlDatabase::database(name, false);
}

// Also false for a connection that belongs to another thread.
bool DbSession::isOpen(const QString& name)
{
    return connection(name).isOpen();
}

// Remembers the previous current name so the destructor can restore it; the open result and error
// stay readable after construction.
DbThreadConnection::DbThreadConnection(const QString& name) : m_name(name), m_previous(t_current)
{
    m_open = DbSession::open(name, &m_error);
}

DbThreadConnection::~DbThreadConnection()
{
    // Runs even when open failed: the name is still owned by this thread, so it is removed.
    DbSession::close(m_name);
    t_current = m_previous;
}

// An empty name is resolved once, here, to the thread's current connection.
SqlCall::SqlCall(const QString& connectionName)
    : m_name(connectionName.isEmpty() ? DbSession::currentName() : connectionName),
      m_query(std::make_shared<QSqlQuery>())
{
}

SqlCall::~SqlCall()
{
    release();
}

// Drops any native rows. A query from the cache is reset and swapped for an empty one, so the
// cache's shared_ptr is again its only owner and attempt may reuse it.
void SqlCall::release()
{
    m_rows.reset();
    m_native = false;
    if (!m_cached)
        return;
    // Resets the kept statement: an unfinished read would hold SQLite's snapshot open.
    m_query->finish();
    m_query = std::make_shared<QSqlQuery>();
    m_cached = false;
}

// Rows come from the native result when the statement ran natively, otherwise from the QSqlQuery;
// every reader below chooses the same way.
bool SqlCall::next()
{
    return m_native ? m_rows->next() : m_query->next();
}

QVariant SqlCall::value(int index) const
{
    return m_native ? m_rows->value(index) : m_query->value(index);
}

QVariant SqlCall::value(const QString& column) const
{
    return m_native ? m_rows->value(column) : m_query->value(column);
}

bool SqlCall::isNull(int index) const
{
    return m_native ? m_rows->isNull(index) : m_query->isNull(index);
}

QString SqlCall::text(int index) const
{
    if (m_native)
        return m_rows->text(index);
    // SQL NULL comes back as a null QString.
    return m_query->isNull(index) ? QString() : m_query->value(index).toString();
}

QByteArrayView SqlCall::utf8(int index) const
{
    if (m_native)
        return m_rows->utf8(index);
    // The view points into m_utf8 and is valid until the next utf8 call or the SqlCall's end.
    m_utf8 = text(index).toUtf8();
    return m_utf8;
}

QSqlRecord SqlCall::record() const
{
    return m_native ? m_rows->record() : m_query->record();
}

int SqlCall::numRowsAffected() const
{
    return m_native ? m_rows->rowsAffected() : m_query->numRowsAffected();
}

void SqlCall::finish()
{
    if (m_native)
        m_rows->clear();
    else
        m_query->finish();
}

// This thread's QSqlQuery cache for the name plus the counts the two native statement classes
// report for it.
int SqlCall::cachedStatementCount(const QString& connectionName)
{
    return int(t_statements.value(connectionName).size()) + PgStatement::preparedCount(connectionName) +
           SqliteStatement::preparedCount(connectionName);
}

namespace {
// PostgreSQL refuses a NUL inside text and SQLite would keep only what precedes it: refused
// here alike, before either driver sees the value.
bool holdsNul(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString && value.toString().contains(QChar(0));
}

// Unset text is bound as '', never as NULL.
QVariant bindable(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString && value.toString().isNull() ? QVariant(QString("")) : value;
}
} // namespace

// Marks the call Refused so failure() reports it without asking the driver; field names the value,
// by position or key.
bool SqlCall::refuseNul(const QString& field)
{
    m_refused = true;
    m_error = QSqlError();
    m_errorText = QStringLiteral("值含有NUL字符,不能保存:") + field;
    return false;
}

// Example: values {"a", QString()} bind the second as "". A NUL in the third value is refused as
// "第3个值" since the count starts at 1, before anything runs.
bool SqlCall::exec(const QString& sql, const QVariantList& values)
{
    QVariantList bound = values;
    for (qsizetype i = 0; i < bound.size(); ++i) {
        const QVariant& value = bound.at(i);
        if (holdsNul(value))
            return refuseNul(QStringLiteral("第%1个值").arg(i + 1));
        if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
            bound[i] = QString("");
    }
    // A query or row change without values is kept prepared as well (on SQLite it was parsed
    // and planned again at every run); anything else runs as it is.
    if (bound.isEmpty() && !PgStatement::suits(sql))
        return run(sql, {}, &bound, nullptr);
    // bound is captured by reference and also passed as positional, so the native path and
    // QSqlQuery see the same cleaned values.
    return run(
        sql,
        [&bound](QSqlQuery& q) {
            for (const QVariant& v : bound)
                q.addBindValue(v);
        },
        &bound, nullptr);
}

// Keys gain a leading colon when missing: "F_Id" binds as ":F_Id".
bool SqlCall::exec(const QString& sql, const QVariantMap& values)
{
    QVariantMap bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (holdsNul(it.value()))
            return refuseNul(it.key());
        bound.insert(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(),
                     bindable(it.value()));
    }
    if (bound.isEmpty())
        return run(sql, {}, nullptr, nullptr);
    return run(
        sql,
        [&bound](QSqlQuery& q) {
            for (auto it = bound.cbegin(); it != bound.cend(); ++it)
                q.bindValue(it.key(), it.value());
        },
        nullptr, &bound);
}

// Clears the previous error state, opens the connection when it is closed, and on a failure judged
// a lost connection reopens once and repeats the attempt.
bool SqlCall::run(const QString& sql, const std::function<void(QSqlQuery&)>& bind, const QVariantList* positional,
                  const QVariantMap* named)
{
    m_refused = false;
    m_error = QSqlError();
    m_errorText.clear();
    m_connectionFailed = false;
    if (m_name.isEmpty()) {
        m_errorText = QStringLiteral("当前线程未打开数据库连接");
        return false;
    }
    if (!DbSession::isOpen(m_name)) {
        QString error;
        if (!DbSession::open(m_name, &error)) {
            m_errorText = error;
            m_connectionFailed = true;
            return false;
        }
    }
    if (attempt(sql, bind, positional, named))
        return true;
    if (!connectionLost())
        return false;
    const QString firstText = m_errorText;
    QString error;
    // When inside a transaction no reopen is tried, error stays empty and the first error text is
    // kept as it was.
    if (DbTransaction::inTransaction(m_name) || !DbSession::reopen(m_name, &error)) {
        // Inside a transaction the transaction is gone with the connection: the caller must
        // start over, so nothing is tried again here.
        if (!error.isEmpty())
            m_errorText = firstText + QStringLiteral(";重新连接数据库失败:") + error;
        m_connectionFailed = true;
        return false;
    }
    if (attempt(sql, bind, positional, named))
        return true;
    // After the second failure the flag again depends on whether the connection is gone, not on
    // the first loss.
    m_connectionFailed = connectionLost();
    return false;
}

// handled false tells attempt to fall back to QSqlQuery; once handled, the native result is the
// answer, whether success or failure.
bool SqlCall::attemptNative(const QSqlDatabase& db, const QString& sql, const QVariantList* positional,
                            const QVariantMap* named, bool& handled)
{
    handled = false;
    if (!PgStatement::suits(sql))
        return false;
    QSqlError error;
    NativeRun run = NativeRun::NotSuited;
    std::unique_ptr<NativeRows> rows;
    if (db.driverName() == QLatin1String("QPSQL")) {
        auto pg = std::make_unique<PgStatement::Rows>();
        // m_planEachRun is passed only to the PostgreSQL path.
        run = PgStatement::exec(m_name, db, sql, positional, named, *pg, error, m_planEachRun);
        rows = std::move(pg);
    } else {
        auto lite = std::make_unique<SqliteStatement::Rows>();
        run = SqliteStatement::exec(m_name, db, sql, positional, named, *lite, error);
        rows = std::move(lite);
    }
    if (run == NativeRun::NotSuited)
        return false;
    handled = true;
    m_rows = std::move(rows);
    m_native = true;
    m_error = run == NativeRun::Done ? QSqlError() : error;
    m_errorText = m_error.text();
    if (run == NativeRun::Done)
        return true;
    if (m_errorText.trimmed().isEmpty())
        m_errorText = QStringLiteral("语句执行失败");
    return false;
}

bool SqlCall::attempt(const QString& sql, const std::function<void(QSqlQuery&)>& bind, const QVariantList* positional,
                      const QVariantMap* named)
{
    // Releases the previous result first, so a cached statement this call held counts as free
    // again.
    release();
    QSqlDatabase db = DbSession::connection(m_name);
    if (!db.isValid()) {
        m_errorText = QStringLiteral("数据库连接") + m_name + QStringLiteral("不属于当前线程");
        return false;
    }
    bool handled = false;
    const bool ranNatively = attemptNative(db, sql, positional, named, handled);
    if (handled)
        return ranNatively;
    bool ok = false;
    bool reused = false;
    // Without a bind function the statement runs once, forward-only and uncached.
    if (!bind) {
        m_query = std::make_shared<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        ok = m_query->exec(sql);
    } else {
        QHash<QString, std::shared_ptr<QSqlQuery>>& cache = t_statements[m_name];
        const auto kept = cache.constFind(sql);
        // A kept statement still read by another call on this thread is left to it.
        if (kept != cache.cend() && kept.value().use_count() == 1) {
            m_query = kept.value();
            m_cached = reused = true;
            ok = true;
        } else {
            m_query = std::make_shared<QSqlQuery>(db);
            m_query->setForwardOnly(true);
            ok = m_query->prepare(sql);
            if (ok && kept == cache.cend()) {
                // At 256 entries the whole cache is emptied rather than one evicted; statements
                // still held by other calls live on through their shared_ptr.
                if (cache.size() >= MaxCachedStatements)
                    cache.clear();
                cache.insert(sql, m_query);
                m_cached = true;
            }
        }
        if (ok) {
            bind(*m_query);
            ok = m_query->exec();
        }
        // The server refuses a kept plan whose tables changed shape since (SQLSTATE 0A000):
        // prepared afresh. A statement that failed on its values stays prepared; a lost
        // connection drops them all when it is reopened.
        if (!ok && m_cached && m_query->lastError().nativeErrorCode() == QLatin1String("0A000")) {
            cache.remove(sql);
            m_cached = false;
            if (reused && !DbTransaction::inTransaction(m_name))
                return attempt(sql, bind, positional, named);
        }
    }
    if (ok) {
        m_error = QSqlError();
        m_errorText.clear();
        return true;
    }
    m_error = m_query->lastError();
    m_errorText = m_error.text();
    if (m_errorText.trimmed().isEmpty())
        m_errorText = QStringLiteral("语句执行失败");
    return false;
}

// An invalid handle means the connection is not this thread's, which is reported as not lost so
// run does not reopen it.
bool SqlCall::connectionLost() const
{
    QSqlDatabase db = DbSession::connection(m_name);
    if (!db.isValid())
        return false;
    if (!db.isOpen() || SqlDialect::of(db.driverName()).isConnectionLost(m_error))
        return true;
    // A failed statement aborts a server transaction, so a probe there says nothing.
    if (DbTransaction::inTransaction(m_name))
        return false;
    // A statement error on a healthy connection leaves a trivial statement working.
    QSqlQuery probe(db);
    return !probe.exec(QStringLiteral("SELECT 1"));
}

// text is the caller's prefix; only the driver's text is masked.
void SqlCall::logFailure(const QString& text) const
{
    // The server's own text may quote a row's values (a duplicate key's DETAIL): no identity
    // number goes into the log in full.
    TFileOper::WriteLog(text + TStrOper::MaskIdNumbers(m_errorText));
}

// A nested guard only raises the depth and makes no database call. The outermost opens the
// connection when needed and begins through the dialect; on failure it stays inactive and the
// depth stays 0.
DbTransaction::DbTransaction(const QString& connectionName)
    : m_name(connectionName.isEmpty() ? DbSession::currentName() : connectionName)
{
    int& depth = t_transactionDepth[m_name];
    if (depth > 0) {
        ++depth;
        m_active = true;
        return;
    }
    if (!DbSession::isOpen(m_name) && !DbSession::open(m_name, &m_errorText))
        return;
    QSqlDatabase db = DbSession::connection(m_name);
    if (!SqlDialect::of(db.driverName()).beginTransaction(db, m_error)) {
        m_errorText = m_error.text();
        return;
    }
    depth = 1;
    t_rollbackOnly[m_name] = false;
    m_outer = true;
    m_active = true;
}

// Inactive guards, committed or never begun, do nothing. Example: outer begins at depth 1, inner
// ends without commit, so the depth returns to 1 and rollback-only is set, and the outer commit
// then rolls back and returns false.
DbTransaction::~DbTransaction()
{
    if (!m_active)
        return;
    --t_transactionDepth[m_name];
    if (!m_outer) {
        t_rollbackOnly[m_name] = true;
        return;
    }
    QSqlDatabase db = DbSession::connection(m_name);
    if (db.isOpen())
        db.rollback();
}

// None while the guard is active; otherwise the begin error is classified.
SqlCall::Failure DbTransaction::failure() const
{
    return m_active ? SqlCall::Failure::None : SqlCall::failureOf(m_error, m_name);
}

// A second call returns false. An inner commit only lowers the depth; the outermost decides, and a
// failed commit is followed by a rollback.
bool DbTransaction::commit()
{
    if (!m_active)
        return false;
    m_active = false;
    --t_transactionDepth[m_name];
    if (!m_outer)
        return true;
    QSqlDatabase db = DbSession::connection(m_name);
    if (t_rollbackOnly.value(m_name)) {
        m_errorText = QStringLiteral("事务中有语句未完成,已回滚");
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        m_errorText = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// Per thread: a transaction on the same name in another thread does not count.
bool DbTransaction::inTransaction(const QString& connectionName)
{
    return t_transactionDepth.value(connectionName) > 0;
}

// SQLite only. A negative cache_size is a size in KiB, so CacheMiB 64 sets -65536, 64 MiB. m_set
// is true only when the change succeeded, so the destructor restores only then.
BulkCache::BulkCache(QSqlDatabase db, Size size) : m_db(db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA cache_size")) || !query.next())
        return;
    m_before = query.value(0).toLongLong();
    m_set = query.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(qint64(size.CacheMiB) * 1024));
    if (!size.SortInMemory)
        return;
    // No temporary tables live on these connections: changing temp_store would drop them.
    if (query.exec(QStringLiteral("PRAGMA temp_store")) && query.next())
        m_restore << QStringLiteral("PRAGMA temp_store = ") + query.value(0).toString();
    query.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
}

// Restores on the same connection, in the order the values were recorded.
BulkCache::~BulkCache()
{
    QSqlQuery query(m_db);
    if (m_set)
        query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_before));
    for (const QString& restore : std::as_const(m_restore))
        query.exec(restore);
}

// A refused value wins over any driver error; an empty error text means success.
SqlCall::Failure SqlCall::failure() const
{
    if (m_refused)
        return Failure::Refused;
    if (m_errorText.isEmpty())
        return Failure::None;
    return failureOf(m_error, m_name);
}

// A connection that is gone or not this thread's is ConnectionLost whatever the code says.
SqlCall::Failure SqlCall::failureOf(const QSqlError& error, const QString& connectionName)
{
    const QString code = error.nativeErrorCode();
    const QSqlDatabase db = DbSession::connection(connectionName);
    if (!db.isValid() || !db.isOpen())
        return Failure::ConnectionLost;
    if (db.driverName() == QLatin1String("QPSQL")) {
        if (error.type() == QSqlError::ConnectionError)
            return Failure::ConnectionLost;
        // SQLSTATE: 22001 string data right truncation, 53100 disk full, 55P03 lock not
        // available, 57014 statement cancelled (time-out), 40P01 deadlock, 08… and 57P0… lost.
        if (code == QLatin1String("22001"))
            return Failure::ValueTooLong;
        if (code == QLatin1String("53100"))
            return Failure::DiskFull;
        if (code == QLatin1String("55P03") || code == QLatin1String("57014") || code == QLatin1String("40P01"))
            return Failure::Busy;
        if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")))
            return Failure::ConnectionLost;
        return Failure::Other;
    }
    // SQLite result codes (extended codes keep the primary one in the low byte): 13 full,
    // 5 busy, 6 locked, 10 I/O, 14 cannot open, 19 constraint (the width checks are CHECK
    // constraints). Its driver reports every failed step as a connection error: the code decides.
    bool ok = false;
    // Example: extended code 2067 gives 2067 & 0xff = 19, a constraint, which is ValueTooLong only
    // when the message names a length check. A code that is not a number gives Other.
    const int primary = code.toInt(&ok) & 0xff;
    if (ok && primary == 13)
        return Failure::DiskFull;
    if (ok && (primary == 5 || primary == 6))
        return Failure::Busy;
    if (ok && primary == 19 && !tooLongColumnOf(error).isEmpty())
        return Failure::ValueTooLong;
    if (ok && (primary == 10 || primary == 14))
        return Failure::ConnectionLost;
    return Failure::Other;
}

QString SqlCall::tooLongColumn() const
{
    return tooLongColumnOf(m_error);
}

// Reads the database's own message; for the example above it returns "F_Address", and it returns
// empty when the message has no length check.
QString SqlCall::tooLongColumnOf(const QSqlError& error)
{
    // "CHECK constraint failed: length(F_Address) <= 200"
    static const QRegularExpression width(QStringLiteral("length\\((\\w+)\\) <= \\d+"));
    const QRegularExpressionMatch match = width.match(error.databaseText());
    return match.hasMatch() ? match.captured(1) : QString();
}

// Finds a string value longer than its column's declared width, checked in the map's key order.
// PostgreSQL reports widths in information_schema under lower-cased table names; SQLite's declared
// types are parsed for VARCHAR(n). Example: widths {f_address: 200} and ":F_Address" holding 250
// characters give "F_Address".
QString DbSession::tooLongColumn(const QString& name, const QString& table, const QVariantMap& values)
{
    SqlCall call(name);
    const bool postgres = connection(name).driverName() == QLatin1String("QPSQL");
    const bool read = postgres ? call.exec(QStringLiteral("SELECT column_name, character_maximum_length FROM "
                                                          "information_schema.columns WHERE table_name = ?"),
                                           {table.toLower()})
                               : call.exec(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table});
    // A failed read gives empty, the same as no column being too long.
    if (!read)
        return {};
    static const QRegularExpression varchar(QStringLiteral("VARCHAR\\((\\d+)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QHash<QString, int> widths;
    while (call.next()) {
        const QString type = call.text(1);
        const QRegularExpressionMatch match = varchar.match(type);
        // A column without a width, such as a PostgreSQL NULL length or a SQLite type without
        // VARCHAR(n), gives 0 and is skipped.
        const int width = postgres ? call.value(1).toInt() : match.hasMatch() ? match.captured(1).toInt() : 0;
        if (width > 0)
            widths.insert(call.text(0).toLower(), width);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString column = it.key().startsWith(QLatin1Char(':')) ? it.key().mid(1) : it.key();
        const int width = widths.value(column.toLower());
        // Length is counted in QString units, and values other than strings are not checked.
        if (width > 0 && it.value().metaType().id() == QMetaType::QString && it.value().toString().size() > width)
            return column;
    }
    return {};
}
