#pragma once

#include "AlarmFoundBy.h"
#include "DbSession.h"
#include "LPersonInfo.h"

#include <QByteArray>
#include <QList>

#include <QString>

#include <functional>

// Compares one domestic registration with the control lists and the nation and region
// scheme, and writes one alarm per hit: T_AlarmInfo (local control "03", surveillance "02",
// fugitive "01") with a copy of the list entry, or T_AlarmGWRY (high-risk "01"/"11"), each
// with the person's photos in T_AlarmPhoto. Runs on the registering thread's connection.
// Func_CompareAlarmAPI writes all alarms of the registration in one transaction; when that
// fails, each is written again on its own, so one bad alarm costs no other hit.
class TPersonCompare
{
public:
    // The online comparison (used instead of the surveillance list when S0049 is not "0"):
    // the person, head and scene photo files; returns its result.
    using OnlineCompare = std::function<bool(const TLPersonInfo&, const QString&, const QString&)>;

    // Opens the named connection if it is closed; empty: the calling thread's current one.
    explicit TPersonCompare(const QString& connectionName = DbSession::Main);

    // Stores the arguments, runs the four comparisons in order and writes the alarms. Every
    // failure is logged and the next comparison still runs. An empty file name: no photo.
    void Func_CompareAlarmAPI(const TLPersonInfo& person, const QString& headPhotoFile, const QString& scenePhotoFile);
    // The same with the photos the record carries (CardPhoto as head, ScenePhoto as scene
    // photo), as the person store hands a stored registration over.
    void Func_CompareAlarmAPI(const TLPersonInfo& person);

    bool CompareLKPerson(QString& id);
    // Comma-joined entry numbers and, in the same order, their categories.
    bool CompareBKPerson(QString& ids, QString& categories);
    bool CompanyTFPerson(QString& ryid);
    bool InsertLKAlarmInfo(const QString& id);
    bool InsertBKAlarmInfo(const QString& ids, const QString& categories);
    bool InsertTFAlarmInfo(const QString& ryid);
    bool Func_CompareNationRegion();
    bool Func_InsertGWAlarmInfo(const QString& alarmType, const QString& schemeEntry);
    // Terminal number + today + the sequence's next value (at least four digits); empty on failure.
    QString Func_GetNewAlarmId();
    // The number an alarm gets when the sequence gives none or its number is taken: terminal
    // number + today + one more than the highest serial of that prefix in either alarm table.
    // Call inside the transaction that inserts the alarm; empty (with error) on failure.
    QString FallbackAlarmId(QString& error);
    bool Func_CallOnlineCompare();

    // One surveillance alarm ("02") of the online comparison: the alarm row with the person
    // type, the list copy written by copySql with copyValues and F_ALARMID, the photos.
    bool InsertOnlineAlarm(const QString& personType, const QString& copySql, const QVariantMap& copyValues,
                           const QString& failed);

    // Alarms asked for between the two (Insert...AlarmInfo with PersonInfo and FoundBy set) are
    // written together in one transaction, as one registration's hits are; the number written.
    void CollectAlarms();
    int WriteCollectedAlarms();
    // Narrows a surveillance query to the categories admitted by the setting (S0043: "@" all,
    // else a comma-joined list of codes); false when it admits none.
    static bool AdmitCategories(const QString& admitted, QString& sql, QVariantList& values);

    // Installed once by the program that offers the online comparison.
    static void SetOnlineCompare(OnlineCompare compare);
    // Makes every domestic registration of the process compared by one object on the
    // connection, as the person store's comparison hook (TLPersonOper::SetCompareHook). By
    // default on the connection of the thread that saves (the programs save on workers: a
    // named connection of another thread could not be used there, and the alarm would be lost).
    // The object is not shared between threads: registrations are saved by one thread at a time.
    static void InstallCompareHook(const QString& connectionName = QString());

    QString HeadPhotoFile;
    QString ScenePhotoFile;
    // Photo bytes used where no file is named.
    QByteArray HeadPhoto;
    QByteArray ScenePhoto;
    const TLPersonInfo* PersonInfo = nullptr; // not owned; set by Func_CompareAlarmAPI
    // F_AlarmTime of the alarms written next ("yyyyMMddHHmmss"); empty: now.
    QString AlarmTime;
    // F_FoundBy of the alarms written next: one of AlarmFoundBy (AtCard by default).
    QString FoundBy;
    // Whether either alarm table holds an alarm of the person; false (logged) when unreadable.
    bool HasAlarms(const QString& personId, bool& has);

private:
    // One alarm found by a comparison, written when all comparisons are done.
    struct PendingAlarm
    {
        QString insertSql;
        QString alarmType;
        QVariantMap extra;
        QString copySql;
        QString entryKey;
        QString failed;
        // The online comparison's copy: bound by name, F_ALARMID added (copySql named).
        QVariantMap copyValues;
    };

    // One alarm's rows: the alarm (insertSql with the person's values and extra), the list
    // entry's copy (copySql with the alarm number and entryKey; none when empty), the photos.
    // A failure is logged as failed + the error's text; rows already written stay.
    // While comparing, the alarm is only kept for writePending().
    bool writeAlarm(const QString& insertSql, const QString& alarmType, const QVariantMap& extra,
                    const QString& copySql, const QString& entryKey, const QString& failed);
    bool writeAlarmNow(const PendingAlarm& alarm);
    // Writes an alarm's rows; false when a statement failed (error set). A photo file that
    // cannot be read leaves the alarm without that photo and only sets photoError.
    bool writeAlarmRows(const PendingAlarm& alarm, QString& error, QString& photoError);
    int writePending();
    QString personId() const;
    bool writeAlarmPhotos(const QString& alarmId, QString& error, QString& photoError);
    bool writeAlarmPhoto(const QString& alarmId, const QString& file, const QByteArray& bytes, const QString& flag,
                         QString& error, QString& photoError);
    void compare();
    QVariantMap personValues(const QString& alarmId, const QString& alarmType) const;
    // Inserts the alarm row under alarmId, or under a fallback number when alarmId is empty or
    // taken (then alarmId is set to it); false with error.
    bool insertAlarmRow(const QString& insertSql, QVariantMap values, QString& alarmId, QString& error);
    QString alarmPrefix() const;

    QString m_connection;
    bool m_collecting = false;
    QList<PendingAlarm> m_pending;
};
