#include "PersonGenerator.h"

#include "Clock.h"
#include "DbSession.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "MainDataModule.h"
#include "SqlDialect.h"
#include "SqliteStatement.h"
#include "SysOper.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVarLengthArray>

#include "PgCopy.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {
constexpr int BatchRows = 20000;
constexpr qint64 DeferredFrom = 100000; // an automatic deferred build: loads this big and more

const QStringList DomesticColumns{"F_PersonId",   "F_Name",       "F_Name_PY",     "F_Sex",         "F_Nation",
                                  "F_BirthDay",   "F_CardType",   "F_CardNum",     "F_Region",      "F_Address",
                                  "F_OrderId",    "F_RegPerson",  "F_RegTime",     "F_RegLinkType", "F_IsUpload",
                                  "F_UploadTime", "F_CompanyNum", "F_TerminalNum", "F_Version",     "F_CollectType"};
const QStringList ForeignColumns{"F_PersonId",    "F_SurName",     "F_EngName",     "F_Sex",       "F_Birthday",
                                 "F_Nationality", "F_CardType",    "F_CardNum",     "F_VisaType",  "F_VisaNum",
                                 "F_StayDate",    "F_VisaOrg",     "F_EnterDate",   "F_EnterPort", "F_OrderId",
                                 "F_RegPerson",   "F_RegTime",     "F_RegLinkType", "F_IsUpload",  "F_UploadTime",
                                 "F_CompanyNum",  "F_TerminalNum", "F_Version"};
const QStringList PhotoColumns{"F_PersonId", "F_PersonType", "F_Photo", "F_FLAG", "F_Time"};

enum Table
{
    Current,
    Old,
    ForeignCurrent,
    ForeignOld,
    Photo,
    TableCount
};
const char* const TableNames[TableCount] = {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson",
                                            "T_PersonPhoto"};

const QStringList& columnsOf(int table)
{
    return table == Photo ? PhotoColumns : table <= Old ? DomesticColumns : ForeignColumns;
}

const QStringList Surnames =
    QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 "
                   "彭 曾 肖 田 董 袁 潘 于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 姚 卢 姜 崔 钟 谭 陆 汪 范 金")
        .split(u' ');
const QStringList GivenChars =
    QStringLiteral("伟 芳 娜 秀 英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 霞 平 刚 桂 华 建 国 "
                   "文 辉 力 玲 斌 宇 浩 凯 鹏 婷 雪 琳 晨 欣 博 宁 航 志 红 春 海 飞 波 雷 亮 成 "
                   "佳 慧 俊 峰 鑫 龙 然 瑞 思 颖 悦 怡 子 梓 轩 睿 泽 晓 东 云 林 光 新 永 兴 德")
        .split(u' ');
const QStringList Streets =
    QStringLiteral("人民路 解放路 中山路 建设路 和平路 胜利路 新华路 文化路 朝阳路 光明路").split(u' ');
const QStringList LatinSurnames = QStringLiteral("SMITH JOHNSON WILLIAMS BROWN JONES MILLER DAVIS GARCIA WILSON MARTIN "
                                                 "MUELLER SCHMIDT DUBOIS ROSSI TANAKA SATO KIM PARK IVANOV NGUYEN")
                                      .split(u' ');
const QStringList LatinNames = QStringLiteral("JOHN MARY JAMES ANNA PETER LINDA DAVID SARAH MICHAEL EMMA PAUL JULIA "
                                              "HANS MARIE YUKI HIRO MIN JI OLGA MINH")
                                   .split(u' ');

// The rows of one batch, as the sink takes them: bound values for SQLite, COPY text for
// PostgreSQL.
// A day's registrations of one terminal and collection type, as T_PersonStat counts them.
struct DayCount
{
    QString terminal;
    QString collectType; // "0" card reader (domestic), "1" typed (foreign)
    QString day;
    qint64 domestic = 0;
    qint64 foreign = 0;
};

struct Batch
{
    QList<QVariantList> rows[TableCount];
    QByteArray text[TableCount];
    QHash<QString, DayCount> counts; // by day, terminal and collection type
    qint64 last = 0;                 // rows made up to here
};

