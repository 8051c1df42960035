/*
 * Runs one HTTP POST synchronously. It checks the URL, builds a request with the caller's headers,
 * redirect policy and transfer time-out, posts it on a manager local to the call, and spins a
 * local event loop until the reply finishes or a size or time limit trips. Then it reads the body
 * and status and maps what ended the wait to one failure kind: too large first, then connect
 * time-out, read time-out and other network error. FormEncode separately builds a form body from
 * GBK-encoded, percent-encoded name/value pairs.
 */
#include "HttpPost.h"

#include "Gbk.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

THttpAnswer THttpPost::post(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                            const QList<std::pair<QByteArray, QByteArray>>& headers) const
{
    THttpAnswer answer;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        answer.failure = THttpAnswer::InvalidUrl;
        answer.error = QStringLiteral("服务地址无效:") + url.toString();
        return answer;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, followRedirects
                                                                       ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    // This is the read time-out: when no bytes move for readTimeout ms the reply ends with an
    // error that is mapped to ReadTimeout below.
    request.setTransferTimeout(readTimeout);

    // The manager exists only for this call and this thread; the reply is deleted before it goes
    // out of scope.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(request, body);
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Checking the advertised total as well aborts an answer whose announced size is above the
    // limit before its bytes arrive; abort finishes the reply, which also quits the loop.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > MaxAnswerBytes || total > MaxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    bool connectTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // Once the whole request is sent the connect timer stops, so only a request not yet sent
    // within connectTimeout counts as a connect time-out.
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        connectTimedOut = true;
        loop.quit();
    });
    QTimer callTimer;
    callTimer.setSingleShot(true);
    QObject::connect(&callTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connectTimer.start(connectTimeout);
    callTimer.start(callTimeout);
    // A reply already finished here has emitted finished before the loop ran, so entering the loop
    // would wait for the call timer.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    bool timedOut = false;
    // Still unfinished means a timer quit the loop; the abort ends the transfer so that its error
    // and status can be read.
    if (!reply->isFinished()) {
        timedOut = true;
        reply->abort();
    }

    answer.body = reply->isOpen() ? reply->readAll() : QByteArray();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError failure = reply->error();
    // The order matters: the size abort also leaves OperationCanceledError, and the connect
    // time-out also sets timedOut, so the more specific cause is tested first.
    if (tooLarge) {
        answer.failure = THttpAnswer::TooLarge;
        answer.error = QStringLiteral("应答超过") + QString::number(MaxAnswerBytes) + QStringLiteral("字节");
    } else if (connectTimedOut) {
        answer.failure = THttpAnswer::ConnectTimeout;
        answer.error = QStringLiteral("连接服务超时:") + url.toString();
    } else if (timedOut || failure == QNetworkReply::TimeoutError || failure == QNetworkReply::OperationCanceledError) {
        answer.failure = THttpAnswer::ReadTimeout;
        answer.error = QStringLiteral("等待服务应答超时:") + url.toString();
    } else if (failure != QNetworkReply::NoError) {
        answer.failure = THttpAnswer::Network;
        answer.error = reply->errorString();
    }
    delete reply;
    return answer;
}

// Pairs are joined with "&" and an empty list gives an empty body; for example {("a", "1 2")}
// gives "a=1%202".
QByteArray THttpPost::FormEncode(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += Gbk::encode(name).toPercentEncoding() + '=' + Gbk::encode(value).toPercentEncoding();
    }
    return body;
}
