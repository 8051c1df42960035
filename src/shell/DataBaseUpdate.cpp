/*
 * Brings an existing database up to the structure the schema file gives a new one, on the calling
 * thread's session. Func_UpdateDataBase reads the version kept in configuration item C9999. At "0"
 * it runs UpdateV0ToV1 and records CurrentVersion. At CurrentVersion it runs the repeatable steps:
 * widening a column, adding counting tables with their triggers, unique keys, missing tables,
 * columns and indexes, and dropping replaced indexes. Each step first checks what is already
 * there, takes its statements from the schema text through SchemaInstaller, and logs its outcome.
 * Most failures are only logged, and the next step still runs. PostgreSQL (driver QPSQL) and
 * SQLite differ only in how the catalog is read and in what the schema holds.
 */
#include "DataBaseUpdate.h"

#include "ConfigDataModule.h"
#include "DbSession.h"
#include "FileOper.h"
#include "SqlDialect.h"

#include <QRegularExpression>
#include <QSet>
#include <QSql>
#include <QSqlDatabase>

namespace {
// The configuration item holding the database version; an empty value counts as version "0".
const QString VersionItem = QStringLiteral("C9999");
const QString BkryTable = QStringLiteral("T_BKRY_JBXX");
const QString AlarmBkryTable = QStringLiteral("T_AlarmBKRY");
const QString ZdryColumn = QStringLiteral("F_ZDRYLX");
const QString IdColumn = QStringLiteral("F_ID");

// varchar(40) gives "VARCHAR(40)".
QString varchar(int width)
{
    return QStringLiteral("VARCHAR(") + QString::number(width) + QLatin1Char(')');
}

// The schema's views and functions that the statements read and that are not among them, to run
// first. Their statements change nothing where they are (IF NOT EXISTS, OR REPLACE).
QStringList helpersOf(const QString& schema, const QStringList& statements)
{
    // Captures the name from "CREATE VIEW IF NOT EXISTS name" or "CREATE OR REPLACE FUNCTION name"
    // at the start of any line of a statement.
    static const QRegularExpression helper(
        QStringLiteral("^\\s*CREATE\\s+(?:VIEW\\s+IF\\s+NOT\\s+EXISTS|OR\\s+REPLACE\\s+FUNCTION)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QString joined = statements.join(QLatin1Char('\n'));
    QStringList helpers;
    for (const QString& statement : SchemaInstaller::splitScript(schema)) {
        const QRegularExpressionMatch created = helper.match(statement);
        // A statement already in the list is not returned again, so it never runs twice.
        if (!created.hasMatch() || statements.contains(statement))
            continue;
        // Matched as a whole word: a helper FN_Count is picked only when "FN_Count" itself
        // appears, not inside FN_CountAll.
        const QRegularExpression named(QStringLiteral("\\b") + created.captured(1) + QStringLiteral("\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
        if (named.match(joined).hasMatch())
            helpers << statement;
    }
    return helpers;
}

int columnIndex(const QSqlRecord& record, const QString& column)
{
    // Names are compared trimmed and upper-cased; -1 means the record has no such column.
    const QString wanted = column.trimmed().toUpper();
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).trimmed().toUpper() == wanted)
            return i;
    return -1;
}
} // namespace

bool TDataBaseUpdate::Func_UpdateDataBase()
{
    const QString failed = QStringLiteral("升级数据库版本失败,TDataBaseUpdate->Func_UpdateDataBase中错误:");
    if (!DM_Config) {
        TFileOper::WriteLog(failed + QStringLiteral("配置模块未创建"));
        return false;
    }
    bool read = false;
    // The read flag tells an unreadable item apart from an item that is merely empty.
    QString version = DM_Config->GetLocalConfig(VersionItem, &read).trimmed();
    if (!read) {
        TFileOper::WriteLog(failed + QStringLiteral("无法读取配置项") + VersionItem);
        return false;
    }
    if (version.isEmpty())
        version = QStringLiteral("0");
    // When UpdateV0ToV1 fails, version stays "0" and the check below returns false with no further
    // step. Example: "0", conversion true, version stored, then the repeatable steps run.
    if (version == QLatin1String("0") && UpdateV0ToV1()) {
        // A version that did not stick would let the next start believe the step never ran.
        if (!UpdateVersion(CurrentVersion))
            return false;
        version = CurrentVersion;
    }
    // Any version other than CurrentVersion stops here, before the repeatable steps.
    if (version != CurrentVersion)
        return false;
    // Results of these steps are not checked: failures are logged and the method still returns
    // true. Indexes are added before retired ones are dropped, so a replacement exists before its
    // predecessor goes.
    widenUserPass();
    addListCounts();
    addNotUploadCounts();
    addPersonCounts();
    addUniqueKey(QStringLiteral("T_LKRY_JBXX"), {QStringLiteral("F_CardNum")});
    addUniqueKey(QStringLiteral("T_GATEWAY_CONFIG"), {QStringLiteral("F_CLIENTID"), QStringLiteral("F_PARTTIME")});
    addMissingTables();
    addMissingColumns();
    addMissingIndexes();
    dropRetiredIndexes();
    return true;
}

bool TDataBaseUpdate::hasUniqueKey(const QString& table, const QStringList& columns, bool& has)
{
    has = false;
    // Example: F_CLIENTID, F_PARTTIME become "f_clientid, f_parttime", compared with each unique
    // index's column list. False means only that the catalog could not be read.
    const QString wanted = columns.join(QStringLiteral(", ")).toLower();
    SqlCall call;
    if (DbSession::dialect().driver() == QLatin1String("QPSQL")) {
        // PostgreSQL stores unquoted names in lower case, hence the lowered table. The key counts
        // as present when the index definition ends in "(f_clientid, f_parttime)".
        if (!call.exec(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() AND "
                                      "tablename = ? AND indexdef LIKE 'CREATE UNIQUE INDEX %'"),
                       {table.toLower()}))
            return false;
        while (call.next())
            has = has || call.text(0).toLower().endsWith(QLatin1Char('(') + wanted + QLatin1Char(')'));
        return true;
    }
    // On SQLite each unique index's column names are joined with ", " and compared whole.
    if (!call.exec(QStringLiteral("SELECT l.name, GROUP_CONCAT(i.name, ', ') FROM pragma_index_list(?) l, "
                                  "pragma_index_info(l.name) i WHERE l.\"unique\" = 1 GROUP BY l.name"),
                   {table}))
        return false;
    while (call.next())
        has = has || call.text(1).toLower() == wanted;
    return true;
}

bool TDataBaseUpdate::addUniqueKey(const QString& table, const QStringList& columns)
{
    const QString failed = QStringLiteral("为") + table + QStringLiteral("建立唯一约束(") +
                           columns.join(QLatin1Char(',')) + QStringLiteral(")失败:");
    bool has = false;
    if (!hasUniqueKey(table, columns, has)) {
        TFileOper::WriteLog(failed + QStringLiteral("无法读取索引"));
        return false;
    }
    // An existing key ends the step without touching the rows.
    if (has)
        return true;
    // A database from before the key may hold the same value twice: those rows are named for
    // the operator to settle, and the key waits for a later start.
    const QString joined = columns.join(QLatin1Char(','));
    SqlCall call;
    // Example for T_LKRY_JBXX: SELECT F_CardNum, COUNT(*) … WHERE F_CardNum IS NOT NULL GROUP BY
    // F_CardNum HAVING COUNT(*) > 1 … LIMIT 20. Rows with a NULL in any key column are left out,
    // as a unique index accepts repeated NULLs.
    if (!call.exec(QStringLiteral("SELECT ") + joined + QStringLiteral(", COUNT(*) FROM ") + table +
                       QStringLiteral(" WHERE ") + columns.join(QStringLiteral(" IS NOT NULL AND ")) +
                       QStringLiteral(" IS NOT NULL GROUP BY ") + joined +
                       QStringLiteral(" HAVING COUNT(*) > 1 ORDER BY ") + joined + QStringLiteral(" LIMIT 20"),
                   QVariantList{})) {
        call.logFailure(failed);
        return false;
    }
    QStringList repeated;
    while (call.next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i)
            values << call.text(i);
        // Each entry reads "value/value(n条)"; the count is the column after the key columns.
        repeated << values.join(QLatin1Char('/')) + QStringLiteral("(") + call.text(int(columns.size())) +
                        QStringLiteral("条)");
    }
    if (!repeated.isEmpty()) {
        TFileOper::WriteLog(failed + QStringLiteral("以下值重复,请先处理:") + repeated.join(QStringLiteral(", ")));
        return false;
    }
    // Example: T_GATEWAY_CONFIG with F_CLIENTID, F_PARTTIME gives
    // UX_T_GATEWAY_CONFIG_CLIENTID_PARTTIME, since every "F_" is removed.
    const QString sql = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS UX_") + table + QLatin1Char('_') +
                        columns.join(QLatin1Char('_')).remove(QStringLiteral("F_")) + QStringLiteral(" ON ") + table +
                        QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!ExecuteConfigInfo(sql))
        return false;
    TFileOper::WriteLog(QStringLiteral("为") + table + QStringLiteral("建立唯一约束(") + joined +
                        QStringLiteral(")成功"));
    return true;
}

