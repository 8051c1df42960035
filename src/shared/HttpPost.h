#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

// The outcome of one HTTP POST.
struct THttpAnswer
{
    enum Failure
    {
        None,
        InvalidUrl,
        TooLarge,
        ConnectTimeout,
        ReadTimeout,
        Network
    };
    Failure failure = None;
    int status = 0;  // HTTP status; 0 without an answer
    QByteArray body; // also kept for a network error (an HTTP error status carries a body)
    QString error;   // why it failed; empty when it did not

    bool ok() const { return failure == None; }
};

// A synchronous HTTP POST over a network manager of its own in the calling thread (a local
// event loop runs while it waits), so a worker thread may post while the user-interface
// thread goes on. Three limits: no connection within the connect time-out, nothing received
// for the read time-out, longer than the call time-out in all.
class THttpPost
{
public:
    // An answer larger than this is no answer of the installation's services.
    static constexpr qint64 MaxAnswerBytes = 32 * 1024 * 1024;

    int connectTimeout = 30000;
    int readTimeout = 60000;
    int callTimeout = 120000;
    // Redirects are followed only when they are no less safe (never from https to http).
    bool followRedirects = false;

    THttpAnswer post(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                     const QList<std::pair<QByteArray, QByteArray>>& headers = {}) const;

    // An application/x-www-form-urlencoded body: every name and value in the local (GBK) code
    // page, every byte but the unreserved ones (letters, digits, "-", ".", "_", "~")
    // percent-encoded, so no "&", "=", "+", "%" or "#" of a value can change the form.
    static QByteArray FormEncode(const QList<std::pair<QString, QString>>& fields);
};
