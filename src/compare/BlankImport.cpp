// The spreadsheet import of TBlankOper.
#include "BlankOper.h"

#include "Clock.h"
#include "FileOper.h"
#include "HindsightCompare.h"
#include "IDCardCheck.h"
#include "ListBulkWriter.h"
#include "ListColumns.h"
#include "SheetReader.h"
#include "SqlDialect.h"
#include "SysOper.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {
const char* const BuiltInColumns[] = {"人员类别", "姓名", "性别", "身份证号码", "户籍地址", "现住地址", "情况", "备注"};
constexpr int ColumnCount = 8;
// Rows per progress report, per look-up of listed numbers on SQLite (bound values stay far
// below the driver's limit), and per chunk written while the reader reads on.
constexpr int ProgressEvery = 50;
constexpr int LookupBatch = 500;
constexpr int WriteChunk = 5000;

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

bool TBlankOper::Func_CheckExcelColumns(const QStringList& header)
{
    QStringList names;
    if (!Func_ReadExcelColumnNames(names)) {
        names.clear();
        for (const char* name : BuiltInColumns)
            names << QString::fromUtf8(name);
    }
    for (int column = 1; column <= ColumnCount; ++column) {
        const QString expected = names.value(column - 1).trimmed();
        if (header.value(column - 1).trimmed() != expected) {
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
    TSheetFeed sheet(path);
    TSheetFeed::Batch batch;
    if (!sheet.Next(batch) && !sheet.ErrorText().isEmpty())
        return failImport(sheet.ErrorText());
    // An empty sheet has an empty header.
    if (!Func_CheckExcelColumns(batch.rows.value(0)))
        return failImport(ImportError);
    if (!batch.rows.isEmpty()) {
        batch.rows.removeFirst();
        batch.firstRow = 2;
    }
    return importRows(sheet, std::move(batch), progress, overwrite);
}

bool TBlankOper::lookUpListed(const QStringList& numbers, QHash<QString, QString>& listed)
{
    // On PostgreSQL all numbers go as one array, each looked up by the number index: the list's
    // statistics do not know the rows the import has added so far, and a plan of IN (...) made
    // for a small list scans the whole growing table at every look-up.
    const bool postgres = DbSession::dialect().driver() == QLatin1String("QPSQL");
    const qsizetype step = postgres ? numbers.size() : LookupBatch;
    for (qsizetype from = 0; from < numbers.size(); from += step) {
        const QStringList part = numbers.mid(from, step);
        SqlCall call(m_connection);
        const bool done =
            postgres
                ? call.exec(QStringLiteral("SELECT N.F_CardNum,L.F_ID FROM unnest(CAST(? AS text[])) N(F_CardNum) "
                                           "CROSS JOIN LATERAL (SELECT F_ID FROM T_LKRY_JBXX WHERE "
                                           "F_CardNum=N.F_CardNum LIMIT 1) L"),
                            {SqlDialect::textArray(part)})
                : call.exec(QStringLiteral("SELECT F_CardNum,F_ID FROM T_LKRY_JBXX WHERE F_CardNum IN (") +
                                QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'),
                            QVariantList(part.cbegin(), part.cend()));
        if (!done) {
            ImportError = call.errorText();
            return false;
        }
        while (call.next())
            listed.insert(call.text(0), call.text(1));
    }
    return true;
}

namespace {
// What became of a good number of the sheet.
struct Placed
{
    enum class State
    {
        Waiting, // in the chunk at `at`, not looked up yet
        Written, // a new entry, its number at newIds[at]
        Updated, // a listed entry, or a new one a later row rewrites: updates[at]
        Skipped  // listed, and not to be overwritten
    } state;
    qsizetype at = 0;
};
} // namespace

int TBlankOper::importRows(TSheetFeed& sheet, TSheetFeed::Batch batch, const ImportProgress& progress, bool overwrite)
{
    // Nothing is written unless everything is: one transaction. After a failure the rest of the
    // sheet is only read and counted.
    QString failure;
    DbTransaction transaction(m_connection);
    if (!transaction.isActive())
        failure = transaction.errorText();
    QString nextId;
    if (failure.isEmpty()) {
        nextId = Func_GetNewBlankId();
        if (nextId.isEmpty())
            failure = QStringLiteral("无法生成临控人员编号");
    }
    const QString now = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString user = operatorName();
    // New entries by the lists' bulk path, a chunk at a time while the reader reads on: first
    // the chunk's look-ups, since nothing else may run on the connection while a COPY is fed.
    // Listed numbers (with overwrite) are updated after the last chunk.
    ListBulkWriter writer(m_connection, QStringLiteral("T_LKRY_JBXX"), ListColumns::Local(), {});
    writer.StopAtRefusal();
    QHash<QString, Placed> byNumber; // every good number so far
    QList<TBlankInfo> chunk;
    QList<int> chunkRows;
    QList<TBlankInfo> updates;
    QList<int> updateRows;
    QStringList newIds;
    QStringList newNumbers;  // newNumbers[i] is newIds[i]'s
    qsizetype rewritten = 0; // new entries that a later row updates
    QSet<QString> seenTypes;
    QStringList types; // in sheet order, each once
    const auto noteType = [&seenTypes, &types](const QString& type) {
        if (!seenTypes.contains(type)) {
            seenTypes.insert(type);
            types << type;
        }
    };

    const auto writeChunk = [&]() {
        QStringList numbers;
        numbers.reserve(chunk.size());
        for (const TBlankInfo& info : std::as_const(chunk))
            numbers << info.CardNum;
        QHash<QString, QString> listed;
        if (!lookUpListed(numbers, listed)) {
            failure = ImportError;
            return;
        }
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            TBlankInfo& info = chunk[i];
            Placed& placed = byNumber[info.CardNum];
            const auto found = listed.constFind(info.CardNum);
            if (found != listed.constEnd()) {
                ++RepeatNum;
                if (!overwrite) {
                    ImportProblems.append({chunkRows.at(i), QStringLiteral("身份证号已存在"), info.CardNum});
                    placed = {Placed::State::Skipped, 0};
                    continue;
                }
                info.ID = *found;
                placed = {Placed::State::Updated, updates.size()};
                updates << info;
                updateRows << chunkRows.at(i);
            } else {
                info.ID = nextId;
                nextId = NextBlankId(nextId);
                placed = {Placed::State::Written, newIds.size()};
                newIds << info.ID;
                newNumbers << info.CardNum;
                if (!writer.add(chunkRows.at(i), {info.ID, info.Name, info.CardNum, info.Nation, info.Sex, info.Region,
                                                  info.RegionAddress, info.NowRegion, info.NowAddress, info.RYLB,
                                                  info.AQJJ, info.Note, now, user, now, user})) {
                    failure = writer.error();
                    return;
                }
            }
            noteType(info.RYLB);
        }
        if (!writer.flush())
            failure = writer.error();
    };

    // The row alone: a legal number, fitting cells, not repeated in the sheet.
    const auto checkRow = [&](int r, const QStringList& cells) {
        QString cell[ColumnCount + 1];
        for (int c = 1; c <= ColumnCount; ++c)
            cell[c] = cells.value(c - 1).trimmed();
        const QString number = cell[4].toUpper();
        if (!IsLegalCardNum(number)) {
            ++IllegalNum;
            ImportProblems.append({r, QStringLiteral("身份证号不合法"), number});
            return;
        }
        for (const Width& width : Widths) {
            if (cell[width.column].size() > width.limit) {
                ++FailNum;
                ImportProblems.append({r,
                                       QStringLiteral("【") + QString::fromUtf8(width.name) + QStringLiteral("】超过") +
                                           QString::number(width.limit) + QStringLiteral("个字符"),
                                       QString()});
                return;
            }
        }
        TBlankInfo info;
        info.RYLB = cell[1];
        info.Name = cell[2];
        info.Sex = sexCode(cell[3]);
        info.CardNum = number;
        info.Region = number.left(6);
        info.RegionAddress = cell[5];
        info.NowAddress = cell[6];
        info.AQJJ = cell[7];
        info.Note = cell[8];
        const auto earlier = byNumber.find(number);
        if (earlier == byNumber.end()) {
            byNumber.insert(number, {Placed::State::Waiting, chunk.size()});
            chunk << info;
            chunkRows << r;
            return;
        }
        ++RepeatNum;
        ImportProblems.append({r, QStringLiteral("身份证号重复"), number});
        if (!overwrite || !failure.isEmpty())
            return;
        // The later row wins, as an update of a listed entry would.
        switch (earlier->state) {
        case Placed::State::Waiting:
            chunk[earlier->at] = info;
            return;
        case Placed::State::Written:
            info.ID = newIds.at(earlier->at);
            *earlier = {Placed::State::Updated, updates.size()};
            updates << info;
            updateRows << r;
            ++rewritten;
            break;
        case Placed::State::Updated:
            info.ID = updates.at(earlier->at).ID;
            updates[earlier->at] = info;
            break;
        case Placed::State::Skipped:
            return;
        }
        noteType(info.RYLB);
    };

    const auto cancel = [this]() {
        ImportCancelled = true;
        return failImport(QStringLiteral("导入已取消,未写入任何数据"));
    };
    const int expected = std::max(0, sheet.ExpectedRows() - 1);
    int last = 1; // the last row read
    do {
        for (qsizetype k = 0; k < batch.rows.size(); ++k) {
            last = batch.firstRow + int(k);
            checkRow(last, batch.rows.at(k));
            TotalNum = std::max(expected, last - 1);
            if (progress && (last - 2) % ProgressEvery == 0 &&
                !progress(last - 1, expected > 0 ? TotalNum : 0, rowText(last)))
                return cancel();
            if (chunk.size() >= WriteChunk) {
                if (failure.isEmpty())
                    writeChunk();
                chunk.clear();
                chunkRows.clear();
            }
        }
    } while (sheet.Next(batch));
    if (!sheet.ErrorText().isEmpty()) {
        // As a sheet that cannot be opened: nothing counted.
        TotalNum = FailNum = RepeatNum = IllegalNum = 0;
        ImportProblems.clear();
        return failImport(sheet.ErrorText());
    }
    TotalNum = last - 1;
    if (progress && TotalNum > 0 && (last - 2) % ProgressEvery != 0 && !progress(TotalNum, TotalNum, rowText(last)))
        return cancel();
    if (failure.isEmpty() && !chunk.isEmpty())
        writeChunk();
    for (qsizetype i = 0; failure.isEmpty() && i < updates.size(); ++i) {
        if (!Func_ModifyBlankInfo(updates.at(i)))
            failure = QStringLiteral("第") + QString::number(updateRows.at(i)) + QStringLiteral("行修改失败,详见日志");
    }
    if (failure.isEmpty() && !transaction.commit())
        failure = transaction.errorText();
    std::stable_sort(ImportProblems.begin(), ImportProblems.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.row < b.row; });
    if (!failure.isEmpty()) {
        // Every good row fails with it.
        FailNum += int(byNumber.size());
        return failImport(failure);
    }
    SuccessNum = int(writer.written() + updates.size() - rewritten);
    // Registrations on file checked against the new entries; an updated entry keeps its number.
    HindsightAlarms = std::max(0, THindsightCompare(m_connection).RunLocal(newIds, newNumbers));
    for (const QString& type : std::as_const(types))
        Func_AddPersonType(type);
    Func_SavePersonTypes();
    return 1;
}
