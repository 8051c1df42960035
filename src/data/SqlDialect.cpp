#include "SqlDialect.h"

#include "DbSession.h"

namespace {
class SqliteDialect : public SqlDialect
{
public:
    QString driver() const override { return QStringLiteral("QSQLITE"); }
    QString schemaFile() const override { return QStringLiteral("sqlite.sql"); }

    // SQLite has no sequences: the schema gives each one a one-row table whose value is
    // raised and returned by one statement.
    bool nextSequenceValue(SqlCall& call, const QString& sequence, qint64& value) const override
    {
        if (!call.exec(QStringLiteral("UPDATE ") + sequence +
                       QStringLiteral(" SET F_VALUE = F_VALUE + 1 WHERE F_ID = 1 RETURNING F_VALUE AS NEWID")) ||
            !call.next())
            return false;
        value = call.value(0).toLongLong();
        call.query().finish();
        return true;
    }

    QString modifyColumnSql(const QString&, const QString&, const QString&) const override { return {}; }

    QStringList dropSequencesSql(SqlCall&) const override { return {}; }
};

class PostgresDialect : public SqlDialect
{
public:
    QString driver() const override { return QStringLiteral("QPSQL"); }
    QString schemaFile() const override { return QStringLiteral("postgresql.sql"); }

    bool nextSequenceValue(SqlCall& call, const QString& sequence, qint64& value) const override
    {
        if (!call.exec(QStringLiteral("SELECT nextval(CAST(? AS regclass))"), {sequence}) || !call.next())
            return false;
        value = call.value(0).toLongLong();
        return true;
    }

    QString modifyColumnSql(const QString& table, const QString& column, const QString& type) const override
    {
        return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ALTER COLUMN ") + column +
               QStringLiteral(" TYPE ") + type;
    }

    QStringList dropSequencesSql(SqlCall& call) const override
    {
        QStringList statements;
        if (!call.exec(QStringLiteral("SELECT sequence_name FROM information_schema.sequences "
                                      "WHERE sequence_schema = current_schema()")))
            return statements;
        while (call.next())
            statements << QStringLiteral("DROP SEQUENCE IF EXISTS ") + call.value(0).toString() +
                              QStringLiteral(" CASCADE");
        return statements;
    }
};
} // namespace

SqlDialect::~SqlDialect() = default;

std::unique_ptr<SqlDialect> SqlDialect::create(const QString& driver)
{
    if (driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

QString SqlDialect::rowLimitClause(int rows) const
{
    return QStringLiteral(" LIMIT ") + QString::number(rows);
}

QString SqlDialect::addColumnSql(const QString& table, const QString& column, const QString& type) const
{
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column + QLatin1Char(' ') + type;
}
