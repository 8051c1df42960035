#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;
class SqlCall;
struct DbConnSettings;

// Everything that differs between the backends: how a connection is opened and set up, which
// errors mean that it was lost, what the catalogue says about columns, and the few statements
// that are written differently. Everything else is plain SQL with bound values that both run
// unchanged.
class SqlDialect
{
public:
    virtual ~SqlDialect();
    // The dialect of a driver, "QSQLITE" or "QPSQL"; anything else gets SQLite's. Dialects hold
    // no state and live as long as the program, so a reference to one never dangles.
    static const SqlDialect& of(const QString& driver);

    virtual QString driver() const = 0;
    // File name of the schema under db/schema/.
    virtual QString schemaFile() const = 0;

    // Connection options set before opening: the configured ones, else the dialect's defaults.
    virtual void setConnectOptions(QSqlDatabase& db, const DbConnSettings& settings) const = 0;
    // Session settings of a connection just opened (the lock and statement time-outs among
    // them); a refused one is logged, not fatal.
    virtual void prepareConnection(QSqlDatabase& db, const DbConnSettings& settings) const;
    // Starts a transaction on the connection; false with the error text when it cannot.
    virtual bool beginTransaction(QSqlDatabase& db, QSqlError& error) const;
    // Whether a failed statement's error says that the connection is gone (rather than that
    // the statement was refused).
    virtual bool isConnectionLost(const QSqlError& error) const;
    // Whether a failed statement was refused for a key that is already taken.
    virtual bool isDuplicateKey(const QSqlError& error) const = 0;
    // Whether a failed statement was refused for its rows' values (a constraint, a value the
    // column cannot hold) rather than for the database's state: another row may still go in.
    virtual bool isRowFault(const QSqlError& error) const = 0;
    // The same for a PostgreSQL SQLSTATE (a COPY's): data exception (22) or integrity
    // constraint (23).
    static bool isRowFaultState(const QString& sqlState);

    // Next value of a sequence (SEQ_ALARMINFO_ALARMID); false with call's error on failure.
    virtual bool nextSequenceValue(SqlCall& call, const QString& sequence, qint64& value) const = 0;
    // Moves a sequence on so that its next value is above atLeast (a number given without it);
    // false with call's error on failure.
    virtual bool raiseSequence(SqlCall& call, const QString& sequence, qint64 atLeast) const = 0;
    // A PostgreSQL text[] value, bound as text and cast in the statement ("CAST(? AS text[])"):
    // every element quoted, so a comma, brace or quote in a value stays inside its element.
    static QString textArray(const QStringList& values);
    // Appended to an ordered SELECT to keep its first rows.
    virtual QString rowLimitClause(int rows) const;
    // Declared widths of a table's text columns by upper-case column name; a column without a
    // width is left out. Empty when the table cannot be read.
    virtual QHash<QString, int> columnWidths(const QString& connectionName, const QString& table) const = 0;
    // Upgrade DDL. The type is written portably ("VARCHAR(100)"). An empty statement means
    // the backend needs none (SQLite does not enforce column widths).
    virtual QString addColumnSql(const QString& table, const QString& column, const QString& type) const;
    virtual QString modifyColumnSql(const QString& table, const QString& column, const QString& type) const = 0;
    // Whether contains-searches have FTS5 trigram tables (FTS_<table without "T_">, columns
    // F_PersonId and the searched ones, kept by triggers); otherwise the searched columns
    // carry trigram indexes of their own.
    virtual bool hasTrigramTables() const { return false; }
    // Statements that drop every view, table and sequence of the schema (a forced
    // re-initialisation); false with error when the catalogue cannot be read.
    virtual bool dropSchemaSql(const QString& connectionName, QStringList& statements, QString& error) const = 0;
};
