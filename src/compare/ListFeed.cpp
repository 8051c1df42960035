#include "ListFeed.h"

#include "BlankOper.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "Gbk.h"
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
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <algorithm>

namespace {
constexpr qint64 ProgressEvery = 100000;

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

bool isBlankRecord(const QStringList& fields)
{
    return fields.size() == 1 && fields.first().trimmed().isEmpty();
}

bool isIdentityColumn(const QString& column)
{
    return column == QLatin1String("SFZH") || column == QLatin1String("SFZH18") ||
           column == QLatin1String("F_CARDID") || column == QLatin1String("F_CARDID18");
}

// What is wrong with a plain value of a column the comparison interprets; empty when fine.
QString checkValue(const QString& column, const QString& value)
{
    if (value.isEmpty())
        return {};
    if (isIdentityColumn(column)) {
        if ((value.size() != 15 && value.size() != 18) || !TStrOper::CheckIDCardChars(value))
            return column + QStringLiteral("不是15或18位身份证号:") + value;
    } else if (column == QLatin1String("F_DEADLINE")) {
        if (!QDate::fromString(value, QStringLiteral("yyyyMMdd")).isValid())
            return column + QStringLiteral("不是yyyyMMdd格式的日期:") + value;
    } else if (column == QLatin1String("F_ZDRYLXDM")) {
        if (value.size() != 1 || !value.at(0).isDigit())
            return column + QStringLiteral("应为0到9的一位类别代码:") + value;
    }
    return {};
}

struct ListShape
{
    QString table;
    QString key;
    QStringList columns;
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
    static const QSet<QString> none;
    return {QStringLiteral("T_LKRY_JBXX"), QStringLiteral("F_ID"), ListColumns::Local(), &none};
}

// The GBK bytes of a value; false when it holds a character that GBK cannot represent. One
// converter pair per thread: opening one per value would dominate a large load.
bool gbkBytes(const QString& value, QByteArray& bytes)
{
    if (std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        bytes = value.toLatin1();
        return true;
    }
    thread_local QStringEncoder encoder("GBK");
    thread_local QStringDecoder decoder("GBK");
    bytes = encoder.encode(value);
    return QString(decoder.decode(bytes)) == value;
}

// Plain values (by column) into the stored row: identity numbers upper-cased, base64 where
// the list keeps base64, every other column as given. Empty when fine, else the problem.
QString storedRow(const ListShape& shape, const QHash<QString, QString>& plain, const QHash<QString, int>& widths,
                  QStringList& row)
{
    row.clear();
    for (const QString& column : shape.columns) {
        QString value = plain.value(column);
        if (isIdentityColumn(column))
            value = value.toUpper();
        if (const QString wrong = checkValue(column, value); !wrong.isEmpty())
            return wrong;
        QByteArray bytes;
        if (!gbkBytes(value, bytes))
            return column + QStringLiteral("含有GBK无法表示的字符");
        if (shape.base64->contains(column) && !value.isEmpty())
            value = TStrOper::Base64EncodeBytes(bytes);
        const int width = widths.value(column.toUpper());
        if (width > 0 && value.size() > width)
            return column + QStringLiteral("超长(") + QString::number(value.size()) + QStringLiteral(">") +
                   QString::number(width) + QLatin1Char(')');
        row << value;
    }
    return {};
}

void analyse(const QString& connection, const QString& table)
{
    // Fresh statistics, so that the planners pick the identity-number indexes at once.
    SqlCall call(connection);
    if (!call.exec(QStringLiteral("ANALYZE ") + table))
        call.logFailure(table + QStringLiteral("统计信息更新失败:"));
}

// Writes a list's checked rows; a refused row becomes a problem of the result.
ListBulkWriter writerFor(const QString& connection, const ListShape& shape, TListFeed::Result& result)
{
    return ListBulkWriter(connection, shape.table, shape.columns, [&result](qint64 line, const QString& text) {
        result.problems.append({line, text});
    });
}

// The writer's outcome into the result; false when it stopped.
bool finish(ListBulkWriter& writer, TListFeed::Result& result)
{
    const bool ok = writer.flush();
    result.written = writer.written();
    if (!ok)
        result.error = writer.error();
    return ok;
}
} // namespace

TListFeed::TListFeed(const QString& connectionName) : m_connection(connectionName)
{
    if (!DbSession::isOpen(m_connection))
        DbSession::open(m_connection);
}

QString TListFeed::TableOf(Kind kind)
{
    return shapeOf(kind).table;
}

QString TListFeed::SyntheticIdNumber(Kind kind, qint64 index)
{
    return ListGenerator::SyntheticNumber(ListGenerator::RangeStart(kind) + index);
}

QString TListFeed::UnlistedIdNumber(qint64 index)
{
    return ListGenerator::SyntheticNumber(ListGenerator::UnlistedStart() + index);
}