// Puts rows into a batch (on the thread that makes them) and writes a batch inside the
// transaction the caller keeps (on the connection's thread).
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool prepare(QString& error) = 0;
    virtual void add(Batch& batch, int table, QVariantList&& values) const = 0;
    virtual bool write(const Batch& batch, QString& error) = 0;
};

// Bound through the sqlite3 C interface, each INSERT prepared once (the Qt driver's way where
// that interface is not at hand). Not SqlCall: it binds a null text as '', and the rows hold NULLs.
class SqliteSink : public Sink
{
public:
    explicit SqliteSink(QSqlDatabase db) : m_db(db)
    {
        for (int t = 0; t < TableCount; ++t) {
            m_inserts[t] = std::make_unique<QSqlQuery>(db);
            const QStringList& columns = columnsOf(t);
            m_sql[t] = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QLatin1String(TableNames[t]), columns.join(u','),
                                QStringList(columns.size(), QStringLiteral("?")).join(u','));
        }
    }
    bool prepare(QString& error) override
    {
        for (int t = 0; t < TableCount; ++t)
            if (!m_inserts[t]->prepare(m_sql[t])) {
                error = m_inserts[t]->lastError().text();
                return false;
            }
        return true;
    }
    void add(Batch& batch, int table, QVariantList&& values) const override
    {
        batch.rows[table].append(std::move(values));
    }
    bool write(const Batch& batch, QString& error) override
    {
        const QString connection = DbSession::currentName();
        for (int t = 0; t < TableCount; ++t) {
            QSqlQuery& insert = *m_inserts[t];
            for (const QVariantList& values : batch.rows[t]) {
                SqliteStatement::Rows rows;
                QSqlError failure;
                switch (SqliteStatement::exec(connection, m_db, m_sql[t], &values, nullptr, rows, failure)) {
                case NativeRun::Done:
                    continue;
                case NativeRun::Failed:
                    error = failure.text();
                    return false;
                case NativeRun::NotSuited:
                    break;
                }
                for (int i = 0; i < values.size(); ++i)
                    insert.bindValue(i, values[i]);
                if (!insert.exec()) {
                    error = insert.lastError().text();
                    return false;
                }
            }
        }
        return true;
    }

private:
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_inserts[TableCount];
    QString m_sql[TableCount];
};

// COPY … FROM STDIN in text format on the session's own server connection.
class PostgresSink : public Sink
{
public:
    explicit PostgresSink(QSqlDatabase db) : m_db(db) {}
    bool prepare(QString&) override { return true; }
    void add(Batch& batch, int table, QVariantList&& values) const override
    {
        QByteArray& out = batch.text[table];
        for (int i = 0; i < values.size(); ++i) {
            if (i)
                out += '\t';
            if (values[i].typeId() == QMetaType::QByteArray)
                PgCopy::appendBytes(out, values[i].toByteArray());
            else
                PgCopy::appendText(out, values[i].toString());
        }
        out += '\n';
    }
    bool write(const Batch& batch, QString& error) override
    {
        for (int t = 0; t < TableCount; ++t) {
            if (batch.text[t].isEmpty())
                continue;
            const PgCopy::Outcome copied =
                PgCopy::copyIn(m_db, QLatin1String(TableNames[t]), columnsOf(t), batch.text[t]);
            if (!copied.ok) {
                error = copied.error;
                return false;
            }
        }
        return true;
    }

private:
    QSqlDatabase m_db;
};

// Batches from the thread that makes them to the one that writes them; at most two wait.
class BatchQueue
{
public:
    // False once the writer has given up.
    bool push(Batch&& batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || m_batches.size() < 2; });
        if (m_stopped)
            return false;
        m_batches.push_back(std::move(batch));
        m_changed.notify_all();
        return true;
    }
    Batch pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_batches.empty(); });
        Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        return batch;
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    bool m_stopped = false;
};

// Text of a moment as QDateTime::toString() gives it in the end's time zone, by arithmetic:
// the zone's offset is looked up at the start and the last minute of each hour, and minute by
// minute only in an hour where they differ (zones change their offset on whole minutes), instead
// of the C library's time zone look-up, a file check, for every call.
class MomentText
{
public:
    explicit MomentText(const QDateTime& zoneOf) : m_probe(zoneOf) {}

