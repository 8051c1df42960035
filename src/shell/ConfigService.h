#pragma once

#include "SoapClient.h"

#include <QList>
#include <QString>
#include <QUrl>

// Types of the configuration service, in the order the service defines their fields.
struct SysConfigInfo
{
    QString F_ID;
    QString F_ITEMID;
    QString F_ITEMVALUE; // base64 of the value
    QString F_ITEMMEMO;  // base64 of the description
    QString F_ITEMTYPE;
    QString F_OPERTIME; // "yyyyMMddHHmm"
    QString F_ADDTIME;
    QString F_FILTER;
};
using ArrayOfSysConfigInfo = QList<SysConfigInfo>;

struct ConfigResultInfo
{
    QString F_OPERRESULT;
    ArrayOfSysConfigInfo F_CONFIGLIST;
};

struct TCodeInfo
{
    QString F_ID;
    QString F_CODETYPE;
    QString F_CODE;
    QString F_NAME;
    QString F_NAME_PY;
    QString F_ORDERID;
    QString F_NOTE;
    QString F_OPERTIME;
    QString F_MODIFY_STAMP;
    QString F_ISVALID;
};
using ArrayOfTCodeInfo = QList<TCodeInfo>;

struct CodeResultInfo
{
    QString F_OPERRESULT;
    QString F_LASTTIME;
    ArrayOfTCodeInfo F_CODELIST;
};

// The SOAP header element "Header" that identifies the installation to the service.
struct ConfigServiceHeader
{
    QString F_CUSTOMERID;
    QString F_COMPANYID;
    QString F_SOFTDOGID;
    QString F_COMPANYTYPE;
};

// The configuration service's port type "ZORV-ConfigServiceSoap". Each operation is false with
// the reason when the call fails or the answer does not have the service's types.
class ZORV_ConfigServiceSoap
{
public:
    static inline const QString Namespace = QStringLiteral("ZORV.ConfigService");
    static inline const QString PortType = QStringLiteral("ZORV-ConfigServiceSoap");

    explicit ZORV_ConfigServiceSoap(const QUrl& url);

    void setHeader(const ConfigServiceHeader& header);
    void setConnectTimeout(int ms) { m_client.setConnectTimeout(ms); }
    void setReadTimeout(int ms) { m_client.setReadTimeout(ms); }

    bool Func_GetSysConfigInfo(const QString& aLastTime, ConfigResultInfo& result, QString& error) const;
    bool Func_GetUpdateCodeInfo(const QString& aModifyStamp, CodeResultInfo& result, QString& error) const;
    bool Func_GetUpdateRegionInfo(const QString& aModifyStamp, CodeResultInfo& result, QString& error) const;

    // The typed forms of the answers' result elements.
    static bool ReadConfigResult(const TSoapElement& element, ConfigResultInfo& result, QString& error);
    static bool ReadCodeResult(const TSoapElement& element, CodeResultInfo& result, QString& error);

private:
    bool callCodes(const QString& operation, const QString& aModifyStamp, CodeResultInfo& result, QString& error) const;

    TSoapClient m_client;
};
