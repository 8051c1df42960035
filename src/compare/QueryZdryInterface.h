#pragma once

#include "HttpPost.h"
#include "LPersonInfo.h"

#include <QJsonObject>
#include <QString>

// The remote key-person query: posts a person's identity number as a form (validate,
// params, queryip) to S0051 and, on a hit, copies the answer into the person record.
// Synchronous on the calling thread, which must not be the user-interface thread.
class TQueryCKInterface
{
public:
    // How the last query ended. Failed: the service did not answer usably (no connection,
    // time-out, HTTP error, empty or "null" body, code "-1", an answer that cannot be read).
    enum class Outcome
    {
        Hit,
        NoHit,
        Failed
    };

    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int ReadTimeoutMs = 30000;

    // Address and credentials from DM_Config (S0051, S0050), the company type from DM_Main.
    TQueryCKInterface();

    // True when the service reported a hit and the record was filled.
    bool Func_QueryPersonInfo(TLPersonInfo& person);
    // True when code was "1" (text or number) and result (object or JSON text) was read.
    bool Func_ParseQueryResult(const QString& text, TLPersonInfo& person);

    Outcome lastOutcome() const { return m_outcome; }
    QString lastError() const { return m_error; }

    // The form body of a query about the number.
    QByteArray RequestBody(const QString& cardNum, const QString& queryIp) const;
    // JSON text indented, every character outside ASCII as "\u" and four hex digits.
    static QString AsciiJson(const QJsonObject& object);

    QString Url;
    QString QueryUserId;
    QString QueryPassword;
    QString RequestUserCardId;
    QString RequestUserName;
    QString RequestUserDept;
    QString CompanyType;
    THttpPost Http;

private:
    bool fail(const QString& logText, const QString& reason);

    Outcome m_outcome = Outcome::NoHit;
    QString m_error;
};
