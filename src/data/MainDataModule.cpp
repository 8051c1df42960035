/*
 * Gives the program one shared data object, reached through DM_Main. It reads the Config, Install
 * and ZdryType INI files under the application directory, opens the database session from the
 * DBConn line, and wraps SQL calls so that a failure is logged and comes back as false, zero or an
 * empty string. ReadInstallInfo has to run before GetConnectionDB, because the connection takes
 * its password and timeouts from InstallInfo, and ReadInstallInfo also sets the configuration
 * cipher key. The statistics, photo and alarm-text methods use the same SqlCall pattern: exec,
 * next, and logFailure on error.
 */
#include "MainDataModule.h"

#include "Clock.h"
#include "DesCipher.h"
#include "FileOper.h"
#include "Gbk.h"
#include "StrOper.h"
#include "SysOper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The constructor sets this and the destructor clears it, but only while it still points at the
// instance being destroyed.
TDM_Main* DM_Main = nullptr;

namespace {
const QString ExecuteFailed = QStringLiteral("执行非查询语句时失败,DM_Main->ExecuteInfo中错误:");

// Shared by the three ExecuteInfo overloads. Values is either a positional QVariantList or a named
// QVariantMap, handed unchanged to SqlCall::exec; a failure is logged with the ExecuteFailed
// prefix.
template <typename Values> bool executeInfo(const QString& sql, const Values& values)
{
    SqlCall call;
    if (call.exec(sql, values))
        return true;
    call.logFailure(ExecuteFailed);
    return false;
}

// Counted in the database: a count never pulls the rows themselves over.
template <typename Values> int recordCount(const QString& sql, const Values& values)
{
    // The statement is trimmed, then trailing semicolons are chopped, because it becomes a
    // subquery. "SELECT F_ID FROM T; " turns into "SELECT COUNT(*) FROM (SELECT F_ID FROM T)
    // T_RECORDCOUNT". A failure returns 0, just like a real empty count, and only the log tells
    // them apart.
    QString inner = sql.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner.chop(1);
    SqlCall call;
    if (call.exec(QStringLiteral("SELECT COUNT(*) FROM (") + inner + QStringLiteral(") T_RECORDCOUNT"), values) &&
        call.next())
        return call.value(0).toInt();
    call.logFailure(QStringLiteral("返回查询条数时失败，SQL语句:") + sql +
                    QStringLiteral("; DM_Main->GetRecordCount中错误:"));
    return 0;
}

// Only the first column of the first row is read. A query with no rows and a failed query both
// give an empty string, but only the failure is logged.
template <typename Values> QString scalarValue(const QString& sql, const Values& values)
{
    SqlCall call;
    if (call.exec(sql, values))
        return call.next() ? call.text(0) : QString();
    call.logFailure(QStringLiteral("根据SQL语句返回一个值时失败,SQL语句:") + sql +
                    QStringLiteral(";DM_Main->GetScalarValue中错误原因:"));
    return {};
}

// Every Install.ini value is trimmed here, so the later trimmed() calls on these values change
// nothing.
QString readInstall(const QString& key)
{
    return TFileOper::ReadIniFile(TDM_Main::InstallIniPath(), QStringLiteral("Install"), key).trimmed();
}
} // namespace

// A second TDM_Main built later re-points DM_Main to itself; the sound set is loaded once, here.
TDM_Main::TDM_Main(QObject* parent) : QObject(parent)
{
    StopFlag = false;
    OpenAlarmPopups = 0;
    PopupStackCount = 0;
    InstallInfo = TInstallInfo();
    AppDir = TSysOper::GetAppPath();
    Version = TSysOper::GetVersion();
    FeedbackSounds.LoadAll();
    DM_Main = this;
}

TDM_Main::~TDM_Main()
{
    if (DM_Main == this)
        DM_Main = nullptr;
}

// GetAppPath's result is joined straight to "Config/…", so it has to end with a separator; the
// same holds for the other two INI paths.
QString TDM_Main::ConfigIniPath()
{
    return TSysOper::GetAppPath() + QStringLiteral("Config/Config.ini");
}

QString TDM_Main::ReadConfigIni(const QString& section, const QString& key)
{
    return TFileOper::ReadIniFile(ConfigIniPath(), section, key);
}

bool TDM_Main::WriteConfigIni(const QString& section, const QString& key, const QString& value)
{
    return TFileOper::WriteIniFile(ConfigIniPath(), section, key, value);
}

QString TDM_Main::InstallIniPath()
{
    return TSysOper::GetAppPath() + QStringLiteral("Config/Install.ini");
}

