/*
 * Runs one clean-up of this terminal's history registrations on a worker thread, using settings
 * copied when the object is made. run() opens the thread's own ClearData connection and checks the
 * terminal number. It then either deletes rows older than an age boundary from both person tables,
 * or keeps the RowsKept newest rows of each kind. Every deletion goes through deleteWithPhotos,
 * which removes photos and rows in one transaction. DM_Main->StopFlag is checked between the two
 * person kinds, so a stop request skips the second kind.
 */
#include "ClearDataThread.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "SqlDialect.h"

#include <QDate>

namespace {
const QString ByAgeFailed = QStringLiteral("按天清理历史数据时失败,ClearDataBaseDay中错误:");
const QString ByNumberFailed = QStringLiteral("按数量清理历史数据时出错,函数ClearDataByNum中错误:");

QString executeFailed(const QString& statement)
{
    return QStringLiteral("事务执行非查询语句时失败,错误Sql语句:") + statement +
           QStringLiteral("; TClearDataThread->ExecuteInfo中错误:");
}
} // namespace

// Without DM_Config the mode is empty and both counts are 0, which means clean-up by age with 5
// days kept. Without DM_Main the terminal number stays empty, and run() refuses to work.
TClearDataSettings TClearDataSettings::FromConfig()
{
    TClearDataSettings settings;
    if (DM_Config) {
        settings.Mode = DM_Config->S0017;
        settings.DaysKept = DM_Config->S0018;
        settings.RowsKept = DM_Config->S0019;
    }
    if (DM_Main)
        settings.TerminalNum = DM_Main->InstallInfo.TerminalNum();
    return settings;
}

