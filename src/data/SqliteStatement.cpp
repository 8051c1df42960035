#include "SqliteStatement.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QStringList>

#include <sqlite3.h>

#include <vector>

namespace SqliteStatement {

// One prepared statement of a connection. While a run is read it is busy: another run of the
// same text on the thread prepares its own. Bound texts and bytes are held here until the
// bindings are cleared (SQLite reads them while stepping).
struct Prepared
{
    sqlite3_stmt* statement = nullptr;
    bool busy = false;
    QStringList names; // the ":name" of each placeholder, empty for "?"
    std::vector<QByteArray> held;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared() { finalize(); }

    void finalize()
    {
        if (statement)
            sqlite3_finalize(statement);
        statement = nullptr;
        busy = false;
        held.clear();
    }
    // Ends the run: no snapshot stays open, no value stays bound.
    void release()
    {
        if (statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
        held.clear();
        busy = false;
    }
};

} // namespace SqliteStatement

namespace {

using SqliteStatement::Prepared;

// What one thread keeps for one connection: the handle the statements were prepared on, the
// statements by text, and those prepared beside them (a text already busy, or kept ones let
// go while read) that must be finalized before the handle closes as well.
struct Kept
{
    sqlite3* handle = nullptr;
    QHash<QString, std::shared_ptr<Prepared>> statements;
    std::vector<std::weak_ptr<Prepared>> loose;

    void addLoose(const std::shared_ptr<Prepared>& statement)
    {
        std::erase_if(loose, [](const std::weak_ptr<Prepared>& p) { return p.expired(); });
        loose.push_back(statement);
    }
    // Finalizes every statement; true when there was one.
    bool finalizeAll()
    {
        bool any = false;
        for (const std::shared_ptr<Prepared>& statement : std::as_const(statements)) {
            any = any || statement->statement;
            statement->finalize();
        }
        for (const std::weak_ptr<Prepared>& weak : loose) {
            if (const std::shared_ptr<Prepared> statement = weak.lock()) {
                any = any || statement->statement;
                statement->finalize();
            }
        }
        statements.clear();
        loose.clear();
        return any;
    }
};

thread_local QHash<QString, Kept> t_kept;
// Statements built from varying parts must not grow the connection's memory without end.
constexpr qsizetype MaxKept = 256;

QSqlError errorOf(sqlite3* handle, const QString& driverText, QSqlError::ErrorType type, int code)
{
    return QSqlError(driverText, QString::fromUtf8(sqlite3_errmsg(handle)), type, QString::number(code));
}

// Prepares sql; null with error set when SQLite refuses it. Like the driver, one statement
// per text: anything after it but blanks is refused.
std::shared_ptr<Prepared> prepare(sqlite3* handle, const QString& sql, QSqlError& error)
{
    const QByteArray text = sql.toUtf8();
    auto prepared = std::make_shared<Prepared>();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(handle, text.constData(), int(text.size()) + 1, SQLITE_PREPARE_PERSISTENT,
                                      &prepared->statement, &tail);
    if (rc != SQLITE_OK) {
        error = errorOf(handle, QStringLiteral("Unable to execute statement"), QSqlError::StatementError, rc);
        return nullptr;
    }
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        error = QSqlError(QStringLiteral("Unable to execute multiple statements at a time"), QString(),
                          QSqlError::StatementError, QString::number(SQLITE_MISUSE));
        return nullptr;
    }
    if (!prepared->statement) {
        error = QSqlError(QStringLiteral("Unable to execute statement"), QStringLiteral("空语句"),
                          QSqlError::StatementError, QString::number(SQLITE_MISUSE));
        return nullptr;
    }
    const int count = sqlite3_bind_parameter_count(prepared->statement);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(prepared->statement, i);
        prepared->names << (name ? QString::fromUtf8(name) : QString());
    }
    return prepared;
}

// Binds one value as the Qt driver does: integers and doubles as numbers, bytes as a blob,
// dates and times as ISO text, everything else as its text (UTF-8, held by the statement).
int bind(Prepared& prepared, int index, const QVariant& value)
{
    sqlite3_stmt* statement = prepared.statement;
    if (isNullValue(value))
        return sqlite3_bind_null(statement, index);
    QByteArray bytes;
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        bytes = value.toByteArray();
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(statement, index, 0);
        prepared.held.push_back(bytes);
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QDateTime:
        bytes = value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
        break;
    case QMetaType::QTime:
        bytes = value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
        break;
    default:
        bytes = value.toString().toUtf8();
    }
    prepared.held.push_back(bytes);
    return sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
}