QString TDM_Main::ZdryTypeIniPath()
{
    return TSysOper::GetAppPath() + QStringLiteral("Config/ZdryType.ini");
}

bool TDM_Main::WriteInstallValue(const QString& key, const QString& value)
{
    const QString path = InstallIniPath();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Created owner-only before the first secret goes in; rewrites keep the permissions.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // The file is only opened here to create it empty with owner-only rights. If creating or
        // restricting it fails, nothing is written and false is returned.
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly)) {
            TFileOper::WriteLog(QStringLiteral("写入安装信息失败,DM_Main->WriteInstallValue中错误:") + path +
                                QLatin1Char(' ') + file.errorString());
            return false;
        }
    }
    const bool written = TFileOper::WriteIniFile(path, QStringLiteral("Install"), key, value);
    // This runs after every write, whether or not the write succeeded, so a file that existed with
    // wider permissions is narrowed on the next write. Its own result is not checked.
    QFile::setPermissions(path, ownerOnly);
    return written;
}

// Returns the first file that others can read: Install.ini, then the database file when DBConn
// names QSQLITE. It returns empty when neither is readable by others. DBConn is parsed with an
// empty password because only the driver and path matter here; if it doesn't parse, only
// Install.ini is checked.
QString TDM_Main::FileReadableByOthers()
{
    QStringList files{InstallIniPath()};
    DbConnSettings settings;
    QString error;
    if (DbSession::parseDBConn(ReadConfigIni(QStringLiteral("SysInfo"), QStringLiteral("DBConn")).trimmed(), QString(),
                               settings, error) &&
        settings.driver == QLatin1String("QSQLITE"))
        files << settings.database;
    for (const QString& file : files) {
        if (TFileOper::ReadableByOthers(file))
            return file;
    }
    return {};
}

bool TDM_Main::ReadInstallInfo()
{
    const QString failed = QStringLiteral("读取安装信息失败,DM_Main->ReadInstallInfo中错误:");
    const QString path = InstallIniPath();
    // All values are gathered in a local TInstallInfo and assigned only at the end. A missing file
    // or a bad terminal number therefore leaves the previous InstallInfo untouched.
    if (!QFileInfo(path).isFile()) {
        TFileOper::WriteLog(failed + QStringLiteral("找不到文件") + path);
        return false;
    }
    TInstallInfo info;
    info.CompanyType = readInstall(QStringLiteral("CompanyType"));
    info.CompanyId = readInstall(QStringLiteral("CompanyId"));
    info.CompanyNum = readInstall(QStringLiteral("CompanyNum"));
    info.CompanyName = readInstall(QStringLiteral("CompanyName"));
    info.UnitName = readInstall(QStringLiteral("UnitName"));
    info.InstallId = readInstall(QStringLiteral("InstallId"));
    info.ConfigServiceHost = readInstall(QStringLiteral("ConfigServiceHost"));
    info.ConfigServicePort = readInstall(QStringLiteral("ConfigServicePort"));
    info.ConfigServicePath = readInstall(QStringLiteral("ConfigServicePath"));
    info.ReaderModel = readInstall(QStringLiteral("ReaderModel"));
    info.AdminName = readInstall(QStringLiteral("AdminName"));
    info.AdminPasswordHash = readInstall(QStringLiteral("AdminPasswordHash"));
    info.DbPassword = readInstall(QStringLiteral("DbPassword"));
    info.ConfigKey = readInstall(QStringLiteral("ConfigKey"));
    info.ReaderDataDir = readInstall(QStringLiteral("ReaderDataDir"));
    info.ZipPassword = readInstall(QStringLiteral("ZipPassword"));
    info.PopulationServicePassword = readInstall(QStringLiteral("PopulationServicePassword"));
    info.SignalGroup = readInstall(QStringLiteral("SignalGroup")).trimmed();
    // An empty text gives the fallback without a log line. Text like "abc" or "-5" is logged and
    // also gives the fallback, while "0" is accepted as a real value.
    const auto milliseconds = [&failed](const QString& key, int fallback) {
        const QString text = readInstall(key).trimmed();
        bool ok = false;
        const int value = text.toInt(&ok);
        if (text.isEmpty())
            return fallback;
        if (ok && value >= 0)
            return value;
        TFileOper::WriteLog(failed + key + QStringLiteral("应为不小于0的毫秒数,现为:") + text + QStringLiteral(",按") +
                            QString::number(fallback) + QStringLiteral("处理"));
        return fallback;
    };
    info.DbLockTimeoutMs = milliseconds(QStringLiteral("DbLockTimeout"), TInstallInfo::DefaultDbLockTimeoutMs);
    info.DbStatementTimeoutMs =
        milliseconds(QStringLiteral("DbStatementTimeout"), TInstallInfo::DefaultDbStatementTimeoutMs);
    info.DbSilentTimeoutMs = milliseconds(QStringLiteral("DbSilentTimeout"), TInstallInfo::DefaultDbSilentTimeoutMs);
    info.DbSlowLimitMs = milliseconds(QStringLiteral("DbSlowLimit"), TInstallInfo::DefaultDbSlowLimitMs);
    // Unlike the millisecond values, 0 is rejected here. A rejected or empty value leaves
    // ListMaxAgeDays as TInstallInfo starts it.
    const QString maxAge = readInstall(QStringLiteral("ListMaxAgeDays")).trimmed();
    if (!maxAge.isEmpty()) {
        bool ok = false;
        const int days = maxAge.toInt(&ok);
        if (ok && days > 0)
            info.ListMaxAgeDays = days;
        else
            TFileOper::WriteLog(failed + QStringLiteral("ListMaxAgeDays应为正整数天数,现为:") + maxAge +
                                QStringLiteral(",按") + QString::number(TInstallInfo::DefaultListMaxAgeDays) +
                                QStringLiteral("处理"));
    }

    // This check runs on the values exactly as read, before any of the defaults below are filled
    // in.
    if (info.TerminalNum().size() != 13) {
        TFileOper::WriteLog(failed + QStringLiteral("CompanyType与CompanyId合起来应为13位,现为:") + info.TerminalNum());
        return false;
    }
    if (info.ConfigKey.isEmpty())
        info.ConfigKey = QString::fromLatin1(ZorvdesLib::DefaultConfigKey());
    if (info.ReaderDataDir.isEmpty())
        info.ReaderDataDir = AppDir;
    if (info.ZipPassword.isEmpty())
        info.ZipPassword = TInstallInfo::DefaultZipPassword;
    if (info.PopulationServicePassword.isEmpty())
        info.PopulationServicePassword = TInstallInfo::DefaultPopulationServicePassword;
    // The cipher key is set before InstallInfo is assigned, GBK-encoded, from the file's key or
    // the built-in default.
    ZorvdesLib::SetConfigKey(Gbk::encode(info.ConfigKey));
    InstallInfo = info;
    return true;
}

