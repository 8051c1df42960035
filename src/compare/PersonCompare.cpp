/*
 * Compares one person record with three list tables and with a nation and region scheme from
 * configuration, and records each hit as an alarm row. Each alarm can also get a copy of the
 * matched list entry and up to two photo rows. compare() opens a collecting window: the Insert...
 * methods queue PendingAlarm entries, and writePending() writes them in one transaction or, if
 * that fails, one by one through writeAlarmNow(). Alarm numbers are prefix plus sequence value;
 * when the sequence fails or the number is taken, insertAlarmRow() derives a fallback from the
 * highest stored serial. PersonInfo, the photo fields, AlarmTime and FoundBy are per-call state
 * that must be set before compare().
 */
#include "PersonCompare.h"

#include "Clock.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "LPersonOper.h"
#include "ListColumns.h"
#include "MainDataModule.h"
#include "PersonRowFields.h"
#include "SqlDialect.h"
#include "StrOper.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {
// A function-local static, so the process holds one online comparison; it is built empty on first
// use and replaced through SetOnlineCompare().
TPersonCompare::OnlineCompare& onlineCompare()
{
    static TPersonCompare::OnlineCompare compare;
    return compare;
}

// A position past the end yields a null QChar, which never equals 'Y', so a short setting switches
// the remaining comparisons off: with "YN", position 2 is off.
QChar switchAt(const QString& switches, int index)
{
    return index < switches.size() ? switches.at(index) : QChar();
}

// Produces an INSERT ... SELECT with two positional parameters, the alarm number first and the key
// value second; writeAlarmRows() binds them in that order. With table T, list L, key F_ID it reads
// "INSERT INTO T(F_AlarmId,<cols>) SELECT CAST(? AS VARCHAR(40)),<cols> FROM L WHERE F_ID=?", with
// the same joined columns on both sides.
QString copyStatement(const QString& alarmTable, const QString& listTable, const QStringList& columns,
                      const QString& key)
{
    const QString joined = ListColumns::Joined(columns);
    return QStringLiteral("INSERT INTO ") + alarmTable + QStringLiteral("(F_AlarmId,") + joined +
           QStringLiteral(") SELECT CAST(? AS VARCHAR(40)),") + joined + QStringLiteral(" FROM ") + listTable +
           QStringLiteral(" WHERE ") + key + QStringLiteral("=?");
}

// Named-parameter insert for list alarms: personValues() and PersonRowFields fill the person and
// alarm fields, and the caller's extra map supplies F_PERSONTYPE.
const QString AlarmInfoInsert = QStringLiteral(
    "INSERT INTO T_AlarmInfo(F_AlarmId,F_PersonId,F_Name,F_Name_Py,F_Sex,F_Nation,F_BirthDay,F_CardType,F_CardNum,"
    "F_Region,F_Address,F_RegTime,F_CompanyNum,F_TerminalNum,F_AlarmTime,F_AlarmType,F_IsShow,F_IsDeal,"
    "F_CollectType,F_PERSONTYPE,F_FoundBy)VALUES(:F_AlarmId,:F_PersonId,:F_Name,:F_Name_PY,:F_Sex,:F_Nation,:F_"
    "BirthDay,"
    ":F_CardType,:F_CardNum,:F_Region,:F_Address,:F_RegTime,:F_CompanyNum,:F_TerminalNum,:F_AlarmTime,"
    ":F_AlarmType,:F_IsShow,:F_IsDeal,:F_CollectType,:F_PERSONTYPE,:F_FoundBy)");

// Same shape for the high-risk table; F_CompareType takes the place of F_PERSONTYPE and is filled
// with the matched scheme entry.
const QString GWAlarmInsert = QStringLiteral(
    "INSERT INTO T_AlarmGWRY(F_AlarmId,F_PersonId,F_Name,F_Name_Py,F_Sex,F_Nation,F_BirthDay,F_CardType,F_CardNum,"
    "F_Region,F_Address,F_RegTime,F_CompanyNum,F_TerminalNum,F_AlarmTime,F_AlarmType,F_IsShow,F_IsDeal,"
    "F_CollectType,F_CompareType,F_FoundBy)VALUES(:F_AlarmId,:F_PersonId,:F_Name,:F_Name_PY,:F_Sex,:F_Nation,:F_"
    "BirthDay,"
    ":F_CardType,:F_CardNum,:F_Region,:F_Address,:F_RegTime,:F_CompanyNum,:F_TerminalNum,:F_AlarmTime,"
    ":F_AlarmType,:F_IsShow,:F_IsDeal,:F_CollectType,:F_CompareType,:F_FoundBy)");

