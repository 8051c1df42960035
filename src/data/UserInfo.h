#pragma once

#include <QString>

// One operator account (a T_USER row) or, with IsAdmin, the built-in super administrator.
struct TUserInfo
{
    bool IsAdmin = false;
    QString UserId;
    QString UserName;
    QString UserPass;
    QString UserPhone;
    QString JobNum;
    QString AddTime;
};
