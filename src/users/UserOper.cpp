/*
 * Runs every account operation on T_USER as SqlCall statements on the calling thread's connection.
 * The constructor opens that connection when a name is configured but the connection is closed.
 * Passwords go through hashOrLog before any insert or update, so only hashes are stored, and
 * checks go through TPasswordHash::Verify. A successful login writes the account, including its
 * stored hash, into DM_Config->CurrentUser, which VerifyCurrentPassword reads later; the
 * administrator's hash lives in DM_Main's installation values instead. Each failure is logged
 * once, and the method returns false, zero or an empty string.
 */
#include "UserOper.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "PasswordHash.h"
#include "SqlDialect.h"
#include "StrOper.h"

namespace {
// Four-digit identifiers allow 9999 accounts; the lists stay bounded beyond that too.
constexpr int MaxListedUsers = 10000;

// Each list query starts with these columns, then appends its ORDER BY and the dialect's row
// limit.
const QString ListColumns = QStringLiteral("SELECT F_UserId,F_UserName,F_UserPhone,F_AddTime,F_JobNum FROM T_USER");

// Copies the columns that lists show. The password hash stays empty here and is read separately,
// only where a login needs it.
TUserInfo readUser(SqlCall& call)
{
    TUserInfo user;
    user.UserId = call.value(QStringLiteral("F_UserId")).toString();
    user.UserName = call.value(QStringLiteral("F_UserName")).toString();
    user.UserPhone = call.value(QStringLiteral("F_UserPhone")).toString();
    user.JobNum = call.value(QStringLiteral("F_JobNum")).toString();
    return user;
}

// Returns the hash, or an empty string after logging failure followed by TPasswordHash's reason.
// Callers stop on an empty result.
QString hashOrLog(const QString& password, const QString& failure)
{
    QString error;
    const QString hash = TPasswordHash::Hash(password, &error);
    if (hash.isEmpty())
        TFileOper::WriteLog(failure + error);
    return hash;
}
} // namespace

TUserOper::TUserOper()
{
    const QString name = DbSession::currentName();
    // A missing name or an unconfigured database leaves the connection alone. An open failure is
    // only logged, so later statements fail and log on their own.
    if (!name.isEmpty() && DbSession::isConfigured() && !DbSession::isOpen(name)) {
        QString error;
        if (!DbSession::open(name, &error))
            TFileOper::WriteLog(QStringLiteral("打开数据库连接失败,TUserOper->Create中错误:") + error);
    }
}

TUserOper::~TUserOper() = default;

int TUserOper::Func_GetUesrList(ListOrder order, QList<TUserInfo>& users, bool* ok, const QString& failureText)
{
    // ok is set to false first, so every early return reports failure.
    if (ok)
        *ok = false;
    const QString sql = ListColumns +
                        (order == ListOrder::ByJobNum ? QStringLiteral(" ORDER BY F_JOBNUM ASC")
                                                      : QStringLiteral(" ORDER BY F_UserId")) +
                        DbSession::dialect().rowLimitClause(MaxListedUsers);
    SqlCall call;
    if (!call.exec(sql)) {
        call.logFailure(failureText.isEmpty() ? QStringLiteral("获取用户列表失败,TUserOper->Func_GetUesrList中错误:")
                                              : failureText);
        return 0;
    }
    QList<TUserInfo> rows;
    while (call.next())
        rows << readUser(call);
    // users is replaced only after every row was read, so on failure the caller's list keeps what
    // it had.
    users = rows;
    if (ok)
        *ok = true;
    return int(users.size());
}

bool TUserOper::Func_AddUserInfo(const TUserInfo& info, const QString& password)
{
    const QString failed = QStringLiteral("添加用户信息失败,错误UserOper->Func_AddUserInfo中错误:");
    // Hashing comes before the INSERT, so a failed hash writes no row at all.
    const QString hash = hashOrLog(password, failed);
    if (hash.isEmpty())
        return false;
    SqlCall call;
    if (!call.exec(QStringLiteral("INSERT INTO T_USER(F_UserId,F_UserName,F_UserPass,F_UserPhone,F_AddTime,F_JoBNum)"
                                  "values(:F_UserId,:F_UserName,:F_UserPass,:F_UserPhone,:F_AddTime,:F_JoBNum)"),
                   QVariantMap{{QStringLiteral("F_UserId"), info.UserId},
                               {QStringLiteral("F_UserName"), info.UserName},
                               {QStringLiteral("F_UserPass"), hash},
                               {QStringLiteral("F_UserPhone"), info.UserPhone},
                               {QStringLiteral("F_AddTime"), Clock::now().toString(QStringLiteral("yyyyMMddHHmm"))},
                               {QStringLiteral("F_JoBNum"), info.JobNum}})) {
        call.logFailure(failed);
        return false;
    }
    return true;
}

