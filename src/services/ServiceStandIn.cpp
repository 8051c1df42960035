/*
 * Runs a small HTTP/1.1 server on the loopback interface that answers three services from files
 * under the home's Services folder. The SOAP configuration service is chosen by a SOAPAction
 * header; the key-person and population JSON services are chosen by the request path. A new
 * connection's bytes are buffered per socket in m_pending until ServiceRequest::TakeFrom yields a
 * complete request. answer then picks the fault mode, records the request (in memory, in
 * Requests.log with passwords masked, and by signal) and sends one response before closing the
 * connection. The mode comes from m_mode if set, otherwise from Mode.txt, which is reread for
 * every request, so WriteMode can switch it while the server runs. WriteDemoFixtures seeds the
 * folder without overwriting files already there.
 */
#include "ServiceStandIn.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {
// A request larger than this is no request of the installation's clients.
constexpr qsizetype MaxRequestBytes = 4 * 1024 * 1024;

// The slash is added only when missing, so "/data" and "/data/" both give "/data/Services/".
QString folder(const QString& home)
{
    QString dir = home;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Services/");
}

// Compact output keeps each answer and each log entry on a single line.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Surrounding quotes are removed, then the value is split at the last slash. For example "ns/Op"
// gives namespace "ns" and operation "Op", while a value without a slash gives an empty namespace
// and the whole value as the operation. The size check keeps a lone quote character from being
// stripped.
QString soapOperation(const ServiceRequest& request, QString& ns)
{
    QByteArray action = request.headers.value("soapaction").trimmed();
    if (action.startsWith('"') && action.endsWith('"') && action.size() >= 2)
        action = action.mid(1, action.size() - 2);
    const qsizetype slash = action.lastIndexOf('/');
    ns = QString::fromUtf8(slash < 0 ? QByteArray() : action.left(slash));
    return QString::fromUtf8(slash < 0 ? action : action.mid(slash + 1));
}

// The operation becomes a file name inside Soap/. Allowing only 1 to 100 ASCII letters, digits and
// underscores keeps slashes and dots out of that path.
bool validOperationName(const QString& name)
{
    if (name.isEmpty() || name.size() > 100)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    return true;
}

QByteArray soapEnvelope(const QByteArray& bodyContent)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<soap:Body>") +
           bodyContent + QByteArrayLiteral("</soap:Body></soap:Envelope>");
}

// HTML escaping also covers quotes, so the namespace can sit inside the double-quoted xmlns
// attribute.
QByteArray xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The request as the log keeps it: passwords of either query service masked.
QJsonObject loggedRequest(const ServiceRequest& request)
{
    // SOAP requests are logged with their raw body. Other services' bodies are logged as decoded
    // form fields, so the two password fields below can be masked.
    QJsonObject entry{{"time", request.time.toString(Qt::ISODate)},
                      {"service", request.service},
                      {"mode", request.answeredWith},
                      {"method", QString::fromLatin1(request.method)},
                      {"path", QString::fromUtf8(request.path)}};
    if (request.service == QLatin1String("config-soap")) {
        entry.insert("soapAction", QString::fromUtf8(request.headers.value("soapaction")));
        entry.insert("body", QString::fromUtf8(request.body));
        return entry;
    }
    QJsonObject fields;
    const QHash<QString, QString> form = request.formFields();
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        QString value = it.value();
        if (it.key() == QLatin1String("password")) {
            value = QStringLiteral("***");
        } else if (it.key() == QLatin1String("validate")) {
            // The validate field carries a JSON object whose pwd member is masked. A value that is
            // not a JSON object is logged as {}.
            QJsonObject validate = QJsonDocument::fromJson(value.toUtf8()).object();
            if (validate.contains("pwd"))
                validate.insert("pwd", QStringLiteral("***"));
            value = QString::fromUtf8(json(validate));
        }
        fields.insert(it.key(), value);
    }
    entry.insert("form", fields);
    return entry;
}
} // namespace

