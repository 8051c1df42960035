#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

// How the stand-in misbehaves, for trying the clients' failure paths.
struct ServiceFaultMode
{
    enum Kind
    {
        Normal,       // answers from the fixtures
        Silent,       // accepts the request and never answers
        Slow,         // answers from the fixtures after `seconds`
        Http500,      // "500 Internal Server Error" with an empty body
        CodeFailed,   // key-person query: {"code":"-1"}
        EmptyBody,    // 200 with no body (JSON services)
        NullBody,     // 200 with the body "null" (JSON services)
        ResultString, // key-person query: the result object as a JSON string
    };
    Kind kind = Normal;
    int seconds = 0;

    // "normal", "silent", "slow N", "http500", "code-1", "empty", "null", "string-result";
    // nothing for any other text.
    static std::optional<ServiceFaultMode> parse(const QString& text);
    QString toString() const;
};

// One request as the stand-in received it.
struct ServiceRequest
{
    QDateTime time;
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QString service;      // "config-soap", "key-person", "population", "unknown"
    QString answeredWith; // the mode it was answered in

    // The form fields of a form-encoded body, percent-decoded (UTF-8).
    QHash<QString, QString> formFields() const;
    // Takes one complete HTTP/1.1 request (headers and Content-Length body) from the front
    // of the bytes received so far; false while it is incomplete.
    static bool TakeFrom(QByteArray& received, ServiceRequest& request);
};

// The stand-ins of the remote services on 127.0.0.1, answering from fixture files under
// the home's Services/ folder:
//   Services/KeyPersons.json   {"<identity number>": {result object of the key-person query}}
//   Services/Population.json   {"<identity number>": {answer object of the population query}}
//   Services/Soap/<Operation>.xml   the SOAP body content answering that operation
//   Services/Mode.txt          the fault mode (read at every request; the program's "mode")
//   Services/Requests.log      one JSON line per request received (appended)
// Routes: any request with a SOAPAction header is SOAP; POST /KeyPerson; POST /Population.
class TServiceStandIn : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 18650;
    static inline const QString KeyPersonPath = QStringLiteral("/KeyPerson");
    static inline const QString PopulationPath = QStringLiteral("/Population");
    static inline const QString SoapPath = QStringLiteral("/Service.asmx");

    // home: the folder that holds Services/ (with a trailing "/" or not).
    explicit TServiceStandIn(const QString& home, QObject* parent = nullptr);
    ~TServiceStandIn() override;

    // Port 0 picks a free one. False with error set when the port is taken.
    bool listen(quint16 port, QString* error = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;

    // Overrides Services/Mode.txt (tests); cleared: the file counts again.
    void setMode(std::optional<ServiceFaultMode> mode) { m_mode = mode; }
    ServiceFaultMode currentMode() const;
    static QString ModeFile(const QString& home);
    static bool WriteMode(const QString& home, const ServiceFaultMode& mode, QString* error = nullptr);

    // Every request since start, oldest first.
    const QList<ServiceRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Writes the demo fixtures into home/Services/ (existing files stay); photoJpeg is the
    // population service's photo of its first person.
    static bool WriteDemoFixtures(const QString& home, const QByteArray& photoJpeg, QString* error = nullptr);

signals:
    void requestReceived(const ServiceRequest& request);

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, ServiceRequest request);
    void send(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body);
    QByteArray keyPersonAnswer(const ServiceRequest& request, const ServiceFaultMode& mode) const;
    QByteArray populationAnswer(const ServiceRequest& request) const;
    bool soapAnswer(const ServiceRequest& request, QByteArray& body) const;
    QJsonObject fixture(const QString& file, const QString& key) const;
    void record(const ServiceRequest& request);

    QString m_home;
    QTcpServer m_server;
    std::optional<ServiceFaultMode> m_mode;
    QList<ServiceRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