bool TDM_Main::GetConnectionDB(const QString& connectionName)
{
    // An empty DBConn returns false without writing a log line.
    const QString dbConn = ReadConfigIni(QStringLiteral("SysInfo"), QStringLiteral("DBConn")).trimmed();
    if (dbConn.isEmpty())
        return false;
    const QString failed = QStringLiteral("数据库连接失败,DM_Main->GetConnectionDB中错误:");
    DbConnSettings settings;
    QString error;
    if (!DbSession::parseDBConn(dbConn, InstallInfo.DbPassword, settings, error)) {
        TFileOper::WriteLog(failed + error);
        return false;
    }
    // The timeouts come from InstallInfo, and DbSession is configured before open is called.
    // Without an earlier ReadInstallInfo, these and the password are whatever the constructor
    // left.
    settings.lockTimeoutMs = InstallInfo.DbLockTimeoutMs;
    settings.statementTimeoutMs = InstallInfo.DbStatementTimeoutMs;
    settings.silentTimeoutMs = InstallInfo.DbSilentTimeoutMs;
    DbSession::configure(settings);
    // The flag is reset on every attempt. It is set only when the open error contains one of the
    // two PostgreSQL password messages, so callers can tell a refused password from any other
    // failure.
    DbPasswordRefused = false;
    if (!DbSession::open(connectionName, &error)) {
        DbPasswordRefused = error.contains(QLatin1String("password authentication failed")) ||
                            error.contains(QLatin1String("no password supplied"));
        TFileOper::WriteLog(failed + error);
        return false;
    }
    return true;
}

bool TDM_Main::ExecuteInfo(const QString& sql)
{
    return executeInfo(sql, QVariantList());
}

bool TDM_Main::ExecuteInfo(const QString& sql, const QVariantList& values)
{
    return executeInfo(sql, values);
}

bool TDM_Main::ExecuteInfo(const QString& sql, const QVariantMap& values)
{
    return executeInfo(sql, values);
}

int TDM_Main::GetRecordCount(const QString& sql)
{
    return recordCount(sql, QVariantList());
}

