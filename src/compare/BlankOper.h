#pragma once

#include "BlankInfo.h"
#include "DbSession.h"

#include <QString>
#include <QStringList>

// The local control list: add, modify, delete, look up by identity number, new entry
// numbers, and the category list of Config/PersonType.txt. Runs on the calling thread's
// connection ("main" on the user-interface thread); every operation logs its own failure.
class TBlankOper
{
public:
    // Opens the connection if it is closed and reads Config/PersonType.txt. A file that
    // cannot be read leaves IsReady() false with ErrorText(); the screens refuse to work then.
    explicit TBlankOper(const QString& connectionName = DbSession::Main);

    bool IsReady() const { return m_ready; }
    QString ErrorText() const { return m_error; }

    static QString PersonTypeFile(); // AppDir + "Config/PersonType.txt"

    bool Func_AddBlankInfo(const TBlankInfo& info);
    // The entry whose ID is info.ID; the creation columns stay.
    bool Func_ModifyBlankInfo(const TBlankInfo& info);
    bool Func_DeleteBlankInfo(const QString& id);
    // The next free entry number of today for this terminal; empty on failure.
    QString Func_GetNewBlankId();
    // True with the entry number of a row whose F_CardNum is exactly cardNum.
    bool Func_GetIdByCardNum(const QString& cardNum, QString& id);
    // Adds the category to PersonTypes unless an equal one (blanks ignored) is listed.
    void Func_AddPersonType(const QString& personType);
    // Writes PersonTypes to Config/PersonType.txt (GBK, one per line).
    bool Func_SavePersonTypes();

    // The next free entry number of today for this terminal on the connection; logs and
    // returns empty on failure. Func_GetNewBlankId and the list generator share it.
    static QString NewBlankId(const QString& connectionName);
    // The entry number after id: characters 1-21 kept, the counter 22-28 raised by one with
    // its width kept. Empty when id has no decimal counter there.
    static QString NextBlankId(const QString& id);

    int PersonTypeCount = 0;
    QStringList PersonTypes;
    // Counters of the last spreadsheet import; zero after construction.
    int TotalNum = 0;
    int FailNum = 0;
    int RepeatNum = 0;
    int SuccessNum = 0;
    int IllegalNum = 0;

private:
    bool loadPersonTypes();
    QVariantMap infoValues(const TBlankInfo& info) const;

    QString m_connection;
    bool m_ready = false;
    QString m_error;
};