// Text is whitespace-collapsed and lowercased, and its first word selects the kind. "slow" needs
// exactly one more word, a whole number from 0 to 3600; every other kind must stand alone. For
// example "  SLOW  30 " gives Slow with 30 seconds, while "slow" alone or "normal x" gives
// nullopt. Empty text gives a default-constructed mode.
std::optional<ServiceFaultMode> ServiceFaultMode::parse(const QString& text)
{
    const QStringList words = text.simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return ServiceFaultMode{};
    static const QHash<QString, Kind> kinds{
        {"normal", Normal},     {"silent", Silent},   {"slow", Slow},     {"http500", Http500},
        {"code-1", CodeFailed}, {"empty", EmptyBody}, {"null", NullBody}, {"string-result", ResultString}};
    const auto it = kinds.constFind(words.first());
    if (it == kinds.cend())
        return std::nullopt;
    ServiceFaultMode mode{it.value(), 0};
    if (mode.kind == Slow) {
        bool ok = false;
        mode.seconds = words.value(1).toInt(&ok);
        if (!ok || mode.seconds < 0 || mode.seconds > 3600 || words.size() != 2)
            return std::nullopt;
    } else if (words.size() != 1) {
        return std::nullopt;
    }
    return mode;
}

// The spellings match those parse accepts, so a mode written by WriteMode reads back unchanged.
QString ServiceFaultMode::toString() const
{
    switch (kind) {
    case Normal:
        return QStringLiteral("normal");
    case Silent:
        return QStringLiteral("silent");
    case Slow:
        return QStringLiteral("slow ") + QString::number(seconds);
    case Http500:
        return QStringLiteral("http500");
    case CodeFailed:
        return QStringLiteral("code-1");
    case EmptyBody:
        return QStringLiteral("empty");
    case NullBody:
        return QStringLiteral("null");
    case ResultString:
        return QStringLiteral("string-result");
    }
    // This is reached only for a kind value outside the listed enumerators.
    return QString();
}

// Pairs are split at '&' and empty pairs are skipped; a name without '=' gets an empty value. '+'
// becomes a space before percent-decoding, so "a=1+2&b=%2B" gives a = "1 2" and b = "+". For a
// repeated name, the last value wins.
QHash<QString, QString> ServiceRequest::formFields() const
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        QByteArray plusFree = value;
        plusFree.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(plusFree)));
    }
    return fields;
}

// Returns false, leaving received untouched, until the blank line ending the headers and the whole
// body have arrived. For example, a header end at offset 100 with Content-Length 20 needs 124
// bytes. A missing Content-Length counts as 0. On success, only the consumed bytes are removed
// from received.
bool ServiceRequest::TakeFrom(QByteArray& received, ServiceRequest& request)
{
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    request = ServiceRequest();
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines are split at '\n', so trimming removes the trailing '\r'. Names are lowercased, so
        // every lookup must use lowercase keys. A line with no name before its colon is skipped.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (length < 0 || received.size() < headerEnd + 4 + length)
        return false;
    request.body = received.mid(headerEnd + 4, length);
    received.remove(0, headerEnd + 4 + length);
    return true;
}

TServiceStandIn::TServiceStandIn(const QString& home, QObject* parent) : QObject(parent), m_home(home)
{
    // Each accepted socket answers through readFrom. On disconnect its partial buffer is dropped
    // and the socket is deleted later, outside its own signal.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

TServiceStandIn::~TServiceStandIn()
{
    // Sockets still open would report their end to a half-destroyed object.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
        socket->abort();
    }
}

