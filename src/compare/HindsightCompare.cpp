/*
 * Compares list entries that have just been committed against registrations already on file. For
 * each matching registration that has no alarm of the list's type yet, it writes that alarm. Run
 * reads the entries back by key in chunks; RunLocal takes ids and numbers directly. Both index the
 * entries by upper-cased identity number. compareRegistrations then looks those numbers up in
 * T_LPerson and T_Old_LPerson, drops registrations already alarmed for the list, and writes the
 * alarms through TPersonCompare together with each person's photos. switchedOn gates both entry
 * points on S0041 and S0049. RunInBackground snapshots the settings on the caller's thread and
 * runs Run on a pool thread under its own connection.
 */
#include "HindsightCompare.h"

#include "AlarmFoundBy.h"
#include "Clock.h"
#include "ConfigDataModule.h"
#include "FileOper.h"
#include "Gbk.h"
#include "LPersonInfo.h"
#include "PersonCompare.h"
#include "PersonRowFields.h"
#include "SqlDialect.h"
#include "StrOper.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSet>
#include <QThreadPool>

namespace {
// Prefix of every failure this comparison logs.
const QString Failed = QStringLiteral("回溯比对失败:");

struct Entry
{
    QString key;
    // An empty category is stored for the local and fugitive lists.
    QString category; // surveillance only
};

QString marks(qsizetype count)
{
    // marks(3) gives "?,?,?", matching a list bound by bound().
    return QStringList(count, QStringLiteral("?")).join(QLatin1Char(','));
}

QVariantList bound(const QStringList& values)
{
    return QVariantList(values.cbegin(), values.cend());
}

// The switch of S0041 that turns the list's comparison on, and the alarm type of its hits.
int switchOf(TListFeed::Kind kind)
{
    // The position in S0041 is 0 for Local, 1 for Surveillance and 2 otherwise, so "YNY" turns off
    // only the surveillance list.
    return kind == TListFeed::Kind::Local ? 0 : kind == TListFeed::Kind::Surveillance ? 1 : 2;
}

QString alarmTypeOf(TListFeed::Kind kind)
{
    // This type is both written on new alarms and used to find registrations already alarmed for
    // the list.
    return kind == TListFeed::Kind::Local          ? QStringLiteral("03")
           : kind == TListFeed::Kind::Surveillance ? QStringLiteral("02")
                                                   : QStringLiteral("01");
}

QString readItem(const QString& item, const QString& fallback, QString& error)
{
    QString value;
    bool found = false;
    // A failed read returns an empty value with error set; an item that is absent yields the
    // fallback.
    if (!TDM_Config::ReadConfigItem(item, value, found, error))
        return {};
    return found ? value : fallback;
}

// A number and, when it ends in the check character X, the same with x: one number either way.
QStringList spellings(const QString& number)
{
    if (number.endsWith(QLatin1Char('X')))
        return {number, number.left(number.size() - 1) + QLatin1Char('x')};
    return {number};
}

// A number the outside lists keep in base64. Identity numbers are ASCII: only other bytes need
// the lists' own encoding (whose decoder is costly to make for each of thousands of entries).
QString storedNumber(const QString& stored)
{
    // When every byte is below 0x80, Latin-1 decoding gives the same text as the lists' encoding,
    // without building its decoder.
    const QByteArray bytes = TStrOper::Base64DecodeBytes(stored);
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return Gbk::decode(bytes);
    return QString::fromLatin1(bytes);
}

// An entry under its upper-cased number; an empty number is no number: nothing may match it.
void addEntry(QHash<QString, QList<Entry>>& byNumber, const QString& number, const Entry& entry)
{
    // Trimming and upper-casing make " 123x" and "123X" one key; an empty number is dropped so it
    // matches nothing.
    const QString upper = number.trimmed().toUpper();
    if (!upper.isEmpty())
        byNumber[upper].append(entry);
}

int compareRegistrations(const QString& connection, TListFeed::Kind kind, const QHash<QString, QList<Entry>>& byNumber,
                         qsizetype added);

QAtomicInteger<int>& backgroundSerial()
{
    // One counter is shared by all background runs, so each gets a distinct connection name.
    static QAtomicInteger<int> serial;
    return serial;
}

QThreadPool& backgroundPool()
{
    // All background comparisons share this pool, and WaitForBackground waits on it.
    static QThreadPool pool;
    return pool;
}
} // namespace

