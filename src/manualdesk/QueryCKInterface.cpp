/*
 * Asks the population service about one identity number and turns its JSON answer into a
 * TCKQueryResult. Func_QueryPersonInfo resets state, posts the form built by RequestBody and
 * starts the timer. The reply's finished signal leads to onReplyFinished, which tells cancel,
 * time-out, network error, empty answer and parsed answer apart, and each of those ends in finish,
 * which stores the outcome and emits Finished. Cancel and the timer both abort the reply, so the
 * flags m_cancelled and m_timedOut tell onReplyFinished which of the two ended it.
 */
#include "QueryCKInterface.h"

#include "DateOper.h"
#include "FileOper.h"
#include "Gbk.h"
#include "StrOper.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
const QString QueryFailed = QStringLiteral("查询全国常口信息失败,错误原因:");
const QString ParseFailed = QStringLiteral("解析查询常口返回值失败,错误原因:");

// "code name": the code before the first space; a bare code is the code itself.
QString codeOf(const QString& text)
{
    const QString value = text.trimmed();
    // E.g. "01 X" gives "01"; with no space the whole trimmed text is the code.
    return value.contains(QLatin1Char(' ')) ? TStrOper::GetLeftStr(value, QLatin1Char(' ')) : value;
}

QString nameOf(const QString& text)
{
    const QString value = text.trimmed();
    // Without a space there is no name: "01" gives empty, and callers then fall back to their own
    // lookup.
    return value.contains(QLatin1Char(' ')) ? TStrOper::GetRightStr(value, QLatin1Char(' ')) : QString();
}

// Only "1" and "2" are sexes the registration knows; anything else is not given.
QString sexOf(const QString& code)
{
    return code == QLatin1String("1") || code == QLatin1String("2") ? code : QString();
}

QString field(const QJsonObject& object, const char* key)
{
    // A missing or non-string key reads as an empty string, so absent fields leave the person's
    // fields empty.
    return object.value(QLatin1String(key)).toString().trimmed();
}
} // namespace

namespace QueryCKInterface {

// The network manager is a child, destroyed with this object. The single-shot timer sets
// m_timedOut before aborting, so onReplyFinished can tell a time-out from a cancel.
TQueryCKInterface::TQueryCKInterface(const TPopulationSettings& settings, RegionLookup regionName, QObject* parent)
    : QObject(parent), m_settings(settings), m_regionName(std::move(regionName)),
      m_network(new QNetworkAccessManager(this))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
}

TQueryCKInterface::~TQueryCKInterface()
{
    // Disconnecting first keeps the abort's finished signal away from onReplyFinished while this
    // object is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QByteArray TQueryCKInterface::RequestBody(const QString& cardNum, const TPopulationSettings& settings)
{
    const auto pair = [](const char* name, const QString& value) {
        // Each value is turned into GBK bytes and then percent-encoded, so non-ASCII characters
        // arrive as the %XX escapes of their GBK bytes.
        return QByteArray(name) + '=' + QUrl::toPercentEncoding(Gbk::encode(value));
    };
    return pair("CardId", cardNum) + '&' + pair("password", settings.Password) + '&' +
           pair("regionid", settings.RegionId) + '&' + pair("queryip", settings.QueryIp);
}

bool TQueryCKInterface::Func_ParseQueryResult(const QByteArray& answer, TCKQueryResult& result,
                                              const RegionLookup& regionName)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    // Both a syntax error and valid JSON that is not an object, such as an array, are rejected and
    // logged.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        TFileOper::WriteLog(ParseFailed + (parseError.error != QJsonParseError::NoError
                                               ? parseError.errorString()
                                               : QStringLiteral("返回值不是JSON对象")));
        return false;
    }
    const QJsonObject object = document.object();
    // A missing IsSuccess reads as false; a refusal leaves Person untouched.
    if (!object.value(QLatin1String("IsSuccess")).toBool()) {
        result.QueryMsg = object.value(QLatin1String("Msg")).toString();
        return false;
    }
    TLPersonInfo& person = result.Person;
    person.Name = field(object, "xm");
    person.Sex = sexOf(codeOf(field(object, "xbdm")));
    person.Nation = codeOf(field(object, "mzdm"));
    result.NationName = nameOf(field(object, "mzdm"));
    result.BirthText = field(object, "csrq");
    // BirthText keeps the answer's text for display; BirthDay holds its converted form.
    person.BirthDay = TDateOper::DateToNumStr(result.BirthText, false);
    person.Region = codeOf(field(object, "hjdz_ssxqdm"));
    // The lookup's name is preferred; when there is no lookup, the code is empty or the lookup
    // gives nothing, the name after the code in the answer is used.
    result.RegionName = regionName && !person.Region.isEmpty() ? regionName(person.Region) : QString();
    if (result.RegionName.isEmpty())
        result.RegionName = nameOf(field(object, "hjdz_ssxqdm"));
    person.Address = field(object, "hjdz_qhnxxdz");
    person.CardPhoto.clear();
    const QString photo = field(object, "photo");
    if (!photo.isEmpty()) {
        // Kept as the service's JPEG bytes, from memory: no file is written for it.
        const QByteArray bytes = TStrOper::Base64DecodeBytes(photo);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        if (reader.canRead() && !reader.read().isNull())
            person.CardPhoto = bytes;
        else
            TFileOper::WriteLog(ParseFailed + QStringLiteral("照片不是可读的图像,不使用"));
    }
    return true;
}

