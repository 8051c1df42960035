#pragma once

#include <QString>

typedef struct pg_conn PGconn;

// The change check every LiveMonitor runs every second: today's count and the newest order
// number of both registration tables in one statement. On PostgreSQL it is prepared once on
// the connection's own libpq handle and run with PQexecPrepared: through the Qt driver each
// run is an "EXECUTE" text the server parses again and a result read row by row, which cost
// about three times the statement itself. Elsewhere, and whenever the native run fails (the
// connection is then healed by SqlCall), it goes through SqlCall.
class TLiveChangeCheck
{
public:
    static inline const QString Sql =
        QStringLiteral("SELECT (SELECT SUM(F_CollectNum) FROM T_PersonStat WHERE F_CollectDate=?),"
                       "(SELECT MAX(F_OrderId) FROM T_LPerson),(SELECT MAX(F_OrderId) FROM T_Old_LPerson)");

    explicit TLiveChangeCheck(const QString& connectionName) : m_connection(connectionName) {}

    // dayCount empty when nothing is counted today; marker joins the two order numbers.
    bool Read(const QString& day, QString& dayCount, QString& marker, QString& error);
    // Whether the last Read went the native way (tests).
    bool LastWasNative() const { return m_lastNative; }

private:
    bool readNative(PGconn* connection, const QString& day, QString& dayCount, QString& marker);
    bool readThroughDriver(const QString& day, QString& dayCount, QString& marker, QString& error);

    QString m_connection;
    PGconn* m_prepared = nullptr; // the handle the statement is prepared on
    bool m_lastNative = false;
};