bool TDataBaseUpdate::addListCounts()
{
    // T_BKRY_JBXX is counted per F_ZDRYLXDM, with NULL counted as the category ''; the other two
    // lists are counted whole.
    return addKeptCounts(QStringLiteral("比对库条数表"), QStringLiteral("T_ListCount"),
                         QStringLiteral("T_ZTRY_JBXX, T_BKRY_JBXX, T_LKRY_JBXX"),
                         {QStringLiteral("INSERT INTO T_ListCount (F_ListName, F_Category, F_Count) "
                                         "SELECT 'T_ZTRY_JBXX', '', COUNT(*) FROM T_ZTRY_JBXX"),
                          QStringLiteral("INSERT INTO T_ListCount (F_ListName, F_Category, F_Count) "
                                         "SELECT 'T_BKRY_JBXX', COALESCE(F_ZDRYLXDM, ''), COUNT(*) FROM T_BKRY_JBXX "
                                         "GROUP BY COALESCE(F_ZDRYLXDM, '')"),
                          QStringLiteral("INSERT INTO T_ListCount (F_ListName, F_Category, F_Count) "
                                         "SELECT 'T_LKRY_JBXX', '', COUNT(*) FROM T_LKRY_JBXX")});
}

bool TDataBaseUpdate::addNotUploadCounts()
{
    // The condition of the partial indexes IX_T_LPerson_NotUploaded / IX_T_FPerson_NotUploaded.
    return addKeptCounts(
        QStringLiteral("未上传条数表"), QStringLiteral("T_NotUploadCount"), QStringLiteral("T_LPerson, T_FPerson"),
        {QStringLiteral("INSERT INTO T_NotUploadCount (F_TableName, F_Count) "
                        "SELECT 'T_LPerson', COUNT(F_PersonId) FROM T_LPerson WHERE F_IsUpload <> '1'"),
         QStringLiteral("INSERT INTO T_NotUploadCount (F_TableName, F_Count) "
                        "SELECT 'T_FPerson', COUNT(F_PersonId) FROM T_FPerson WHERE F_IsUpload <> '1'")});
}

