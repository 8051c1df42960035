// The spreadsheet import of TBlankOper.
#include "BlankOper.h"

#include "Clock.h"
#include "FileOper.h"
#include "HindsightCompare.h"
#include "IDCardCheck.h"
#include "ListBulkWriter.h"
#include "ListColumns.h"
#include "SheetReader.h"
#include "SysOper.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {
const char* const BuiltInColumns[] = {"人员类别", "姓名", "性别", "身份证号码", "户籍地址", "现住地址", "情况", "备注"};
constexpr int ColumnCount = 8;
// Rows per progress report, and per look-up of listed numbers (bound values stay far below
// the drivers' limits).
constexpr int ProgressEvery = 50;
constexpr int LookupBatch = 500;

// Cells that would not fit their column; checked before the transaction so that one long
// cell cannot undo the whole import.
struct Width
{
    int column;
    int limit;
    const char* name;
};
const Width Widths[] = {{1, 50, "人员类别"},  {2, 30, "姓名"},   {5, 200, "户籍地址"},
                        {6, 200, "现住地址"}, {7, 4000, "情况"}, {8, 2000, "备注"}};

QString sexCode(const QString& text)
{
    if (text.contains(QStringLiteral("男")))
        return QStringLiteral("1");
    if (text.contains(QStringLiteral("女")))
        return QStringLiteral("2");
    return QStringLiteral("9");
}

QString rowText(int row)
{
    return QStringLiteral("正在读取第【") + QString::number(row - 1) + QStringLiteral("】条记录...");
}
} // namespace

bool TBlankOper::IsLegalCardNum(const QString& number)
{
    static const QRegularExpression digits15(QStringLiteral("^[0-9]{15}$"));
    static const QRegularExpression form18(QStringLiteral("^[0-9]{17}[0-9X]$"));
    if (number.size() == 15)
        return digits15.match(number).hasMatch();
    return number.size() == 18 && form18.match(number).hasMatch() &&
           TIDCardCheck::CheckCharOf(number.left(17)) == number.right(1);
}

bool TBlankOper::Func_ReadExcelColumnNames(QStringList& names)
{
    const QString path = TSysOper::GetAppPath() + QStringLiteral("Config/ExcelConfig.ini");
    // Without the file the built-in names apply; an unreadable one is an error worth a line.
    if (!QFileInfo::exists(path))
        return false;
    if (!QFileInfo(path).isReadable()) {
        TFileOper::WriteLog(QStringLiteral("读取Excel配置项失败,错误原因:") + path + QStringLiteral("无法读取"));
        return false;
    }
    for (int i = 1; i <= ColumnCount; ++i)
        names << TFileOper::ReadIniFile(path, QStringLiteral("ColumnName"), QStringLiteral("Col%1").arg(i)).trimmed();
    return true;
}

bool TBlankOper::Func_CheckExcelColumns(const TSheetReader& sheet)
{
    QStringList names;
    if (!Func_ReadExcelColumnNames(names)) {
        names.clear();
        for (const char* name : BuiltInColumns)
            names << QString::fromUtf8(name);
    }
    for (int column = 1; column <= ColumnCount; ++column) {
        const QString expected = names.value(column - 1).trimmed();
        if (sheet.Cell(1, column).trimmed() != expected) {
            ImportError = QStringLiteral("导入错误,Excel格式不正确,第【") + QString::number(column) +
                          QStringLiteral("】列不是【") + expected + QStringLiteral("】字段");
            return false;
        }
    }
    return true;
}

int TBlankOper::failImport(const QString& text)
{
    ImportError = text;
    TFileOper::WriteLog(QStringLiteral("导入本地临控人员信息失败,错误原因:") + text);
    return 0;
}

QString TBlankOper::ImportProblem::Described(bool masked) const
{
    if (number.isEmpty())
        return text;
    return text + QLatin1Char(':') + (masked ? TIDCardCheck::MaskedNumber(number) : number);
}

int TBlankOper::Func_ImportBlankInfo(const QString& path, const ImportProgress& progress, bool overwrite)
{
    TotalNum = FailNum = RepeatNum = SuccessNum = IllegalNum = HindsightAlarms = 0;
    ImportError.clear();
    ImportCancelled = false;
    ImportProblems.clear();
    if (!QFileInfo(path).isFile())
        return -1;
    if (progress)
        progress(0, 0, QStringLiteral("开始导入数据..."));
    TSheetReader sheet;
    if (!sheet.Load(path))
        return failImport(sheet.ErrorText());
    if (!Func_CheckExcelColumns(sheet))
        return failImport(ImportError);
    return importRows(sheet, progress, overwrite);
}

bool TBlankOper::lookUpListed(const QStringList& numbers, QHash<QString, QString>& listed)
{
    for (qsizetype from = 0; from < numbers.size(); from += LookupBatch) {
        const QStringList part = numbers.mid(from, LookupBatch);
        QStringList marks(part.size(), QStringLiteral("?"));
        SqlCall call(m_connection);
        if (!call.exec(QStringLiteral("SELECT F_CardNum,F_ID FROM T_LKRY_JBXX WHERE F_CardNum IN (") +
                           marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                       QVariantList(part.cbegin(), part.cend()))) {
            ImportError = call.errorText();
            return false;
        }
        while (call.next())
            listed.insert(call.text(0), call.text(1));
    }
    return true;
}

