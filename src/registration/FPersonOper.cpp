/*
 * Writes and reads foreign registrations on the connection named in its TPersonStoreContext, which
 * defaults to the gate station's context. The constructor opens that connection if it is named and
 * not yet open. Each method then runs a statement through SqlCall on it and logs failures. An
 * identifier comes from PersonIds::Next with the "F" prefix after LastFPersonId, and the caller
 * puts it into info.PersonId before Func_AddPersonInfo. Photos are delegated to TPersonPhotoStore
 * under the "F" kind.
 */
#include "FPersonOper.h"

#include "DbSession.h"
#include "FileOper.h"
#include "IDCardCheck.h"
#include "PersonPhotoStore.h"
#include "PersonRowFields.h"
#include "SqlDialect.h"

#include <QVariantMap>

TFPersonOper::TFPersonOper() : TFPersonOper(TPersonStoreContext::GateStation()) {}

TFPersonOper::TFPersonOper(const TPersonStoreContext& context) : m_context(context)
{
    // An empty name opens nothing here; an already open connection is reused as it is.
    if (!m_context.ConnectionName.isEmpty() && !DbSession::isOpen(m_context.ConnectionName))
        DbSession::open(m_context.ConnectionName);
}

TFPersonOper::~TFPersonOper() = default;

bool TFPersonOper::Func_GetNewGuestNum(QString& personId)
{
    QString error;
    // The context's LastFPersonId is not advanced here; the issued identifier follows it and the
    // caller keeps track of it.
    if (PersonIds::Next(m_context.TerminalNum, QStringLiteral("F"), m_context.LastFPersonId, personId, error))
        return true;
    TFileOper::WriteLog(QStringLiteral("获取国外人员编号失败,TFPersonOper->Func_GetNewGuestNum中错误:") + error);
    return false;
}

bool TFPersonOper::Func_AddPersonInfo(const TFPersonInfo& info)
{
    // Named binds keyed by column; this map covers only the fifteen foreign-specific columns.
    QVariantMap values{
        {QStringLiteral("F_PersonId"), info.PersonId},   {QStringLiteral("F_SurName"), info.SurName},
        {QStringLiteral("F_EngName"), info.EngName},     {QStringLiteral("F_Sex"), info.Sex},
        {QStringLiteral("F_Birthday"), info.BirthDay},   {QStringLiteral("F_Nationality"), info.Nationality},
        {QStringLiteral("F_CardType"), info.CardType},   {QStringLiteral("F_CardNum"), info.CardNum},
        {QStringLiteral("F_VisaType"), info.VisaType},   {QStringLiteral("F_VisaNum"), info.VisaNum},
        {QStringLiteral("F_StayDate"), info.StayDate},   {QStringLiteral("F_VisaOrg"), info.VisaOrg},
        {QStringLiteral("F_EnterDate"), info.EnterDate}, {QStringLiteral("F_EnterPort"), info.EnterPort},
        {QStringLiteral("F_OrderId"), info.OrderId},
    };
    // The INSERT also names F_RegPerson through F_Version, so BindRegistration must add those keys
    // to the map before exec.
    PersonRowFields::BindRegistration(info, values);
    SqlCall call(m_context.ConnectionName);
    if (!call.exec(QStringLiteral("INSERT INTO T_FPerson(F_PersonId,F_SurName,F_EngName,F_Sex,F_Birthday,F_Nationality,"
                                  "F_CardType,F_CardNum,F_VisaType,F_VisaNum,F_StayDate,F_VisaOrg,F_EnterDate,"
                                  "F_EnterPort,F_OrderId,F_RegPerson,F_RegTime,F_RegLinkType,F_IsUpload,F_UploadTime,"
                                  "F_CompanyNum,F_TerminalNum,F_Version)"
                                  "Values(:F_PersonId,:F_SurName,:F_EngName,:F_Sex,:F_Birthday,:F_Nationality,"
                                  ":F_CardType,:F_CardNum,:F_VisaType,:F_VisaNum,:F_StayDate,:F_VisaOrg,:F_EnterDate,"
                                  ":F_EnterPort,:F_OrderId,:F_RegPerson,:F_RegTime,:F_RegLinkType,:F_IsUpload,"
                                  ":F_UploadTime,:F_CompanyNum,:F_TerminalNum,:F_Version)"),
                   values)) {
        call.logFailure(QStringLiteral("添加国外人员信息失败,TFPersonOper->Func_AddPersonInfo中错误:"));
        return false;
    }
    return true;
}

