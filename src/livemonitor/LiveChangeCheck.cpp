#include "LiveChangeCheck.h"

#include "DbSession.h"
#include "FileOper.h"
#include "SqlDialect.h"

#include <QSqlDriver>

#include <libpq-fe.h>

namespace {
const char* const StatementName = "kestrel_live_change";

QString numbered(const QString& sql)
{
    QString text;
    int n = 0;
    for (const QChar c : sql)
        text += c == QLatin1Char('?') ? QStringLiteral("$") + QString::number(++n) : QString(c);
    return text;
}

QString value(const PGresult* result, int column)
{
    return PQgetisnull(result, 0, column) ? QString() : QString::fromUtf8(PQgetvalue(result, 0, column));
}
} // namespace

bool TLiveChangeCheck::Read(const QString& day, QString& dayCount, QString& marker, QString& error)
{
    m_lastNative = false;
    if (DbSession::dialect().driver() == QLatin1String("QPSQL")) {
        const QSqlDatabase db = DbSession::connection(m_connection);
        const QVariant handle = db.isValid() && db.isOpen() ? db.driver()->handle() : QVariant();
        PGconn* connection = handle.isValid() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
        if (connection && PQstatus(connection) == CONNECTION_OK && PQtransactionStatus(connection) == PQTRANS_IDLE &&
            readNative(connection, day, dayCount, marker)) {
            m_lastNative = true;
            return true;
        }
    }
    return readThroughDriver(day, dayCount, marker, error);
}

bool TLiveChangeCheck::readNative(PGconn* connection, const QString& day, QString& dayCount, QString& marker)
{
    if (m_prepared != connection) {
        // A new handle (first use, or the connection was reopened): prepared on it once.
        PGresult* prepared = PQprepare(connection, StatementName, numbered(Sql).toUtf8().constData(), 1, nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        if (!ok)
            TFileOper::WriteLog(QStringLiteral("准备实时查询统计语句失败,错误原因:") +
                                QString::fromUtf8(PQresultErrorMessage(prepared)));
        PQclear(prepared);
        if (!ok)
            return false;
        m_prepared = connection;
    }
    const QByteArray dayText = day.toUtf8();
    const char* values[] = {dayText.constData()};
    PGresult* result = PQexecPrepared(connection, StatementName, 1, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 && PQnfields(result) == 3;
    if (ok) {
        dayCount = value(result, 0);
        marker = value(result, 1) + QLatin1Char('|') + value(result, 2);
    } else {
        // Prepared again on the next run; this one goes through the driver, which also heals
        // a lost connection.
        m_prepared = nullptr;
    }
    PQclear(result);
    return ok;
}

bool TLiveChangeCheck::readThroughDriver(const QString& day, QString& dayCount, QString& marker, QString& error)
{
    SqlCall call(m_connection);
    if (!call.exec(Sql, {day})) {
        error = call.errorText();
        return false;
    }
    if (!call.next()) {
        error = QStringLiteral("统计语句未返回结果");
        return false;
    }
    dayCount = call.text(0);
    marker = call.text(1) + QLatin1Char('|') + call.text(2);
    return true;
}