bool bindAll(sqlite3* handle, Prepared& prepared, const QVariantList* positional, const QVariantMap* named,
             QSqlError& error)
{
    const qsizetype count = prepared.names.size();
    prepared.held.reserve(size_t(count));
    int rc = SQLITE_OK;
    if (named) {
        for (int i = 0; i < count && rc == SQLITE_OK; ++i) {
            const QString& name = prepared.names.at(i);
            auto value = name.isEmpty() ? named->cend() : named->constFind(name);
            if (value == named->cend() && name.startsWith(QLatin1Char(':')))
                value = named->constFind(name.mid(1));
            if (value == named->cend()) {
                error = QSqlError(QStringLiteral("Parameter count mismatch"),
                                  QStringLiteral("缺少参数值:") + (name.isEmpty() ? QStringLiteral("?") : name),
                                  QSqlError::StatementError);
                return false;
            }
            rc = bind(prepared, i + 1, value.value());
        }
    } else {
        const qsizetype given = positional ? positional->size() : 0;
        if (given != count) {
            error = QSqlError(QStringLiteral("Parameter count mismatch"),
                              QStringLiteral("参数个数不符:需要%1个,给出%2个").arg(count).arg(given),
                              QSqlError::StatementError);
            return false;
        }
        for (int i = 0; i < count && rc == SQLITE_OK; ++i)
            rc = bind(prepared, i + 1, positional->at(i));
    }
    if (rc == SQLITE_OK)
        return true;
    error = errorOf(handle, QStringLiteral("Unable to bind parameters"), QSqlError::StatementError, rc);
    return false;
}

// The type the driver gives a column in a record: by its declared type, else by the value at hand.
QMetaType columnType(sqlite3_stmt* statement, int column, bool onRow)
{
    const char* declared = sqlite3_column_decltype(statement, column);
    if (declared) {
        const QByteArray type = QByteArray(declared).toLower();
        if (type == "integer" || type == "int")
            return QMetaType::fromType<int>();
        if (type == "double" || type == "float" || type == "real" || type.startsWith("numeric"))
            return QMetaType::fromType<double>();
        if (type == "blob")
            return QMetaType::fromType<QByteArray>();
        if (type == "boolean" || type == "bool")
            return QMetaType::fromType<bool>();
        return QMetaType::fromType<QString>();
    }
    switch (onRow ? sqlite3_column_type(statement, column) : SQLITE_NULL) {
    case SQLITE_INTEGER:
        return QMetaType::fromType<int>();
    case SQLITE_FLOAT:
        return QMetaType::fromType<double>();
    case SQLITE_BLOB:
        return QMetaType::fromType<QByteArray>();
    case SQLITE_TEXT:
        return QMetaType::fromType<QString>();
    default:
        return QMetaType();
    }
}

} // namespace

namespace SqliteStatement {

sqlite3* handleOf(const QSqlDatabase& db)
{
    if (!db.isValid() || db.driverName() != QLatin1String("QSQLITE") || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver names the handle's type; another name would be another SQLite's handle.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

Rows::~Rows()
{
    clear();
}

void Rows::end()
{
    if (m_statement && m_at != At::End)
        m_statement->release();
    m_at = At::End;
}

void Rows::clear()
{
    end();
}

bool Rows::next()
{
    switch (m_at) {
    case At::FirstRow:
        m_at = At::Row;
        return true;
    case At::Row:
        if (m_statement->statement && sqlite3_step(m_statement->statement) == SQLITE_ROW)
            return true;
        end();
        return false;
    case At::Start:
    case At::End:
        break;
    }
    return false;
}

bool Rows::onRow(int column) const
{
    return m_at == At::Row && m_statement->statement && column >= 0 && column < m_columns;
}

bool Rows::isNull(int column) const
{
    return !onRow(column) || sqlite3_column_type(m_statement->statement, column) == SQLITE_NULL;
}

// One call into the connection per value (each takes the connection's mutex); the value is
// read at once, by the thread that owns the connection.
QVariant Rows::value(int column) const
{
    if (!onRow(column))
        return {};
    sqlite3_value* value = sqlite3_column_value(m_statement->statement, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_BLOB: {
        const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        return QVariant(QByteArray(bytes, sqlite3_value_bytes(value)));
    }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return QVariant(QString::fromUtf8(text, sqlite3_value_bytes(value)));
    }
    }
}

QString Rows::text(int column) const
{
    if (!onRow(column))
        return {};
    sqlite3_value* value = sqlite3_column_value(m_statement->statement, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return fromUtf8(text, sqlite3_value_bytes(value));
    }
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(value));
    case SQLITE_NULL:
        return {};
    default:
        return this->value(column).toString();
    }
}

// A text as SQLite holds it; other values as their text.
QByteArrayView Rows::utf8(int column) const
{
    if (onRow(column)) {
        sqlite3_value* value = sqlite3_column_value(m_statement->statement, column);
        if (sqlite3_value_type(value) == SQLITE_TEXT)
            return {reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value)};
    }
    return NativeRows::utf8(column);
}