    // yyyyMMddHHmmsszzz
    QString text(qint64 msecs)
    {
        const qint64 hour = floorDivide(msecs, 3600000);
        if (hour != m_hour) {
            m_hour = hour;
            m_hourOffsetMs = offsetAt(hour * 3600000);
            m_uniform = m_hourOffsetMs == offsetAt(hour * 3600000 + 59 * 60000);
            m_minute = std::numeric_limits<qint64>::min();
        }
        qint64 offsetMs = m_hourOffsetMs;
        if (!m_uniform) {
            const qint64 minute = floorDivide(msecs, 60000);
            if (minute != m_minute) {
                m_minute = minute;
                m_minuteOffsetMs = offsetAt(minute * 60000);
            }
            offsetMs = m_minuteOffsetMs;
        }
        const QDateTime wall = QDateTime::fromMSecsSinceEpoch(msecs + offsetMs, Qt::UTC);
        const QDate date = wall.date();
        const QTime time = wall.time();
        QString out(17, Qt::Uninitialized);
        QChar* at = out.data();
        put(at, date.year(), 4);
        put(at, date.month(), 2);
        put(at, date.day(), 2);
        put(at, time.hour(), 2);
        put(at, time.minute(), 2);
        put(at, time.second(), 2);
        put(at, time.msec(), 3);
        return out;
    }
    // yyyyMMdd
    static QString day(const QDate& date)
    {
        QString out(8, Qt::Uninitialized);
        QChar* at = out.data();
        put(at, date.year(), 4);
        put(at, date.month(), 2);
        put(at, date.day(), 2);
        return out;
    }

private:
    static qint64 floorDivide(qint64 value, qint64 by) { return value >= 0 ? value / by : (value - by + 1) / by; }
    qint64 offsetAt(qint64 msecs)
    {
        m_probe.setMSecsSinceEpoch(msecs);
        return qint64(m_probe.offsetFromUtc()) * 1000;
    }
    static void put(QChar*& at, int value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            at[i] = QChar(u'0' + value % 10);
        at += digits;
    }

    QDateTime m_probe;
    qint64 m_hour = std::numeric_limits<qint64>::min();
    qint64 m_hourOffsetMs = 0;
    bool m_uniform = true;
    qint64 m_minute = std::numeric_limits<qint64>::min();
    qint64 m_minuteOffsetMs = 0;
};

bool run(QSqlDatabase db, const QString& sql, QString& error, const QVariantList& values = {})
{
    QSqlQuery query(db);
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql); // statements of the schema, which PostgreSQL does not prepare
    } else if (query.prepare(sql)) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        done = query.exec();
    }
    if (!done)
        error = query.lastError().text();
    return done;
}

// The name-gram text of a view V_*Grams for a column (text, width), made in C++: the view's
// 59 or 79 substr() pieces per name were most of the gram tables' filling.
void nameGramsFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(values[0]));
    const QString name = QString::fromUtf16(text, sqlite3_value_bytes16(values[0]) / 2);
    const QString grams = TPersonGenerator::NameGrams(name, sqlite3_value_int(values[1]));
    sqlite3_result_text16(context, grams.utf16(), int(grams.size() * 2), SQLITE_TRANSIENT);
}

// A load that at least doubles the registration tables builds their secondary indexes (and on
// SQLite fills the trigram tables that insert triggers otherwise keep row by row) from the
// loaded rows at its end: a sorted build per index instead of a random insert per row and
// index. All of it runs in the load's one transaction, so other connections see the tables
// with every index and trigger or not at all.
class DeferredBuild
{
public:
    explicit DeferredBuild(QSqlDatabase db, bool postgres) : m_db(db), m_postgres(postgres) {}

