#pragma once

#include "DbSession.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// Another session holding T_LPerson (or another table), as a list load or an administrator
// would: on PostgreSQL the table, on SQLite (WAL) the file's write lock, readers go on. On a connection of its own,
// opened in the constructing thread and used only there, until release() or destruction.
class TableLock
{
public:
    explicit TableLock(const QString& name = QStringLiteral("tablelock"),
                       const QString& table = QStringLiteral("T_LPerson"))
        : m_name(name)
    {
        const DbConnSettings s = DbSession::settings();
        QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, m_name);
        db.setDatabaseName(s.database);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        const bool postgres = s.driver == QLatin1String("QPSQL");
        m_held =
            db.open() && exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE")) &&
            (!postgres || exec(QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN ACCESS EXCLUSIVE MODE")));
        if (!m_held && m_error.isEmpty())
            m_error = db.lastError().text();
    }
    ~TableLock()
    {
        release();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    bool isHeld() const { return m_held; }
    QString errorText() const { return m_error; }
    void release()
    {
        if (m_held)
            exec(QStringLiteral("ROLLBACK"));
        m_held = false;
    }

private:
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (q.exec(sql))
            return true;
        m_error = q.lastError().text();
        return false;
    }

    QString m_name;
    bool m_held = false;
    QString m_error;
};
