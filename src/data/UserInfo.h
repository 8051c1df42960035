#pragma once

#include <QString>

// One operator account (a T_USER row) or, with IsAdmin, the built-in super administrator.
// Every field is the text of its column; AddTime is not filled by the user store.
struct TUserInfo
{
    // True only in CurrentUser while the super administrator is logged in.
    bool IsAdmin = false;
    QString UserId;
    // "系统管理员" during a super-administrator login.
    QString UserName;
    // The stored Argon2id hash of the password (F_UserPass), never the password itself.
    // Empty during a super-administrator login, whose hash is an installation value.
    QString UserPass;
    QString UserPhone;
    QString JobNum;
    QString AddTime;
};