int Rows::columnCount() const
{
    return m_statement && m_statement->statement ? sqlite3_column_count(m_statement->statement) : 0;
}

QString Rows::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement->statement, column));
}

QSqlRecord Rows::record() const
{
    QSqlRecord record;
    if (!m_statement || !m_statement->statement)
        return record;
    sqlite3_stmt* statement = m_statement->statement;
    const bool onRow = m_at == At::Row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char* table = sqlite3_column_table_name(statement, i);
        QSqlField field(QString::fromUtf8(sqlite3_column_name(statement, i)), columnType(statement, i, onRow),
                        table ? QString::fromUtf8(table) : QString());
        if (onRow) {
            field.setSqlType(sqlite3_column_type(statement, i));
            field.setValue(value(i));
        }
        record.append(field);
    }
    return record;
}

int Rows::rowsAffected() const
{
    return m_changes;
}

namespace {
// Takes the kept statement for sql, or prepares one (kept when the text is new, loose when
// the kept one is being read).
std::shared_ptr<Prepared> statementFor(Kept& kept, const QString& sql, QSqlError& error)
{
    const auto found = kept.statements.constFind(sql);
    if (found != kept.statements.cend() && found.value()->statement && !found.value()->busy)
        return found.value();
    std::shared_ptr<Prepared> prepared = prepare(kept.handle, sql, error);
    if (!prepared)
        return nullptr;
    if (found != kept.statements.cend() && found.value()->statement) {
        kept.addLoose(prepared);
        return prepared;
    }
    if (kept.statements.size() >= MaxKept) {
        // Those being read stay alive until their reads end, and are finalized with the rest
        // should the connection close first.
        for (const std::shared_ptr<Prepared>& old : std::as_const(kept.statements)) {
            if (old->busy)
                kept.addLoose(old);
        }
        kept.statements.clear();
    }
    kept.statements.insert(sql, prepared);
    return prepared;
}
} // namespace

NativeRun exec(const QString& connectionName, const QSqlDatabase& db, const QString& sql,
               const QVariantList* positional, const QVariantMap* named, Rows& rows, QSqlError& error)
{
    rows.clear();
    rows.m_statement.reset();
    rows.m_at = Rows::At::Start;
    rows.m_changes = 0;
    rows.m_columns = 0;
    sqlite3* handle = handleOf(db);
    if (!handle)
        return NativeRun::NotSuited;
    const auto known = t_kept.constFind(connectionName);
    if (known == t_kept.cend() || known.value().handle != handle) {
        // First use, or the connection was reopened: what was kept belongs to the old handle.
        forget(connectionName, db);
        t_kept[connectionName].handle = handle;
    }
    Kept& kept = t_kept[connectionName];
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<Prepared> prepared = statementFor(kept, sql, error);
        if (!prepared)
            return NativeRun::Failed;
        prepared->busy = true;
        rows.m_statement = prepared;
        if (!bindAll(handle, *prepared, positional, named, error)) {
            rows.end();
            return NativeRun::Failed;
        }
        const int rc = sqlite3_step(prepared->statement);
        rows.m_changes = sqlite3_changes(handle);
        rows.m_columns = sqlite3_column_count(prepared->statement);
        if (rc == SQLITE_ROW) {
            rows.m_at = Rows::At::FirstRow;
            return NativeRun::Done;
        }
        if (rc == SQLITE_DONE) {
            rows.end();
            return NativeRun::Done;
        }
        error = errorOf(handle, QStringLiteral("Unable to fetch row"), QSqlError::ConnectionError, rc);
        rows.end();
        // The tables changed shape more often than SQLite prepares again by itself: prepared
        // afresh and run once more.
        if ((rc & 0xff) != SQLITE_SCHEMA)
            break;
        if (kept.statements.value(sql) == prepared)
            kept.statements.remove(sql);
        prepared->finalize();
    }
    return NativeRun::Failed;
}

void forget(const QString& connectionName, const QSqlDatabase& db)
{
    const auto found = t_kept.find(connectionName);
    if (found == t_kept.end())
        return;
    sqlite3* handle = found.value().handle;
    const bool any = found.value().finalizeAll();
    t_kept.erase(found);
    // The driver's close fails while statements are prepared on the handle and then lets the
    // handle go; with them finalized it closes now.
    if (any && handle && handleOf(db) != handle)
        sqlite3_close(handle);
}

int preparedCount(const QString& connectionName)
{
    const auto kept = t_kept.constFind(connectionName);
    return kept == t_kept.cend() ? 0 : int(kept.value().statements.size());
}

} // namespace SqliteStatement