void TListFeed::stampUpdateTime(Kind kind)
{
    // The collection screen shows when each outside list was last updated.
    const QString item = kind == Kind::Fugitive ? QStringLiteral("C0001") : QStringLiteral("C0009");
    QString error;
    TDM_Config::UpdateConfigItem(item, Clock::now().toString(QStringLiteral("yyyyMMddHHmm")), error);
}

bool TListFeed::LoadCsv(Kind kind, const QString& path, Result& result)
{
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
    QStringDecoder utf8(QStringDecoder::Utf8);
    ListCsvReader reader(utf8.decode(file.readAll()));
    if (utf8.hasError()) {
        result.error = path + QStringLiteral("不是UTF-8文本");
        return false;
    }
    const ListShape shape = shapeOf(kind);

    QStringList header;
    qint64 line = 0;
    QString error;
    if (reader.atEnd() || !reader.next(header, line, error) || isBlankRecord(header)) {
        result.error = QStringLiteral("第1行:缺少表头") + (error.isEmpty() ? QString() : QLatin1Char(',') + error);
        return false;
    }
    QSet<QString> seen;
    for (QString& name : header) {
        name = name.trimmed().toUpper();
        if (!shape.columns.contains(name)) {
            result.error = QStringLiteral("第1行:") + shape.table + QStringLiteral("没有列") + name;
            return false;
        }
        if (seen.contains(name)) {
            result.error = QStringLiteral("第1行:列") + name + QStringLiteral("重复");
            return false;
        }
        seen.insert(name);
    }

    const QHash<QString, int> widths = DbSession::dialect().columnWidths(m_connection, shape.table);
    ListBulkWriter writer = writerFor(m_connection, shape, result);
    QSet<QString> keys;
    QStringList fields;
    QStringList row;
    while (!reader.atEnd()) {
        if (!reader.next(fields, line, error)) {
            ++result.rows;
            result.problems.append({line, error});
            continue;
        }
        if (isBlankRecord(fields))
            continue;
        ++result.rows;
        if (fields.size() != header.size()) {
            result.problems.append({line, QStringLiteral("有") + QString::number(fields.size()) +
                                              QStringLiteral("个字段,表头有") + QString::number(header.size()) +
                                              QStringLiteral("个")});
            continue;
        }
        QHash<QString, QString> plain;
        for (qsizetype i = 0; i < header.size(); ++i)
            plain.insert(header.at(i), fields.at(i).trimmed());
        if (plain.value(shape.key).isEmpty())
            plain.insert(shape.key, newKey());
        const QString key = plain.value(shape.key);
        if (keys.contains(key)) {
            result.problems.append({line, shape.key + QStringLiteral("重复:") + key});
            continue;
        }
        if (const QString wrong = storedRow(shape, plain, widths, row); !wrong.isEmpty()) {
            result.problems.append({line, wrong});
            continue;
        }
        keys.insert(key);
        if (!writer.add(line, row))
            return finish(writer, result);
        if (m_progress && result.rows % ProgressEvery == 0)
            m_progress(QStringLiteral("已读取") + QString::number(result.rows) + QStringLiteral("行"));
    }
    if (!finish(writer, result))
        return false;
    analyse(m_connection, shape.table);
    stampUpdateTime(kind);
    return true;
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
    if (kind == Kind::Local) {
        localId = TBlankOper::NewBlankId(m_connection);
        if (localId.isEmpty()) {
            result.error = QStringLiteral("无法生成临控人员编号,详见日志");
            return false;
        }
        QFile file(TBlankOper::PersonTypeFile());
        if (file.open(QIODevice::ReadOnly))
            personTypes =
                Gbk::decode(file.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    }
    ListGenerator generator(kind, hits, localId, personTypes);

    const QHash<QString, int> widths = DbSession::dialect().columnWidths(m_connection, shape.table);
    // One run may generate several lists: this list's rows add to what the result holds.
    const qint64 writtenBefore = result.written;
    ListBulkWriter writer = writerFor(m_connection, shape, result);
    QStringList row;
    for (qint64 i = 0; i < count; ++i) {
        const QHash<QString, QString> plain = generator.next();
        ++result.rows;
        if (const QString wrong = storedRow(shape, plain, widths, row); !wrong.isEmpty()) {
            result.problems.append(
                {0, shape.table + QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("条:") + wrong});
            continue;
        }
        if (!writer.add(0, row))
            break;
        if (m_progress && (i + 1) % ProgressEvery == 0)
            m_progress(shape.table + QStringLiteral(":已生成") + QString::number(i + 1) + QStringLiteral("条"));
    }
    const bool ok = finish(writer, result);
    result.written += writtenBefore;
    if (!ok)
        return false;
    analyse(m_connection, shape.table);
    if (kind != Kind::Local)
        stampUpdateTime(kind);
    return true;
}