// Put in front of the error text when insertAlarmRow() could not place the alarm under any number.
const QString NoAlarmId = QStringLiteral("未能生成报警编号");
// Two workstations may find the same fallback serial at once; the loser tries again.
constexpr int FallbackAttempts = 5;
} // namespace

// An empty name skips the open, and every SqlCall and DbTransaction below then receives the empty
// name.
TPersonCompare::TPersonCompare(const QString& connectionName) : m_connection(connectionName)
{
    if (!m_connection.isEmpty() && !DbSession::isOpen(m_connection))
        DbSession::open(m_connection);
}

// The lambda holds the shared_ptr, so one object lives as long as the hook and serves every
// registration. When MayBeCompared is false, compared stays false and the comparison always runs.
// When it is true, a failed lookup (already logged by HasAlarms) or an existing alarm skips the
// comparison.
void TPersonCompare::InstallCompareHook(const QString& connectionName)
{
    auto compare = std::make_shared<TPersonCompare>(connectionName);
    TLPersonOper::SetCompareHook([compare](const TLPersonInfo& person, const TCompareOccasion& occasion) {
        bool compared = false;
        if (occasion.MayBeCompared && !compare->HasAlarms(person.PersonId, compared))
            return;
        if (compared) {
            TFileOper::WriteLog(QStringLiteral("人员编号:") + person.PersonId +
                                QStringLiteral("在写入中心库后已比对过,不再重复比对"));
            return;
        }
        // The occasion's time and finder apply only to this call; they are reset afterwards so
        // later direct uses of the object get the current time and AtCard.
        compare->AlarmTime = occasion.AlarmTime;
        compare->FoundBy = occasion.Late ? AlarmFoundBy::Late : AlarmFoundBy::AtCard;
        compare->Func_CompareAlarmAPI(person);
        compare->AlarmTime.clear();
        compare->FoundBy = AlarmFoundBy::AtCard;
    });
}

// Both counts are summed in one query; has is assigned only on success, and a missing row gives
// false.
bool TPersonCompare::HasAlarms(const QString& personId, bool& has)
{
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM T_AlarmInfo WHERE F_PersonId=?)+"
                                  "(SELECT COUNT(*) FROM T_AlarmGWRY WHERE F_PersonId=?)"),
                   {personId, personId})) {
        call.logFailure(QStringLiteral("查询人员编号:") + personId +
                        QStringLiteral("的报警时失败,函数HasAlarms错误原因:"));
        return false;
    }
    has = call.next() && call.value(0).toInt() > 0;
    return true;
}

// An empty function here makes Func_CallOnlineCompare() log and return false.
void TPersonCompare::SetOnlineCompare(OnlineCompare compare)
{
    onlineCompare() = std::move(compare);
}

// PersonInfo keeps the caller's address, so the record must outlive the call. The byte fields are
// cleared so writeAlarmPhoto() reads the named files and does not fall back to bytes from an
// earlier call.
void TPersonCompare::Func_CompareAlarmAPI(const TLPersonInfo& person, const QString& headPhotoFile,
                                          const QString& scenePhotoFile)
{
    PersonInfo = &person;
    HeadPhotoFile = headPhotoFile;
    ScenePhotoFile = scenePhotoFile;
    HeadPhoto.clear();
    ScenePhoto.clear();
    compare();
}

// The file names are cleared so writeAlarmPhoto() takes the record's bytes.
void TPersonCompare::Func_CompareAlarmAPI(const TLPersonInfo& person)
{
    PersonInfo = &person;
    HeadPhotoFile.clear();
    ScenePhotoFile.clear();
    HeadPhoto = person.CardPhoto;
    ScenePhoto = person.ScenePhoto;
    compare();
}

