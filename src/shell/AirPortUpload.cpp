/*
 * Turns the two registration record types into SOAP parameter elements and sends them through one
 * TSoapClient. The constructor gives the client the service namespace and address, and setHeader
 * fills its header elements. Each record becomes a group "aPersonInfo": first its own text fields,
 * then the shared registration fields. upload() makes the call and accepts only an answer that is
 * a plain text element, whose text becomes the result.
 */
#include "AirPortUpload.h"

namespace {
// Element names are plain ASCII field names, so they are passed as C strings and widened from
// Latin-1. Every field becomes an element, empty strings included.
TSoapElement text(const char* name, const QString& value)
{
    return TSoapElement::Text(QString::fromLatin1(name), value);
}

// Appends the shared registration fields after the record's own, in the order listed here. F_PHOTO
// and F_PHOTO_XC go as byte elements; every other field goes as text.
void appendRegistration(QList<TSoapElement>& fields, const TUploadRegistration& r)
{
    fields << text("F_REGPERSON", r.F_REGPERSON) << text("F_REGTIME", r.F_REGTIME)
           << text("F_REGLINKTYPE", r.F_REGLINKTYPE) << text("F_UPLOADTIME", r.F_UPLOADTIME)
           << text("F_COMPANYNUM", r.F_COMPANYNUM) << text("F_TERMINALNUM", r.F_TERMINALNUM)
           << text("F_VERSION", r.F_VERSION) << TSoapElement::Bytes(QStringLiteral("F_PHOTO"), r.F_PHOTO)
           << TSoapElement::Bytes(QStringLiteral("F_PHOTO_XC"), r.F_PHOTO_XC) << text("F_ORDERID", r.F_ORDERID)
           << text("F_TRAINNUM", r.F_TRAINNUM) << text("F_STARTSTATION", r.F_STARTSTATION)
           << text("F_ENDSTATION", r.F_ENDSTATION) << text("F_STARTTIME", r.F_STARTTIME)
           << text("F_ENDTIME", r.F_ENDTIME) << text("F_FIELD1", r.F_FIELD1) << text("F_FIELD2", r.F_FIELD2)
           << text("F_FIELD3", r.F_FIELD3) << text("F_FIELD4", r.F_FIELD4) << text("F_FIELD5", r.F_FIELD5)
           << text("F_FIELD6", r.F_FIELD6) << text("F_FIELD7", r.F_FIELD7) << text("F_FIELD8", r.F_FIELD8)
           << text("F_FIELD9", r.F_FIELD9) << text("F_FIELD10", r.F_FIELD10);
}
} // namespace

// The client is built with the service namespace, so the operation names passed to call() need no
// namespace of their own.
ZORV_AirPort_UploadServiceSoap::ZORV_AirPort_UploadServiceSoap(const QUrl& url) : m_client(Namespace)
{
    m_client.setUrl(url);
}

void ZORV_AirPort_UploadServiceSoap::setHeader(const UploadServiceHeader& header)
{
    m_client.setHeader({text("F_WICKETID", header.F_WICKETID), text("F_SOFTDOGID", header.F_SOFTDOGID),
                        text("F_COMPANYTYPE", header.F_COMPANYTYPE)});
}

TSoapElement ZORV_AirPort_UploadServiceSoap::ToElement(const TLUploadPersonInfo& r)
{
    QList<TSoapElement> fields;
    fields << text("F_PERSONID", r.F_PERSONID) << text("F_NAME", r.F_NAME) << text("F_NAME_QP", r.F_NAME_QP)
           << text("F_SEX", r.F_SEX) << text("F_BIRTHDAY", r.F_BIRTHDAY) << text("F_NATION", r.F_NATION)
           << text("F_CARDTYPE", r.F_CARDTYPE) << text("F_CARDNUM", r.F_CARDNUM) << text("F_REGION", r.F_REGION)
           << text("F_ADDRESS", r.F_ADDRESS);
    appendRegistration(fields, r);
    return TSoapElement::Group(QStringLiteral("aPersonInfo"), fields);
}

TSoapElement ZORV_AirPort_UploadServiceSoap::ToElement(const TFUploadPersonInfo& r)
{
    QList<TSoapElement> fields;
    fields << text("F_PERSONID", r.F_PERSONID) << text("F_SURNAME", r.F_SURNAME) << text("F_ENGNAME", r.F_ENGNAME)
           << text("F_SEX", r.F_SEX) << text("F_BIRTHDAY", r.F_BIRTHDAY) << text("F_NATIONALITY", r.F_NATIONALITY)
           << text("F_CARDTYPE", r.F_CARDTYPE) << text("F_CARDNUM", r.F_CARDNUM) << text("F_VISATYPE", r.F_VISATYPE)
           << text("F_VISANUM", r.F_VISANUM) << text("F_VISAORG", r.F_VISAORG) << text("F_ENTERPORT", r.F_ENTERPORT)
           << text("F_ENTERDATE", r.F_ENTERDATE) << text("F_STAYDATE", r.F_STAYDATE);
    appendRegistration(fields, r);
    return TSoapElement::Group(QStringLiteral("aPersonInfo"), fields);
}

bool ZORV_AirPort_UploadServiceSoap::upload(const QString& operation, const TSoapElement& record, QString& result,
                                            QString& error) const
{
    // Cleared first, so a failed or refused call never hands back the result of an earlier call.
    result.clear();
    TSoapElement answer;
    // The record is the only parameter. On failure the client has already filled error, and it is
    // passed up unchanged.
    if (!m_client.call(operation, {record}, answer, error))
        return false;
    // An answer with child elements is a structure, not a string. It is refused with an error
    // naming the element, and result stays empty.
    if (!answer.children.isEmpty()) {
        error = QStringLiteral("应答中元素") + answer.name + QStringLiteral("不是字符串");
        return false;
    }
    result = answer.text;
    return true;
}

bool ZORV_AirPort_UploadServiceSoap::Func_UploadLPersonInfo(const TLUploadPersonInfo& aPersonInfo, QString& result,
                                                            QString& error) const
{
    return upload(QStringLiteral("Func_UploadLPersonInfo"), ToElement(aPersonInfo), result, error);
}

bool ZORV_AirPort_UploadServiceSoap::Func_UploadFPersonInfo(const TFUploadPersonInfo& aPersonInfo, QString& result,
                                                            QString& error) const
{
    return upload(QStringLiteral("Func_UploadFPersonInfo"), ToElement(aPersonInfo), result, error);
}
