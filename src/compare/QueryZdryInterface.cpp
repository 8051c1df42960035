/*
 * Asks a remote service whether a person, given by identity number, is a key person, and on a hit
 * copies the answer into the person record. The constructor takes the address, credentials and
 * company type from the data modules and sets the HTTP time-outs. Func_QueryPersonInfo builds the
 * form with RequestBody (whose two JSON parts go through AsciiJson), posts it, rejects unusable
 * answers and hands the text to Func_ParseQueryResult. Both entry points reset m_outcome and
 * m_error first, and every failure goes through fail, so lastOutcome and lastError describe the
 * latest call only.
 */
#include "QueryZdryInterface.h"

#include "ConfigDataModule.h"
#include "FileOper.h"
#include "MainDataModule.h"
#include "SysOper.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Log prefixes: fail writes one of them followed by the reason.
const QString QueryFailed = QStringLiteral("查询全国常口信息失败,错误原因:");
const QString ParseFailed = QStringLiteral("解析查询重点人员返回值失败,错误原因:");

// The service may send code as a number or as text. A JSON 1 becomes "1" and -1 becomes "-1"
// through QString::number. Null, booleans and objects give an empty string, which later counts as
// no hit.
QString codeText(const QJsonValue& code)
{
    if (code.isDouble())
        return QString::number(code.toDouble());
    return code.toString().trimmed();
}
} // namespace

TQueryCKInterface::TQueryCKInterface()
{
    // Without DM_Config every field stays empty, and the empty Url makes each query fail with the
    // configuration message.
    if (DM_Config) {
        Url = DM_Config->S0051.trimmed();
        QueryUserId = DM_Config->QueryUserId;
        QueryPassword = DM_Config->QueryPassword;
        RequestUserCardId = DM_Config->RequestUserCardId;
        RequestUserName = DM_Config->RequestUserName;
        RequestUserDept = DM_Config->RequestUserDept;
    }
    // CompanyType is sent as the HCLY parameter of each query.
    if (DM_Main)
        CompanyType = DM_Main->InstallInfo.CompanyType;
    Http.connectTimeout = ConnectTimeoutMs;
    Http.readTimeout = ReadTimeoutMs;
    // The whole call may last one connect period plus two read periods: 5000 + 2 × 30000 = 65000
    // ms.
    Http.callTimeout = ConnectTimeoutMs + 2 * ReadTimeoutMs;
    Http.followRedirects = true;
}

QString TQueryCKInterface::AsciiJson(const QJsonObject& object)
{
    // Decoding the UTF-8 bytes back to a QString makes each non-ASCII character a single UTF-16
    // unit, which the loop can escape on its own.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    QString ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 128)
            ascii += c;
        else
            ascii += QStringLiteral("\\u") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
    return ascii;
}

QByteArray TQueryCKInterface::RequestBody(const QString& cardNum, const QString& queryIp) const
{
    // The credential part of the form; QueryUserId and QueryPassword come from the configuration.
    const QJsonObject validate{{"uid", QueryUserId},
                               {"pwd", QueryPassword},
                               {"requestUserCardId", RequestUserCardId},
                               {"requestUserName", RequestUserName},
                               {"requestUserDept", RequestUserDept}};
    QJsonObject params{{"SFZH", cardNum}, {"HCLY", CompanyType}};
    // The other person keys are sent as empty strings, so the params object always carries the
    // full key set. Only SFZH and HCLY carry values.
    for (const char* key : {"XM", "XB", "CSRQ", "MZ", "ZZ", "QFJG", "YXQX", "HCDD", "HCSJ", "BZ"})
        params.insert(QLatin1String(key), QString(""));
    // Three form fields; queryIp goes in as plain text and is not JSON.
    return THttpPost::FormEncode({{QStringLiteral("validate"), AsciiJson(validate)},
                                  {QStringLiteral("params"), AsciiJson(params)},
                                  {QStringLiteral("queryip"), queryIp}});
}

// Always returns false so that callers can end with "return fail(...)".
bool TQueryCKInterface::fail(const QString& logText, const QString& reason)
{
    m_outcome = Outcome::Failed;
    m_error = reason;
    TFileOper::WriteLog(logText + reason);
    return false;
}