void TPersonCompare::compare()
{
    const QString failed = QStringLiteral("比对人员信息时失败,函数Func_CompareAlarmAPI错误原因:");
    // Without configuration nothing is collected, so no alarm is written either.
    if (!DM_Config) {
        TFileOper::WriteLog(failed + QStringLiteral("配置模块未创建"));
        return;
    }
    // From here every writeAlarm() only queues; nothing reaches the database until
    // WriteCollectedAlarms() below.
    CollectAlarms();
    try {
        // Positions 0, 1 and 2 switch the local control, surveillance and fugitive comparisons;
        // the nation and region check depends on S0044 instead.
        const QString switches = DM_Config->S0041;
        if (switchAt(switches, 0) == QLatin1Char('Y')) {
            QString id;
            if (CompareLKPerson(id))
                InsertLKAlarmInfo(id);
        }
        if (switchAt(switches, 1) == QLatin1Char('Y')) {
            // Any value other than "0" replaces the surveillance list query with the installed
            // online comparison. InsertOnlineAlarm() writes through writeAlarmNow(), so those
            // alarms bypass the queue.
            if (DM_Config->S0049 != QLatin1String("0")) {
                Func_CallOnlineCompare();
            } else {
                QString ids;
                QString categories;
                if (CompareBKPerson(ids, categories))
                    InsertBKAlarmInfo(ids, categories);
            }
        }
        if (switchAt(switches, 2) == QLatin1Char('Y')) {
            QString ryid;
            if (CompanyTFPerson(ryid))
                InsertTFAlarmInfo(ryid);
        }
        if (!DM_Config->S0044.isEmpty())
            Func_CompareNationRegion();
    } catch (const std::exception& e) {
        TFileOper::WriteLog(failed + QString::fromLocal8Bit(e.what()));
    }
    // Hits found before a failure are written all the same.
    WriteCollectedAlarms();
}

void TPersonCompare::CollectAlarms()
{
    // Discards anything left from an earlier window so it is not written under this person.
    m_pending.clear();
    m_collecting = true;
}

int TPersonCompare::WriteCollectedAlarms()
{
    // Collecting is switched off first, so any writeAlarm() after this point writes immediately.
    m_collecting = false;
    return writePending();
}

int TPersonCompare::writePending()
{
    // std::exchange empties the member before writing, so a later call never writes the same
    // alarms a second time.
    const QList<PendingAlarm> pending = std::exchange(m_pending, {});
    if (pending.isEmpty())
        return 0;
    QString error;
    QStringList photoErrors;
    {
        DbTransaction transaction(m_connection);
        bool written = transaction.isActive();
        if (!written)
            error = transaction.errorText();
        // The loop stops at the first failing alarm; photoErrors gets one entry per attempted
        // alarm, so its indexes match pending.
        for (qsizetype i = 0; written && i < pending.size(); ++i) {
            QString photoError;
            written = writeAlarmRows(pending.at(i), error, photoError);
            photoErrors << photoError;
        }
        // Photo messages are logged only after the commit; after a rollback the per-alarm rewrite
        // logs its own messages.
        if (written && transaction.commit()) {
            for (qsizetype i = 0; i < pending.size(); ++i) {
                if (!photoErrors.at(i).isEmpty())
                    TFileOper::WriteLog(pending.at(i).failed + photoErrors.at(i));
            }
            // This count includes alarms that lost a photo, whereas the per-alarm path below
            // counts those as failed.
            return int(pending.size());
        }
        // An empty error here means the statements succeeded and the commit was refused.
        if (error.isEmpty())
            error = transaction.errorText();
    }
    // The block above has ended the transaction object's lifetime before the rewrite starts
    // outside it.
    TFileOper::WriteLog(QStringLiteral("人员编号:") + personId() +
                        QStringLiteral("的报警信息一次写入失败,逐条重写,错误原因:") + error);
    int written = 0;
    // Each alarm is written separately, so one failing alarm does not cost the others.
    for (const PendingAlarm& alarm : pending)
        written += writeAlarmNow(alarm) ? 1 : 0;
    return written;
}