// Binding to LocalHost means only connections from this machine reach the server.
bool TServiceStandIn::listen(quint16 port, QString* error)
{
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

QString TServiceStandIn::url(const QString& path) const
{
    // The path is appended as given, so it should begin with a slash.
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + path;
}

QString TServiceStandIn::ModeFile(const QString& home)
{
    return folder(home) + QStringLiteral("Mode.txt");
}

// QSaveFile writes to a temporary file and renames it on commit, so currentMode never reads a
// half-written mode. parse discards the trailing newline.
bool TServiceStandIn::WriteMode(const QString& home, const ServiceFaultMode& mode, QString* error)
{
    QDir().mkpath(folder(home));
    QSaveFile file(ModeFile(home));
    if (file.open(QIODevice::WriteOnly) && file.write(mode.toString().toUtf8() + '\n') >= 0 && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// A mode set in m_mode overrides the file. A missing file means the default mode. At most 200
// bytes are read, and unparsable text is warned about and answered normally.
ServiceFaultMode TServiceStandIn::currentMode() const
{
    if (m_mode)
        return *m_mode;
    QFile file(ModeFile(m_home));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(200));
    const std::optional<ServiceFaultMode> mode = ServiceFaultMode::parse(text);
    if (!mode)
        qWarning("kestrel-services: %s: unknown mode \"%s\", answering normally", qPrintable(file.fileName()),
                 qPrintable(text.trimmed()));
    return mode.value_or(ServiceFaultMode{});
}

// Bytes accumulate per socket across readyRead signals. A buffer over 4 MiB aborts the connection.
// An incomplete request just waits for more data. Once a request is taken, the buffer is dropped,
// and the reply closes the connection.
void TServiceStandIn::readFrom(QTcpSocket* socket)
{
    QByteArray& data = m_pending[socket];
    data += socket->readAll();
    if (data.size() > MaxRequestBytes) {
        m_pending.remove(socket);
        socket->abort();
        return;
    }
    ServiceRequest request;
    if (!ServiceRequest::TakeFrom(data, request))
        return;
    m_pending.remove(socket);
    request.time = QDateTime::currentDateTime();
    answer(socket, std::move(request));
}

// The request is recorded before any mode is applied, so silent and failing answers are logged
// too, with the mode's text. Silent sends nothing and leaves the connection open. Slow waits, then
// answers as in normal mode; "slow 0" falls through to normal handling. Http500 hits every
// service. Empty, null, code-1 and string-result never change SOAP answers or the 404 for unknown
// paths.
void TServiceStandIn::answer(QTcpSocket* socket, ServiceRequest request)
{
    const ServiceFaultMode mode = currentMode();
    request.answeredWith = mode.toString();
    // Parsing as a URL drops any query string, so the path match ignores it.
    const QString path = QUrl(QString::fromUtf8(request.path)).path();
    if (request.headers.contains("soapaction"))
        request.service = QStringLiteral("config-soap");
    else if (path == KeyPersonPath)
        request.service = QStringLiteral("key-person");
    else if (path == PopulationPath)
        request.service = QStringLiteral("population");
    else
        request.service = QStringLiteral("unknown");
    record(request);

    if (mode.kind == ServiceFaultMode::Silent)
        return;
    if (mode.kind == ServiceFaultMode::Slow && mode.seconds > 0) {
        ServiceRequest later = request;
        // QPointer becomes null if the socket is deleted during the delay, and the state check
        // skips sockets the client already closed.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(mode.seconds * 1000, this, [this, guarded, later] {
            if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
                return;
            ServiceRequest normal = later;
            normal.answeredWith = QStringLiteral("normal");
            // The delayed answer uses a default mode, so code-1 or string-result kinds never shape
            // it.
            ServiceFaultMode none;
            if (normal.service == QLatin1String("key-person"))
                send(guarded, 200, "application/json; charset=utf-8", keyPersonAnswer(normal, none));
            else if (normal.service == QLatin1String("population"))
                send(guarded, 200, "application/json; charset=utf-8", populationAnswer(normal));
            else {
                QByteArray body;
                const bool ok = soapAnswer(normal, body);
                send(guarded, ok ? 200 : 500, "text/xml; charset=utf-8", body);
            }
        });
        return;
    }
    if (mode.kind == ServiceFaultMode::Http500) {
        send(socket, 500, "text/plain; charset=utf-8", QByteArray());
        return;
    }
    if (request.service == QLatin1String("config-soap")) {
        QByteArray body;
        const bool ok = soapAnswer(request, body);
        send(socket, ok ? 200 : 500, "text/xml; charset=utf-8", body);
        return;
    }
    if (request.service == QLatin1String("unknown")) {
        send(socket, 404, "text/plain; charset=utf-8", "no such service\n");
        return;
    }
    if (mode.kind == ServiceFaultMode::EmptyBody) {
        send(socket, 200, "application/json; charset=utf-8", QByteArray());
        return;
    }
    if (mode.kind == ServiceFaultMode::NullBody) {
        send(socket, 200, "application/json; charset=utf-8", "null");
        return;
    }
    const QByteArray body =
        request.service == QLatin1String("key-person") ? keyPersonAnswer(request, mode) : populationAnswer(request);
    send(socket, 200, "application/json; charset=utf-8", body);
}