bool TFPersonOper::Func_GetPersonDetail(const QString& personId, TFPersonInfo& info)
{
    // Trimmed so that surrounding spaces in the given identifier still match the row.
    const QString id = personId.trimmed();
    SqlCall call(m_context.ConnectionName);
    if (!call.exec(QStringLiteral("SELECT * FROM V_FPerson WHERE F_PersonId=?"), {id})) {
        call.logFailure(QStringLiteral("获取国外人员信息详情时失败,TFPersonOper->Func_GetPersonDetail中错误:"));
        return false;
    }
    // No matching row returns false without a log entry, just as a failed query does after
    // logging.
    if (!call.next())
        return false;
    // Every column is read by name and trimmed; the same reader fills the shared registration
    // fields below.
    const auto field = [&call](const char* column) { return call.value(QLatin1String(column)).toString().trimmed(); };
    info.PersonId = field("F_PersonId");
    info.SurName = field("F_SurName");
    info.EngName = field("F_EngName");
    info.Sex = field("F_Sex");
    info.BirthDay = field("F_Birthday");
    info.Nationality = field("F_Nationality");
    info.CardType = field("F_CardType");
    info.CardNum = field("F_CardNum");
    info.VisaType = field("F_VisaType");
    info.VisaNum = field("F_VisaNum");
    info.StayDate = field("F_StayDate");
    info.VisaOrg = field("F_VisaOrg");
    info.EnterDate = field("F_EnterDate");
    info.EnterPort = field("F_EnterPort");
    info.OrderId = field("F_OrderId");
    PersonRowFields::ReadRegistration(info, field);
    return true;
}

QByteArray TFPersonOper::Func_GetPersonPhotoData(const QString& personId, const QString& flag)
{
    // The "F" kind and the class name are passed so the store reads foreign photos and names this
    // class in its log.
    return TPersonPhotoStore::Read(m_context.ConnectionName, personId, flag, QStringLiteral("F"),
                                   QStringLiteral("TFPersonOper"));
}

bool TFPersonOper::Func_GetPersonPhoto(const QString& personId, const QString& flag, QImage& image)
{
    // The bytes are read first and handed to Load, which decodes them into image.
    return TPersonPhotoStore::Load(Func_GetPersonPhotoData(personId, flag), personId, QStringLiteral("TFPersonOper"),
                                   image);
}

bool TFPersonOper::Func_GetPersonInfoByIDCard(const QString& cardType, const QString& cardNum, TFPersonInfo& info)
{
    SqlCall call(m_context.ConnectionName);
    // The newest registration by F_OrderId is kept; rowLimitClause(1) appends the current driver's
    // own one-row limit. Only five fields of info are set, the rest keep their earlier values.
    if (!call.exec(QStringLiteral("SELECT F_SurName,F_EngName,F_Sex,F_BirthDay,F_Nationality FROM V_FPerson "
                                  "WHERE F_CardType=? AND F_CardNum=? ORDER BY F_OrderId DESC") +
                       DbSession::dialect().rowLimitClause(1),
                   {cardType, cardNum})) {
        // The card number is logged masked through MaskedNumber, never in full.
        call.logFailure(QStringLiteral("获取证件类型为:") + cardType + QStringLiteral(";证件号码为:") +
                        TIDCardCheck::MaskedNumber(cardNum) +
                        QStringLiteral(" 国外人员信息详情时失败,TLPersonOper->Func_GetPersonInfoByIDCard中错误:"));
        return false;
    }
    if (!call.next())
        return false;
    info.SurName = call.text(0);
    info.EngName = call.text(1);
    info.Sex = call.text(2);
    info.BirthDay = call.text(3);
    info.Nationality = call.text(4);
    return true;
}