bool TDataBaseUpdate::addPersonCounts()
{
    // Each table gets one fill statement, e.g. "INSERT … SELECT 'T_LPerson', COUNT(*) FROM
    // T_LPerson", as %1 appears twice.
    const QStringList tables = {QStringLiteral("T_LPerson"), QStringLiteral("T_Old_LPerson"),
                                QStringLiteral("T_FPerson"), QStringLiteral("T_Old_FPerson")};
    QStringList fill;
    for (const QString& table : tables)
        fill << QStringLiteral("INSERT INTO T_PersonCount (F_TableName, F_Count) SELECT '%1', COUNT(*) FROM %1")
                    .arg(table);
    return addKeptCounts(QStringLiteral("登记条数表"), QStringLiteral("T_PersonCount"),
                         tables.join(QStringLiteral(", ")), fill);
}

bool TDataBaseUpdate::addKeptCounts(const QString& title, const QString& table, const QString& counted,
                                    const QStringList& fill)
{
    const QString failed = QStringLiteral("创建") + title + table + QStringLiteral("失败:");
    QSqlRecord record;
    QString error;
    // A table that can already be read exists and is left as it is; only a missing one is created
    // and filled.
    if (readColumns(table, record, error))
        return true;
    // The table and its triggers (FN_/TRG_ of the table's name without "T_") as a new database has them.
    const QString schema = SchemaInstaller::schemaText(DbSession::dialect().schemaFile(), error);
    if (schema.isEmpty()) {
        TFileOper::WriteLog(failed + error);
        return false;
    }
    // "T_PersonCount" gives the marker "PersonCount". Every schema statement containing that text
    // is taken: the table, its functions and its triggers.
    const QString marker = table.mid(2);
    QStringList statements;
    for (const QString& statement : SchemaInstaller::splitScript(schema)) {
        if (statement.contains(marker))
            statements << statement;
    }
    // Counted under a lock in the transaction that adds the triggers, so no change of the
    // counted tables is counted twice or missed.
    if (DbSession::dialect().driver() == QLatin1String("QPSQL"))
        statements << QStringLiteral("LOCK TABLE ") + counted + QStringLiteral(" IN SHARE MODE");
    // The order is: create the table and triggers, lock, empty, then fill. The counts are
    // therefore taken after the triggers exist.
    statements << QStringLiteral("DELETE FROM ") + table << fill;
    DbTransaction transaction;
    // Returning before commit leaves nothing of this step committed.
    if (!transaction.isActive()) {
        TFileOper::WriteLog(failed + transaction.errorText());
        return false;
    }
    for (const QString& statement : std::as_const(statements)) {
        SqlCall call;
        if (!call.exec(statement)) {
            call.logFailure(failed + statement + QLatin1Char(':'));
            return false;
        }
    }
    if (!transaction.commit()) {
        TFileOper::WriteLog(failed + transaction.errorText());
        return false;
    }
    TFileOper::WriteLog(QStringLiteral("创建") + title + table + QStringLiteral("成功"));
    return true;
}

