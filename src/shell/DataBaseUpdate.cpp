#include "DataBaseUpdate.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "SqlDialect.h"

namespace {
const QString VersionItem = QStringLiteral("C9999");
const QString BkryTable = QStringLiteral("T_BKRY_JBXX");
const QString AlarmBkryTable = QStringLiteral("T_AlarmBKRY");
const QString ZdryColumn = QStringLiteral("F_ZDRYLX");
const QString IdColumn = QStringLiteral("F_ID");

QString varchar(int width)
{
    return QStringLiteral("VARCHAR(") + QString::number(width) + QLatin1Char(')');
}

int columnIndex(const QSqlRecord& record, const QString& column)
{
    const QString wanted = column.trimmed().toUpper();
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).trimmed().toUpper() == wanted)
            return i;
    return -1;
}
} // namespace

bool TDataBaseUpdate::Func_UpdateDataBase()
{
    const QString failed = QStringLiteral("升级数据库版本失败,TDataBaseUpdate->Func_UpdateDataBase中错误:");
    if (!DM_Config) {
        TFileOper::WriteLog(failed + QStringLiteral("配置模块未创建"));
        return false;
    }
    bool read = false;
    QString version = DM_Config->GetLocalConfig(VersionItem, &read).trimmed();
    if (!read) {
        TFileOper::WriteLog(failed + QStringLiteral("无法读取配置项") + VersionItem);
        return false;
    }
    if (version.isEmpty())
        version = QStringLiteral("0");
    if (version == QLatin1String("0") && UpdateV0ToV1()) {
        // A version that did not stick would let the next start believe the step never ran.
        if (!UpdateVersion(CurrentVersion))
            return false;
        version = CurrentVersion;
    }
    if (version != CurrentVersion)
        return false;
    widenUserPass();
    return true;
}

bool TDataBaseUpdate::UpdateV0ToV1()
{
    if (!DbSession::isConfigured() || DbSession::currentName().isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("数据库从V0版升级到V1时失败,UpdateV0ToV1中错误原因:") +
                            QStringLiteral("当前线程未打开数据库连接"));
        return false;
    }
    if (!ExistsField(BkryTable, ZdryColumn))
        addColumn(BkryTable, ZdryColumn, varchar(ZdryTypeWidth),
                  QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段成功"),
                  QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段失败"));
    fillZdryType(BkryTable, QStringLiteral("更新T_BKRY_JBXX表中F_ZDRYLX字段值成功"),
                 QStringLiteral("更新T_BKRY_JBXX表中F_ZDRYLX字段值失败"));
    widenId(BkryTable, QStringLiteral("修改T_BKRY_JBXX表中主键长度成功"),
            QStringLiteral("修改T_BKRY_JBXX表中主键长度失败"));
    if (!ExistsField(AlarmBkryTable, ZdryColumn))
        addColumn(AlarmBkryTable, ZdryColumn, varchar(ZdryTypeWidth),
                  QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段成功"),
                  QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段失败"));
    widenId(AlarmBkryTable, QStringLiteral("修改T_AlarmBKRY表中F_ID字段长度成功"),
            QStringLiteral("修改T_AlarmBKRY表中F_ID字段长度失败"));
    fillZdryType(AlarmBkryTable, QStringLiteral("更新T_AlarmBKRY表中F_ZDRYLX字段值成功"),
                 QStringLiteral("更新T_AlarmBKRY表中F_ZDRYLX字段值失败"));
    return true;
}

void TDataBaseUpdate::addColumn(const QString& table, const QString& column, const QString& type,
                                const QString& success, const QString& failure)
{
    const QString sql = DbSession::dialect().addColumnSql(table, column, type);
    TFileOper::WriteLog(ExecuteConfigInfo(sql) ? success : failure);
}

void TDataBaseUpdate::fillZdryType(const QString& table, const QString& success, const QString& failure)
{
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET F_ZDRYLX=?");
    TFileOper::WriteLog(ExecuteConfigInfo(sql, {ZdryTypeValue}) ? success : failure);
}

bool TDataBaseUpdate::widenColumn(const QString& table, const QString& column, int width, bool& changed, QString& error)
{
    changed = false;
    if (!ExistsField(table, column)) {
        error = QStringLiteral("表中没有") + column + QStringLiteral("字段");
        return false;
    }
    // Never narrowed: a wider column keeps what it holds. A backend that does not enforce
    // widths needs no statement at all.
    const int length = DbSession::dialect().columnWidths(DbSession::currentName(), table).value(column.toUpper());
    const QString sql =
        length > 0 && length < width ? DbSession::dialect().modifyColumnSql(table, column, varchar(width)) : QString();
    if (sql.isEmpty())
        return true;
    changed = true;
    if (ExecuteConfigInfo(sql))
        return true;
    error = sql;
    return false;
}

void TDataBaseUpdate::widenId(const QString& table, const QString& success, const QString& failure)
{
    bool changed = false;
    QString error;
    TFileOper::WriteLog(widenColumn(table, IdColumn, IdWidth, changed, error) ? success
                                                                              : failure + QLatin1Char(':') + error);
}

void TDataBaseUpdate::widenUserPass()
{
    bool changed = false;
    QString error;
    if (!widenColumn(QStringLiteral("T_USER"), QStringLiteral("F_UserPass"), UserPassWidth, changed, error))
        TFileOper::WriteLog(QStringLiteral("修改T_USER表中F_UserPass字段长度失败:") + error);
    else if (changed)
        TFileOper::WriteLog(QStringLiteral("修改T_USER表中F_UserPass字段长度成功"));
}

bool TDataBaseUpdate::UpdateVersion(const QString& version)
{
    const QString failed = QStringLiteral("更新数据库中版本号失败,TDataBaseUpdate->UpdateVersion中错误:");
    if (!DM_Config) {
        TFileOper::WriteLog(failed + QStringLiteral("配置模块未创建"));
        return false;
    }
    const bool stored =
        DM_Config->ExistsConfigInfo(VersionItem)
            ? DM_Config->SetLocalConfig(VersionItem, version)
            : DM_Config->AddLocalConfig(VersionItem, version, QStringLiteral("数据库当前版本"), QStringLiteral("0"));
    if (!stored)
        TFileOper::WriteLog(failed + QStringLiteral("无法写入配置项") + VersionItem);
    return stored;
}

bool TDataBaseUpdate::ExecuteConfigInfo(const QString& statement, const QVariantList& values)
{
    SqlCall call;
    if (call.exec(statement, values))
        return true;
    call.logFailure(QStringLiteral("执行非查询语句时失败,SQL语句:") + statement +
                    QStringLiteral("; TDataBaseUpdate->ExecuteConfigInfo中错误:"));
    return false;
}

bool TDataBaseUpdate::readColumns(const QString& table, QSqlRecord& record, QString& error)
{
    SqlCall call;
    // No rows, only the column list.
    if (!call.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 <> 1"))) {
        error = call.errorText();
        return false;
    }
    record = call.query().record();
    call.query().finish();
    return true;
}

bool TDataBaseUpdate::ExistsField(const QString& table, const QString& column)
{
    QSqlRecord record;
    QString error;
    if (!readColumns(table, record, error)) {
        TFileOper::WriteLog(QStringLiteral("判断表:") + table + QStringLiteral("中字段:") + column +
                            QStringLiteral("是否存在失败,错误原因:") + error);
        return false;
    }
    return columnIndex(record, column) >= 0;
}
