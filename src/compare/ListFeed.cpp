#include "ListFeed.h"

#include "BlankOper.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "Gbk.h"
#include "IDCardCheck.h"
#include "ListColumns.h"
#include "StrOper.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <algorithm>

namespace {
constexpr int BatchSize = 2000;
constexpr qint64 ProgressEvery = 100000;

// Region codes of the synthetic numbers; with 20 000 birth days and 1 000 serials per code
// each code gives 20 million distinct numbers.
const char* const Regions[] = {"110101", "310104", "440305", "510107", "650102", "420106", "330106", "210102"};
constexpr qint64 PerRegion = 20000000;
// Index ranges of the synthetic numbers: each list and the unlisted numbers have their own.
constexpr qint64 KindOffset = 40000000;

const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄",
                                "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
const char* const GivenNames[] = {"伟", "芳", "娜", "敏", "静", "强",   "磊",   "军",   "洋",   "勇",
                                  "艳", "杰", "涛", "明", "超", "秀英", "建华", "国庆", "海燕", "志强"};
const char* const Cases[] = {"涉嫌盗窃案", "涉嫌诈骗案",     "涉嫌故意伤害案",
                             "涉嫌抢劫案", "涉嫌非法拘禁案", "涉嫌寻衅滋事案"};
const char* const Units[] = {"市公安局刑侦支队", "区公安分局经侦大队", "县公安局治安大队", "市公安局禁毒支队"};
const char* const Officers[] = {"张警官", "李警官", "王警官", "赵警官"};
const char* const CategoryNames[] = {"涉恐人员", "其他人员", "肇事肇祸精神病人", "涉稳人员", "涉毒人员",
                                     "上访人员", "涉枪人员", "涉爆人员",         "非访人员", "布控人员"};
const char* const DefaultPersonTypes[] = {"重点关注人员", "涉稳人员", "涉毒人员", "刑满释放人员", "其他人员"};

template <std::size_t N> QString pick(const char* const (&pool)[N], qint64 index)
{
    return QString::fromUtf8(pool[std::size_t(index) % N]);
}

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString syntheticNumber(qint64 n)
{
    const qint64 region = (n / PerRegion) % qint64(std::size(Regions));
    const qint64 inRegion = n % PerRegion;
    const QDate birth = QDate(1950, 1, 1).addDays(inRegion / 1000);
    const QString first17 = QString::fromLatin1(Regions[region]) + birth.toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral("%1").arg(inRegion % 1000, 3, 10, QLatin1Char('0'));
    return first17 + TIDCardCheck::CheckCharOf(first17);
}

QString personName(qint64 i)
{
    return pick(Surnames, i * 7 + 3) + pick(GivenNames, i * 13 + 5);
}

// Declared widths of a table's text columns; none where the driver does not tell them.
QHash<QString, int> columnWidths(const QString& connection, const QString& table)
{
    QHash<QString, int> widths;
    QSqlDatabase db = DbSession::connection(connection);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // SQLite keeps the declared type as text and enforces no width: read it ourselves, so
        // that a row too long for the server is refused here as well.
        QSqlQuery query(db);
        static const QRegularExpression width(QStringLiteral("\\((\\d+)\\)"));
        if (query.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'))) {
            while (query.next()) {
                const QRegularExpressionMatch m = width.match(query.value(2).toString());
                if (m.hasMatch())
                    widths.insert(query.value(1).toString().toUpper(), m.captured(1).toInt());
            }
        }
        return widths;
    }
    const QSqlRecord record = db.record(table.toLower());
    for (int i = 0; i < record.count(); ++i) {
        if (record.field(i).length() > 0)
            widths.insert(record.fieldName(i).toUpper(), record.field(i).length());
    }
    return widths;
}

// Buffers rows and writes them in transactions. A batch that fails is rolled back and
// written again row by row, so each bad row is found, reported and left out whole.
class BulkWriter
{
public:
    BulkWriter(const QString& connection, const QString& table, const QStringList& columns, TListFeed::Result& result)
        : m_db(DbSession::connection(connection)), m_result(result)
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_sql = QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') + ListColumns::Joined(columns) +
                QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    bool add(qint64 line, QStringList values)
    {
        m_rows.append({line, std::move(values)});
        return m_rows.size() < BatchSize || flush();
    }

    bool flush()
    {
        if (m_rows.isEmpty())
            return !m_failed;
        bool batched = false;
        {
            // The query outlives the rollback: the server frees its statement only outside a
            // failed transaction.
            QSqlQuery query(m_db);
            if (m_db.transaction()) {
                batched = prepare(query) && writeAll(query, true) && m_db.commit();
                if (!batched) {
                    query.finish();
                    m_db.rollback();
                }
            }
        }
        if (!batched && !m_failed) {
            QSqlQuery query(m_db);
            if (prepare(query))
                writeAll(query, false);
        }
        m_rows.clear();
        return !m_failed;
    }