// Status codes outside the table get the reason "Error". Connection: close plus
// disconnectFromHost, which first writes pending data, lets the client read the body to the end of
// the stream.
void TServiceStandIn::send(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body)
{
    static const QHash<int, QByteArray> reasons{{200, "OK"}, {404, "Not Found"}, {500, "Internal Server Error"}};
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status, "Error") +
                  "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// The key is trimmed and uppercased, so an identity number ending in a lowercase x matches an
// uppercase key. An unreadable file, a non-object document, a missing key or a non-object value
// all give an empty object.
QJsonObject TServiceStandIn::fixture(const QString& file, const QString& key) const
{
    QFile f(folder(m_home) + file);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("kestrel-services: %s cannot be read: %s", qPrintable(f.fileName()), qPrintable(f.errorString()));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (!document.isObject()) {
        qWarning("kestrel-services: %s is no JSON object: %s", qPrintable(f.fileName()),
                 qPrintable(parseError.errorString()));
        return {};
    }
    return document.object().value(key.trimmed().toUpper()).toObject();
}

// Code "1" carries the fixture object, code "0" an empty result for an unknown SFZH, and code "-1"
// a failure text. In string-result mode the object is sent serialized inside a JSON string. The
// number is read from the JSON in the params form field.
QByteArray TServiceStandIn::keyPersonAnswer(const ServiceRequest& request, const ServiceFaultMode& mode) const
{
    if (mode.kind == ServiceFaultMode::CodeFailed)
        return json({{"code", "-1"}, {"result", "查询失败"}});
    const QJsonObject params = QJsonDocument::fromJson(request.formFields().value("params").toUtf8()).object();
    const QJsonObject result = fixture(QStringLiteral("KeyPersons.json"), params.value("SFZH").toString());
    if (result.isEmpty())
        return json({{"code", "0"}, {"result", ""}});
    if (mode.kind == ServiceFaultMode::ResultString)
        return json({{"code", "1"}, {"result", QString::fromUtf8(json(result))}});
    return json({{"code", "1"}, {"result", result}});
}

// A known CardId returns its fixture fields plus IsSuccess true. An unknown one returns IsSuccess
// false with a message.
QByteArray TServiceStandIn::populationAnswer(const ServiceRequest& request) const
{
    const QJsonObject person = fixture(QStringLiteral("Population.json"), request.formFields().value("CardId"));
    if (person.isEmpty())
        return json({{"IsSuccess", false}, {"Msg", "查无此人"}});
    QJsonObject answer = person;
    answer.insert("IsSuccess", true);
    return json(answer);
}

// The name check runs before the file is opened. The file's trimmed content is inserted unescaped
// as XML into <OpResponse xmlns="ns"><OpResult>. Without a valid name or a readable file, a SOAP
// fault naming the operation is built and false is returned, which answer turns into status 500.
bool TServiceStandIn::soapAnswer(const ServiceRequest& request, QByteArray& body) const
{
    QString ns;
    const QString operation = soapOperation(request, ns);
    QFile file(folder(m_home) + QStringLiteral("Soap/") + operation + QStringLiteral(".xml"));
    if (validOperationName(operation) && file.open(QIODevice::ReadOnly)) {
        const QByteArray name = operation.toUtf8();
        body = soapEnvelope("<" + name + "Response xmlns=\"" + xmlEscaped(ns) + "\"><" + name + "Result>" +
                            file.readAll().trimmed() + "</" + name + "Result></" + name + "Response>");
        return true;
    }
    body = soapEnvelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                        xmlEscaped(QStringLiteral("没有操作") + operation + QStringLiteral("的应答")) +
                        "</faultstring></soap:Fault>");
    return false;
}

// The in-memory list keeps every request for the object's lifetime. Each log line is one JSON
// object. A log that cannot be opened only causes a warning, and the signal is still emitted.
void TServiceStandIn::record(const ServiceRequest& request)
{
    m_requests.append(request);
    QDir().mkpath(folder(m_home));
    QFile log(folder(m_home) + QStringLiteral("Requests.log"));
    if (log.open(QIODevice::Append))
        log.write(json(loggedRequest(request)) + '\n');
    else
        qWarning("kestrel-services: %s: %s", qPrintable(log.fileName()), qPrintable(log.errorString()));
    emit requestReceived(request);
}