QStringList TDataBaseUpdate::AddedTables()
{
    // Compared with the connection's tables by addMissingTables; RebuildTrigramTables recreates
    // the FTS_ entries.
    return {QStringLiteral("T_OnlineCheck"),        QStringLiteral("FTS_LPerson"),
            QStringLiteral("FTS_Old_LPerson"),      QStringLiteral("FTS_FPerson"),
            QStringLiteral("FTS_Old_FPerson"),      QStringLiteral("FTS_LPersonGrams"),
            QStringLiteral("FTS_Old_LPersonGrams"), QStringLiteral("FTS_FPersonGrams"),
            QStringLiteral("FTS_Old_FPersonGrams")};
}

QStringList TDataBaseUpdate::AddedIndexes()
{
    // (person, type): whether a registration has an alarm of a list, for the hindsight comparison.
    return {QStringLiteral("IX_T_AlarmInfo_AlarmType_AlarmTime_AlarmId"),
            QStringLiteral("IX_T_AlarmGWRY_AlarmType_AlarmTime_AlarmId"),
            QStringLiteral("IX_T_AlarmInfo_PersonId_AlarmType"),
            // (region or nationality, time): a person list of one region pages in time order
            // without sorting every registration of the region.
            QStringLiteral("IX_T_LPerson_Region_RegTime_PersonId"),
            QStringLiteral("IX_T_Old_LPerson_Region_RegTime_PersonId"),
            QStringLiteral("IX_T_FPerson_Nationality_RegTime_PersonId"),
            QStringLiteral("IX_T_Old_FPerson_Nationality_RegTime_PersonId"),
            // (first one or two pinyin initials, time): the same for a list of initials.
            QStringLiteral("IX_T_LPerson_Name_PY1_RegTime_PersonId"),
            QStringLiteral("IX_T_Old_LPerson_Name_PY1_RegTime_PersonId"),
            QStringLiteral("IX_T_LPerson_Name_PY2_RegTime_PersonId"),
            QStringLiteral("IX_T_Old_LPerson_Name_PY2_RegTime_PersonId"),
            // Single characters and pairs of the names (PostgreSQL; SQLite has FTS_*Grams tables).
            QStringLiteral("IX_T_LPerson_Name_Grams"), QStringLiteral("IX_T_Old_LPerson_Name_Grams"),
            QStringLiteral("IX_T_FPerson_SurName_Grams"), QStringLiteral("IX_T_FPerson_EngName_Grams"),
            QStringLiteral("IX_T_Old_FPerson_SurName_Grams"), QStringLiteral("IX_T_Old_FPerson_EngName_Grams")};
}

