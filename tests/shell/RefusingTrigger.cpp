/*
 * Puts a BEFORE trigger in place on construction and drops it in the destructor. On PostgreSQL
 * this takes a PL/pgSQL function plus a trigger that calls it; on other drivers it is a single
 * trigger with a WHEN clause and RAISE(ABORT). m_ready is true only when every create statement
 * succeeded.
 */
#include "RefusingTrigger.h"

#include "DbSession.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Trigger bodies hold statements of their own: run unprepared on the thread's connection.
bool execRaw(const QString& sql)
{
    // The statement runs on the connection registered for the calling thread, which is the same
    // one the test's writes use.
    QSqlQuery query(DbSession::connection(DbSession::currentName()));
    if (query.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}
} // namespace

RefusingTrigger::RefusingTrigger(const QString& table, const QString& event, const QString& condition,
                                 const QString& message)
    : m_table(table), m_postgres(DbSession::settings().driver == QLatin1String("QPSQL"))
{
    if (m_postgres) {
        // A PostgreSQL BEFORE row trigger must return the row for the write to go on. For DELETE,
        // NEW is null, so OLD is returned instead.
        const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
        // The && stops the trigger from being created when the function could not be.
        m_ready = execRaw(QStringLiteral("CREATE FUNCTION refuse_write() RETURNS trigger AS $$ BEGIN IF ") + condition +
                          QStringLiteral(" THEN RAISE EXCEPTION '") + message + QStringLiteral("'; END IF; RETURN ") +
                          row + QStringLiteral("; END $$ LANGUAGE plpgsql")) &&
                  execRaw(QStringLiteral("CREATE TRIGGER TR_REFUSE_WRITE BEFORE ") + event + QStringLiteral(" ON ") +
                          table + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION refuse_write()"));
    } else {
        m_ready = execRaw(QStringLiteral("CREATE TRIGGER TR_REFUSE_WRITE BEFORE ") + event + QStringLiteral(" ON ") +
                          table + QStringLiteral(" WHEN ") + condition +
                          QStringLiteral(" BEGIN SELECT RAISE(ABORT, '") + message + QStringLiteral("'); END"));
    }
}

RefusingTrigger::~RefusingTrigger()
{
    // The trigger is dropped before the function, because PostgreSQL will not drop a function a
    // trigger still uses.
    if (m_postgres) {
        execRaw(QStringLiteral("DROP TRIGGER IF EXISTS TR_REFUSE_WRITE ON ") + m_table);
        execRaw(QStringLiteral("DROP FUNCTION IF EXISTS refuse_write()"));
    } else {
        // The trigger name alone identifies it here, so no table is named.
        execRaw(QStringLiteral("DROP TRIGGER IF EXISTS TR_REFUSE_WRITE"));
    }
}