    bool failed() const { return m_failed; }

private:
    struct Row
    {
        qint64 line;
        QStringList values;
    };

    bool exec(QSqlQuery& query, const Row& row)
    {
        for (int i = 0; i < row.values.size(); ++i)
            query.bindValue(i, row.values.at(i).isNull() ? QString(QLatin1String("")) : row.values.at(i));
        return query.exec();
    }

    // A refused row leaves the connection working; a lost one fails every row after it.
    bool connectionLost()
    {
        QSqlQuery probe(m_db);
        return !m_db.isOpen() || !probe.exec(QStringLiteral("SELECT 1"));
    }

    bool prepare(QSqlQuery& query)
    {
        query.setForwardOnly(true);
        if (query.prepare(m_sql))
            return true;
        m_failed = true;
        m_result.error = query.lastError().text();
        return false;
    }

    // In one transaction: stops at the first failure. One by one: reports each failure.
    bool writeAll(QSqlQuery& query, bool inTransaction)
    {
        for (const Row& row : std::as_const(m_rows)) {
            if (exec(query, row)) {
                if (!inTransaction)
                    ++m_result.written;
                continue;
            }
            if (inTransaction)
                return false;
            const QSqlError error = query.lastError();
            if (connectionLost()) {
                m_failed = true;
                m_result.error = QStringLiteral("数据库连接中断:") + error.text();
                return false;
            }
            m_result.problems.append({row.line, QStringLiteral("写入失败:") + error.text()});
        }
        if (inTransaction)
            m_result.written += m_rows.size();
        return true;
    }

    QSqlDatabase m_db;
    TListFeed::Result& m_result;
    QString m_sql;
    QList<Row> m_rows;
    bool m_failed = false;
};

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks.
class CsvReader
{
public:
    explicit CsvReader(QString text) : m_text(std::move(text))
    {
        if (m_text.startsWith(QChar(0xFEFF)))
            m_pos = 1;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    qint64 line() const { return m_line; }

    // One record; false with error for a broken one (the reader moves past it).
    bool next(QStringList& fields, qint64& startLine, QString& error)
    {
        fields.clear();
        startLine = m_line;
        QString field;
        bool quoted = false;
        bool wasQuoted = false;
        bool broken = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (quoted) {
                if (c == QLatin1Char('"')) {
                    if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('"')) {
                        field += c;
                        ++m_pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == QLatin1Char('\n'))
                        ++m_line;
                    field += c;
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                if (!field.isEmpty() || wasQuoted)
                    broken = true;
                quoted = wasQuoted = true;
            } else if (c == QLatin1Char(',')) {
                fields << field;
                field.clear();
                wasQuoted = false;
            } else if (c == QLatin1Char('\n')) {
                ++m_line;
                break;
            } else if (c != QLatin1Char('\r')) {
                if (wasQuoted)
                    broken = true;
                field += c;
            }
        }
        fields << field;
        if (quoted) {
            error = QStringLiteral("引号未闭合");
            return false;
        }
        if (broken) {
            error = QStringLiteral("引号位置不正确");
            return false;
        }
        return true;
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
    qint64 m_line = 1;
};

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
    QSqlQuery query(DbSession::connection(connection));
    query.exec(QStringLiteral("ANALYZE ") + table);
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
    const qint64 offset = kind == Kind::Fugitive ? 0 : kind == Kind::Surveillance ? KindOffset : 2 * KindOffset;
    return syntheticNumber(offset + index);
}