int TBlankOper::importRows(const TSheetReader& sheet, const ImportProgress& progress, bool overwrite)
{
    const int last = sheet.RowCount();
    TotalNum = qMax(0, last - 1);

    // First the rows alone: legal numbers, fitting cells, repeats inside the sheet.
    QList<TBlankInfo> entries;
    QList<int> entryRows;
    QHash<QString, qsizetype> bySheetNumber;
    entries.reserve(TotalNum);
    entryRows.reserve(TotalNum);
    bySheetNumber.reserve(TotalNum);
    for (int r = 2; r <= last; ++r) {
        const QString number = sheet.Cell(r, 4).trimmed().toUpper();
        if (!IsLegalCardNum(number)) {
            ++IllegalNum;
            ImportProblems.append({r, QStringLiteral("身份证号不合法"), number});
            continue;
        }
        const Width* tooLong = nullptr;
        for (const Width& width : Widths) {
            if (sheet.Cell(r, width.column).trimmed().size() > width.limit) {
                tooLong = &width;
                break;
            }
        }
        if (tooLong) {
            ++FailNum;
            ImportProblems.append({r,
                                   QStringLiteral("【") + QString::fromUtf8(tooLong->name) + QStringLiteral("】超过") +
                                       QString::number(tooLong->limit) + QStringLiteral("个字符"),
                                   QString()});
            continue;
        }
        TBlankInfo info;
        info.RYLB = sheet.Cell(r, 1).trimmed();
        info.Name = sheet.Cell(r, 2).trimmed();
        info.Sex = sexCode(sheet.Cell(r, 3).trimmed());
        info.CardNum = number;
        info.Region = number.left(6);
        info.RegionAddress = sheet.Cell(r, 5).trimmed();
        info.NowAddress = sheet.Cell(r, 6).trimmed();
        info.AQJJ = sheet.Cell(r, 7).trimmed();
        info.Note = sheet.Cell(r, 8).trimmed();
        const auto earlier = bySheetNumber.constFind(number);
        if (earlier != bySheetNumber.constEnd()) {
            ++RepeatNum;
            ImportProblems.append({r, QStringLiteral("身份证号重复"), number});
            if (overwrite) // the later row wins, as an update of a listed entry would
                entries[*earlier] = info;
            continue;
        }
        bySheetNumber.insert(number, entries.size());
        entries << info;
        entryRows << r;
    }

    // From here on nothing is written unless everything is: a failure fails every good row.
    const auto failAll = [this, &entries](const QString& text) {
        FailNum += int(entries.size());
        return failImport(text);
    };
    DbTransaction transaction(m_connection);
    if (!transaction.isActive())
        return failAll(transaction.errorText());
    QHash<QString, QString> listed;
    if (!lookUpListed(bySheetNumber.keys(), listed))
        return failAll(ImportError);
    QString nextId = Func_GetNewBlankId();
    if (nextId.isEmpty())
        return failAll(QStringLiteral("无法生成临控人员编号"));

    const QString now = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString user = operatorName();
    // New entries by the lists' bulk path, inside this transaction; listed numbers are updated
    // after it, since nothing else may run on the connection while a COPY is fed.
    ListBulkWriter writer(m_connection, QStringLiteral("T_LKRY_JBXX"), ListColumns::Local(), {});
    writer.StopAtRefusal();
    QList<qsizetype> listedEntries;
    QStringList newIds;
    QSet<QString> seenTypes;
    QStringList types; // in sheet order, each once
    for (qsizetype i = 0; i < entries.size(); ++i) {
        TBlankInfo& info = entries[i];
        const auto found = listed.constFind(info.CardNum);
        if (found != listed.constEnd()) {
            ++RepeatNum;
            if (!overwrite) {
                ImportProblems.append({entryRows.at(i), QStringLiteral("身份证号已存在"), info.CardNum});
                continue;
            }
            info.ID = *found;
            listedEntries << i;
        } else {
            info.ID = nextId;
            newIds << info.ID;
            nextId = NextBlankId(nextId);
            if (!writer.add(entryRows.at(i),
                            {info.ID, info.Name, info.CardNum, info.Nation, info.Sex, info.Region, info.RegionAddress,
                             info.NowRegion, info.NowAddress, info.RYLB, info.AQJJ, info.Note, now, user, now, user}))
                return failAll(writer.error());
        }
        if (!seenTypes.contains(info.RYLB)) {
            seenTypes.insert(info.RYLB);
            types << info.RYLB;
        }
        if (progress && (i % ProgressEvery == 0 || i + 1 == entries.size()) &&
            !progress(entryRows.at(i) - 1, TotalNum, rowText(entryRows.at(i)))) {
            ImportCancelled = true;
            return failImport(QStringLiteral("导入已取消,未写入任何数据"));
        }
    }
    if (!writer.flush())
        return failAll(writer.error());
    int written = int(writer.written());
    for (const qsizetype i : std::as_const(listedEntries)) {
        if (!Func_ModifyBlankInfo(entries.at(i)))
            return failAll(QStringLiteral("第") + QString::number(entryRows.at(i)) +
                           QStringLiteral("行修改失败,详见日志"));
        ++written;
    }
    if (!transaction.commit())
        return failAll(transaction.errorText());
    SuccessNum = written;
    // Registrations on file checked against the new entries; an updated entry keeps its number.
    HindsightAlarms = std::max(0, THindsightCompare(m_connection).Run(TListFeed::Kind::Local, newIds));
    for (const QString& type : std::as_const(types))
        Func_AddPersonType(type);
    Func_SavePersonTypes();
    return 1;
}
