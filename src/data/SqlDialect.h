#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class SqlCall;

// The few statements that differ between the backends. Everything else is plain SQL with
// bound values that both run unchanged.
class SqlDialect
{
public:
    virtual ~SqlDialect();
    // "QSQLITE" or "QPSQL"; anything else gets the SQLite dialect.
    static std::unique_ptr<SqlDialect> create(const QString& driver);

    virtual QString driver() const = 0;
    // File name of the schema under db/schema/.
    virtual QString schemaFile() const = 0;

    // Next value of a sequence (SEQ_ALARMINFO_ALARMID); false with call's error on failure.
    virtual bool nextSequenceValue(SqlCall& call, const QString& sequence, qint64& value) const = 0;
    // Appended to an ordered SELECT to keep its first rows.
    virtual QString rowLimitClause(int rows) const;
    // Upgrade DDL. The type is written portably ("VARCHAR(100)"). An empty statement means
    // the backend needs none (SQLite does not enforce column widths).
    virtual QString addColumnSql(const QString& table, const QString& column, const QString& type) const;
    virtual QString modifyColumnSql(const QString& table, const QString& column, const QString& type) const = 0;
    // Statements that drop every sequence of the current schema (for a forced re-initialisation).
    virtual QStringList dropSequencesSql(SqlCall& call) const = 0;
};