// Creating Services/Soap also creates Services itself. Files are written in list order, and the
// first failure stops the loop with the error set, keeping the files already written. The photo
// bytes are stored base64-encoded in one population entry.
bool TServiceStandIn::WriteDemoFixtures(const QString& home, const QByteArray& photoJpeg, QString* error)
{
    const QString dir = folder(home);
    if (!QDir().mkpath(dir + QStringLiteral("Soap"))) {
        if (error)
            *error = QStringLiteral("无法建立目录") + dir;
        return false;
    }
    const auto keyPerson = [](const char* name, const char* sex, const char* birth, const char* region,
                              const char* address, const char* number, const char* categories) {
        return QJsonObject{{"XM", QString::fromUtf8(name)},
                           {"XB", sex},
                           {"MZ", "01"},
                           {"CSRQ", birth},
                           {"HJDQH", region},
                           {"HJDXZ", QString::fromUtf8(address)},
                           {"ZDRYBH", number},
                           {"XL", QString::fromUtf8(categories)},
                           {"SG", "172"},
                           {"SSGAJGDM", "110101000000"}};
    };
    const QJsonObject keyPersons{
        {"110101198001010010", keyPerson("赵重点", "1", "19800101", "110101", "北京市东城区景山前街4号", "R1101010001",
                                         "05 涉毒人员,07 在逃关注人员")},
        {"310104197506120022", keyPerson("钱关注", "2", "19750612", "310104", "上海市徐汇区漕溪北路88号", "R3101040002",
                                         "03 涉稳人员,06 重点上访人员")},
        {"440306199002200039",
         keyPerson("孙仅三", "1", "19900220", "440306", "深圳市宝安区新安街道1号", "R4403060003", "03 涉稳人员")},
    };
    QJsonObject population{
        {"510107198811110040", QJsonObject{{"xm", QString::fromUtf8("李常口")},
                                           {"xbdm", QString::fromUtf8("1 男")},
                                           {"mzdm", QString::fromUtf8("01 汉族")},
                                           {"csrq", "1988-11-11"},
                                           {"hjdz_ssxqdm", QString::fromUtf8("510107 成都市武侯区")},
                                           {"hjdz_qhnxxdz", QString::fromUtf8("四川省成都市武侯区人民南路四段1号")},
                                           {"photo", QString::fromLatin1(photoJpeg.toBase64())}}},
        {"110101198001010010", QJsonObject{{"xm", QString::fromUtf8("赵重点")},
                                           {"xbdm", QString::fromUtf8("1 男")},
                                           {"mzdm", QString::fromUtf8("01 汉族")},
                                           {"csrq", "1980-01-01"},
                                           {"hjdz_ssxqdm", QString::fromUtf8("110101 北京市东城区")},
                                           {"hjdz_qhnxxdz", QString::fromUtf8("北京市东城区景山前街4号")},
                                           {"photo", ""}}},
    };
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("KeyPersons.json"), QJsonDocument(keyPersons).toJson()},
        {QStringLiteral("Population.json"), QJsonDocument(population).toJson()},
        // The configuration service has nothing new: the home's own items stay.
        {QStringLiteral("Soap/Func_GetSysConfigInfo.xml"), "<F_OPERRESULT>1110</F_OPERRESULT><F_CONFIGLIST/>"},
        {QStringLiteral("Soap/Func_GetUpdateCodeInfo.xml"),
         "<F_OPERRESULT>1110</F_OPERRESULT><F_LASTTIME></F_LASTTIME><F_CODELIST/>"},
        {QStringLiteral("Soap/Func_GetUpdateRegionInfo.xml"),
         "<F_OPERRESULT>1110</F_OPERRESULT><F_LASTTIME></F_LASTTIME><F_CODELIST/>"},
        {QStringLiteral("Soap/Func_UploadLPersonInfo.xml"), "1110"},
        {QStringLiteral("Soap/Func_UploadFPersonInfo.xml"), "1110"},
        {QStringLiteral("Mode.txt"), "normal\n"},
    };
    for (const auto& [name, content] : files) {
        // Existing files are kept, so edited fixtures and a chosen Mode.txt survive a repeated
        // call.
        if (QFile::exists(dir + name))
            continue;
        QSaveFile file(dir + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0 || !file.commit()) {
            if (error)
                *error = dir + name + QStringLiteral(": ") + file.errorString();
            return false;
        }
    }
    return true;
}
