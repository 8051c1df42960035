/*
 * Writes and reads domestic person registrations, meaning T_LPerson rows and their T_PersonPhoto
 * rows. It works on the connection named by its store context and opens that connection at
 * construction when needed. Func_AddPersionInfo writes the row, the photos and a statistics update
 * in one transaction. It records the kind of failure and the too-long column for SaveFailureText.
 * After a commit it passes the stored record to the comparison hook. Each object copies that hook
 * from a process-wide default when it is made, and setCompareHook replaces the copy for this
 * object alone.
 */
#include "LPersonOper.h"

#include "Clock.h"
#include "DbSession.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "MainDataModule.h"
#include "PersonPhotoStore.h"
#include "PersonRowFields.h"
#include "SqlDialect.h"

#include <QHash>
#include <QVariantMap>

namespace {

TLPersonOper::CompareHook& programCompareHook()
{
    // Shared default for the whole process; SetCompareHook changes it only for objects constructed
    // afterwards.
    static TLPersonOper::CompareHook hook;
    return hook;
}

} // namespace

TLPersonOper::TLPersonOper() : TLPersonOper(TPersonStoreContext::GateStation()) {}

TLPersonOper::TLPersonOper(const TPersonStoreContext& context) : m_context(context), m_compare(programCompareHook())
{
    // An empty connection name skips opening; an open connection is reused.
    if (!m_context.ConnectionName.isEmpty() && !DbSession::isOpen(m_context.ConnectionName))
        DbSession::open(m_context.ConnectionName);
}

TLPersonOper::~TLPersonOper() = default;

void TLPersonOper::SetCompareHook(CompareHook hook)
{
    programCompareHook() = std::move(hook);
}

void TLPersonOper::setCompareHook(CompareHook hook)
{
    m_compare = std::move(hook);
}

bool TLPersonOper::Func_GetNewGuestNum(QString& personId)
{
    return NewGuestNum(m_context, personId);
}

bool TLPersonOper::NewGuestNum(const TPersonStoreContext& context, QString& personId)
{
    QString error;
    // The identifier is built from the terminal number, the domestic kind and the last identifier
    // issued; on failure the reason is logged.
    if (PersonIds::Next(context.TerminalNum, context.DomesticKind(), context.LastLPersonId, personId, error))
        return true;
    TFileOper::WriteLog(QStringLiteral("获取国内人员编号失败,TLPersonOper->Func_GetNewGuestNum中错误:") + error);
    return false;
}