THindsightCompare::THindsightCompare(const QString& connectionName) : m_connection(connectionName) {}

bool THindsightCompare::readSettings(Settings& settings, QString& error) const
{
    // Only RunInBackground's task sets m_settings; it takes precedence over DM_Config.
    if (m_settings) {
        settings = *m_settings;
        return true;
    }
    if (DM_Config) {
        settings.switches = DM_Config->S0041;
        settings.admitted = DM_Config->S0043;
        // Any S0049 value other than "0" counts as online.
        settings.online = DM_Config->S0049 != QLatin1String("0");
        return true;
    }
    // Outside the programs (kestrel-admin) the items are read as the programs read them.
    settings.switches = readItem(QStringLiteral("S0041"), QStringLiteral("YYY"), error);
    settings.admitted = readItem(QStringLiteral("S0043"), QString(), error);
    settings.online = readItem(QStringLiteral("S0049"), QStringLiteral("0"), error) != QLatin1String("0");
    return error.isEmpty();
}

int THindsightCompare::switchedOn(TListFeed::Kind kind, Settings& settings) const
{
    QString error;
    if (!readSettings(settings, error)) {
        TFileOper::WriteLog(Failed + QStringLiteral("无法读取比对设置:") + error);
        return -1;
    }
    const int position = switchOf(kind);
    // A switch string too short for the position counts as off, e.g. "Y" leaves surveillance and
    // fugitive off.
    if (position >= settings.switches.size() || settings.switches.at(position) != QLatin1Char('Y'))
        return 0;
    // With online comparison, the surveillance list is reported as switched off here.
    return kind == TListFeed::Kind::Surveillance && settings.online ? 0 : 1;
}

int THindsightCompare::RunLocal(const QStringList& ids, const QStringList& numbers)
{
    Settings settings;
    // Empty or mismatched inputs return 0 without a log entry.
    if (ids.isEmpty() || ids.size() != numbers.size())
        return 0;
    // on is -1 when the settings are unreadable (already logged) or 0 when switched off, and is
    // returned as it is.
    if (const int on = switchedOn(TListFeed::Kind::Local, settings); on <= 0)
        return on;
    QHash<QString, QList<Entry>> byNumber;
    for (qsizetype i = 0; i < ids.size(); ++i)
        addEntry(byNumber, numbers.at(i), {ids.at(i), QString()});
    // added only feeds the summary log line.
    return compareRegistrations(m_connection, TListFeed::Kind::Local, byNumber, ids.size());
}

int THindsightCompare::Run(TListFeed::Kind kind, const QStringList& keys)
{
    if (keys.isEmpty())
        return 0;
    Settings settings;
    if (const int on = switchedOn(kind, settings); on <= 0)
        return on;

    // The committed entries as the card compares them, by their (upper-cased) numbers.
    QHash<QString, QList<Entry>> byNumber;
    // Surveillance entries count only while their deadline text (yyyyMMdd) is today or later.
    const QString today = Clock::now().toString(QStringLiteral("yyyyMMdd"));
    // Keys are queried in chunks of Chunk, e.g. 1200 keys take statements of 500, 500 and 200.
    for (qsizetype from = 0; from < keys.size(); from += Chunk) {
        const QStringList part = keys.mid(from, Chunk);
        QString sql;
        QVariantList values;
        if (kind == TListFeed::Kind::Local) {
            sql = QStringLiteral("SELECT F_ID,F_CardNum FROM T_LKRY_JBXX WHERE F_ID IN (") + marks(part.size()) +
                  QLatin1Char(')');
            values = bound(part);
        } else if (kind == TListFeed::Kind::Fugitive) {
            sql = QStringLiteral("SELECT RYID,SFZH,SFZH18 FROM T_ZTRY_JBXX WHERE RYID IN (") + marks(part.size()) +
                  QLatin1Char(')');
            values = bound(part);
        } else {
            sql = QStringLiteral("SELECT F_ID,F_CARDID,F_CARDID18,F_ZDRYLXDM FROM T_BKRY_JBXX WHERE F_ID IN (") +
                  marks(part.size()) + QStringLiteral(") AND F_ISRELIEVE='0' AND F_DEADLINE >=?");
            values = bound(part) << today;
            // When AdmitCategories returns false, nothing is compared and the run returns 0.
            if (!TPersonCompare::AdmitCategories(settings.admitted, sql, values))
                return 0;
        }
        SqlCall call(m_connection);
        if (!call.exec(sql, values)) {
            call.logFailure(Failed + QStringLiteral("读取") + TListFeed::TableOf(kind) + QStringLiteral("失败:"));
            return -1;
        }
        while (call.next()) {
            const Entry entry{call.text(0), kind == TListFeed::Kind::Surveillance ? call.text(3) : QString()};
            QStringList numbers;
            if (kind == TListFeed::Kind::Local)
                numbers << call.text(1);
            else
                numbers << storedNumber(call.text(1)) << storedNumber(call.text(2));
            // An entry whose two number columns decode alike is indexed once under that number.
            numbers.removeDuplicates();
            for (const QString& number : std::as_const(numbers))
                addEntry(byNumber, number, entry);
        }
    }
    return compareRegistrations(m_connection, kind, byNumber, keys.size());
}