bool TUserOper::Func_ModifyUserInfo(const TUserInfo& info, const QString& newPassword)
{
    const QString failed = QStringLiteral("修改用户信息失败,错误UserOper->Func_ModifyUserInfo中错误:");
    QVariantMap values{{QStringLiteral("F_UserName"), info.UserName},
                       {QStringLiteral("F_UserPhone"), info.UserPhone},
                       {QStringLiteral("F_JobNum"), info.JobNum},
                       {QStringLiteral("F_UserId"), info.UserId}};
    QString sql;
    // An empty newPassword selects the statement without F_UserPass, so the stored hash stays. Any
    // other value is hashed and bound as an extra parameter.
    if (newPassword.isEmpty()) {
        sql = QStringLiteral("UPDATE T_USER SET F_UserName=:F_UserName,F_UserPhone=:F_UserPhone,F_JobNum=:F_JobNum "
                             "WHERE F_UserId=:F_UserId");
    } else {
        const QString hash = hashOrLog(newPassword, failed);
        if (hash.isEmpty())
            return false;
        values.insert(QStringLiteral("F_UserPass"), hash);
        sql = QStringLiteral("UPDATE T_USER SET F_UserName=:F_UserName,F_UserPass=:F_UserPass,"
                             "F_UserPhone=:F_UserPhone,F_JobNum=:F_JobNum WHERE F_UserId=:F_UserId");
    }
    SqlCall call;
    if (!call.exec(sql, values)) {
        call.logFailure(failed);
        return false;
    }
    return true;
}

bool TUserOper::Func_DeleteUserInfo(const QString& userId)
{
    SqlCall call;
    if (!call.exec(QStringLiteral("DELETE FROM T_USER WHERE F_UserId=?"), {userId})) {
        call.logFailure(QStringLiteral("删除用户信息失败,错误UserOper->Func_DeleteUserInfo中错误:"));
        return false;
    }
    return true;
}

QString TUserOper::Func_GetNewUserId()
{
    const QString failed = QStringLiteral("获取新用户编号失败,UserOper->Func_GetNewUserId中错误:");
    // Longer identifiers first: past "9999" plain text order would no longer find the greatest.
    SqlCall call;
    if (!call.exec(QStringLiteral("select F_UserID from T_User order by LENGTH(F_UserID) desc, F_UserID desc") +
                   DbSession::dialect().rowLimitClause(1))) {
        call.logFailure(failed);
        return {};
    }
    // No row means an empty table, so numbering starts at "0001".
    if (!call.next())
        return QStringLiteral("0001");
    const QString greatest = call.value(0).toString().trimmed();
    bool number = false;
    const qlonglong value = greatest.toLongLong(&number);
    // A greatest identifier that is not a number, such as "A12", stops numbering with an empty
    // result instead of a guess.
    if (!number || value < 0) {
        TFileOper::WriteLog(failed + QStringLiteral("'") + greatest + QStringLiteral("'不是有效的整数"));
        return {};
    }
    // For example, greatest "0042" gives 43, which becomes "0043"; "9999" gives "10000", already
    // longer than four digits.
    return TStrOper::PadZeroLeft(QString::number(value + 1), 4);
}

bool TUserOper::Func_ValidateUserInfo(const QString& jobNum, const QString& password)
{
    SqlCall call;
    if (!call.exec(QStringLiteral("select F_UserID,F_UserName,F_UserPass,F_UserPhone,F_JobNum from T_User "
                                  "where F_JobNum=? order by F_UserID"),
                   {jobNum})) {
        call.logFailure(QStringLiteral("验证用户登录信息错误UserOper->Func_ValidateUserInfo中错误:"));
        return false;
    }
    // Several accounts may share a job number. All of them are read first, then tried in F_UserID
    // order, and the first whose hash verifies wins.
    QList<TUserInfo> candidates;
    while (call.next()) {
        TUserInfo user = readUser(call);
        user.UserPass = call.value(QStringLiteral("F_UserPass")).toString();
        candidates << user;
    }
    for (const TUserInfo& user : std::as_const(candidates)) {
        if (!TPasswordHash::Verify(user.UserPass, password))
            continue;
        // The hash is kept in CurrentUser so that VerifyCurrentPassword can check a password later
        // without a query. IsAdmin is cleared in case an administrator was logged in before.
        if (DM_Config) {
            TUserInfo& current = DM_Config->CurrentUser;
            current.IsAdmin = false;
            current.UserId = user.UserId;
            current.UserName = user.UserName;
            current.UserPass = user.UserPass;
            current.UserPhone = user.UserPhone;
            current.JobNum = user.JobNum;
        }
        return true;
    }
    return false;
}

