/*
 * Both a CSV load and a generation lay each row out in the column order of the list's shape, pass
 * it through storeRow to check and code it, and hand it to a ListBulkWriter made by writerFor. The
 * writer reports refused rows as problems and, after each committed batch, runs the hindsight
 * comparison on that batch's keys, adding its alarms to the same Result. finish flushes the writer
 * and adds its counts; finishList then refreshes statistics and stamps the list's update time when
 * rows were stored. Generate runs one list after another into a single Result, so counts
 * accumulate across lists.
 */
#include "ListFeed.h"

#include "BlankOper.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "Gbk.h"
#include "HindsightCompare.h"
#include "ListBulkWriter.h"
#include "ListColumns.h"
#include "ListCsvReader.h"
#include "ListGenerator.h"
#include "SqlDialect.h"
#include "StrOper.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <QUuid>

#include <algorithm>

namespace {
// Progress is reported once per 100 000 rows.
constexpr qint64 ProgressEvery = 100000;

QString newKey()
{
    // Id128 gives 32 hex digits without braces or dashes, upper-cased here.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

bool isBlankRecord(const QStringList& fields)
{
    // An empty line, or one of spaces, reads as one empty field; a line such as ",," has several
    // fields and is not blank.
    return fields.size() == 1 && fields.first().trimmed().isEmpty();
}

bool isIdentityColumn(const QString& column)
{
    return column == QLatin1String("SFZH") || column == QLatin1String("SFZH18") ||
           column == QLatin1String("F_CARDID") || column == QLatin1String("F_CARDID18");
}

// What a column the comparison interprets may hold.
enum class ValueRule
{
    Any,
    Identity, // 15 or 18 characters of an identity number, stored upper-cased
    Date,     // yyyyMMdd
    Category, // one digit
    Relieved, // "0" in force, "1" relieved
    Sex       // "1" male, "2" female, "9" not known
};

struct ColumnRule
{
    QString name;
    ValueRule rule = ValueRule::Any;
    bool base64 = false;
    // Left at 0 when the database reports no width for the column, since QHash::value then gives
    // 0.
    int width = 0; // of the stored text; 0: not limited
};

ValueRule ruleOf(const QString& column)
{
    if (isIdentityColumn(column))
        return ValueRule::Identity;
    if (column == QLatin1String("F_DEADLINE"))
        return ValueRule::Date;
    if (column == QLatin1String("F_ZDRYLXDM"))
        return ValueRule::Category;
    if (column == QLatin1String("F_ISRELIEVE"))
        return ValueRule::Relieved;
    if (column == QLatin1String("F_SEX") || column == QLatin1String("XB_DM"))
        return ValueRule::Sex;
    return ValueRule::Any;
}

// What is wrong with a plain value; empty when fine.
QString checkValue(const ColumnRule& column, const QString& value)
{
    // A NUL is refused before any other check, whatever the column's rule.
    if (value.contains(QChar(0)))
        return column.name + QStringLiteral("含有NUL字符");
    // Empty values pass every rule, so each rule checks only a filled value.
    if (value.isEmpty())
        return {};
    switch (column.rule) {
    case ValueRule::Any:
        break;
    case ValueRule::Identity:
        if ((value.size() != 15 && value.size() != 18) || !TStrOper::CheckIDCardChars(value))
            return column.name + QStringLiteral("不是15或18位身份证号:") + value;
        break;
    case ValueRule::Date:
        // An impossible date such as a 31st day of a 30-day month fails, not just a wrong shape.
        if (!QDate::fromString(value, QStringLiteral("yyyyMMdd")).isValid())
            return column.name + QStringLiteral("不是yyyyMMdd格式的日期:") + value;
        break;
    case ValueRule::Category:
        if (value.size() != 1 || !value.at(0).isDigit())
            return column.name + QStringLiteral("应为0到9的一位类别代码:") + value;
        break;
    case ValueRule::Relieved:
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            return column.name + QStringLiteral("应为0(布控中)或1(已撤控):") + value;
        break;
    case ValueRule::Sex:
        if (value != QLatin1String("1") && value != QLatin1String("2") && value != QLatin1String("9"))
            return column.name + QStringLiteral("应为1(男)、2(女)或9(未说明):") + value;
        break;
    }
    return {};
}

struct ListShape
{
    QString table;
    QString key;
    QStringList columns;
    // Points at a function-local static set, so copies of a shape never outlive it.
    const QSet<QString>* base64;
};

ListShape shapeOf(TListFeed::Kind kind)
{
    switch (kind) {
    case TListFeed::Kind::Fugitive:
        return {QStringLiteral("T_ZTRY_JBXX"), QStringLiteral("RYID"), ListColumns::Fugitive(),
                &ListColumns::FugitiveBase64()};
    case TListFeed::Kind::Surveillance:
        return {QStringLiteral("T_BKRY_JBXX"), QStringLiteral("F_ID"), ListColumns::SurveillanceStored(),
                &ListColumns::SurveillanceBase64()};
    case TListFeed::Kind::Local:
        break;
    }
    // The local list keeps no base64 columns; a static empty set keeps the pointer valid after
    // return.
    static const QSet<QString> none;
    return {QStringLiteral("T_LKRY_JBXX"), QStringLiteral("F_ID"), ListColumns::Local(), &none};
}

QList<ColumnRule> rulesOf(const ListShape& shape, const QHash<QString, int>& widths)
{
    QList<ColumnRule> rules;
    for (const QString& column : shape.columns)
        rules.append({column, ruleOf(column), shape.base64->contains(column), widths.value(column.toUpper())});
    return rules;
}

// The stored bytes of a value (GB18030, GBK's superset); false when it holds what no
// encoding carries. One converter per thread: opening one per value would dominate a load.
bool storedBytes(const QString& value, QByteArray& bytes)
{
    // Pure ASCII is the same bytes in Latin-1 and GB18030, so the converter is skipped.
    if (std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        bytes = value.toLatin1();
        return true;
    }
    // Stateless: each value is encoded on its own, with nothing carried between values.
    thread_local QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    bytes = encoder.encode(value);
    if (!encoder.hasError())
        return true;
    // The error state is reset, or the next value would also appear to fail.
    encoder.resetState();
    return false;
}

// Plain values (in the list's column order) into the stored row, in place: identity numbers
// upper-cased, base64 where the list keeps base64, every other column as given. Empty when
// fine, else the problem.
QString storeRow(const QList<ColumnRule>& rules, QStringList& row)
{
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const ColumnRule& column = rules.at(i);
        QString& value = row[i];
        // Upper-casing comes before the check, so the check and the stored text both see a
        // lower-case letter as its capital.
        if (column.rule == ValueRule::Identity)
            value = value.toUpper();
        if (const QString wrong = checkValue(column, value); !wrong.isEmpty())
            return wrong;
        // An empty value stays empty rather than becoming base64 of nothing.
        if (column.base64 && !value.isEmpty()) {
            QByteArray bytes;
            if (!storedBytes(value, bytes))
                return column.name + QStringLiteral("含有无法编码的字符");
            value = TStrOper::Base64EncodeBytes(bytes);
        }
        // Width is checked on the stored text, after base64, which grows by a third: 30 bytes
        // become 40 characters.
        if (column.width > 0 && value.size() > column.width)
            return column.name + QStringLiteral("超长(") + QString::number(value.size()) + QStringLiteral(">") +
                   QString::number(column.width) + QLatin1Char(')');
    }
    return {};
}

void analyse(const QString& connection, const QString& table)
{
    // Fresh statistics, so that the planners pick the identity-number indexes at once.
    SqlCall call(connection);
    // A failed ANALYZE is only logged and does not change the run's result.
    if (!call.exec(QStringLiteral("ANALYZE ") + table))
        call.logFailure(table + QStringLiteral("统计信息更新失败:"));
}

// Writes a list's checked rows; a refused row becomes a problem of the result. The registrations
// on file are compared with each committed batch.
ListBulkWriter writerFor(const QString& connection, TListFeed::Kind kind, const ListShape& shape,
                         TListFeed::Result& result)
{
    // Both callbacks hold result by reference, so the writer must not outlive the Result it was
    // made for.
    ListBulkWriter writer(connection, shape.table, shape.columns, [&result](qint64 line, const QString& text) {
        result.problems.append({line, text});
    });
    // The key's index tells the writer which value of each row goes into the committed keys; an
    // alarm count of 0 or below adds nothing.
    writer.OnCommitted(shape.columns.indexOf(shape.key), [connection, kind, &result](const QStringList& keys) {
        const int alarms = THindsightCompare(connection).Run(kind, keys);
        if (alarms > 0)
            result.hindsightAlarms += alarms;
    });
    return writer;
}

// The writer's outcome into the result; false when it stopped.
bool finish(ListBulkWriter& writer, TListFeed::Result& result)
{
    // flush writes the last partial batch; counts are added rather than assigned, so several lists
    // can share one Result.
    const bool ok = writer.flush();
    result.written += writer.written();
    result.unwritten += writer.unwritten();
    if (!ok)
        result.error = writer.error();
    return ok;
}
} // namespace

