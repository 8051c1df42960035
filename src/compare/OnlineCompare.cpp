/*
 * Asks the key-person service about one person's card number through Client and turns a hit into
 * alarm rows. Query resets QueryInfo to only the card number and keeps the client's outcome and
 * error; WriteAlarms then splits the returned category list and writes one alarm per usable
 * category through InsertBKAlarmInfo. That method hands a TPersonCompare the person, photos, alarm
 * time and a base64 list copy. Query must run before WriteAlarms, and PersonInfo must outlive
 * both.
 */
#include "OnlineCompare.h"

#include "FileOper.h"
#include "IDCardCheck.h"
#include "MainDataModule.h"
#include "PersonCompare.h"
#include "StrOper.h"

namespace {
// The fourteen fields besides F_ALARMID are bound by name from the map built in InsertBKAlarmInfo.
const QString CopyInsert = QStringLiteral(
    "INSERT INTO T_AlarmBKRY(F_ALARMID,F_ID,F_NAME,F_SEX,F_BIRTHDAYMIN,F_BIRTHDAYMAX,F_CARDID,F_NATIONALITY,"
    "F_STATURE,F_HOMEREGION,F_HOMEADDRESS,F_NOTE,F_GSORGID,F_ZDRYLX,F_ZDRYLXDM)VALUES(:F_ALARMID,:F_ID,:F_NAME,"
    ":F_SEX,:F_BIRTHDAYMIN,:F_BIRTHDAYMAX,:F_CARDID,:F_NATIONALITY,:F_STATURE,:F_HOMEREGION,:F_HOMEADDRESS,"
    ":F_NOTE,:F_GSORGID,:F_ZDRYLX,:F_ZDRYLXDM)");

QString b64(const QString& text)
{
    return TStrOper::Base64Encode(text);
}
} // namespace

TOnlineCompare::TOnlineCompare(const QString& connectionName) : m_connection(connectionName)
{
    if (!m_connection.isEmpty() && !DbSession::isOpen(m_connection))
        DbSession::open(m_connection);
}

bool TOnlineCompare::Func_OnlineCompare(const TLPersonInfo& person, const QString& headPhotoFile,
                                        const QString& scenePhotoFile)
{
    HeadPhotoFile = headPhotoFile;
    ScenePhotoFile = scenePhotoFile;
    // On a miss or failure Query returns false and no alarm is written.
    return Query(person) && WriteAlarms();
}

bool TOnlineCompare::Query(const TLPersonInfo& person)
{
    PersonInfo = &person;
    // Cleared so that fields of an earlier answer cannot carry over into this one's alarms.
    QueryInfo = TLPersonInfo();
    QueryInfo.CardNum = person.CardNum;
    const bool hit = Client.Func_QueryPersonInfo(QueryInfo);
    m_outcome = Client.lastOutcome();
    m_error = Client.lastError();
    return hit;
}

bool TOnlineCompare::WriteAlarms()
{
    // Also stops a call made without a prior Query, or after a miss or failure.
    if (!PersonInfo || m_outcome != TQueryCKInterface::Outcome::Hit)
        return false;
    const QString list = QueryInfo.XL.trimmed();
    if (list.isEmpty() || list == QLatin1String("null")) {
        // The service says "key person" but names no category: nothing to alarm, said once.
        TFileOper::WriteLog(QStringLiteral("重点人员查询结果没有人员类别,身份证号:") +
                            TIDCardCheck::MaskedNumber(PersonInfo->CardNum) + QStringLiteral(";人员编号:") +
                            PersonInfo->PersonId);
        return false;
    }
    bool written = false;
    for (const QString& raw : list.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        // Example: XL "01 A,03 B,C" writes two alarms, code "01" with name "A", then an empty code
        // with name "C"; "03 B" is skipped.
        if (item.isEmpty() || item == QLatin1String("null") || item.startsWith(QLatin1String("03")))
            continue;
        const qsizetype space = item.indexOf(QLatin1Char(' '));
        QueryInfo.ZDRYLXDM = space < 0 ? QString() : item.left(space).trimmed();
        QueryInfo.ZDRYLX = space < 0 ? item : item.mid(space + 1).trimmed();
        // A failed category does not stop the rest; the result is true if any was written.
        if (InsertBKAlarmInfo(QueryInfo))
            written = true;
    }
    return written;
}

bool TOnlineCompare::InsertBKAlarmInfo(const TLPersonInfo& queryInfo)
{
    if (!PersonInfo)
        return false;
    TPersonCompare writer(m_connection);
    writer.PersonInfo = PersonInfo;
    writer.HeadPhotoFile = HeadPhotoFile;
    writer.ScenePhotoFile = ScenePhotoFile;
    // A photo file passed to Func_OnlineCompare wins; otherwise the person's in-memory photos are
    // used.
    if (HeadPhotoFile.isEmpty())
        writer.HeadPhoto = PersonInfo->CardPhoto;
    if (ScenePhotoFile.isEmpty())
        writer.ScenePhoto = PersonInfo->ScenePhoto;
    writer.AlarmTime = AlarmTime;
    writer.FoundBy = FoundBy;
    // Only the first two characters of the code are converted; without DM_Main the type is "01".
    const QString personType = DM_Main ? DM_Main->ConvertZdryType(queryInfo.ZDRYLXDM.left(2)) : QStringLiteral("01");
    // F_ID and F_ZDRYLXDM are stored as given; every other field is base64-encoded.
    const QVariantMap copy{{"F_ID", queryInfo.ZDRYBH},
                           {"F_NAME", b64(queryInfo.Name)},
                           {"F_SEX", b64(queryInfo.Sex)},
                           {"F_BIRTHDAYMIN", b64(queryInfo.BirthDay)},
                           {"F_BIRTHDAYMAX", b64(queryInfo.BirthDay)},
                           {"F_CARDID", b64(queryInfo.CardNum)},
                           {"F_NATIONALITY", b64(queryInfo.Nation)},
                           {"F_STATURE", b64(queryInfo.SG)},
                           {"F_HOMEREGION", b64(queryInfo.Region)},
                           {"F_HOMEADDRESS", b64(queryInfo.Address)},
                           {"F_NOTE", b64(queryInfo.ZDRYLX)},
                           {"F_GSORGID", b64(queryInfo.SSGAJGDM)},
                           {"F_ZDRYLX", b64(queryInfo.ZDRYLX)},
                           {"F_ZDRYLXDM", queryInfo.ZDRYLXDM}};
    return writer.InsertOnlineAlarm(personType, CopyInsert, copy,
                                    QStringLiteral("将报警信息插到预警表中时失败,人员编号:") + PersonInfo->PersonId +
                                        QStringLiteral(";函数InsertBKAlarmInfo中错误:"));
}
