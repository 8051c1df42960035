#pragma once

#include <QString>

class QAbstractItemModel;

// System operations that do not need widgets (see GridOper.h for those that do).
class TSysOper
{
public:
    TSysOper() = delete;

    // $KESTREL_HOME when set, else the executable's directory; always ends in "/".
    static QString GetAppPath();
    static QString GetVersion();
    static QString GetStrPy(const QString& text);
    static QString GetLocalIP(bool lastAddress);
    static void OpenURL(const QString& address);
};