    // Drops the indexes and triggers, remembering how to make them again.
    bool drop(QString& error)
    {
        QSqlQuery catalogue(m_db);
        const QString tables = QStringLiteral("'t_lperson', 't_old_lperson', 't_fperson', 't_old_fperson'");
        const bool listed =
            m_postgres
                ? catalogue.exec(QStringLiteral("SELECT 'index', indexname, tablename, indexdef FROM pg_indexes "
                                                "WHERE schemaname = current_schema() AND tablename IN (%1) "
                                                "AND indexname NOT IN (SELECT conname FROM pg_constraint "
                                                "WHERE connamespace = current_schema()::regnamespace)")
                                     .arg(tables))
                : catalogue.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                "WHERE lower(tbl_name) IN (%1) AND sql IS NOT NULL AND "
                                                "(type = 'index' OR (type = 'trigger' AND name LIKE '%\\_FtsInsert' "
                                                "ESCAPE '\\'))")
                                     .arg(tables));
        if (!listed) {
            error = catalogue.lastError().text();
            return false;
        }
        // An insert trigger writes the new row into its FTS table, from the row itself or from a
        // view of it by rowid (the name grams).
        static const QRegularExpression written(QStringLiteral("INSERT\\s+INTO\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression read(QStringLiteral("\\bFROM\\s+(\\w+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        QStringList drops;
        while (catalogue.next()) {
            const QString type = catalogue.value(0).toString();
            const QString name = catalogue.value(1).toString();
            const QString create = catalogue.value(3).toString();
            drops << QStringLiteral("DROP %1 \"%2\"").arg(type.toUpper(), name);
            m_creates << create;
            if (type == u"trigger") {
                const QRegularExpressionMatch source = read.match(create);
                m_ftsFed << catalogue.value(2).toString();
                m_ftsTables << written.match(create).captured(1);
                m_ftsSources << (source.hasMatch() ? source.captured(1) : catalogue.value(2).toString());
            }
        }
        catalogue.finish();
        for (const QString& table : std::as_const(m_ftsFed)) {
            QSqlQuery last(m_db);
            if (!last.exec(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM ") + table) || !last.next()) {
                error = last.lastError().text();
                return false;
            }
            m_rowidBefore << last.value(0).toLongLong();
        }
        for (const QString& drop : std::as_const(drops))
            if (!run(m_db, drop, error))
                return false;
        return true;
    }

    // Fills the FTS tables with the loaded rows as the triggers would have, builds the
    // indexes and makes the triggers again.
    bool rebuild(QString& error)
    {
        sqlite3* handle = m_postgres ? nullptr : SqliteStatement::handleOf(m_db);
        // The transaction's changed pages go to the write-ahead log after the rows and after each
        // step, staying in the cache unchanged. A cache left full of changed pages keeps only a
        // tenth of itself for what is read, so every index build read its table back from the log,
        // each page a look-up in the log's index that grows with the load; a clean cache keeps the
        // table between its index builds.
        const auto flushed = [handle, &error] {
            const int rc = handle ? sqlite3_db_cacheflush(handle) : SQLITE_OK;
            if (rc != SQLITE_OK)
                error = QString::fromUtf8(sqlite3_errstr(rc));
            return rc == SQLITE_OK;
        };
        // Each step's time goes to the log: the build is most of a large load's time.
        QElapsedTimer step;
        step.start();
        const auto timed = [&step, &flushed](const QString& what) {
            if (!flushed())
                return false;
            TFileOper::WriteLog(QStringLiteral("persons generate: %1 ms %2").arg(step.restart()).arg(what));
            return true;
        };
        if (handle && !timed(QStringLiteral("rows' pages written")))
            return false;
        const bool gramFunction =
            handle && sqlite3_create_function_v2(handle, GramFunction, 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                                 nameGramsFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
        const auto dropped = qScopeGuard([&] {
            if (gramFunction)
                sqlite3_create_function_v2(handle, GramFunction, 2, SQLITE_UTF16, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
        });
        for (int i = 0; i < m_ftsFed.size(); ++i) {
            const QString& trigram = m_ftsTables[i];
            QSqlQuery info(m_db);
            if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(trigram))) {
                error = info.lastError().text();
                return false;
            }
            QStringList columns;
            while (info.next())
                columns << info.value(1).toString();
            info.finish();
            QString source = m_ftsSources[i];
            QStringList values = columns;
            if (gramFunction && source != m_ftsFed[i]) {
                if (!gramsFromTable(source, columns, values, error)) {
                    if (!error.isEmpty())
                        return false;
                    values = columns;
                } else if (values != columns) {
                    source = m_ftsFed[i];
                }
            }
            if (!run(
                    m_db,
                    QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %3 FROM %4 WHERE rowid > ? ORDER BY rowid")
                        .arg(trigram, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), source),
                    error, {m_rowidBefore[i]}))
                return false;
            if (!timed(QStringLiteral("fill ") + trigram))
                return false;
        }
        if (m_postgres && !run(m_db, QStringLiteral("SET LOCAL maintenance_work_mem = '512MB'"), error))
            return false;
        for (const QString& create : std::as_const(m_creates)) {
            if (!run(m_db, create, error) || !timed(create.left(create.indexOf(u'(')).simplified()))
                return false;
        }
        return true;
    }

private:
    static constexpr const char* GramFunction = "kestrel_name_grams";

    // The values of a gram view's columns from its registration table instead: the function over
    // the column, as wide as the view's pieces reach. False (error empty) where the view is not
    // made of such pieces.
    bool gramsFromTable(const QString& view, const QStringList& columns, QStringList& values, QString& error) const
    {
        QSqlQuery definition(m_db);
        definition.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?"));
        definition.addBindValue(view);
        if (!definition.exec()) {
            error = definition.lastError().text();
            return false;
        }
        if (!definition.next())
            return false;
        const QString sql = definition.value(0).toString();
        static const QRegularExpression piece(QStringLiteral("substr\\(\\s*(\\w+)\\s*,\\s*(\\d+)\\s*,\\s*1\\s*\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
        QHash<QString, int> widths;
        for (auto match = piece.globalMatch(sql); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            int& width = widths[found.captured(1).toLower()];
            width = std::max(width, found.captured(2).toInt());
        }
        values.clear();
        for (const QString& column : columns) {
            const int width = widths.value(column.toLower());
            values << (width > 0 ? QStringLiteral("%1(%2, %3)").arg(QLatin1String(GramFunction), column).arg(width)
                                 : column);
        }
        return true;
    }

    QSqlDatabase m_db;
    bool m_postgres;
    QStringList m_creates;
    // Per insert trigger: its registration table, the FTS table it writes and what it reads.
    QStringList m_ftsFed;
    QStringList m_ftsTables;
    QStringList m_ftsSources;
    QList<qint64> m_rowidBefore;
};

// Rows already in the registration tables, counted up to limit.
bool rowsOnFile(QSqlDatabase db, qint64 limit, qint64& rows, QString& error)
{
    rows = 0;
    for (int t = 0; t < Photo; ++t) {
        QSqlQuery count(db);
        if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 LIMIT %2) R")
                            .arg(QLatin1String(TableNames[t]))
                            .arg(limit)) ||
            !count.next()) {
            error = count.lastError().text();
            return false;
        }
        rows += count.value(0).toLongLong();
    }
    return true;
}