TListFeed::TListFeed(const QString& connectionName) : m_connection(connectionName)
{
    // The connection is opened only when it is not open already.
    if (!DbSession::isOpen(m_connection))
        DbSession::open(m_connection);
}

QString TListFeed::TableOf(Kind kind)
{
    return shapeOf(kind).table;
}

QString TListFeed::SyntheticIdNumber(Kind kind, qint64 index)
{
    // Each kind's numbers start at its own range start, and index counts from there.
    return ListGenerator::SyntheticNumber(ListGenerator::RangeStart(kind) + index);
}

QString TListFeed::UnlistedIdNumber(qint64 index)
{
    return ListGenerator::SyntheticNumber(ListGenerator::UnlistedStart() + index);
}

void TListFeed::finishList(Kind kind, const Result& result, qint64 writtenBefore)
{
    // Only a run that stored rows changes the list: an empty one leaves the time it was
    // last updated as it was.
    if (result.written == writtenBefore)
        return;
    analyse(m_connection, TableOf(kind));
    if (kind == Kind::Local)
        return;
    // The collection screen shows when each outside list was last updated.
    const QString item = kind == Kind::Fugitive ? QStringLiteral("C0001") : QStringLiteral("C0009");
    QString error;
    // A failed update is only logged; the rows stay stored and the run still succeeds.
    if (!TDM_Config::UpdateConfigItem(item, Clock::now().toString(QStringLiteral("yyyyMMddHHmm")), error))
        TFileOper::WriteLog(QStringLiteral("更新比对库更新时间") + item + QStringLiteral("失败:") + error);
}