TClearDataThread::TClearDataThread(const TClearDataSettings& settings, QObject* parent)
    : QThread(parent), m_settings(settings)
{
    // The object frees itself once the thread has finished, so its creator must not use the
    // pointer after finished.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TClearDataThread::~TClearDataThread()
{
    // A QThread must not be destroyed while it runs. Because deletion normally follows finished,
    // this wait returns at once.
    wait();
}

QString TClearDataThread::AgeBoundary(const QDate& today, int days)
{
    // Days outside 1..30, such as 0 or 45, become 5. For 7 days the result is the date seven days
    // before today followed by "2359": a 12-character yyyyMMddHHmm text. The `<=` in the
    // statements therefore matches rows up to the end of that day.
    const int kept = days < 1 || days > 30 ? 5 : days;
    return today.addDays(-kept).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("2359");
}

void TClearDataThread::run()
{
    // Only "2", surrounding blanks allowed, selects the by-number mode. Any other value, empty
    // included, cleans by age.
    const bool byNumber = m_settings.Mode.trimmed() == QLatin1String("2");
    DbThreadConnection connection(DbSession::ClearData);
    if (!connection.isOpen()) {
        TFileOper::WriteLog(QStringLiteral("清理历史数据线程创建失败,ClearDataBase中错误:") + connection.errorText());
        return;
    }
    // Without a terminal number the statements would select rows of no workstation or of another.
    if (m_settings.TerminalNum.trimmed().isEmpty()) {
        TFileOper::WriteLog((byNumber ? ByNumberFailed : ByAgeFailed) + QStringLiteral("终端编号为空"));
        return;
    }
    if (!byNumber) {
        ClearDataBaseDay();
        return;
    }
    // The L kind is cleaned first, and the F kind only when no stop was requested meanwhile.
    ClearDataByNum(QStringLiteral("L"));
    if (!stopping())
        ClearDataByNum(QStringLiteral("F"));
}

bool TClearDataThread::stopping() const
{
    return DM_Main && DM_Main->StopFlag;
}

void TClearDataThread::ClearDataBaseDay()
{
    // Both statements take the boundary and then the terminal number, so one list is bound to
    // each.
    const QVariantList values{AgeBoundary(Clock::now().date(), m_settings.DaysKept), m_settings.TerminalNum};
    bool cleaned = deleteWithPhotos(
        QStringLiteral("delete from T_PersonPhoto where F_PersonId in (select F_PersonId from T_Old_LPerson where "
                       "F_RegTime <= ? AND F_TerminalNum=?) AND F_PersonType = 'L'"),
        QStringLiteral("delete from T_Old_LPerson where F_RegTime <= ? AND F_TerminalNum=?"), values, values, nullptr);
    if (stopping())
        return;
    // The F deletion is the left operand of &&, so it runs even when the L deletion failed. The
    // success line is logged only when both succeeded.
    cleaned = deleteWithPhotos(
                  QStringLiteral("delete from T_PersonPhoto where F_PersonId in (select F_PersonId from "
                                 "T_Old_FPerson where F_RegTime <= ? AND F_TerminalNum=?) AND F_PersonType = 'F'"),
                  QStringLiteral("delete from T_Old_FPerson where F_RegTime <= ? AND F_TerminalNum=?"), values, values,
                  nullptr) &&
              cleaned;
    if (cleaned)
        TFileOper::WriteLog(QStringLiteral("系统按天自动清理数据成功！"));
}

void TClearDataThread::ClearDataByNum(const QString& kind)
{
    // Any kind other than "L" selects the F table.
    const QString table =
        kind == QLatin1String("L") ? QStringLiteral("T_Old_LPerson") : QStringLiteral("T_Old_FPerson");
    const int keep = m_settings.RowsKept;
    // Keeping none is no setting anybody means: it would empty the history at every run.
    if (keep < 1) {
        TFileOper::WriteLog(ByNumberFailed + QStringLiteral("保留条数S0019无效:") + QString::number(keep));
        return;
    }
    bool counted = false;
    const int count =
        GetRecordCount(QStringLiteral("select F_PersonId from ") + table + QStringLiteral(" where F_TerminalNum=?"),
                       {m_settings.TerminalNum}, &counted);
    if (!counted)
        return;
    // When the count equals keep, cleaning goes on: the boundary is then the oldest row, nothing
    // is older, and success is logged with 0 rows.
    if (count < keep) {
        TFileOper::WriteLog(QStringLiteral("没有可清理的历史数据"));
        return;
    }
    const QString boundary = GetClearPersonID(keep, table);
    if (boundary.isEmpty())
        return;
    int deleted = 0;
    // The photo statement also takes kind for F_PersonType, while the row statement takes two
    // values. The strict `<` spares the boundary row itself. For example, with keep 3 and
    // identifiers 1..5, the boundary is 3 and rows 1 and 2 go.
    if (deleteWithPhotos(QStringLiteral("delete from T_PersonPhoto where F_PersonId in (select F_PersonId from ") +
                             table + QStringLiteral(" where F_PersonId < ? AND F_TerminalNum=?) AND F_PersonType=?"),
                         QStringLiteral("Delete from ") + table +
                             QStringLiteral(" where F_PersonId < ? AND F_TerminalNum=?"),
                         {boundary, m_settings.TerminalNum, kind}, {boundary, m_settings.TerminalNum}, &deleted))
        TFileOper::WriteLog(QStringLiteral("按数量清理历史数据成功,本次共清理") + QString::number(deleted) +
                            QStringLiteral("条历史数据"));
}

QString TClearDataThread::GetClearPersonID(int keep, const QString& table)
{
    // The oldest of the keep newest identifiers, found by the database over at most keep rows.
    SqlCall call(DbSession::ClearData);
    // The inner select orders by identifier, newest first, and is cut to keep rows by the
    // dialect's limit clause. COUNT tells whether keep rows were there, and MIN gives the oldest
    // of them.
    if (!call.exec(QStringLiteral("SELECT COUNT(*), MIN(F_PersonId) FROM (select F_PersonId from ") + table +
                       QStringLiteral(" where F_TerminalNum=? Order By F_PersonId desc") +
                       DbSession::dialect().rowLimitClause(keep) + QStringLiteral(") T_KEEP"),
                   {m_settings.TerminalNum}) ||
        !call.next()) {
        call.logFailure(QStringLiteral("获取清理数据的最小乘客编号失败,函数GetClearPersonID中错误:"));
        return {};
    }
    // Fewer rows than keep gives an empty boundary, so the caller deletes nothing.
    return call.value(0).toInt() >= keep ? call.value(1).toString() : QString();
}

bool TClearDataThread::ExecuteInfo(const QString& statement, const QVariantList& values)
{
    SqlCall call(DbSession::ClearData);
    if (call.exec(statement, values))
        return true;
    call.logFailure(executeFailed(statement));
    return false;
}

int TClearDataThread::GetRecordCount(const QString& statement, const QVariantList& values, bool* ok)
{
    // Set to false first, so that every early return reports a failure. Otherwise a failed count
    // of 0 could not be told from an empty table.
    if (ok)
        *ok = false;
    SqlCall call(DbSession::ClearData);
    // The statement is wrapped as a derived table, so any select can be counted without changing
    // it.
    if (!call.exec(QStringLiteral("SELECT COUNT(*) FROM (") + statement + QStringLiteral(") T_COUNT"), values) ||
        !call.next()) {
        call.logFailure(QStringLiteral("ClearDataThread中数据操作错误,函数GetRecordCount中错误:"));
        return 0;
    }
    if (ok)
        *ok = true;
    return call.value(0).toInt();
}

bool TClearDataThread::deleteWithPhotos(const QString& photoSql, const QString& rowSql, const QVariantList& photoValues,
                                        const QVariantList& rowValues, int* rowsDeleted)
{
    // Declared first so that it goes last: a refused statement is released after the rollback.
    SqlCall call(DbSession::ClearData);
    // Both deletions below run on the thread's ClearData connection inside this one transaction.
    DbTransaction transaction(DbSession::ClearData);
    if (!transaction.isActive()) {
        TFileOper::WriteLog(executeFailed(photoSql) + transaction.errorText());
        return false;
    }
    // Photos go first because their statement finds persons through the rows table. With the rows
    // deleted first, its subquery would match nothing.
    if (!ExecuteInfo(photoSql, photoValues))
        return false;
    if (!call.exec(rowSql, rowValues)) {
        call.logFailure(executeFailed(rowSql));
        return false;
    }
    // The count is read before commit, but it is handed out only when the commit succeeds.
    const int deleted = call.numRowsAffected();
    if (!transaction.commit()) {
        TFileOper::WriteLog(executeFailed(rowSql) + transaction.errorText());
        return false;
    }
    if (rowsDeleted)
        *rowsDeleted = deleted;
    return true;
}
