/*
 * Builds SOAP 1.1 requests from TSoapElement trees, posts them over HTTP and reads the answer back
 * into a tree. call() runs buildEnvelope, which first checks every text against XML's character
 * rules. It then posts with a quoted SOAPAction of namespace/operation and with redirects off.
 * Network failures, bad HTTP status and SOAP faults become an error text, and a 200 body goes to
 * parseAnswer, which returns the operation's Result element. Reading goes from readEnvelope into
 * readElement, which recurses with a depth limit and refuses DTDs and undefined entities.
 */
#include "SoapClient.h"

#include "HttpPost.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// Declared as prefix xsi on the envelope; readElement looks up xsi:nil in this namespace.
const QString XsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString XsdNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");
// Deeper than any answer of these services; stops a hostile document from exhausting the stack.
constexpr int MaxDepth = 32;

// XML 1.0 allows tab, line feed, carriage return and the printable characters only.
bool isXmlText(const QString& text)
{
    // Walks UTF-16 units, so a surrogate pair is checked as one character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Controls below 0x20 other than tab, LF and CR, such as 0x00 or 0x1B, fail the whole
        // request before anything is sent.
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        // A high surrogate must be followed by a low one, and the pair is skipped together; a low
        // surrogate on its own is refused.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Recurses through the children and stops at the first element whose text fails, naming that
// element in error.
bool checkText(const TSoapElement& element, QString& error)
{
    if (!isXmlText(element.text)) {
        error = QStringLiteral("参数") + element.name + QStringLiteral("中含有XML不允许的字符");
        return false;
    }
    for (const TSoapElement& child : element.children)
        if (!checkText(child, error))
            return false;
    return true;
}

void writeElement(QXmlStreamWriter& w, const TSoapElement& element)
{
    // An element without children is written as a text element, which is empty when the text is.
    // An element with children writes only the children, and its own text is dropped.
    if (element.children.isEmpty()) {
        w.writeTextElement(element.name, element.text);
        return;
    }
    w.writeStartElement(element.name);
    for (const TSoapElement& child : element.children)
        writeElement(w, child);
    w.writeEndElement();
}

// The reader stands on the element's start tag; on return it stands on its end tag.
bool readElement(QXmlStreamReader& r, TSoapElement& element, int depth, QString& error)
{
    // The local name without a prefix; parseAnswer and child() compare local names.
    element.name = r.name().toString();
    const QStringView nil = r.attributes().value(XsiNamespace, QStringLiteral("nil"));
    // Both lexical forms of a true xs:boolean, "true" and "1", count as nil.
    element.nil = nil == QLatin1String("true") || nil == QLatin1String("1");
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The envelope is depth 0, so an element at depth 33 is refused; checking before
            // recursing bounds the stack.
            if (depth + 1 > MaxDepth) {
                error = QStringLiteral("应答的元素嵌套过深");
                return false;
            }
            TSoapElement child;
            if (!readElement(r, child, depth + 1, error))
                return false;
            element.children.append(child);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text is added up over every Characters token at this level, including the whitespace
            // between child elements.
            element.text += r.text();
            break;
        // The reader reports an undefined entity as an EntityReference token; the answer is
        // refused so that no text is silently lost.
        case QXmlStreamReader::EntityReference:
            error = QStringLiteral("应答中含有未定义的实体:") + r.name().toString();
            return false;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    // The input ended before this element's end tag, so the answer is truncated or malformed.
    error = QStringLiteral("应答不是有效的XML:") + r.errorString();
    return false;
}

// Reads the whole answer into `envelope`; false for anything but a complete SOAP 1.1 envelope.
bool readEnvelope(const QByteArray& answer, TSoapElement& envelope, QString& error)
{
    QXmlStreamReader r(answer);
    // Skips the prolog (declaration, comments, processing instructions) up to the root start tag.
    // Any DTD is refused, so the answer cannot declare entities.
    while (!r.atEnd() && r.readNext() != QXmlStreamReader::StartElement) {
        if (r.tokenType() == QXmlStreamReader::DTD) {
            error = QStringLiteral("应答中不应有文档类型定义");
            return false;
        }
    }
    // hasError catches a malformed prolog; no start element means the document has no root.
    if (r.hasError() || !r.isStartElement()) {
        error = QStringLiteral("应答不是有效的XML:") + (r.hasError() ? r.errorString() : QStringLiteral("没有根元素"));
        return false;
    }
    // The root must be Envelope in the SOAP 1.1 namespace, so a SOAP 1.2 envelope is refused.
    if (r.name() != QLatin1String("Envelope") || r.namespaceUri() != TSoapClient::EnvelopeNamespace) {
        error = QStringLiteral("应答不是SOAP 1.1信封:根元素为") + r.qualifiedName().toString();
        return false;
    }
    if (!readElement(r, envelope, 0, error))
        return false;
    // Reads on to the end so that anything malformed after the root is caught.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) {
        error = QStringLiteral("应答不是有效的XML:") + r.errorString();
        return false;
    }
    return true;
}

const TSoapElement* firstBodyElement(const TSoapElement& envelope, QString& error)
{
    // Body is found by local name among the envelope's direct children, and only its first child
    // is used; Header is not read.
    const TSoapElement* body = envelope.child(QStringLiteral("Body"));
    if (!body || body->children.isEmpty()) {
        error = QStringLiteral("应答中缺少SOAP Body内容");
        return nullptr;
    }
    return &body->children.first();
}

QString faultText(const TSoapElement& fault)
{
    const TSoapElement* code = fault.child(QStringLiteral("faultcode"));
    const TSoapElement* text = fault.child(QStringLiteral("faultstring"));
    // Built as "faultstring(faultcode)", leaving out whichever part is missing.
    return QStringLiteral("服务端返回SOAP错误:") + (text ? text->text.trimmed() : QString()) +
           (code ? QStringLiteral("(") + code->text.trimmed() + QStringLiteral(")") : QString());
}