bool TLPersonOper::Func_AddPersionInfo(const TLPersonInfo& info)
{
    const QString failed = QStringLiteral("添加国内人员信息失败,TLPersonOper->Func_AddPersionInfo中错误:");
    // Reset first, so that a success leaves no failure from an earlier call.
    m_failure = SqlCall::Failure::None;
    m_failureColumn.clear();
    const bool manualDesk = m_context.program == TPersonStoreContext::Program::ManualDesk;
    TLPersonInfo stored = info;
    // Pinyin is upper-cased for every program. ManualDesk also upper-cases the card number and
    // drops the scene photo, so only its card photo row can be written.
    stored.Name_PY = info.Name_PY.toUpper();
    if (manualDesk) {
        stored.CardNum = info.CardNum.toUpper();
        stored.ScenePhoto.clear();
    }

    QVariantMap person;
    // Immediately invoked lambda: every return leaves its scope, so the transaction and the
    // statement are finished before the column lookup after it.
    const bool written = [&] {
        // The row and its photos stand or fall together: a row left behind without photos
        // would also block its identifier, which the screen issues again after a failure.
        // Declared before the transaction so that a failed statement is released after the
        // rollback, when the server takes commands again.
        SqlCall call(m_context.ConnectionName);
        DbTransaction transaction(m_context.ConnectionName);
        // A transaction that did not start takes its failure kind from the transaction; no column
        // is known.
        if (!transaction.isActive()) {
            TFileOper::WriteLog(failed + transaction.errorText());
            m_failure = transaction.failure();
            return false;
        }
        const auto fail = [&] {
            call.logFailure(failed);
            m_failure = call.failure();
            m_failureColumn = call.tooLongColumn();
            return false;
        };
        const QDateTime now = Clock::now();
        // F_OrderId carries the time to the millisecond; Func_GetPersonInfoByIDCard sorts on it to
        // find the latest registration.
        person = QVariantMap{{QStringLiteral("F_OrderId"), now.toString(QStringLiteral("yyyyMMddHHmmsszzz"))}};
        PersonRowFields::BindPerson(stored, person);
        PersonRowFields::BindRegistration(stored, person);
        if (!call.exec(QStringLiteral(
                           "INSERT INTO T_LPerson(F_PersonId,F_Name,F_Name_PY,F_Sex,F_Nation,F_BirthDay,F_CardType,"
                           "F_CardNum,F_Region,F_Address,F_OrderId,F_RegPerson,F_RegTime,F_RegLinkType,F_IsUpload,"
                           "F_UploadTime,F_CompanyNum,F_TerminalNum,F_Version,F_CollectType)"
                           "Values(:F_PersonId,:F_Name,:F_Name_PY,:F_Sex,:F_Nation,:F_BirthDay,:F_CardType,:F_CardNum,"
                           ":F_Region,:F_Address,:F_OrderId,:F_RegPerson,:F_RegTime,:F_RegLinkType,:F_IsUpload,"
                           ":F_UploadTime,:F_CompanyNum,:F_TerminalNum,:F_Version,:F_CollectType)"),
                       person))
            return fail();
        // Called inside the open transaction, between the person row and its photos.
        if (m_afterRow)
            m_afterRow();
        const QString photoTime = now.toString(QStringLiteral("yyyyMMddHHmm"));
        const auto insertPhoto = [&](const QByteArray& photo, const QString& flag) {
            // An empty photo counts as success and writes no row.
            return photo.isEmpty() ||
                   call.exec(QStringLiteral("INSERT INTO T_PersonPhoto(F_PersonId,F_PersonType,F_Photo,F_FLAG,F_Time)"
                                            "values(:F_PersonId,:F_PersonType,:F_Photo,:F_FLAG,:F_Time)"),
                             QVariantMap{{QStringLiteral("F_PersonId"), stored.PersonId},
                                         {QStringLiteral("F_PersonType"), QStringLiteral("L")},
                                         {QStringLiteral("F_Photo"), photo},
                                         {QStringLiteral("F_FLAG"), flag},
                                         {QStringLiteral("F_Time"), photoTime}});
        };
        // Order: card photo (flag "0"), scene photo (flag "1"), then the statistics. A late
        // registration passes its own date, the first 8 characters of RegTime; otherwise the date
        // is empty.
        if (!insertPhoto(stored.CardPhoto, QStringLiteral("0")) ||
            !insertPhoto(stored.ScenePhoto, QStringLiteral("1")) ||
            !TDM_Main::UpdatePersonStat(call, m_context.TerminalNum, QStringLiteral("L"), stored.CollectType,
                                        m_occasion.Late ? stored.RegTime.left(8) : QString()))
            return fail();
        // A failed commit has no statement error to classify, so it is recorded as Other.
        if (!transaction.commit()) {
            TFileOper::WriteLog(failed + transaction.errorText());
            m_failure = SqlCall::Failure::Other;
            return false;
        }
        return true;
    }();
    if (!written) {
        // PostgreSQL does not name the column; the widths do (read after the rollback).
        if (m_failure == SqlCall::Failure::ValueTooLong && m_failureColumn.isEmpty())
            m_failureColumn = DbSession::tooLongColumn(m_context.ConnectionName, QStringLiteral("T_LPerson"), person);
        return false;
    }

    // Runs only after the commit, on the stored copy, so the hook sees the values as written; its
    // outcome does not change the result.
    Func_ComparePerson(stored);
    return true;
}

void TLPersonOper::Func_ComparePerson(const TLPersonInfo& info)
{
    // A registration without a card number is saved but only logged here, never compared.
    if (info.CardNum.isEmpty()) {
        TFileOper::WriteLog(QStringLiteral("人员编号:") + info.PersonId +
                            QStringLiteral("的证件号码为空,不能比对数据!"));
    } else if (m_context.CompareSwitches.trimmed() != QLatin1String("NNN") && m_compare) {
        m_compare(info, m_occasion);
    }
}

bool TLPersonOper::Func_PersonStored(const QString& personId, bool& stored)
{
    SqlCall call(m_context.ConnectionName);
    if (!call.exec(QStringLiteral("SELECT COUNT(*) FROM T_LPerson WHERE F_PersonId=?"), {personId})) {
        call.logFailure(QStringLiteral("查询人员编号:") + personId +
                        QStringLiteral("是否已保存时失败,TLPersonOper->Func_PersonStored中错误:"));
        m_failure = call.failure();
        // On failure, stored is left untouched and the answer is false: whether the row exists is
        // unknown.
        return false;
    }
    stored = call.next() && call.value(0).toInt() > 0;
    return true;
}