bool TUserOper::Func_ModifyUserPass(const QString& userId, const QString& newPassword, QString* newHash)
{
    const QString failed = QStringLiteral("修改用户密码失败,错误UserOper->Func_ModifyUserPass中错误:");
    const QString hash = hashOrLog(newPassword, failed);
    if (hash.isEmpty())
        return false;
    SqlCall call;
    if (!call.exec(QStringLiteral("UPDATE T_USER SET F_UserPass=:F_UserPass WHERE F_UserId=:F_UserId"),
                   QVariantMap{{QStringLiteral("F_UserPass"), hash}, {QStringLiteral("F_UserId"), userId}})) {
        call.logFailure(failed);
        return false;
    }
    // newHash is written only after the UPDATE succeeded, so a caller never holds a hash the
    // database lacks.
    if (newHash)
        *newHash = hash;
    return true;
}

bool TUserOper::Func_JobNumExists(const QString& jobNum, const QString& exceptUserId, bool* ok)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM T_USER WHERE F_JOBNUM=?");
    QVariantList values{jobNum};
    // When an account is edited, its own row is excluded, so keeping its unchanged job number does
    // not count as a clash.
    if (!exceptUserId.isEmpty()) {
        sql += QStringLiteral(" AND F_USERID<>?");
        values << exceptUserId;
    }
    SqlCall call;
    // A count query returns one row, so a missing row is treated as a failure, the same as a
    // failed exec.
    const bool ran = call.exec(sql, values) && call.next();
    if (ok)
        *ok = ran;
    if (!ran) {
        call.logFailure(QStringLiteral("返回查询条数时失败，SQL语句:") + sql +
                        QStringLiteral("; TUserOper->Func_JobNumExists中错误:"));
        return false;
    }
    return call.value(0).toInt() > 0;
}

bool TUserOper::Func_ValidateAdminInfo(const QString& name, const QString& password)
{
    // An empty AdminName blocks administrator login entirely.
    if (!DM_Main || DM_Main->InstallInfo.AdminName.isEmpty() || name != DM_Main->InstallInfo.AdminName ||
        !TPasswordHash::Verify(DM_Main->InstallInfo.AdminPasswordHash, password))
        return false;
    if (DM_Config) {
        // Nothing of an earlier operator login stays behind in the record.
        TUserInfo admin;
        admin.IsAdmin = true;
        admin.UserName = AdminUserName;
        DM_Config->CurrentUser = admin;
    }
    return true;
}

bool TUserOper::Func_ModifyAdminPass(const QString& newPassword)
{
    const QString failed = QStringLiteral("修改超级管理员密码失败,TUserOper->Func_ModifyAdminPass中错误:");
    if (!DM_Main) {
        TFileOper::WriteLog(failed + QStringLiteral("主数据模块未创建"));
        return false;
    }
    const QString hash = hashOrLog(newPassword, failed);
    // The install file is written before the in-memory hash, so a failed write leaves both the
    // file and DM_Main with the old password.
    if (hash.isEmpty() || !TDM_Main::WriteInstallValue(QStringLiteral("AdminPasswordHash"), hash))
        return false;
    DM_Main->InstallInfo.AdminPasswordHash = hash;
    return true;
}

bool TUserOper::VerifyCurrentPassword(const QString& password)
{
    if (!DM_Config)
        return false;
    // An administrator login is checked against the installation hash, since CurrentUser holds no
    // hash for it. An operator's hash comes from the record filled at login.
    if (DM_Config->CurrentUser.IsAdmin)
        return DM_Main && TPasswordHash::Verify(DM_Main->InstallInfo.AdminPasswordHash, password);
    return TPasswordHash::Verify(DM_Config->CurrentUser.UserPass, password);
}
