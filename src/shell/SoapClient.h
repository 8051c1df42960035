#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// One element of a SOAP message: a parameter to send or a part of an answer read into memory.
// Leaf elements carry text; structured ones carry children.
struct TSoapElement
{
    QString name; // local name
    QString text;
    bool nil = false; // xsi:nil="true"
    QList<TSoapElement> children;

    static TSoapElement Text(const QString& name, const QString& text);
    static TSoapElement Bytes(const QString& name, const QByteArray& bytes); // xsd:base64Binary
    static TSoapElement Group(const QString& name, const QList<TSoapElement>& children);

    // First child of that local name; nullptr when there is none.
    const TSoapElement* child(const QString& childName) const;
};

// SOAP 1.1, document style, literal, over HTTP with UTF-8. Calls are synchronous: each one runs a
// local event loop with a network manager of its own in the calling thread, so a worker thread
// may call while the user-interface thread goes on.
class TSoapClient
{
public:
    static inline const QString EnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

    explicit TSoapClient(const QString& serviceNamespace);

    QString serviceNamespace() const { return m_namespace; }
    void setUrl(const QUrl& url) { m_url = url; }
    QUrl url() const { return m_url; }
    // A call whose request is not sent this long after it started (no connection) is given up.
    void setConnectTimeout(int ms) { m_connectTimeout = ms; }
    // A call that receives nothing for this long is given up.
    void setReadTimeout(int ms) { m_readTimeout = ms; }
    // A call that takes longer than this in all is given up.
    void setCallTimeout(int ms) { m_callTimeout = ms; }
    // The SOAP header element "Header" with these fields, sent with every call; none when empty.
    void setHeader(const QList<TSoapElement>& fields) { m_header = fields; }

    // The request document of an operation: the header, then the operation element in the
    // service's namespace holding the parameters. False when a value cannot go into XML.
    bool buildEnvelope(const QString& operation, const QList<TSoapElement>& parameters, QByteArray& envelope,
                       QString& error) const;
    // Finds "<operation>Result" inside "<operation>Response" of the answer's body. False with the
    // reason for a SOAP fault or a document that is not the expected answer.
    static bool parseAnswer(const QByteArray& answer, const QString& operation, TSoapElement& result, QString& error);

    // Posts the operation (SOAPAction serviceNamespace + "/" + operation) and reads its result.
    bool call(const QString& operation, const QList<TSoapElement>& parameters, TSoapElement& result,
              QString& error) const;

private:
    QString m_namespace;
    QUrl m_url;
    int m_connectTimeout = 30000;
    int m_readTimeout = 60000;
    int m_callTimeout = 120000;
    QList<TSoapElement> m_header;
};