namespace {
int compareRegistrations(const QString& connection, TListFeed::Kind kind, const QHash<QString, QList<Entry>>& byNumber,
                         qsizetype added)
{
    // No usable number, e.g. all of them empty, means nothing to look up.
    if (byNumber.isEmpty())
        return 0;

    // The registrations kept on file with those numbers, each once.
    QString columns;
    // The shared person columns are followed by the three extras that are read by name below.
    for (const auto& [column, member] : PersonRowFields::PersonColumns<TLPersonInfo>())
        columns += QLatin1String(column) + QLatin1Char(',');
    columns += QStringLiteral("F_RegTime,F_CompanyNum,F_TerminalNum");
    QStringList numbers;
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it)
        numbers << spellings(it.key());
    QList<TLPersonInfo> persons;
    QSet<QString> personIds;
    // On PostgreSQL the numbers go as one array per statement: a tenth of the statements of a
    // large import, each still read by the number index.
    const bool postgres = DbSession::dialect().driver() == QLatin1String("QPSQL");
    // PostgreSQL takes 5000 numbers per statement, other engines 500 (one mark each).
    const qsizetype step = postgres ? 10 * THindsightCompare::Chunk : THindsightCompare::Chunk;
    for (qsizetype from = 0; from < numbers.size(); from += step) {
        const QStringList part = numbers.mid(from, step);
        const QString where = postgres
                                  ? QStringLiteral(" WHERE F_CardNum=ANY(CAST(? AS text[]))")
                                  : QStringLiteral(" WHERE F_CardNum IN (") + marks(part.size()) + QLatin1Char(')');
        // PostgreSQL gets a single text array value; other engines get one bound value per mark.
        const QVariantList values = postgres ? QVariantList{SqlDialect::textArray(part)} : bound(part);
        for (const char* table : {"T_LPerson", "T_Old_LPerson"}) {
            SqlCall call(connection);
            if (!call.exec(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + QLatin1String(table) +
                               where,
                           values)) {
                call.logFailure(Failed + QStringLiteral("读取") + QLatin1String(table) + QStringLiteral("失败:"));
                return -1;
            }
            while (call.next()) {
                TLPersonInfo person;
                PersonRowFields::ReadPerson(person, [&call](const char* column) {
                    return call.value(QLatin1String(column)).toString().trimmed();
                });
                person.RegTime = call.value(QStringLiteral("F_RegTime")).toString().trimmed();
                person.CompanyNum = call.value(QStringLiteral("F_CompanyNum")).toString().trimmed();
                person.TerminalNum = call.value(QStringLiteral("F_TerminalNum")).toString().trimmed();
                // A registration found twice, in both tables or under both spellings, is kept
                // once: the first row read, with the current table read before history.
                if (!personIds.contains(person.PersonId)) {
                    personIds.insert(person.PersonId);
                    persons << person;
                }
            }
        }
    }
    if (persons.isEmpty())
        return 0;

