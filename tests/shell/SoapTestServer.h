#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// One HTTP request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A small HTTP/1.1 server on 127.0.0.1 that answers every request with the canned answer and
// keeps each request for the test to read back. A silent server accepts and never answers.
class SoapTestServer : public QObject
{
    Q_OBJECT

public:
    SoapTestServer();
    ~SoapTestServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;

    void setAnswer(int status, const QByteArray& body);
    void setSilent(bool silent) { m_silent = silent; }

    QList<RecordedRequest> requests;

private:
    void readFrom(QTcpSocket* socket);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    bool m_silent = false;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// An XML element with its namespace, for reading back what a client sent.
struct XmlNode
{
    QString namespaceUri;
    QString name;
    QString text;
    QList<XmlNode> children;

    const XmlNode* child(const QString& childName) const;
    QStringList childNames() const;
};

// The root element of a document; an empty node when it is not well-formed XML.
XmlNode parseXml(const QByteArray& xml);

// A SOAP 1.1 answer whose body holds `bodyContent`.
QByteArray soapEnvelope(const QString& bodyContent);
