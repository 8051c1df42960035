/*
 * Keeps registrations awaiting the remote check as rows of T_OnlineCheck and queues, reads,
 * counts, marks and deletes them with parameterized SQL on the current connection. run executes a
 * statement and logs a failure under the given message; take also demands that exactly one row
 * changed, which turns MarkFallback and Remove into a claim: of two callers racing for one row
 * only one sees true.
 */
#include "OnlineCheckQueue.h"

#include "Clock.h"
#include "DbSession.h"
#include "SqlDialect.h"

namespace {
bool run(const QString& sql, const QVariantList& values, const QString& failed)
{
    SqlCall call;
    if (call.exec(sql, values))
        return true;
    call.logFailure(failed);
    return false;
}

// A statement that takes exactly one row; no row: someone else took it first.
bool take(const QString& sql, const QString& personId, const QString& failed)
{
    SqlCall call;
    if (!call.exec(sql, {personId})) {
        call.logFailure(failed);
        return false;
    }
    // Zero rows, because the row is already gone or already flagged, returns false without
    // logging.
    return call.numRowsAffected() == 1;
}
} // namespace

bool TOnlineCheckQueue::Enqueue(const TLPersonInfo& person)
{
    // A new row starts unflagged with zero tries; F_QueueTime is the enqueue moment, not the
    // registration time.
    return run(QStringLiteral("INSERT INTO T_OnlineCheck(F_PersonId,F_CardNum,F_TerminalNum,F_RegTime,F_QueueTime,"
                              "F_Fallback,F_Tries)VALUES(?,?,?,?,?,'0',0)"),
               {person.PersonId, person.CardNum, person.TerminalNum, person.RegTime,
                Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"))},
               QStringLiteral("登记远程比对队列失败,人员编号:") + person.PersonId + QStringLiteral(";错误原因:"));
}

bool TOnlineCheckQueue::Pending(const QString& terminalNum, int limit, QList<TOnlineCheckItem>& items)
{
    items.clear();
    SqlCall call;
    // Oldest first; F_PersonId breaks ties between rows queued in the same second.
    if (!call.exec(QStringLiteral("SELECT F_PersonId,F_CardNum,F_RegTime,F_Fallback,F_Tries FROM T_OnlineCheck "
                                  "WHERE F_TerminalNum=? ORDER BY F_QueueTime,F_PersonId") +
                       DbSession::dialect().rowLimitClause(limit),
                   {terminalNum})) {
        call.logFailure(QStringLiteral("读取远程比对队列失败,错误原因:"));
        return false;
    }
    while (call.next())
        items.append(
            {call.text(0), call.text(1), call.text(2), call.text(3) == QLatin1String("1"), call.value(4).toInt()});
    return true;
}

int TOnlineCheckQueue::Count(const QString& terminalNum)
{
    SqlCall call;
    // A failed query and a missing row both read as 0, the same as an empty queue.
    if (!call.exec(QStringLiteral("SELECT COUNT(*) FROM T_OnlineCheck WHERE F_TerminalNum=?"), {terminalNum}) ||
        !call.next()) {
        call.logFailure(QStringLiteral("统计远程比对队列失败,错误原因:"));
        return 0;
    }
    return call.value(0).toInt();
}

bool TOnlineCheckQueue::MarkFallback(const QString& personId)
{
    // The F_Fallback<>'1' condition makes a second mark change no row, so only the first caller
    // gets true.
    return take(QStringLiteral("UPDATE T_OnlineCheck SET F_Fallback='1' WHERE F_PersonId=? AND F_Fallback<>'1'"),
                personId, QStringLiteral("标记本地布控比对失败,人员编号:") + personId + QStringLiteral(";错误原因:"));
}

bool TOnlineCheckQueue::RecordFailure(const QString& personId, const QString& error)
{
    // Uses run, not take, so a missing row still returns true; the error is cut to 500 characters.
    return run(QStringLiteral("UPDATE T_OnlineCheck SET F_Tries=F_Tries+1,F_LastError=? WHERE F_PersonId=?"),
               {error.left(500), personId},
               QStringLiteral("记录远程比对失败原因失败,人员编号:") + personId + QStringLiteral(";错误原因:"));
}

bool TOnlineCheckQueue::Remove(const QString& personId)
{
    return take(QStringLiteral("DELETE FROM T_OnlineCheck WHERE F_PersonId=?"), personId,
                QStringLiteral("移出远程比对队列失败,人员编号:") + personId + QStringLiteral(";错误原因:"));
}

bool TOnlineCheckQueue::SurveillanceAlarmed(const QString& personId, bool& alarmed)
{
    alarmed = false;
    SqlCall call;
    // Only existence matters, so one row is enough.
    if (!call.exec(QStringLiteral("SELECT F_AlarmId FROM T_AlarmInfo WHERE F_PersonId=? AND F_AlarmType=?") +
                       DbSession::dialect().rowLimitClause(1),
                   {personId, QStringLiteral("02")})) {
        call.logFailure(QStringLiteral("查询布控报警失败,人员编号:") + personId + QStringLiteral(";错误原因:"));
        return false;
    }
    alarmed = call.next();
    return true;
}