struct Codes
{
    QStringList regions; // county-level codes with their names
    QHash<QString, QString> regionNames;
    QStringList nationalities;
    QStringList nations;
};

bool loadCodes(Codes& codes, QString& error)
{
    SqlCall regions;
    if (!regions.exec(QStringLiteral("SELECT F_CODE, F_NAME FROM T_REGION"), QVariantList{})) {
        error = regions.errorText();
        return false;
    }
    while (regions.next()) {
        const QString code = regions.text(0).trimmed();
        codes.regionNames.insert(code, regions.text(1).trimmed());
        if (code.size() == 6 && !code.endsWith(QStringLiteral("00")))
            codes.regions << code;
    }
    SqlCall list;
    if (!list.exec(QStringLiteral("SELECT F_CODETYPE, F_CODE FROM T_CODE WHERE F_CODETYPE IN ('002', '003')"),
                   QVariantList{})) {
        error = list.errorText();
        return false;
    }
    while (list.next())
        (list.text(0) == u"002" ? codes.nations : codes.nationalities) << list.text(1).trimmed();
    if (codes.regions.isEmpty() || codes.nationalities.isEmpty() || codes.nations.isEmpty()) {
        error = QStringLiteral("地区或代码表为空");
        return false;
    }
    return true;
}

QString initials(const QString& name)
{
    static QHash<QChar, QString> cache;
    QString out;
    for (const QChar c : name) {
        auto found = cache.constFind(c);
        if (found == cache.constEnd())
            found = cache.insert(c, TSysOper::GetStrPy(QString(c)).toUpper());
        out += *found;
    }
    return out;
}
} // namespace