bool TListFeed::LoadCsv(Kind kind, const QString& path, Result& result)
{
    // The Result is reset, so a reused one carries nothing from an earlier run.
    result = Result();
    if (kind == Kind::Local) {
        result.error = QStringLiteral("本地临控人员由临控管理维护,不能从CSV文件导入");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("无法打开文件") + path + QLatin1Char(':') + file.errorString();
        return false;
    }
    ListCsvReader reader(&file);
    // A file that is not UTF-8 at its start is refused before its header is read.
    if (!reader.startsAsUtf8()) {
        result.error = path + QStringLiteral("不是UTF-8文本");
        return false;
    }
    const ListShape shape = shapeOf(kind);

    QStringList header;
    qint64 line = 0;
    QString error;
    if (reader.atEnd() || !reader.next(header, line, error) || isBlankRecord(header)) {
        // A broken header row adds the reader's error after a comma.
        result.error = QStringLiteral("第1行:缺少表头") + (error.isEmpty() ? QString() : QLatin1Char(',') + error);
        return false;
    }
    // Where each field of a record goes in the stored row.
    QList<qsizetype> target;
    for (QString& name : header) {
        // Names are trimmed and upper-cased before lookup, so " ryid " matches RYID.
        name = name.trimmed().toUpper();
        const qsizetype at = shape.columns.indexOf(name);
        if (at < 0) {
            result.error = QStringLiteral("第1行:") + shape.table + QStringLiteral("没有列") + name;
            return false;
        }
        // target holds the row positions already claimed, so a column named twice is caught even
        // in different spellings of case.
        if (target.contains(at)) {
            result.error = QStringLiteral("第1行:列") + name + QStringLiteral("重复");
            return false;
        }
        target << at;
    }
    // keyAt is the key's position in the stored row; the header need not name the key, and then
    // every key is generated.
    const qsizetype keyAt = shape.columns.indexOf(shape.key);

    const QList<ColumnRule> rules = rulesOf(shape, DbSession::dialect().columnWidths(m_connection, shape.table));
    ListBulkWriter writer = writerFor(m_connection, kind, shape, result);
    // Keys of the batch being gathered: a key repeated within it is told by name; one repeated
    // from an earlier batch is refused by the database's key.
    QSet<QString> keys;
    QStringList fields;
    QStringList row;
    while (!reader.atEnd()) {
        // A broken record still counts as a row read and a problem; the reader has already moved
        // past it.
        if (!reader.next(fields, line, error)) {
            ++result.rows;
            result.problems.append({line, error});
            continue;
        }
        // Blank lines are skipped without being counted.
        if (isBlankRecord(fields))
            continue;
        ++result.rows;
        if (fields.size() != header.size()) {
            result.problems.append({line, QStringLiteral("有") + QString::number(fields.size()) +
                                              QStringLiteral("个字段,表头有") + QString::number(header.size()) +
                                              QStringLiteral("个")});
            continue;
        }
        // A new row each time, since the last one was moved into the writer; columns the header
        // does not name stay empty.
        row = QStringList(shape.columns.size(), QString());
        for (qsizetype i = 0; i < fields.size(); ++i)
            row[target.at(i)] = fields.at(i).trimmed();
        if (row.at(keyAt).isEmpty())
            row[keyAt] = newKey();
        const QString key = row.at(keyAt);
        if (keys.contains(key)) {
            result.problems.append({line, shape.key + QStringLiteral("重复:") + key});
            continue;
        }
        if (const QString wrong = storeRow(rules, row); !wrong.isEmpty()) {
            result.problems.append({line, wrong});
            continue;
        }
        keys.insert(key);
        // Clearing at BatchSize keeps the set's memory bounded; after that, a repeat is left to
        // the database's key.
        if (keys.size() >= ListBulkWriter::BatchSize)
            keys.clear();
        // A false add means the writer stopped; finish then brings its error into the result.
        if (!writer.add(line, std::move(row)))
            break;
        // The count includes rows with problems, so progress follows lines read rather than rows
        // stored.
        if (m_progress && result.rows % ProgressEvery == 0)
            m_progress(QStringLiteral("已读取") + QString::number(result.rows) + QStringLiteral("行"));
    }
    const bool written = finish(writer, result);
    // A read error is reported only when writing succeeded, so a database error is the one kept.
    if (written && !reader.readError().isEmpty())
        result.error = QStringLiteral("读取") + path + QStringLiteral("失败:") + reader.readError();
    // The Result was reset at the start, so any row written makes written differ from 0.
    finishList(kind, result, 0);
    return result.error.isEmpty();
}

