#pragma once

#include "BlankInfo.h"
#include "DbSession.h"
#include "SheetReader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

    // The entries that match, newest change first, at most limit of them, and how many match
    // in all. Every condition is a bound value.
    bool Func_QueryBlankList(const TBlankFilter& filter, int limit, QList<TBlankRow>& rows, int& total);
    // Whether another entry than exceptId holds the number (compared upper-cased, as it is
    // stored); false with the log line when the check itself failed.
    bool Func_CardNumTaken(const QString& cardNum, const QString& exceptId, bool& taken);

    // Told the progress after every batch of rows (row number, data rows in all, text); an
    // answer of false cancels the import.
    using ImportProgress = std::function<bool(int row, int total, const QString& text)>;
    struct ImportProblem
    {
        int row = 0; // as in the sheet; the header is row 1
        QString text;
        QString number; // the row's identity number when the problem is about it
        // The text with the number: whole for the one who imports, masked for the log.
        QString Described(bool masked) const;
    };
    // Imports a .xls, .xlsx or .csv sheet of entries: 1 done, 0 failed or cancelled (ImportError
    // says why), -1 the file is missing. The counters start at 0. Rows with a wrong or repeated
    // identity number or an over-long cell are skipped and listed in ImportProblems (in row
    // order); every other row is written in one transaction, so a database failure or a cancel
    // leaves nothing written. A listed number is updated instead when overwrite is set. The
    // sheet is read on a thread of its own while the rows before are written.
    int Func_ImportBlankInfo(const QString& path, const ImportProgress& progress, bool overwrite);
    // Row 1 (header) must carry the expected headers in columns 1 to 8; ImportError names the
    // first column that does not.
    bool Func_CheckExcelColumns(const QStringList& header);
    // Col1..Col8 of [ColumnName] in Config/ExcelConfig.ini, trimmed; false when it cannot be read.
    bool Func_ReadExcelColumnNames(QStringList& names);
    // The identity number's national check: 15 digits, or 17 digits and the right check
    // character. The number is already trimmed and upper-cased.
    static bool IsLegalCardNum(const QString& number);

    QString ImportError;
    bool ImportCancelled = false;
    QList<ImportProblem> ImportProblems;

    // The operator written with every change; empty: the logged-in user at the time of the change.
    QString UserName;

    int PersonTypeCount = 0;
    QStringList PersonTypes;
    // Counters of the last spreadsheet import; zero after construction.
    int TotalNum = 0;
    int FailNum = 0;
    int RepeatNum = 0;
    int SuccessNum = 0;
    int IllegalNum = 0;
    // Alarms of registrations on file that the import's new entries match.
    int HindsightAlarms = 0;

private:
    bool loadPersonTypes();
    QVariantMap infoValues(const TBlankInfo& info) const;
    QString operatorName() const;
    int importRows(TSheetFeed& sheet, TSheetFeed::Batch batch, const ImportProgress& progress, bool overwrite);
    bool lookUpListed(const QStringList& numbers, QHash<QString, QString>& listed);
    int failImport(const QString& text);

    QString m_connection;
    bool m_ready = false;
    QString m_error;
};