void TQueryCKInterface::Func_QueryPersonInfo(const QString& cardNum)
{
    // Any earlier query is cancelled first, then the flags and the result are reset for the new
    // number.
    Cancel();
    m_cancelled = false;
    m_timedOut = false;
    m_ok = false;
    m_result = TCKQueryResult();
    m_result.Person.CardNum = cardNum;
    const QUrl url(m_settings.Url);
    if (!url.isValid() || url.scheme().isEmpty()) {
        TFileOper::WriteLog(QueryFailed + QStringLiteral("服务地址无效:") + m_settings.Url);
        // Queued so that Finished arrives after this call returns, as it would for a real request,
        // giving the caller time to connect or open its dialog.
        QMetaObject::invokeMethod(
            this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Redirects are followed only where they do not go from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->post(request, RequestBody(cardNum, m_settings));
    connect(m_reply, &QNetworkReply::finished, this, &TQueryCKInterface::onReplyFinished);
    // The time-out covers the whole exchange, from posting to the end of the reply.
    m_timeout.start(m_settings.TimeoutMs);
}

void TQueryCKInterface::Cancel()
{
    if (!m_reply)
        return;
    m_cancelled = true;
    m_reply->abort();
}

void TQueryCKInterface::onReplyFinished()
{
    // m_reply is cleared before anything else, so IsRunning is already false when Finished is
    // emitted; a call with no reply left returns at once.
    m_timeout.stop();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    if (m_cancelled) {
        TFileOper::WriteLog(QueryFailed + QStringLiteral("操作员取消了查询"));
        m_result.QueryMsg = QStringLiteral("已取消查询全国常口库");
        finish(false);
        return;
    }
    if (m_timedOut) {
        TFileOper::WriteLog(QueryFailed + QStringLiteral("服务在") + QString::number(m_settings.TimeoutMs / 1000) +
                            QStringLiteral("秒内没有应答"));
        finish(false);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        TFileOper::WriteLog(QueryFailed + reply->errorString());
        finish(false);
        return;
    }
    // An empty body or a literal null fails with the default QueryMsg and is not logged.
    const QByteArray answer = reply->readAll().trimmed();
    if (answer.isEmpty() || answer == "null") {
        finish(false);
        return;
    }
    finish(Func_ParseQueryResult(answer, m_result, m_regionName));
}

void TQueryCKInterface::finish(bool ok)
{
    m_ok = ok;
    emit Finished(ok);
}

} // namespace QueryCKInterface