// The fault of an error answer (HTTP 500), or empty when the answer is none.
QString faultOf(const QByteArray& answer)
{
    TSoapElement envelope;
    QString ignored;
    // Any reading failure gives an empty result, so call() falls back to the HTTP error text.
    if (!readEnvelope(answer, envelope, ignored))
        return {};
    const TSoapElement* first = firstBodyElement(envelope, ignored);
    return first && first->name == QLatin1String("Fault") ? faultText(*first) : QString();
}
} // namespace

TSoapElement TSoapElement::Text(const QString& name, const QString& text)
{
    TSoapElement e;
    e.name = name;
    e.text = text;
    return e;
}

TSoapElement TSoapElement::Bytes(const QString& name, const QByteArray& bytes)
{
    // Base64 is ASCII, so Latin-1 decoding keeps it unchanged.
    return Text(name, QString::fromLatin1(bytes.toBase64()));
}

TSoapElement TSoapElement::Group(const QString& name, const QList<TSoapElement>& children)
{
    TSoapElement e;
    e.name = name;
    e.children = children;
    return e;
}

// Returns the first child with that name. The pointer points into children and stays valid only
// while the parent is unchanged.
const TSoapElement* TSoapElement::child(const QString& childName) const
{
    for (const TSoapElement& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

TSoapClient::TSoapClient(const QString& serviceNamespace) : m_namespace(serviceNamespace) {}

bool TSoapClient::buildEnvelope(const QString& operation, const QList<TSoapElement>& parameters, QByteArray& envelope,
                                QString& error) const
{
    // Every text is checked before anything is written, so envelope is untouched on failure.
    for (const TSoapElement& field : m_header)
        if (!checkText(field, error))
            return false;
    for (const TSoapElement& parameter : parameters)
        if (!checkText(parameter, error))
            return false;

    envelope.clear();
    QXmlStreamWriter w(&envelope);
    w.writeStartDocument();
    w.writeNamespace(EnvelopeNamespace, QStringLiteral("soap"));
    w.writeNamespace(XsiNamespace, QStringLiteral("xsi"));
    w.writeNamespace(XsdNamespace, QStringLiteral("xsd"));
    w.writeStartElement(EnvelopeNamespace, QStringLiteral("Envelope"));
    if (!m_header.isEmpty()) {
        w.writeStartElement(EnvelopeNamespace, QStringLiteral("Header"));
        w.writeStartElement(QStringLiteral("Header"));
        // The default namespace is declared on the inner Header, so the header fields take the
        // service namespace.
        w.writeDefaultNamespace(m_namespace);
        for (const TSoapElement& field : m_header)
            writeElement(w, field);
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeStartElement(EnvelopeNamespace, QStringLiteral("Body"));
    w.writeStartElement(operation);
    // The operation element declares the service namespace as default, so its parameters take it
    // too.
    w.writeDefaultNamespace(m_namespace);
    for (const TSoapElement& parameter : parameters)
        writeElement(w, parameter);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return true;
}

bool TSoapClient::parseAnswer(const QByteArray& answer, const QString& operation, TSoapElement& result, QString& error)
{
    TSoapElement envelope;
    if (!readEnvelope(answer, envelope, error))
        return false;
    const TSoapElement* first = firstBodyElement(envelope, error);
    if (!first)
        return false;
    if (first->name == QLatin1String("Fault")) {
        error = faultText(*first);
        return false;
    }
    // For operation "Login" the body's first child must be "LoginResponse", holding "LoginResult".
    if (first->name != operation + QStringLiteral("Response")) {
        error = QStringLiteral("应答不是") + operation + QStringLiteral("的结果:") + first->name;
        return false;
    }
    const TSoapElement* found = first->child(operation + QStringLiteral("Result"));
    if (!found) {
        error = QStringLiteral("应答中缺少元素") + operation + QStringLiteral("Result");
        return false;
    }
    // The result carries the Result element's text, its children and its nil flag.
    result = *found;
    return true;
}

bool TSoapClient::call(const QString& operation, const QList<TSoapElement>& parameters, TSoapElement& result,
                       QString& error) const
{
    QByteArray envelope;
    if (!buildEnvelope(operation, parameters, envelope, error))
        return false;
    THttpPost http;
    http.connectTimeout = m_connectTimeout;
    http.readTimeout = m_readTimeout;
    http.callTimeout = m_callTimeout;
    // A redirected POST would reach a service nobody configured.
    http.followRedirects = false;
    // SOAPAction is the namespace, "/" and the operation in double quotes, e.g. "ns" and "Login" →
    // "\"ns/Login\"".
    const THttpAnswer answer =
        http.post(m_url, QByteArrayLiteral("text/xml; charset=utf-8"), envelope,
                  {{"SOAPAction", '"' + (m_namespace + QLatin1Char('/') + operation).toUtf8() + '"'}});
    // On a network failure the body is searched for a SOAP fault, whose text replaces the
    // transport error when one is found.
    if (answer.failure == THttpAnswer::Network) {
        const QString fault = faultOf(answer.body);
        error = fault.isEmpty() ? answer.error : fault;
        return false;
    }
    if (!answer.ok()) {
        error = answer.error;
        return false;
    }
    // A successful answer with any other status, such as 202 or 204, is still refused.
    if (answer.status != 200) {
        error = QStringLiteral("服务端返回HTTP状态") + QString::number(answer.status);
        return false;
    }
    return parseAnswer(answer.body, operation, result, error);
}