    // One alarm of a list per registration: at the card, or found in hindsight before.
    const QString alarmType = alarmTypeOf(kind);
    const QStringList ids(personIds.cbegin(), personIds.cend());
    QSet<QString> alarmed;
    for (qsizetype from = 0; from < ids.size(); from += THindsightCompare::Chunk) {
        const QStringList part = ids.mid(from, THindsightCompare::Chunk);
        SqlCall call(connection);
        // The alarm type is bound before the ids, matching the order of the marks.
        if (!call.exec(QStringLiteral("SELECT F_PersonId FROM T_AlarmInfo WHERE F_AlarmType=? AND F_PersonId IN (") +
                           marks(part.size()) + QLatin1Char(')'),
                       QVariantList{alarmType} + bound(part))) {
            call.logFailure(Failed + QStringLiteral("读取报警信息失败:"));
            return -1;
        }
        while (call.next())
            alarmed.insert(call.text(0).trimmed());
    }

    TPersonCompare compare(connection);
    compare.FoundBy = AlarmFoundBy::Hindsight;
    int written = 0;
    for (const TLPersonInfo& person : std::as_const(persons)) {
        if (alarmed.contains(person.PersonId))
            continue;
        // The registration's photos go with the alarm, as at the card.
        compare.HeadPhoto.clear();
        compare.ScenePhoto.clear();
        SqlCall photos(connection);
        if (photos.exec(QStringLiteral("SELECT F_FLAG,F_Photo FROM T_PersonPhoto WHERE F_PersonId=? AND "
                                       "F_PersonType='L'"),
                        {person.PersonId})) {
            while (photos.next())
                (photos.text(0).trimmed() == QLatin1String("0") ? compare.HeadPhoto : compare.ScenePhoto) =
                    photos.value(1).toByteArray();
        } else {
            // A photo read failure is logged, and the alarm is still written without photos.
            photos.logFailure(Failed + QStringLiteral("读取人员照片失败,报警不带照片:"));
        }
        // This points at the loop element, which outlives the writes below; it is reset after the
        // loop.
        compare.PersonInfo = &person;
        // The number is upper-cased as addEntry stored it, so a registration with x finds entries
        // under X; a miss gives an empty list.
        const QList<Entry>& entries = byNumber.value(person.CardNum.toUpper());
        compare.CollectAlarms();
        // Surveillance writes one alarm carrying all matching entries' keys and categories
        // comma-joined; the other lists write one per entry.
        if (kind == TListFeed::Kind::Surveillance) {
            QStringList entryIds;
            QStringList categories;
            for (const Entry& entry : entries) {
                entryIds << entry.key;
                categories << entry.category;
            }
            compare.InsertBKAlarmInfo(entryIds.join(QLatin1Char(',')), categories.join(QLatin1Char(',')));
        } else {
            for (const Entry& entry : entries) {
                if (kind == TListFeed::Kind::Local)
                    compare.InsertLKAlarmInfo(entry.key);
                else
                    compare.InsertTFAlarmInfo(entry.key);
            }
        }
        written += compare.WriteCollectedAlarms();
    }
    compare.PersonInfo = nullptr;
    // The summary is logged only when alarms were written.
    if (written > 0)
        TFileOper::WriteLog(QStringLiteral("回溯比对:") + TListFeed::TableOf(kind) + QStringLiteral("新增") +
                            QString::number(added) + QStringLiteral("条,发现已登记人员报警") +
                            QString::number(written) + QStringLiteral("条"));
    return written;
}
} // namespace

void THindsightCompare::RunInBackground(TListFeed::Kind kind, const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    // Connection names run "hindsight0", "hindsight1", and so on.
    const QString name = QStringLiteral("hindsight") + QString::number(backgroundSerial().fetchAndAddRelaxed(1));
    std::optional<Settings> settings;
    // DM_Config is read here on its own thread; without it, the task reads the items itself
    // through readSettings.
    if (DM_Config)
        settings = Settings{DM_Config->S0041, DM_Config->S0043, DM_Config->S0049 != QLatin1String("0")};
    backgroundPool().start([kind, keys, name, settings] {
        DbThreadConnection connection(name);
        // If the connection cannot open, the failure is logged and the entries are not compared.
        if (!connection.isOpen()) {
            TFileOper::WriteLog(Failed + connection.errorText());
            return;
        }
        THindsightCompare compare(name);
        compare.m_settings = settings;
        // The count is dropped; failures are already logged inside Run.
        compare.Run(kind, keys);
    });
}

void THindsightCompare::WaitForBackground()
{
    backgroundPool().waitForDone();
}