bool TPersonCompare::CompareLKPerson(QString& id)
{
    const QString cardNum = PersonInfo ? PersonInfo->CardNum : QString();
    // An empty number is no number: nothing may match it.
    if (cardNum.isEmpty())
        return false;
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT F_ID FROM T_LKRY_JBXX WHERE F_CardNum=?"), {cardNum})) {
        call.logFailure(QStringLiteral("比对身份证号为:") + TIDCardCheck::MaskedNumber(cardNum) +
                        QStringLiteral("本地临控人员信息时失败,函数CompareLKPerson错误原因:"));
        return false;
    }
    // Only the first matching row is used; no row means no hit.
    if (!call.next())
        return false;
    id = call.text(0);
    return true;
}

bool TPersonCompare::CompareBKPerson(QString& ids, QString& categories)
{
    const QString cardNum = PersonInfo ? PersonInfo->CardNum : QString();
    if (cardNum.isEmpty() || !DM_Config)
        return false;
    // The list stores card numbers Base64-encoded in two columns, so the same encoded value is
    // bound to both.
    const QString coded = TStrOper::Base64Encode(cardNum);
    // The deadline is compared as a fixed-width yyyyMMdd string, whose text order equals date
    // order; an entry is still active on its deadline day.
    const QString today = Clock::now().toString(QStringLiteral("yyyyMMdd"));
    QString sql = QStringLiteral("SELECT F_ID,F_ZDRYLXDM FROM T_BKRY_JBXX WHERE F_ISRELIEVE='0' AND F_DEADLINE >=? "
                                 "AND (F_CARDID=? OR F_CARDID18=?)");
    QVariantList values{today, coded, coded};
    // When the setting admits no category, the query is not run at all.
    if (!AdmitCategories(DM_Config->S0043, sql, values))
        return false;
    SqlCall call(m_connection);
    if (!call.exec(sql, values)) {
        call.logFailure(QStringLiteral("比对身份证号为:") + TIDCardCheck::MaskedNumber(cardNum) +
                        QStringLiteral("布控人员信息时失败,函数CompareBKPerson错误原因:"));
        return false;
    }
    QStringList idList;
    QStringList categoryList;
    // All active matches are kept, in query order, with each id at the same position as its
    // category.
    while (call.next()) {
        idList << call.text(0);
        categoryList << call.text(1);
    }
    if (idList.isEmpty())
        return false;
    ids = idList.join(QLatin1Char(','));
    categories = categoryList.join(QLatin1Char(','));
    return true;
}

