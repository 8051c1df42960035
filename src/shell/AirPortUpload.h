#pragma once

#include "SoapClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The SOAP header element "Header" of the upload service.
struct UploadServiceHeader
{
    QString F_WICKETID;
    QString F_SOFTDOGID;
    QString F_COMPANYTYPE;
};

// The fields from F_REGPERSON on, the same in both records and sent after each record's own.
struct TUploadRegistration
{
    QString F_REGPERSON;
    QString F_REGTIME;
    QString F_REGLINKTYPE;
    QString F_UPLOADTIME;
    QString F_COMPANYNUM;
    QString F_TERMINALNUM;
    QString F_VERSION;
    QByteArray F_PHOTO;
    QByteArray F_PHOTO_XC;
    QString F_ORDERID;
    QString F_TRAINNUM;
    QString F_STARTSTATION;
    QString F_ENDSTATION;
    QString F_STARTTIME;
    QString F_ENDTIME;
    QString F_FIELD1;
    QString F_FIELD2;
    QString F_FIELD3;
    QString F_FIELD4;
    QString F_FIELD5;
    QString F_FIELD6;
    QString F_FIELD7;
    QString F_FIELD8;
    QString F_FIELD9;
    QString F_FIELD10;
};

// A domestic registration as the upload service takes it: these fields, then the registration's.
struct TLUploadPersonInfo : TUploadRegistration
{
    QString F_PERSONID;
    QString F_NAME;
    QString F_NAME_QP;
    QString F_SEX;
    QString F_BIRTHDAY;
    QString F_NATION;
    QString F_CARDTYPE;
    QString F_CARDNUM;
    QString F_REGION;
    QString F_ADDRESS;
};

// A foreign registration as the upload service takes it: these fields, then the registration's.
struct TFUploadPersonInfo : TUploadRegistration
{
    QString F_PERSONID;
    QString F_SURNAME;
    QString F_ENGNAME;
    QString F_SEX;
    QString F_BIRTHDAY;
    QString F_NATIONALITY;
    QString F_CARDTYPE;
    QString F_CARDNUM;
    QString F_VISATYPE;
    QString F_VISANUM;
    QString F_VISAORG;
    QString F_ENTERPORT;
    QString F_ENTERDATE;
    QString F_STAYDATE;
};

// The registration upload service's port type "ZORV-AirPort-UploadServiceSoap". Each operation
// sends one record and gives the service's answer text; false with the reason when the call fails.
class ZORV_AirPort_UploadServiceSoap
{
public:
    static inline const QString Namespace = QStringLiteral("ZORV.AirPort.UploadService");
    static inline const QString PortType = QStringLiteral("ZORV-AirPort-UploadServiceSoap");

    explicit ZORV_AirPort_UploadServiceSoap(const QUrl& url);

    void setHeader(const UploadServiceHeader& header);
    void setConnectTimeout(int ms) { m_client.setConnectTimeout(ms); }
    void setReadTimeout(int ms) { m_client.setReadTimeout(ms); }

    bool Func_UploadLPersonInfo(const TLUploadPersonInfo& aPersonInfo, QString& result, QString& error) const;
    bool Func_UploadFPersonInfo(const TFUploadPersonInfo& aPersonInfo, QString& result, QString& error) const;

    // The records as the parameter element "aPersonInfo".
    static TSoapElement ToElement(const TLUploadPersonInfo& aPersonInfo);
    static TSoapElement ToElement(const TFUploadPersonInfo& aPersonInfo);

private:
    bool upload(const QString& operation, const TSoapElement& record, QString& result, QString& error) const;

    TSoapClient m_client;
};