int TDM_Main::GetRecordCount(const QString& sql, const QVariantList& values)
{
    return recordCount(sql, values);
}

int TDM_Main::GetRecordCount(const QString& sql, const QVariantMap& values)
{
    return recordCount(sql, values);
}

QString TDM_Main::GetScalarValue(const QString& sql)
{
    return scalarValue(sql, QVariantList());
}

QString TDM_Main::GetScalarValue(const QString& sql, const QVariantList& values)
{
    return scalarValue(sql, values);
}

QString TDM_Main::GetScalarValue(const QString& sql, const QVariantMap& values)
{
    return scalarValue(sql, values);
}

// Kind "L" counts one domestic registration and any other kind counts one foreign. An empty day
// means today as eight-digit yyyyMMdd. The statement runs on the caller's SqlCall, and a failure
// is not logged here.
bool TDM_Main::UpdatePersonStat(SqlCall& call, const QString& terminalNum, const QString& kind,
                                const QString& collectType, const QString& day)
{
    const bool domestic = kind == QLatin1String("L");
    const QString countDay = day.isEmpty() ? Clock::now().toString(QStringLiteral("yyyyMMdd")) : day;
    return AddPersonStat(call, terminalNum, collectType, countDay, domestic ? 1 : 0, domestic ? 0 : 1);
}

// Collect type "0" gets the card-reader name and every other type gets the manual name. ON
// CONFLICT needs a unique key on client, type and date. Example: a stored row of L=2, F=1, N=3
// plus (1, 0) becomes 3, 1, 4, and COALESCE counts a NULL as 0.
bool TDM_Main::AddPersonStat(SqlCall& call, const QString& terminalNum, const QString& collectType, const QString& day,
                             qint64 domestic, qint64 foreign)
{
    const QString name =
        collectType == QLatin1String("0") ? QStringLiteral("二代证读卡采集") : QStringLiteral("手工采集");
    // Insert-or-count in one statement: two workstations counting the first registration of
    // a day at the same moment would otherwise both insert, or both read the same count.
    static const QString sql = QStringLiteral(
        "INSERT INTO T_PersonStat(F_CLIENTID,F_CollectType,F_CollectDate,F_COLLECTNAME,F_CollectLNum,F_CollectFNum,"
        "F_CollectNum) VALUES(?,?,?,?,?,?,?) ON CONFLICT (F_CLIENTID,F_CollectType,F_CollectDate) DO UPDATE SET "
        "F_CollectLNum=COALESCE(T_PersonStat.F_CollectLNum,0)+excluded.F_CollectLNum,"
        "F_CollectFNum=COALESCE(T_PersonStat.F_CollectFNum,0)+excluded.F_CollectFNum,"
        "F_CollectNum=COALESCE(T_PersonStat.F_CollectNum,0)+excluded.F_CollectNum");
    return call.exec(sql, {terminalNum, collectType, day, name, domestic, foreign, domestic + foreign});
}

// Only the first matching row is used. Its bytes overwrite the fixed file Temp/ShowImage.jpg on
// every call, and that path is returned. A failed query, no row, an empty blob or a failed write
// each return empty, but only the query and write failures are logged.
QString TDM_Main::GetPersonPhoto(const QString& personId, const QString& personType, const QString& flag)
{
    const QString failed = QStringLiteral("根据人员编号获取人员照片时失败,TDM_Main->GetPersonPhoto中错误:");
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_PHOTO FROM T_PersonPhoto WHERE F_PersonId = ? AND F_PersonType = ? "
                                  "AND F_FLAG = ?"),
                   {personId, personType, flag})) {
        call.logFailure(failed);
        return {};
    }
    if (!call.next())
        return {};
    const QByteArray photo = call.value(0).toByteArray();
    if (photo.isEmpty())
        return {};
    const QString path = AppDir + QStringLiteral("Temp/ShowImage.jpg");
    QDir().mkpath(AppDir + QStringLiteral("Temp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(photo) != photo.size()) {
        TFileOper::WriteLog(failed + path + QLatin1Char(' ') + file.errorString());
        return {};
    }
    return path;
}

