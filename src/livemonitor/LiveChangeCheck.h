#pragma once

#include <QString>

// The change check every LiveMonitor runs every second: today's count and the newest order
// number of both registration tables in one statement (on PostgreSQL prepared once on the
// connection and run through libpq by SqlCall).
class TLiveChangeCheck
{
public:
    static inline const QString Sql =
        QStringLiteral("SELECT (SELECT SUM(F_CollectNum) FROM T_PersonStat WHERE F_CollectDate=?),"
                       "(SELECT MAX(F_OrderId) FROM T_LPerson),(SELECT MAX(F_OrderId) FROM T_Old_LPerson)");

    explicit TLiveChangeCheck(const QString& connectionName) : m_connection(connectionName) {}

    // dayCount empty when nothing is counted today; marker joins the two order numbers.
    bool Read(const QString& day, QString& dayCount, QString& marker, QString& error);

private:
    QString m_connection;
};