bool TPersonCompare::AdmitCategories(const QString& admitted, QString& sql, QVariantList& values)
{
    // "@" leaves the query unfiltered. Otherwise, "A,,B" appends " AND F_ZDRYLXDM IN (?,?)" and
    // the values A and B; "," or "" admits none and returns false.
    if (admitted == QLatin1String("@"))
        return true;
    // An empty code admits nothing (on the server it is NULL), so only the others are asked for.
    QStringList placeholders;
    for (const QString& code : admitted.split(QLatin1Char(','))) {
        if (code.isEmpty())
            continue;
        placeholders << QStringLiteral("?");
        values << code;
    }
    if (placeholders.isEmpty())
        return false;
    sql += QStringLiteral(" AND F_ZDRYLXDM IN (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')');
    return true;
}

bool TPersonCompare::CompanyTFPerson(QString& ryid)
{
    const QString cardNum = PersonInfo ? PersonInfo->CardNum : QString();
    if (cardNum.isEmpty())
        return false;
    // Same encoding and two-column match as the surveillance query; only the first row is used.
    const QString coded = TStrOper::Base64Encode(cardNum);
    SqlCall call(m_connection);
    if (!call.exec(QStringLiteral("SELECT RYID FROM T_ZTRY_JBXX WHERE SFZH=? OR SFZH18=?"), {coded, coded})) {
        call.logFailure(QStringLiteral("比对身份证号为:") + TIDCardCheck::MaskedNumber(cardNum) +
                        QStringLiteral("在逃人员信息时失败,函数CompanyTFPerson错误原因:"));
        return false;
    }
    if (!call.next())
        return false;
    ryid = call.text(0);
    return true;
}

QString TPersonCompare::alarmPrefix() const
{
    // Prefers the installation's terminal number and falls back to the person's only when no main
    // data module exists; the date is taken at each call.
    const QString terminalNum =
        DM_Main ? DM_Main->InstallInfo.TerminalNum() : (PersonInfo ? PersonInfo->TerminalNum : QString());
    return terminalNum + Clock::now().toString(QStringLiteral("yyyyMMdd"));
}

QString TPersonCompare::Func_GetNewAlarmId()
{
    SqlCall call(m_connection);
    qint64 value = 0;
    // A failure returns empty, and insertAlarmRow() then goes straight to a fallback number.
    if (!DbSession::dialect().nextSequenceValue(call, QStringLiteral("SEQ_ALARMINFO_ALARMID"), value)) {
        // A number without its sequence part would repeat; the alarm gets a fallback number.
        call.logFailure(QStringLiteral("重新生成报警编号失败,错误原因:"));
        return {};
    }
    // The sequence value is left-padded with zeros to four places.
    return alarmPrefix() + TStrOper::PadZeroLeft(QString::number(value), 4);
}

QString TPersonCompare::FallbackAlarmId(QString& error)
{
    const QString prefix = alarmPrefix();
    QString pattern = prefix;
    // Escapes the LIKE wildcards and the escape character itself, so a prefix containing % or _
    // matches only itself under ESCAPE '\'.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    qint64 highest = 0;
    // The two tables share one number space, so the highest serial is taken across both.
    for (const char* table : {"T_AlarmInfo", "T_AlarmGWRY"}) {
        // The longest number is the highest serial; among equally long ones the last in order.
        SqlCall call(m_connection);
        if (!call.exec(QStringLiteral("SELECT F_AlarmId FROM ") + QLatin1String(table) +
                           QStringLiteral(" WHERE F_AlarmId LIKE ? ESCAPE '\\' "
                                          "ORDER BY LENGTH(F_AlarmId) DESC, F_AlarmId DESC") +
                           DbSession::dialect().rowLimitClause(1),
                       {pattern + QLatin1Char('%')})) {
            error = call.errorText();
            return {};
        }
        if (call.next()) {
            bool ok = false;
            // The text after the prefix is read as the serial; a row whose remainder is not a
            // number is ignored. With stored serials 0012 and 0009 the result is prefix+"0013",
            // and with none it is prefix+"0001".
            const qint64 serial = call.text(0).mid(prefix.size()).toLongLong(&ok);
            if (ok)
                highest = std::max(highest, serial);
        }
    }
    return prefix + TStrOper::PadZeroLeft(QString::number(highest + 1), 4);
}

bool TPersonCompare::insertAlarmRow(const QString& insertSql, QVariantMap values, QString& alarmId, QString& error)
{
    // The given number is tried first; only a duplicate key leads to the fallback, and any other
    // error ends the insert.
    if (!alarmId.isEmpty()) {
        values.insert(QStringLiteral("F_AlarmId"), alarmId);
        SqlCall call(m_connection);
        if (call.exec(insertSql, values))
            return true;
        if (!DbSession::dialect().isDuplicateKey(call.lastError())) {
            error = call.errorText();
            return false;
        }
        TFileOper::WriteLog(QStringLiteral("报警编号") + alarmId + QStringLiteral("已被占用,改用备用编号"));
    }
    // Each attempt gets its own transaction, so the highest-serial read and the insert go
    // together. A duplicate key, such as another workstation taking the same serial, starts
    // another attempt.
    for (int attempt = 0; attempt < FallbackAttempts; ++attempt) {
        // Declared first so that it goes last: a refused statement is released after the rollback.
        SqlCall call(m_connection);
        DbTransaction transaction(m_connection);
        if (!transaction.isActive()) {
            error = transaction.errorText();
            return false;
        }
        // FallbackAlarmId() has set error when it returns empty.
        alarmId = FallbackAlarmId(error);
        if (alarmId.isEmpty())
            return false;
        values.insert(QStringLiteral("F_AlarmId"), alarmId);
        if (call.exec(insertSql, values)) {
            if (!transaction.commit()) {
                error = transaction.errorText();
                return false;
            }
            TFileOper::WriteLog(QStringLiteral("报警编号以备用方式生成:") + alarmId);
            // Or the sequence would give this number later, to an alarm of the other table
            // (which shares the numbers and their photo rows).
            SqlCall raise(m_connection);
            // The serial after the prefix is passed to the sequence; if raising fails, this is
            // only logged and the inserted alarm stands.
            if (!DbSession::dialect().raiseSequence(raise, QStringLiteral("SEQ_ALARMINFO_ALARMID"),
                                                    alarmId.mid(alarmPrefix().size()).toLongLong()))
                raise.logFailure(QStringLiteral("报警编号序列未能越过备用编号") + alarmId +
                                 QStringLiteral(",错误原因:"));
            return true;
        }
        if (!DbSession::dialect().isDuplicateKey(call.lastError())) {
            error = call.errorText();
            return false;
        }
    }
    // Reached only when every attempt met a duplicate key.
    error = QStringLiteral("备用报警编号连续") + QString::number(FallbackAttempts) + QStringLiteral("次被占用");
    return false;
}

QVariantMap TPersonCompare::personValues(const QString& alarmId, const QString& alarmType) const
{
    // PersonInfo must be non-null; writeAlarmRows() checks it before calling this. An empty
    // AlarmTime stamps the alarm with the current time.
    QVariantMap values{
        {"F_AlarmId", alarmId},
        {"F_AlarmTime", AlarmTime.isEmpty() ? Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")) : AlarmTime},
        {"F_AlarmType", alarmType},
        {"F_IsShow", QStringLiteral("0")},
        {"F_IsDeal", QStringLiteral("0")},
        {"F_FoundBy", FoundBy}};
    PersonRowFields::BindPerson(*PersonInfo, values);
    PersonRowFields::BindAlarmRegistration(*PersonInfo, values);
    return values;
}

// A named file takes precedence over the bytes. An unreadable file returns true with photoError
// set and inserts no row, so it never fails the enclosing transaction.
bool TPersonCompare::writeAlarmPhoto(const QString& alarmId, const QString& file, const QByteArray& bytes,
                                     const QString& flag, QString& error, QString& photoError)
{
    QByteArray photo = bytes;
    if (!file.isEmpty()) {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            photoError = QStringLiteral("无法读取照片文件") + file + QLatin1Char(':') + source.errorString();
            return true;
        }
        photo = source.readAll();
    }
    SqlCall call(m_connection);
    // The row id is the alarm number plus the flag, so alarm X gets X0 for the head photo and X1
    // for the scene photo.
    if (call.exec(QStringLiteral("INSERT INTO T_AlarmPhoto(F_ID,F_AlarmId,F_PersonType,F_Photo,F_Flag,F_Time)"
                                 "VALUES(:F_ID,:F_AlarmId,:F_PersonType,:F_Photo,:F_Flag,:F_Time)"),
                  QVariantMap{{"F_ID", alarmId + flag},
                              {"F_AlarmId", alarmId},
                              {"F_PersonType", QStringLiteral("L")},
                              {"F_Photo", photo},
                              {"F_Flag", flag},
                              {"F_Time", Clock::now().toString(QStringLiteral("yyyyMMddHHmm"))}}))
        return true;
    error = call.errorText();
    return false;
}

bool TPersonCompare::writeAlarmPhotos(const QString& alarmId, QString& error, QString& photoError)
{
    // A photo is written only if a file is named or bytes are present; a side with neither is
    // skipped.
    const bool head = !HeadPhotoFile.isEmpty() || !HeadPhoto.isEmpty();
    const bool scene = !ScenePhotoFile.isEmpty() || !ScenePhoto.isEmpty();
    // An unreadable head photo ends the alarm's photos there, as it always did.
    if (head) {
        if (!writeAlarmPhoto(alarmId, HeadPhotoFile, HeadPhoto, QStringLiteral("0"), error, photoError))
            return false;
        if (!photoError.isEmpty())
            return true;
    }
    // Only one photoError slot exists, so at most one photo message is reported per alarm.
    return !scene || writeAlarmPhoto(alarmId, ScenePhotoFile, ScenePhoto, QStringLiteral("1"), error, photoError);
}

bool TPersonCompare::writeAlarmRows(const PendingAlarm& alarm, QString& error, QString& photoError)
{
    if (!PersonInfo) {
        error = QStringLiteral("没有要比对的人员");
        return false;
    }
    // An empty number here is passed on to insertAlarmRow(), which then uses a fallback.
    QString alarmId = Func_GetNewAlarmId();
    QVariantMap values = personValues(alarmId, alarm.alarmType);
    // Inserted after the person values, so an extra key overrides a value of the same name.
    values.insert(alarm.extra);
    // alarmId is passed by reference: a fallback number replaces it, and the copy and photo rows
    // below use the final number.
    if (!insertAlarmRow(alarm.insertSql, values, alarmId, error)) {
        error = NoAlarmId + QLatin1Char(':') + error;
        return false;
    }
    SqlCall call(m_connection);
    QVariantMap copyValues = alarm.copyValues;
    copyValues.insert(QStringLiteral("F_ALARMID"), alarmId);
    // Without copyValues, the two positional parameters of copyStatement() get the alarm number
    // and the entry key; otherwise the values are bound by name with F_ALARMID added.
    if (!alarm.copySql.isEmpty() && !(alarm.copyValues.isEmpty() ? call.exec(alarm.copySql, {alarmId, alarm.entryKey})
                                                                 : call.exec(alarm.copySql, copyValues))) {
        error = call.errorText();
        return false;
    }
    return writeAlarmPhotos(alarmId, error, photoError);
}

bool TPersonCompare::writeAlarmNow(const PendingAlarm& alarm)
{
    // Statement by statement: rows already written stay, as each was a hit.
    QString error;
    QString photoError;
    // An alarm that only lost a photo counts as not written and is logged with its failed text.
    const bool written = writeAlarmRows(alarm, error, photoError);
    if (written && photoError.isEmpty())
        return true;
    TFileOper::WriteLog(alarm.failed + (written ? photoError : error));
    return false;
}

bool TPersonCompare::writeAlarm(const QString& insertSql, const QString& alarmType, const QVariantMap& extra,
                                const QString& copySql, const QString& entryKey, const QString& failed)
{
    // While collecting, true means only that the alarm was queued, not that it was written.
    const PendingAlarm alarm{insertSql, alarmType, extra, copySql, entryKey, failed, {}};
    if (m_collecting) {
        m_pending << alarm;
        return true;
    }
    return writeAlarmNow(alarm);
}

bool TPersonCompare::InsertOnlineAlarm(const QString& personType, const QString& copySql, const QVariantMap& copyValues,
                                       const QString& failed)
{
    // Written immediately and never queued; entryKey stays empty because copyValues supplies the
    // copy's parameters.
    return writeAlarmNow({AlarmInfoInsert,
                          QStringLiteral("02"),
                          {{"F_PERSONTYPE", personType}},
                          copySql,
                          QString(),
                          failed,
                          copyValues});
}

QString TPersonCompare::personId() const
{
    return PersonInfo ? PersonInfo->PersonId : QString();
}

bool TPersonCompare::InsertLKAlarmInfo(const QString& id)
{
    // The copy statement is built once per process, on first use.
    static const QString copy =
        copyStatement(QStringLiteral("T_AlarmLKRY"), QStringLiteral("T_LKRY_JBXX"), ListColumns::Local(), "F_ID");
    return writeAlarm(AlarmInfoInsert, QStringLiteral("03"), {{"F_PERSONTYPE", QStringLiteral("30")}}, copy, id,
                      QStringLiteral("将人员信息插到预警表中时失败,人员编号:") + personId() +
                          QStringLiteral(";本地临控编号:") + id + QStringLiteral(",函数InsertLKAlarmInfo中错误:"));
}

bool TPersonCompare::InsertBKAlarmInfo(const QString& ids, const QString& categories)
{
    static const QString copy = copyStatement(QStringLiteral("T_AlarmBKRY"), QStringLiteral("T_BKRY_JBXX"),
                                              ListColumns::Surveillance(), "F_ID");
    const QString failed = QStringLiteral("将报警信息插到预警表中时失败,人员编号:") + personId() +
                           QStringLiteral(";布控人员编号:") + ids + QStringLiteral(",函数InsertBKAlarmInfo中错误:");
    const QStringList idList = ids.split(QLatin1Char(','));
    const QStringList categoryList = categories.split(QLatin1Char(','));
    // One alarm per list id, with categories paired by position. With ids "a,b" and categories
    // "5", the person types are "05" and "0". The first failed write stops the rest; while
    // collecting, writeAlarm() always returns true.
    for (qsizetype i = 0; i < idList.size(); ++i) {
        const QString category = i < categoryList.size() ? categoryList.at(i).trimmed() : QString();
        if (!writeAlarm(AlarmInfoInsert, QStringLiteral("02"), {{"F_PERSONTYPE", QStringLiteral("0") + category}}, copy,
                        idList.at(i).trimmed(), failed))
            return false;
    }
    return true;
}

bool TPersonCompare::InsertTFAlarmInfo(const QString& ryid)
{
    // Keyed by RYID, unlike the other two lists, which are keyed by F_ID.
    static const QString copy =
        copyStatement(QStringLiteral("T_AlarmZTRY"), QStringLiteral("T_ZTRY_JBXX"), ListColumns::Fugitive(), "RYID");
    return writeAlarm(AlarmInfoInsert, QStringLiteral("01"), {{"F_PERSONTYPE", QStringLiteral("20")}}, copy, ryid,
                      QStringLiteral("将人信息插到预警表中时失败,人员编号:") + personId() +
                          QStringLiteral(";逃犯编号:") + ryid + QStringLiteral(",函数InsertTFAlarmInfo中错误:"));
}

bool TPersonCompare::Func_CompareNationRegion()
{
    if (!PersonInfo || !DM_Config) {
        TFileOper::WriteLog(QStringLiteral("比对民族和地区报警失败,错误原因:") +
                            (PersonInfo ? QStringLiteral("配置模块未创建") : QStringLiteral("没有要比对的人员")));
        return false;
    }
    // Entries are "region|nation" or just a nation. "0|X" checks only the nation and gives type
    // "01". "R|X" also needs the region to start with R and gives "11". A bare "X" has an empty
    // region, which is not "0" and is a prefix of every region, so it also gives "11".
    for (const QString& raw : DM_Config->S0044.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        // An empty entry (a doubled or trailing comma) would match every person without a nation.
        if (entry.isEmpty())
            continue;
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        const QString region = bar < 0 ? QString() : entry.left(bar).trimmed();
        const QString nation = bar < 0 ? entry : entry.mid(bar + 1).trimmed();
        QString type = QStringLiteral("0");
        if (region != QLatin1String("0")) {
            if (!PersonInfo->Region.startsWith(region))
                continue;
            type = QStringLiteral("1");
        }
        if (PersonInfo->Nation != nation)
            continue;
        // Every matching entry writes its own alarm; write results do not change the true return.
        Func_InsertGWAlarmInfo(type + QLatin1Char('1'), entry);
    }
    return true;
}

bool TPersonCompare::Func_InsertGWAlarmInfo(const QString& alarmType, const QString& schemeEntry)
{
    // High-risk alarms copy no list entry, so both the copy statement and the key are empty.
    return writeAlarm(GWAlarmInsert, alarmType, {{"F_CompareType", schemeEntry}}, QString(), QString(),
                      QStringLiteral("民族或地区比对报警信息入库时失败,报警类型:") + alarmType +
                          QStringLiteral(";错误原因:"));
}

bool TPersonCompare::Func_CallOnlineCompare()
{
    const OnlineCompare& compare = onlineCompare();
    if (!compare || !PersonInfo) {
        TFileOper::WriteLog(QStringLiteral("调用在线比对接口失败,错误原因:") +
                            (PersonInfo ? QStringLiteral("在线比对未安装") : QStringLiteral("没有要比对的人员")));
        return false;
    }
    // Only file names are passed; after the record overload of Func_CompareAlarmAPI() both are
    // empty.
    return compare(*PersonInfo, HeadPhotoFile, ScenePhotoFile);
}
