#pragma once

#include "UserInfo.h"

#include <QList>
#include <QString>

// The only code that reads and writes T_USER, plus the super administrator's check and
// password change (installation values of DM_Main). Created by a screen for its lifetime;
// every statement runs on the calling thread's connection (the main one on the UI thread).
//
// Passwords never reach the database or a record in the clear: F_UserPass and
// TUserInfo::UserPass hold Argon2id hashes, and every check verifies a typed password
// against a hash. Failures write one log line and return the empty result.
class TUserOper
{
public:
    enum class ListOrder
    {
        ByJobNum,
        ByUserId
    };

    // Opens the calling thread's connection first when it is closed.
    TUserOper();
    ~TUserOper();
    TUserOper(const TUserOper&) = delete;
    TUserOper& operator=(const TUserOper&) = delete;

    // The accounts in the given order; UserPass stays empty (hashes are not listed).
    // Returns their number; 0 with ok false on failure, logged with failureText when given.
    int Func_GetUesrList(ListOrder order, QList<TUserInfo>& users, bool* ok = nullptr,
                         const QString& failureText = QString());
    // Inserts info with the hash of password; AddTime is stamped now.
    bool Func_AddUserInfo(const TUserInfo& info, const QString& password);
    // Updates name, phone and job number of info.UserId; the password only when newPassword
    // is not empty, so that editing an account keeps its password.
    bool Func_ModifyUserInfo(const TUserInfo& info, const QString& newPassword = QString());
    // True also when no row has the identifier.
    bool Func_DeleteUserInfo(const QString& userId);
    // "0001" for an empty table, else the greatest identifier + 1, four digits at least.
    QString Func_GetNewUserId();
    // Looks the job number up and verifies password against the stored hash (letter case
    // counts). On a match fills DM_Config->CurrentUser as an operator; otherwise (no match,
    // database error) leaves it untouched.
    bool Func_ValidateUserInfo(const QString& jobNum, const QString& password);
    // Stores the hash of newPassword for userId; newHash receives it on success.
    bool Func_ModifyUserPass(const QString& userId, const QString& newPassword, QString* newHash = nullptr);
    // Whether an account other than exceptUserId (empty: any account) has the job number.
    // A failed check gives false with ok false.
    bool Func_JobNumExists(const QString& jobNum, const QString& exceptUserId, bool* ok);

    // The super administrator: name equal to AdminName and password verified against
    // AdminPasswordHash, both exactly. On success CurrentUser becomes the administrator.
    static bool Func_ValidateAdminInfo(const QString& name, const QString& password);
    // Rewrites AdminPasswordHash in Config/Install.ini and, on success, in DM_Main.
    static bool Func_ModifyAdminPass(const QString& newPassword);
    // The password of the current login: the administrator's hash or CurrentUser's.
    static bool VerifyCurrentPassword(const QString& password);

    static inline const QString AdminUserName = QStringLiteral("系统管理员");
};