QList<QStringList> TDataBaseUpdate::RetiredIndexes()
{
    // Pairs of {retired index, its replacement}; the first is dropped only when both exist.
    return {{QStringLiteral("IX_T_LPerson_Region"), QStringLiteral("IX_T_LPerson_Region_RegTime_PersonId")},
            {QStringLiteral("IX_T_Old_LPerson_Region"), QStringLiteral("IX_T_Old_LPerson_Region_RegTime_PersonId")},
            {QStringLiteral("IX_T_FPerson_Nationality"), QStringLiteral("IX_T_FPerson_Nationality_RegTime_PersonId")},
            {QStringLiteral("IX_T_Old_FPerson_Nationality"),
             QStringLiteral("IX_T_Old_FPerson_Nationality_RegTime_PersonId")},
            // PostgreSQL's pattern indexes for a LIKE prefix of the initials, compared by substr now.
            {QStringLiteral("IX_T_LPerson_Name_PY_Prefix"), QStringLiteral("IX_T_LPerson_Name_PY2_RegTime_PersonId")},
            {QStringLiteral("IX_T_Old_LPerson_Name_PY_Prefix"),
             QStringLiteral("IX_T_Old_LPerson_Name_PY2_RegTime_PersonId")}};
}

void TDataBaseUpdate::dropRetiredIndexes()
{
    const QString failed = QStringLiteral("删除索引失败:");
    QSet<QString> present;
    {
        SqlCall call;
        // One catalog read. Names are lower-cased so that the lookups below ignore case.
        if (!call.exec(DbSession::dialect().driver() == QLatin1String("QPSQL")
                           ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()")
                           : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"))) {
            call.logFailure(failed);
            return;
        }
        while (call.next())
            present.insert(call.text(0).toLower());
    }
    for (const QStringList& retired : RetiredIndexes()) {
        // Example: IX_T_LPerson_Region is dropped only when IX_T_LPerson_Region_RegTime_PersonId
        // exists, so a failed creation keeps the old index.
        if (!present.contains(retired[0].toLower()) || !present.contains(retired[1].toLower()))
            continue;
        SqlCall drop;
        // A failed drop is logged, and the remaining pairs are still tried.
        if (!drop.exec(QStringLiteral("DROP INDEX ") + retired[0]))
            drop.logFailure(failed + retired[0] + QLatin1Char(':'));
    }
}

void TDataBaseUpdate::addMissingIndexes()
{
    QString error;
    const QString schema = SchemaInstaller::schemaText(DbSession::dialect().schemaFile(), error);
    if (schema.isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("建立索引失败:") + error);
        return;
    }
    // PostgreSQL has no statistics of an expression index (the name grams) until its table is
    // analysed, which a table that hardly changes is not for long: a table that got an index
    // is analysed at once.
    const bool postgres = DbSession::dialect().driver() == QLatin1String("QPSQL");
    static const QRegularExpression onTable(QStringLiteral("\\bON\\s+(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList analysed;
    for (const QString& index : AddedIndexes()) {
        const QStringList statements = SchemaInstaller::statementsNaming(schema, index);
        SqlCall present;
        // Checked before the statements run. to_regclass is NULL for a name with no relation. On
        // SQLite missing is always false, so nothing is analysed there.
        const bool missing = postgres && !statements.isEmpty() &&
                             present.exec(QStringLiteral("SELECT to_regclass(?) IS NULL"), {index.toLower()}) &&
                             present.next() && present.value(0).toBool();
        // Releases the query before the index statements run on the same session.
        present.finish();
        bool created = true;
        // Helpers run before the index statements. A failing statement is logged, the rest still
        // run, and created becomes false.
        for (const QString& statement : helpersOf(schema, statements) + statements) {
            SqlCall call;
            if (!call.exec(statement)) {
                call.logFailure(QStringLiteral("建立索引") + index + QStringLiteral("失败:"));
                created = false;
            }
        }
        // "… ON T_LPerson (…)" gives T_LPerson; an index with no statements gives no table. Each
        // table is listed once, however many of its indexes were new.
        const QString table = onTable.match(statements.value(0)).captured(1);
        if (missing && created && !table.isEmpty() && !analysed.contains(table))
            analysed << table;
    }
    for (const QString& table : std::as_const(analysed)) {
        SqlCall call;
        if (!call.exec(QStringLiteral("ANALYZE ") + table))
            call.logFailure(QStringLiteral("统计") + table + QStringLiteral("失败:"));
    }
}

void TDataBaseUpdate::addMissingTables()
{
    // The comparison is case-insensitive, as both sides are upper-cased.
    QStringList present = DbSession::connection(DbSession::currentName()).tables(QSql::Tables);
    for (QString& table : present)
        table = table.toUpper();
    QStringList missing;
    for (const QString& table : AddedTables())
        if (!present.contains(table.toUpper()))
            missing << table;
    if (missing.isEmpty())
        return;
    QString error;
    // When the schema cannot be read, every missing table is logged as failing with that error.
    const QString schema = SchemaInstaller::schemaText(DbSession::dialect().schemaFile(), error);
    for (const QString& table : missing) {
        // Not part of this database's schema (the trigram tables are SQLite's).
        if (error.isEmpty() && SchemaInstaller::statementsNaming(schema, table).isEmpty())
            continue;
        // The table, its filling from existing rows and its triggers at once, so no row
        // written meanwhile is missed.
        QString failure = error;
        DbTransaction transaction;
        // The transaction opens before the statements run. Commit is tried only after they all
        // succeeded, and the log then carries both errors.
        const bool created = failure.isEmpty() && createFromSchema(schema, table, failure) && transaction.commit();
        TFileOper::WriteLog(created ? QStringLiteral("新建") + table + QStringLiteral("表成功")
                                    : QStringLiteral("新建") + table + QStringLiteral("表失败:") + failure +
                                          transaction.errorText());
    }
}

// Stops at the first failing statement and returns its error. Opens no transaction of its own, so
// callers wrap it in one.
bool TDataBaseUpdate::createFromSchema(const QString& schema, const QString& table, QString& error)
{
    const QStringList statements = SchemaInstaller::statementsNaming(schema, table);
    for (const QString& statement : helpersOf(schema, statements) + statements) {
        SqlCall call;
        if (!call.exec(statement)) {
            error = call.errorText();
            return false;
        }
    }
    return true;
}

bool TDataBaseUpdate::RebuildTrigramTables(QString& error)
{
    // A dialect without trigram tables has nothing to rebuild and succeeds at once.
    if (!DbSession::dialect().hasTrigramTables())
        return true;
    const QString schema = SchemaInstaller::schemaText(DbSession::dialect().schemaFile(), error);
    if (!error.isEmpty())
        return false;
    // "CREATE TRIGGER IF NOT EXISTS TRG_x" gives "DROP TRIGGER IF EXISTS TRG_x".
    static const QRegularExpression triggerName(QStringLiteral("CREATE\\s+TRIGGER\\s+IF\\s+NOT\\s+EXISTS\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // All FTS_ tables are dropped and recreated in this one transaction, and commit happens only
    // if every table succeeded.
    DbTransaction transaction;
    for (const QString& table : AddedTables()) {
        if (!table.startsWith(QLatin1String("FTS_")))
            continue;
        QStringList drops;
        for (const QString& statement : SchemaInstaller::statementsNaming(schema, table)) {
            const QRegularExpressionMatch trigger = triggerName.match(statement);
            if (trigger.hasMatch())
                drops << QStringLiteral("DROP TRIGGER IF EXISTS ") + trigger.captured(1);
        }
        // The triggers go before their table. createFromSchema then rebuilds both from the schema
        // text.
        drops << QStringLiteral("DROP TABLE IF EXISTS ") + table;
        for (const QString& drop : std::as_const(drops)) {
            SqlCall call;
            if (!call.exec(drop)) {
                error = call.errorText();
                return false;
            }
        }
        if (!createFromSchema(schema, table, error)) {
            error = table + QLatin1Char(':') + error;
            return false;
        }
    }
    if (!transaction.commit()) {
        error = transaction.errorText();
        return false;
    }
    TFileOper::WriteLog(QStringLiteral("已按登记记录重建全文检索表"));
    return true;
}

QList<QStringList> TDataBaseUpdate::AddedColumns()
{
    // Pairs of {table, column} that addMissingColumns adds when absent.
    return {{QStringLiteral("T_AlarmInfo"), QStringLiteral("F_FoundBy")},
            {QStringLiteral("T_AlarmGWRY"), QStringLiteral("F_FoundBy")}};
}

void TDataBaseUpdate::addMissingColumns()
{
    // The schema is read only once, when the first missing column needs it.
    QString schema;
    QString error;
    for (const QStringList& added : AddedColumns()) {
        const QString& table = added.at(0);
        const QString& column = added.at(1);
        QSqlRecord record;
        // A table that cannot be read is skipped; a column already present needs nothing.
        if (!readColumns(table, record, error) || columnIndex(record, column) >= 0)
            continue;
        const QString failure =
            QStringLiteral("在") + table + QStringLiteral("表中新增") + column + QStringLiteral("字段失败");
        if (schema.isEmpty())
            schema = SchemaInstaller::schemaText(DbSession::dialect().schemaFile(), error);
        // The column's line of the table's CREATE statement: the type and, on SQLite, its width check.
        const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(column) +
                                          QStringLiteral("\\s+(.*?),?\\s*$"),
                                      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        QString definition;
        for (const QString& statement : SchemaInstaller::statementsNaming(schema, table))
            if (statement.contains(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (")))
                definition = line.match(statement).captured(1);
        if (definition.isEmpty()) {
            TFileOper::WriteLog(failure + QStringLiteral(":数据库结构文件中没有该字段") + error);
            continue;
        }
        addColumn(table, column, definition,
                  QStringLiteral("在") + table + QStringLiteral("表中新增") + column + QStringLiteral("字段成功"),
                  failure);
    }
}

bool TDataBaseUpdate::UpdateV0ToV1()
{
    // Requires a session opened on the calling thread. Every step below is logged but not checked,
    // and true is returned once they have run.
    if (!DbSession::isConfigured() || DbSession::currentName().isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("数据库从V0版升级到V1时失败,UpdateV0ToV1中错误原因:") +
                            QStringLiteral("当前线程未打开数据库连接"));
        return false;
    }
    if (!ExistsField(BkryTable, ZdryColumn))
        addColumn(BkryTable, ZdryColumn, varchar(ZdryTypeWidth),
                  QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段成功"),
                  QStringLiteral("在T_BKRY_JBXX表中新增F_ZDRYLX字段失败"));
    fillZdryType(BkryTable, QStringLiteral("更新T_BKRY_JBXX表中F_ZDRYLX字段值成功"),
                 QStringLiteral("更新T_BKRY_JBXX表中F_ZDRYLX字段值失败"));
    widenId(BkryTable, QStringLiteral("修改T_BKRY_JBXX表中主键长度成功"),
            QStringLiteral("修改T_BKRY_JBXX表中主键长度失败"));
    if (!ExistsField(AlarmBkryTable, ZdryColumn))
        addColumn(AlarmBkryTable, ZdryColumn, varchar(ZdryTypeWidth),
                  QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段成功"),
                  QStringLiteral("在T_AlarmBKRY表中新增F_ZDRYLX字段失败"));
    widenId(AlarmBkryTable, QStringLiteral("修改T_AlarmBKRY表中F_ID字段长度成功"),
            QStringLiteral("修改T_AlarmBKRY表中F_ID字段长度失败"));
    fillZdryType(AlarmBkryTable, QStringLiteral("更新T_AlarmBKRY表中F_ZDRYLX字段值成功"),
                 QStringLiteral("更新T_AlarmBKRY表中F_ZDRYLX字段值失败"));
    return true;
}

void TDataBaseUpdate::addColumn(const QString& table, const QString& column, const QString& type,
                                const QString& success, const QString& failure)
{
    // The dialect builds the ALTER statement from the column definition.
    const QString sql = DbSession::dialect().addColumnSql(table, column, type);
    TFileOper::WriteLog(ExecuteConfigInfo(sql) ? success : failure);
}

void TDataBaseUpdate::fillZdryType(const QString& table, const QString& success, const QString& failure)
{
    // No WHERE: every row of the table gets ZdryTypeValue.
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET F_ZDRYLX=?");
    TFileOper::WriteLog(ExecuteConfigInfo(sql, {ZdryTypeValue}) ? success : failure);
}

bool TDataBaseUpdate::widenColumn(const QString& table, const QString& column, int width, bool& changed, QString& error)
{
    changed = false;
    if (!ExistsField(table, column)) {
        error = QStringLiteral("表中没有") + column + QStringLiteral("字段");
        return false;
    }
    // Never narrowed: a wider column keeps what it holds. A backend that does not enforce
    // widths needs no statement at all.
    const int length = DbSession::dialect().columnWidths(DbSession::currentName(), table).value(column.toUpper());
    const QString sql =
        length > 0 && length < width ? DbSession::dialect().modifyColumnSql(table, column, varchar(width)) : QString();
    if (sql.isEmpty())
        return true;
    changed = true;
    if (ExecuteConfigInfo(sql))
        return true;
    error = sql;
    return false;
}

void TDataBaseUpdate::widenId(const QString& table, const QString& success, const QString& failure)
{
    bool changed = false;
    QString error;
    // Success is logged even when nothing needed widening.
    TFileOper::WriteLog(widenColumn(table, IdColumn, IdWidth, changed, error) ? success
                                                                              : failure + QLatin1Char(':') + error);
}

void TDataBaseUpdate::widenUserPass()
{
    bool changed = false;
    QString error;
    if (!widenColumn(QStringLiteral("T_USER"), QStringLiteral("F_UserPass"), UserPassWidth, changed, error))
        TFileOper::WriteLog(QStringLiteral("修改T_USER表中F_UserPass字段长度失败:") + error);
    else if (changed)
        TFileOper::WriteLog(QStringLiteral("修改T_USER表中F_UserPass字段长度成功"));
}

bool TDataBaseUpdate::UpdateVersion(const QString& version)
{
    const QString failed = QStringLiteral("更新数据库中版本号失败,TDataBaseUpdate->UpdateVersion中错误:");
    if (!DM_Config) {
        TFileOper::WriteLog(failed + QStringLiteral("配置模块未创建"));
        return false;
    }
    // An existing item is updated; a missing one is added with its description.
    const bool stored =
        DM_Config->ExistsConfigInfo(VersionItem)
            ? DM_Config->SetLocalConfig(VersionItem, version)
            : DM_Config->AddLocalConfig(VersionItem, version, QStringLiteral("数据库当前版本"), QStringLiteral("0"));
    if (!stored)
        TFileOper::WriteLog(failed + QStringLiteral("无法写入配置项") + VersionItem);
    return stored;
}

bool TDataBaseUpdate::ExecuteConfigInfo(const QString& statement, const QVariantList& values)
{
    SqlCall call;
    if (call.exec(statement, values))
        return true;
    // The log carries the statement together with the session's error.
    call.logFailure(QStringLiteral("执行非查询语句时失败,SQL语句:") + statement +
                    QStringLiteral("; TDataBaseUpdate->ExecuteConfigInfo中错误:"));
    return false;
}

bool TDataBaseUpdate::readColumns(const QString& table, QSqlRecord& record, QString& error)
{
    SqlCall call;
    // No rows, only the column list.
    if (!call.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 <> 1"))) {
        error = call.errorText();
        return false;
    }
    record = call.record();
    // Releases the query before the caller runs its next statement.
    call.finish();
    return true;
}

bool TDataBaseUpdate::ExistsField(const QString& table, const QString& column)
{
    QSqlRecord record;
    QString error;
    // An unreadable table counts as lacking the column; UpdateV0ToV1 then still tries to add it.
    if (!readColumns(table, record, error)) {
        TFileOper::WriteLog(QStringLiteral("判断表:") + table + QStringLiteral("中字段:") + column +
                            QStringLiteral("是否存在失败,错误原因:") + error);
        return false;
    }
    return columnIndex(record, column) >= 0;
}