QString TListFeed::UnlistedIdNumber(qint64 index)
{
    return syntheticNumber(3 * KindOffset + index);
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
    CsvReader reader(utf8.decode(file.readAll()));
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

    const QHash<QString, int> widths = columnWidths(m_connection, shape.table);
    BulkWriter writer(m_connection, shape.table, shape.columns, result);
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
            return false;
        if (m_progress && result.rows % ProgressEvery == 0)
            m_progress(QStringLiteral("已读取") + QString::number(result.rows) + QStringLiteral("行"));
    }
    if (!writer.flush())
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
    const QString today = Clock::now().toString(QStringLiteral("yyyyMMdd"));
    const QString now = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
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
        if (personTypes.isEmpty()) {
            for (const char* type : DefaultPersonTypes)
                personTypes << QString::fromUtf8(type);
        }
    }

    // Keys in ascending order keep the primary key's inserts at the end of its index; the
    // time and a random part keep the keys of two runs apart.
    const QString keyPrefix = QStringLiteral("G") + now + QUuid::createUuid().toString(QUuid::Id128).left(4).toUpper();
    const auto key = [&keyPrefix](qint64 i) {
        return keyPrefix + QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0'));
    };

    const QHash<QString, int> widths = columnWidths(m_connection, shape.table);
    BulkWriter writer(m_connection, shape.table, shape.columns, result);
    QStringList row;
    for (qint64 i = 0; i < count; ++i) {
        const QString number = i < hits.size() ? hits.at(i).trimmed().toUpper() : SyntheticIdNumber(kind, i);
        const QString name = personName(i);
        const QString region = number.left(6);
        const QString birth = number.size() == 18 ? number.mid(6, 8) : QStringLiteral("19") + number.mid(6, 6);
        const QString sex = (number.size() == 18 ? number.at(16) : number.at(14)).digitValue() % 2 ? "1" : "2";
        QHash<QString, QString> plain;
        switch (kind) {
        case Kind::Fugitive:
            plain = {{"RYID", key(i)},
                     {"RYBH", QStringLiteral("T") + number},
                     {"XM", name},
                     {"XB_DM", sex},
                     {"CSRQ_SX", birth},
                     {"CSRQ_XX", birth},
                     {"SFZH", number},
                     {"SFZH18", number.size() == 18 ? number : QString()},
                     {"MZ_DM", QStringLiteral("01")},
                     {"HJD_QH", region},
                     {"HJD_XZ", QStringLiteral("户籍地址") + region},
                     {"AJLB_DM", QStringLiteral("050")},
                     {"JYAQ", pick(Cases, i)},
                     {"ZB_DWXC", pick(Units, i)},
                     {"ZB_LXR", pick(Officers, i)},
                     {"ZB_LXFS", QStringLiteral("0101234%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                     {"DJ_RQ", today},
                     {"LRSJ", now}};
            break;
        case Kind::Surveillance: {
            const qint64 category = i % 10;
            // Chosen numbers are always in force; of the others one in ten is relieved.
            const bool inForce = i < hits.size() || i % 10 != 9;
            plain = {{"F_ID", key(i)},
                     {"F_NAME", name},
                     {"F_SEX", sex},
                     {"F_BIRTHDAYMIN", birth},
                     {"F_BIRTHDAYMAX", birth},
                     {"F_CARDID", number},
                     {"F_CARDID18", number.size() == 18 ? number : QString()},
                     {"F_NATIONALITY", QStringLiteral("01")},
                     {"F_HOMEREGION", region},
                     {"F_HOMEADDRESS", QStringLiteral("户籍地址") + region},
                     {"F_ORGID", pick(Units, i)},
                     {"F_DIRECTOR", pick(Officers, i)},
                     {"F_LINKWAY", QStringLiteral("0101234%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
                     {"F_NOTE", pick(Cases, i)},
                     {"F_ISRELIEVE", inForce ? QStringLiteral("0") : QStringLiteral("1")},
                     {"F_DEADLINE", QStringLiteral("20991231")},
                     {"F_INPUTTIME", now},
                     {"F_ZDRYLX", pick(CategoryNames, category)},
                     {"F_ZDRYLXDM", QString::number(category)}};
            break;
        }
        case Kind::Local:
            plain = {{"F_ID", localId},
                     {"F_Name", name},
                     {"F_CardNum", number},
                     {"F_Nation", QStringLiteral("01")},
                     {"F_Sex", sex},
                     {"F_Region", region},
                     {"F_RegionAddress", QStringLiteral("户籍地址") + region},
                     {"F_RYLB", personTypes.at(i % personTypes.size())},
                     {"F_AQJJ", pick(Cases, i)},
                     {"F_AddTime", now},
                     {"F_AddPerson", QStringLiteral("kestrel-admin")},
                     {"F_OperTime", now},
                     {"F_OperPerson", QStringLiteral("kestrel-admin")}};
            localId = TBlankOper::NextBlankId(localId);
            break;
        }
        ++result.rows;
        if (const QString wrong = storedRow(shape, plain, widths, row); !wrong.isEmpty()) {
            result.problems.append(
                {0, shape.table + QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("条:") + wrong});
            continue;
        }
        if (!writer.add(0, row))
            return false;
        if (m_progress && (i + 1) % ProgressEvery == 0)
            m_progress(shape.table + QStringLiteral(":已生成") + QString::number(i + 1) + QStringLiteral("条"));
    }
    if (!writer.flush())
        return false;
    analyse(m_connection, shape.table);
    if (kind != Kind::Local)
        stampUpdateTime(kind);
    return true;
}
