/*
 * Listens on a loopback port that the system picks. Each socket's bytes accumulate in m_pending
 * until ServiceRequest::TakeFrom yields a whole request, which is appended to requests and, unless
 * the server is silent, answered with the stored status and body before the connection is closed.
 * Alongside the server, a small recursive reader turns XML into XmlNode trees, and soapEnvelope
 * wraps body content in a SOAP 1.1 envelope.
 */
#include "SoapTestServer.h"

#include "ServiceStandIn.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QXmlStreamReader>

SoapTestServer::SoapTestServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several connections, so the loop drains them all.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer is dropped so m_pending never keeps a pointer to a deleted socket.
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // Port 0 asks for any free port, and port() reports the one chosen.
    m_server.listen(QHostAddress::LocalHost, 0);
}

SoapTestServer::~SoapTestServer()
{
    // Sockets still open would report their end to a half-destroyed server.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
        socket->abort();
    }
}

QString SoapTestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + path;
}

void SoapTestServer::setAnswer(int status, const QByteArray& body)
{
    m_status = status;
    m_body = body;
}

void SoapTestServer::readFrom(QTcpSocket* socket)
{
    // operator[] creates an empty buffer on a socket's first read.
    QByteArray& data = m_pending[socket];
    data += socket->readAll();
    ServiceRequest taken;
    // When the request is incomplete, its bytes stay buffered until the next readyRead.
    if (!ServiceRequest::TakeFrom(data, taken))
        return;
    RecordedRequest request{taken.method, taken.path, taken.headers, taken.body};
    requests.append(request);
    // A silent server still records the request.
    if (m_silent)
        return;
    // Only 200 gets "OK"; every other status is sent with "Internal Server Error".
    const QByteArray reason = m_status == 200 ? "OK" : "Internal Server Error";
    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + ' ' + reason +
                  "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                  "\r\nConnection: close\r\n\r\n" + m_body);
    // Together with "Connection: close", this ends the exchange. The disconnected handler then
    // frees the socket and its buffer.
    socket->disconnectFromHost();
}

const XmlNode* XmlNode::child(const QString& childName) const
{
    for (const XmlNode& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

QStringList XmlNode::childNames() const
{
    QStringList names;
    for (const XmlNode& c : children)
        names << c.name;
    return names;
}

namespace {
// Reads the current start element and everything up to its matching end. Text gathers every
// character chunk directly inside the element, including whitespace between children.
void readNode(QXmlStreamReader& r, XmlNode& node)
{
    node.namespaceUri = r.namespaceUri().toString();
    node.name = r.name().toString();
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            XmlNode child;
            readNode(r, child);
            node.children.append(child);
        } else if (r.isCharacters()) {
            node.text += r.text();
        } else if (r.isEndElement()) {
            return;
        }
    }
}
} // namespace

XmlNode parseXml(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    XmlNode root;
    // Skips the prolog and anything else before the root element.
    while (!r.atEnd() && !r.isStartElement())
        r.readNext();
    if (r.isStartElement())
        readNode(r, root);
    // Reading on to the end lets errors after the root, such as trailing junk, set hasError.
    while (!r.atEnd())
        r.readNext();
    return r.hasError() ? XmlNode() : root;
}

QByteArray soapEnvelope(const QString& bodyContent)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>") +
            bodyContent + QStringLiteral("</soap:Body></soap:Envelope>"))
        .toUtf8();
}