bool TListFeed::Generate(const Generation& generation, Result& result)
{
    result = Result();
    const struct
    {
        Kind kind;
        qint64 count;
    } lists[] = {{Kind::Fugitive, generation.fugitives},
                 {Kind::Surveillance, generation.surveillance},
                 {Kind::Local, generation.local}};
    for (const auto& list : lists) {
        if (list.count > 0 && !generateList(list.kind, list.count, generation.hits, result))
            return false;
    }
    return true;
}

bool TListFeed::generateList(Kind kind, qint64 count, const QStringList& hits, Result& result)
{
    const ListShape shape = shapeOf(kind);
    QString localId;
    QStringList personTypes;
    qint64 firstNumber = 0;
    if (kind == Kind::Local) {
        localId = TBlankOper::NewBlankId(m_connection);
        if (localId.isEmpty()) {
            result.error = QStringLiteral("无法生成临控人员编号,详见日志");
            return false;
        }
        // One entry per number: a later run goes on after the entries already listed.
        SqlCall listed(m_connection);
        // The number of entries already listed becomes the first number, so a later run continues
        // after them.
        if (!listed.exec(QStringLiteral("SELECT COUNT(*) FROM T_LKRY_JBXX"), QVariantList{}) || !listed.next()) {
            result.error = QStringLiteral("无法读取本地临控人员条数:") + listed.errorText();
            return false;
        }
        firstNumber = listed.value(0).toLongLong();
        QFile file(TBlankOper::PersonTypeFile());
        // When the person type file cannot be opened, personTypes stays empty and the generator is
        // given none.
        if (file.open(QIODevice::ReadOnly))
            personTypes =
                Gbk::decode(file.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    }
    ListGenerator generator(kind, hits, localId, personTypes, firstNumber);

    const QList<ColumnRule> rules = rulesOf(shape, DbSession::dialect().columnWidths(m_connection, shape.table));
    // One run may generate several lists: this list's rows add to what the result holds.
    const qint64 writtenBefore = result.written;
    ListBulkWriter writer = writerFor(m_connection, kind, shape, result);
    QStringList row;
    for (qint64 i = 0; i < count; ++i) {
        const QHash<QString, QString> plain = generator.next();
        ++result.rows;
        row.clear();
        for (const QString& column : shape.columns)
            row << plain.value(column);
        if (const QString wrong = storeRow(rules, row); !wrong.isEmpty()) {
            // Generated entries have no line, so the text names the table and the entry's position
            // counted from 1.
            result.problems.append(
                {0, shape.table + QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("条:") + wrong});
            continue;
        }
        if (!writer.add(0, std::move(row)))
            break;
        // Counted by entry number, i + 1, so the message follows entries made, whether or not they
        // were stored.
        if (m_progress && (i + 1) % ProgressEvery == 0)
            m_progress(shape.table + QStringLiteral(":已生成") + QString::number(i + 1) + QStringLiteral("条"));
    }
    const bool ok = finish(writer, result);
    // finishList runs even when the writer stopped, since the batches committed before it stay
    // stored.
    finishList(kind, result, writtenBefore);
    return ok;
}