// The image is left untouched on any failure. No row or a NULL column returns false without a log
// line, while undecodable bytes are logged.
bool TDM_Main::Func_GetPersonPhoto(const QString& alarmId, QImage& image, const QString& flag)
{
    const QString id = alarmId.trimmed();
    const QString failed = QStringLiteral("获取报警编号为:") + id +
                           QStringLiteral(" 的人员照片时失败,TDM_Main->Func_GetPersonPhoto中错误:");
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_Photo FROM T_AlarmPhoto WHERE F_AlarmId=? AND F_FLAG = ?"),
                   {id, flag.trimmed()})) {
        call.logFailure(failed);
        return false;
    }
    if (!call.next() || call.isNull(0))
        return false;
    // Decoded straight from memory: the old detour through a temporary file adds nothing.
    QImage loaded;
    if (!loaded.loadFromData(call.value(0).toByteArray())) {
        TFileOper::WriteLog(failed + QStringLiteral("照片数据无法解码"));
        return false;
    }
    image = loaded;
    return true;
}

// Types "01" and "02" store all four fields Base64-encoded. Type "03" stores plain case text, and
// its unit, organiser and contact are filled in locally. Any other type returns empty before any
// query runs.
QString TDM_Main::GetAlarmCaseInfo(const QString& alarmId, const QString& alarmType)
{
    QString sql;
    if (alarmType == QLatin1String("01"))
        sql = QStringLiteral("SELECT JYAQ,ZB_DWXC,ZB_LXR,ZB_LXFS FROM T_AlarmZTRY WHERE F_AlarmId = ?");
    else if (alarmType == QLatin1String("02"))
        sql = QStringLiteral("SELECT F_NOTE,F_ORGID,F_DIRECTOR,F_LINKWAY FROM T_AlarmBKRY WHERE F_AlarmId = ?");
    else if (alarmType == QLatin1String("03"))
        sql = QStringLiteral("SELECT F_AQJJ FROM T_AlarmLKRY WHERE F_AlarmId = ?");
    else
        return {};

    SqlCall call;
    if (!call.exec(sql, {alarmId})) {
        call.logFailure(QStringLiteral("获取报警编号为:") + alarmId + QStringLiteral("; 报警类型:") + alarmType +
                        QStringLiteral("的案情简介信息失败;错误原因:"));
        return {};
    }
    if (!call.next())
        return {};
    QString unit;
    QString organiser;
    QString contact;
    QString caseText;
    if (alarmType == QLatin1String("03")) {
        caseText = call.text(0);
        unit = InstallInfo.UnitName;
        organiser = QStringLiteral("本单位临控");
        contact = QStringLiteral("无");
    } else {
        caseText = TStrOper::Base64Decode(call.text(0));
        unit = TStrOper::Base64Decode(call.text(1));
        organiser = TStrOper::Base64Decode(call.text(2));
        contact = TStrOper::Base64Decode(call.text(3));
        if (alarmType == QLatin1String("02")) {
            // The result is released before GetOrgName runs its own query. The stored organisation
            // id is then replaced by its name, or kept when no name is found.
            call.finish();
            unit = GetOrgName(unit);
        }
    }
    return QStringLiteral("主办单位[") + unit + QStringLiteral("];主办人[") + organiser +
           QStringLiteral("];主办联系方式[") + contact + QStringLiteral("];\n案情简介:") + caseText;
}

// No row and a failed query both give an empty string; the stored value is Base64-decoded.
QString TDM_Main::GetAlarmZdryType(const QString& alarmId)
{
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_ZDRYLX FROM T_AlarmBKRY WHERE F_AlarmId = ?"), {alarmId})) {
        call.logFailure(QStringLiteral("获取报警编号为:") + alarmId +
                        QStringLiteral("; 的布控人员类型信息失败;错误原因:"));
        return {};
    }
    return call.next() ? TStrOper::Base64Decode(call.text(0)) : QString();
}

// When the query fails or finds no row, the id itself is returned, so callers always have
// something to show.
QString TDM_Main::GetOrgName(const QString& orgId)
{
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT F_NAME FROM T_ZV_ORG WHERE F_ID=?"), {orgId})) {
        call.logFailure(QStringLiteral("根据机构编号:") + orgId + QStringLiteral("获取机构名称失败,错误原因"));
        return orgId;
    }
    if (!call.next())
        return orgId;
    return call.text(0);
}

// Reads the key ZDRY_<code> from section ZDRYTYPE; code "12" reads ZDRY_12. A missing or blank
// entry maps to "01".
QString TDM_Main::ConvertZdryType(const QString& code)
{
    const QString category =
        TFileOper::ReadIniFile(ZdryTypeIniPath(), QStringLiteral("ZDRYTYPE"), QStringLiteral("ZDRY_") + code).trimmed();
    return category.isEmpty() ? QStringLiteral("01") : category;
}