QString TLPersonOper::SaveFailureText(SqlCall::Failure failure, const QString& column)
{
    // Keys are lower case because the column name is lower-cased before the lookup.
    static const QHash<QString, QString> fields{
        {QStringLiteral("f_name"), QStringLiteral("人员姓名")},
        {QStringLiteral("f_name_py"), QStringLiteral("姓名拼音")},
        {QStringLiteral("f_address"), QStringLiteral("住址")},
        {QStringLiteral("f_cardnum"), QStringLiteral("证件号码")},
        {QStringLiteral("f_nation"), QStringLiteral("人员民族")},
        {QStringLiteral("f_region"), QStringLiteral("户籍地区")},
        {QStringLiteral("f_regperson"), QStringLiteral("登记人")},
        {QStringLiteral("f_reglinktype"), QStringLiteral("登记人电话")},
    };
    const QString failed = QStringLiteral("保存信息失败,");
    switch (failure) {
    case SqlCall::Failure::ValueTooLong:
        return failed + QStringLiteral("值过长:") +
               fields.value(column.toLower(), column.isEmpty() ? QStringLiteral("未知字段") : column);
    case SqlCall::Failure::DiskFull:
        return failed + QStringLiteral("磁盘已满");
    case SqlCall::Failure::Busy:
        return failed + QStringLiteral("数据库忙,请重试");
    case SqlCall::Failure::Refused:
        return failed + QStringLiteral("信息含有不能保存的字符");
    case SqlCall::Failure::None:
    case SqlCall::Failure::ConnectionLost:
    // These kinds fall through to the generic advice to check the connection.
    case SqlCall::Failure::Other:
        break;
    }
    return failed + QStringLiteral("请检查数据库连接是否正常!");
}

bool TLPersonOper::Func_GetPersonDetail(const QString& personId, TLPersonInfo& info)
{
    const QString id = personId.trimmed();
    SqlCall call(m_context.ConnectionName);
    if (!call.exec(QStringLiteral("SELECT * FROM V_LPerson WHERE F_PersonId=?"), {id})) {
        call.logFailure(QStringLiteral("获取编号为:") + id +
                        QStringLiteral(" 国内人员信息详情时失败,TLPersonOper->Func_GetPersonDetail中错误:"));
        return false;
    }
    // No matching row also answers false, but without a log line.
    if (!call.next())
        return false;
    // Every column is read by name as trimmed text.
    const auto field = [&call](const char* column) { return call.value(QLatin1String(column)).toString().trimmed(); };
    PersonRowFields::ReadPerson(info, field);
    PersonRowFields::ReadRegistration(info, field);
    return true;
}

QByteArray TLPersonOper::Func_GetPersonPhotoData(const QString& personId, const QString& flag)
{
    return TPersonPhotoStore::Read(m_context.ConnectionName, personId, flag, QStringLiteral("L"),
                                   QStringLiteral("TLPersonOper"));
}

bool TLPersonOper::Func_GetPersonPhoto(const QString& personId, const QString& flag, QImage& image)
{
    return TPersonPhotoStore::Load(Func_GetPersonPhotoData(personId, flag), personId, QStringLiteral("TLPersonOper"),
                                   image);
}

bool TLPersonOper::Func_GetPersonInfoByIDCard(const QString& cardType, const QString& cardNum, TLPersonInfo& info)
{
    const QString columns = QStringLiteral(
        "SELECT F_Name,F_Sex,F_Nation,F_BirthDay,F_CardType,F_CardNum,F_Region,F_Address FROM V_LPerson ");
    // The latest registration of the document, not whichever row the server returns first.
    const QString order = QStringLiteral(" ORDER BY F_OrderId DESC") + DbSession::dialect().rowLimitClause(1);
    SqlCall call(m_context.ConnectionName);
    // Card type "11" is searched by number alone; any other type must match both type and number.
    const bool ok =
        cardType == QLatin1String("11")
            ? call.exec(columns + QStringLiteral("WHERE F_CardNum=?") + order, {cardNum})
            : call.exec(columns + QStringLiteral("WHERE F_CardType=? AND F_CardNum=?") + order, {cardType, cardNum});
    if (!ok) {
        call.logFailure(QStringLiteral("获取证件类型为:") + cardType + QStringLiteral(";证件号码为:") +
                        TIDCardCheck::MaskedNumber(cardNum) +
                        QStringLiteral(" 国内人员信息详情时失败,TLPersonOper->Func_GetPersonInfoByIDCard中错误:"));
        return false;
    }
    if (!call.next())
        return false;
    // Only these eight fields are set; the rest of info keeps what the caller had.
    info.Name = call.text(0);
    info.Sex = call.text(1);
    info.Nation = call.text(2);
    info.BirthDay = call.text(3);
    info.CardType = call.text(4);
    info.CardNum = call.text(5);
    info.Region = call.text(6);
    info.Address = call.text(7);
    return true;
}