QString TPersonGenerator::NameGrams(const QString& name, int width)
{
    if (name.isNull())
        return {};
    // Where each of the first width + 1 characters starts (a character outside the basic plane
    // takes two UTF-16 units), and where the last of them ends.
    QVarLengthArray<qsizetype, 48> at;
    for (qsizetype i = 0; i < name.size() && at.size() <= width;) {
        at.append(i);
        i += name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate() ? 2 : 1;
        if (i == name.size() || at.size() > width)
            at.append(i);
    }
    const qsizetype count = at.isEmpty() ? 0 : at.size() - 1;
    const QStringView text(name);
    QString out;
    out.reserve(name.size() * 4);
    for (qsizetype c = 0; c < std::min<qsizetype>(count, width); ++c) {
        if (c)
            out += u' ';
        out += text.mid(at[c], at[c + 1] - at[c]);
        if (c + 1 < width) {
            out += u' ';
            out += text.mid(at[c], at[std::min(c + 2, count)] - at[c]);
        }
    }
    // The pieces past the name are empty: only their separators would follow, and are trimmed.
    qsizetype end = out.size();
    while (end > 0 && out[end - 1] == u' ')
        --end;
    out.truncate(end);
    return out;
}

QByteArray TPersonGenerator::CardPhoto()
{
    QImage image(102, 126, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 102, 126);
    shade.setColorAt(0, QColor(200, 220, 240));
    shade.setColorAt(1, QColor(90, 110, 150));
    painter.fillRect(image.rect(), shade);
    painter.setBrush(QColor(60, 60, 70));
    painter.drawEllipse(QPoint(51, 48), 24, 30);
    painter.drawRoundedRect(QRect(16, 86, 70, 50), 20, 20);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

bool TPersonGenerator::CheckDensity(const Options& options, QString& error)
{
    const double perSecond =
        double(options.Count) / (double(std::max(1, options.Days)) * 86400.0 * std::max(1, options.Terminals));
    if (options.Count < 0 || options.Days < 1 || options.Terminals < 1 || perSecond > 90) {
        error = QStringLiteral("每个终端每秒最多99条登记:请增加天数或终端数");
        return false;
    }
    return true;
}

// The highest number of a generated terminal ("GEN0000000007" → 7) already on file: a further
// run numbers its terminals after it, so its identifiers never meet those of an earlier run.
static bool generatedTerminals(int& highest, QString& error)
{
    QStringList arms;
    for (const char* table : {"T_LPerson", "T_Old_LPerson", "T_FPerson", "T_Old_FPerson"})
        arms << QStringLiteral("SELECT MAX(F_TerminalNum) AS T FROM ") + QLatin1String(table) +
                    QStringLiteral(" WHERE F_TerminalNum >= ? AND F_TerminalNum < ?");
    QVariantList values;
    for (int i = 0; i < arms.size(); ++i)
        values << QStringLiteral("GEN") << QStringLiteral("GEO");
    SqlCall call;
    if (!call.exec(QStringLiteral("SELECT MAX(T) FROM (") + arms.join(QStringLiteral(" UNION ALL ")) +
                       QStringLiteral(") M"),
                   values)) {
        error = call.errorText();
        return false;
    }
    highest = call.next() ? call.text(0).mid(3).toInt() : 0;
    return true;
}

bool TPersonGenerator::Generate(const Options& options, QString& error, const Progress& progress)
{
    if (!CheckDensity(options, error))
        return false;
    int terminalsBefore = 0;
    if (!generatedTerminals(terminalsBefore, error))
        return false;
    Codes codes;
    if (!loadCodes(codes, error))
        return false;
    QSqlDatabase db = DbSession::connection(DbSession::currentName());
    const bool postgres = DbSession::dialect().driver() == u"QPSQL";
    std::unique_ptr<Sink> sink;
    if (postgres)
        sink = std::make_unique<PostgresSink>(db);
    else
        sink = std::make_unique<SqliteSink>(db);
    if (!sink->prepare(error))
        return false;
    bool deferred = options.Build == Indexes::Deferred;
    if (options.Build == Indexes::Auto && options.Count >= DeferredFrom) {
        qint64 onFile = 0;
        if (!rowsOnFile(db, options.Count, onFile, error))
            return false;
        deferred = onFile < options.Count;
    }
    // A deferred build scans each registration table once per index and reads the FTS tables'
    // segments back while merging them: a table that does not stay in the cache is read from the
    // load's own write-ahead log, page by page, each a look-up in its index that grows with the
    // log (10 000 000 rows: some 25 000 pages a second, a core busy with little else). About
    // 400 bytes a row keeps the two large tables in, from 1 GB up to 4 GB.
    const int cacheMiB = deferred ? int(std::clamp<qint64>(options.Count * 400 / (1024 * 1024), 1024, 4096)) : 256;
    const BulkCache cache(db, {cacheMiB, deferred});
    const auto begin = [&] {
        if (db.transaction())
            return true;
        error = db.lastError().text();
        return false;
    };
    const auto abandon = [&] {
        db.rollback();
        return false;
    };
    const auto commit = [&] {
        if (db.commit())
            return true;
        error = db.lastError().text();
        return abandon();
    };
    DeferredBuild build(db, postgres);
    if (deferred && (!begin() || !build.drop(error)))
        return abandon();

    // The rows are made on a thread of their own while this one writes the batch before.
    const QDateTime end = options.End.isValid() ? options.End : Clock::now();
    BatchQueue queue;
    std::thread maker([&options, &codes, &queue, &out = std::as_const(*sink), end, terminalsBefore] {
        QRandomGenerator random(options.Seed);
        const QByteArray photo = options.PhotoPercent > 0 ? CardPhoto() : QByteArray();
        MomentText moments(end);
        MomentText uploads(end); // up to two hours later: a cache of its own
        const qint64 endMs = end.toMSecsSinceEpoch();
        const qint64 spanMs = qint64(options.Days) * 86400 * 1000;
        const qint64 startMs = endMs - spanMs;
        QStringList terminals;
        for (int t = 0; t < options.Terminals; ++t)
            terminals << QStringLiteral("GEN%1").arg(terminalsBefore + t + 1, 10, 10, QChar(u'0'));
        QList<QPair<QString, int>> lastSecond(options.Terminals); // (second, serial) per terminal
        const QString version = QStringLiteral(KESTREL_VERSION);
        const QString zero = QStringLiteral("0"), one = QStringLiteral("1"), two = QStringLiteral("2");
        const QString operatorName = QStringLiteral("演示操作员"), company = QStringLiteral("000000");
        const QDate firstBirth(1950, 1, 1);
        for (qint64 first = 0; first < options.Count; first += BatchRows) {
            Batch batch;
            batch.last = std::min(options.Count, first + BatchRows);
            for (qint64 i = first; i < batch.last; ++i) {
                const qint64 at = startMs + (options.Count > 1 ? spanMs * i / options.Count : 0);
                const int terminalIndex = int(i % options.Terminals);
                const QString& terminal = terminals.at(terminalIndex);
                const QString orderId = moments.text(at);
                const QString second = orderId.left(14);
                auto& [lastSecondText, serial] = lastSecond[terminalIndex];
                serial = lastSecondText == second ? serial + 1 : 1;
                lastSecondText = second;
                const bool foreign = int(random.bounded(100)) < options.ForeignPercent;
                const bool history = int(random.bounded(100)) < options.HistoryPercent;
                QString personId = terminal + second + (foreign ? u'F' : u'L');
                if (serial < 10)
                    personId += u'0';
                personId += QString::number(serial);
                const QString regTime = orderId.left(12);
                DayCount& counted = batch.counts[regTime.left(8) + (foreign ? one : zero) + terminal];
                if (counted.day.isEmpty())
                    counted = {terminal, foreign ? one : zero, regTime.left(8)};
                ++(foreign ? counted.foreign : counted.domestic);
                // Uploaded a while after the registration, but never after the end ("now").
                const QString uploadTime =
                    history ? uploads.text(std::min(at + 60000 * qint64(1 + random.bounded(120)), endMs)).left(12)
                            : QString();
                const QString birthText = MomentText::day(firstBirth.addDays(random.bounded(20000)));
                const int sequence = int(random.bounded(1000));
                const QString& sex = sequence % 2 ? one : two;
                // The registration's own columns, alike for both kinds.
                const auto registered = [&] {
                    return QVariantList{orderId,    operatorName, regTime,  QString(), history ? one : zero,
                                        uploadTime, company,      terminal, version};
                };
                if (!foreign) {
                    const QString& region = codes.regions[int(random.bounded(int(codes.regions.size())))];
                    QString first17 = region + birthText;
                    first17 += QChar(u'0' + sequence / 100);
                    first17 += QChar(u'0' + sequence / 10 % 10);
                    first17 += QChar(u'0' + sequence % 10);
                    QString name = Surnames[int(random.bounded(int(Surnames.size())))];
                    for (int c = 0, given = 1 + int(random.bounded(2)); c < given; ++c)
                        name += GivenChars[int(random.bounded(int(GivenChars.size())))];
                    const QString nation = random.bounded(10)
                                               ? QStringLiteral("01")
                                               : codes.nations[int(random.bounded(int(codes.nations.size())))];
                    const QString address = codes.regionNames.value(region) +
                                            Streets[int(random.bounded(int(Streets.size())))] +
                                            QString::number(1 + random.bounded(300)) + QStringLiteral("号");
                    const QString pinyin = initials(name);
                    QVariantList values{personId,
                                        name,
                                        pinyin,
                                        sex,
                                        nation,
                                        birthText,
                                        QStringLiteral("11"),
                                        first17 + TIDCardCheck::CheckCharOf(first17),
                                        region,
                                        address};
                    values << registered() << zero;
                    out.add(batch, history ? Old : Current, std::move(values));
                } else {
                    QVariantList values{personId,
                                        LatinSurnames[int(random.bounded(int(LatinSurnames.size())))],
                                        LatinNames[int(random.bounded(int(LatinNames.size())))],
                                        sex,
                                        birthText,
                                        codes.nationalities[int(random.bounded(int(codes.nationalities.size())))],
                                        QStringLiteral("41"),
                                        QStringLiteral("E%1").arg(random.bounded(100000000), 8, 10, QChar(u'0')),
                                        QString(),
                                        QString(),
                                        QString(),
                                        QString(),
                                        QString(),
                                        QString()};
                    values << registered();
                    out.add(batch, history ? ForeignOld : ForeignCurrent, std::move(values));
                }
                if (!photo.isEmpty() && int(random.bounded(100)) < options.PhotoPercent)
                    out.add(batch, Photo,
                            {personId, foreign ? QStringLiteral("F") : QStringLiteral("L"), photo, zero, regTime});
            }
            if (!queue.push(std::move(batch)))
                return;
        }
    });
    // Ends the maker, also when the writing stops early.
    const auto joined = qScopeGuard([&] {
        queue.stop();
        maker.join();
    });

    for (qint64 written = 0; written < options.Count;) {
        if (!deferred && !begin())
            return false;
        const Batch batch = queue.pop();
        if (!sink->write(batch, error))
            return abandon();
        // The daily counts go with their rows, as a registration's count does.
        for (const DayCount& counted : batch.counts) {
            SqlCall call;
            if (!TDM_Main::AddPersonStat(call, counted.terminal, counted.collectType, counted.day, counted.domestic,
                                         counted.foreign)) {
                error = call.errorText();
                return abandon();
            }
        }
        if (!deferred && !commit())
            return false;
        written = batch.last;
        if (progress)
            progress(written);
    }
    if (!deferred)
        return true;
    TFileOper::WriteLog(QStringLiteral("persons generate: %1 rows written").arg(options.Count));
    if (!build.rebuild(error))
        return abandon();
    QElapsedTimer committing;
    committing.start();
    if (!commit())
        return false;
    TFileOper::WriteLog(QStringLiteral("persons generate: %1 ms commit").arg(committing.elapsed()));
    return true;
}