bool TQueryCKInterface::Func_QueryPersonInfo(TLPersonInfo& person)
{
    m_outcome = Outcome::NoHit;
    m_error.clear();
    // Without an address no request is made.
    if (Url.isEmpty())
        return fail(QueryFailed, QStringLiteral("没有配置重点人员查询服务地址(S0051)"));
    // This machine's address is reported to the service as queryip.
    const QString queryIp = TSysOper::GetLocalIP(true);
    const THttpAnswer answer = Http.post(QUrl(Url), QByteArrayLiteral("application/x-www-form-urlencoded"),
                                         RequestBody(person.CardNum, queryIp));
    // Transport failures such as no connection or a time-out arrive here with THttpPost's error
    // text.
    if (!answer.ok())
        return fail(QueryFailed, answer.error);
    // Only 200 is accepted. Redirects have already been followed, so a 3xx here means following
    // did not end in success.
    if (answer.status != 200)
        return fail(QueryFailed, QStringLiteral("服务端返回HTTP状态") + QString::number(answer.status));
    const QString text = QString::fromUtf8(answer.body).trimmed();
    // No answer is no "not a key person": the check did not complete.
    if (text.isEmpty() || text == QLatin1String("null"))
        return fail(QueryFailed, QStringLiteral("服务没有应答内容:") + (text.isEmpty() ? QStringLiteral("空") : text));
    // From here on, hit or no hit is decided by the answer's own code.
    return Func_ParseQueryResult(text, person);
}

bool TQueryCKInterface::Func_ParseQueryResult(const QString& text, TLPersonInfo& person)
{
    // Resets again so the parser can also be used alone on stored answer text.
    m_outcome = Outcome::NoHit;
    m_error.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Anything but a top-level JSON object is a failure, including an array or a syntax error.
    if (!document.isObject())
        return fail(ParseFailed, QStringLiteral("应答不是JSON对象:") + parseError.errorString());
    const QJsonObject answer = document.object();
    if (!answer.contains(QLatin1String("code")))
        return fail(ParseFailed, QStringLiteral("应答中没有code"));
    const QString code = codeText(answer.value(QLatin1String("code")));
    // A code of -1 is a service-side failure and is logged with its own text rather than through
    // fail.
    if (code == QLatin1String("-1")) {
        m_outcome = Outcome::Failed;
        m_error = QStringLiteral("返回值-1");
        TFileOper::WriteLog(QStringLiteral("查询重点人员失败,返回值-1"));
        return false;
    }
    // Any other code, for example "0" or an empty one, is a plain no hit. It returns false without
    // a log and leaves m_error empty.
    if (code != QLatin1String("1"))
        return false;
    const QJsonValue resultValue = answer.value(QLatin1String("result"));
    QJsonObject result;
    // result may be an object or a string that holds JSON text. In the second case the string is
    // parsed a second time, and a broken inner text is a failure.
    if (resultValue.isObject()) {
        result = resultValue.toObject();
    } else if (resultValue.isString()) {
        const QJsonDocument inner = QJsonDocument::fromJson(resultValue.toString().toUtf8(), &parseError);
        if (!inner.isObject())
            return fail(ParseFailed, QStringLiteral("result不是JSON对象:") + parseError.errorString());
        result = inner.object();
    } else {
        return fail(ParseFailed, QStringLiteral("应答中没有result"));
    }
    // A missing key or a non-string value gives an empty text. Each listed field of the record is
    // therefore overwritten on a hit, even with an empty value.
    const auto field = [&result](const char* key) { return result.value(QLatin1String(key)).toString().trimmed(); };
    person.Name = field("XM");
    person.Sex = field("XB");
    person.Nation = field("MZ");
    person.BirthDay = field("CSRQ");
    person.Region = field("HJDQH");
    person.Address = field("HJDXZ");
    person.ZDRYBH = field("ZDRYBH");
    person.XL = field("XL");
    person.SG = field("SG");
    person.SSGAJGDM = field("SSGAJGDM");
    // Hit is set only after every field has been copied.
    m_outcome = Outcome::Hit;
    return true;
}
