/*
 * Holds one reply body and what the event parser made of it, read once in the constructor; a body
 * of only blanks is marked blank and not parsed. description() renders the body together with
 * either the fault's code and string or the value, as one bracketed line.
 */
#include "net/xmlrpc/XMLRPCResponse.h"

#include "net/xmlrpc/XMLRPCEventBasedParser.h"

#include <QDebug>
#include <QStringDecoder>

namespace {

QString textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    default:
        break;
    }
    QString text;
    // Other types, such as maps and lists, take the form QDebug prints for them.
    QDebug(&text).nospace().noquote() << value;
    return text;
}

bool holdsOnlyBlanks(const QByteArray& data)
{
    for (const char c : data) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    // An empty body passes the loop and counts as blank.
    return true;
}

} // namespace

XMLRPCResponse::XMLRPCResponse(const QByteArray& data) : m_data(data)
{
    // An empty body holds no value; that is not a malformed document.
    m_isBlank = holdsOnlyBlanks(data);
    if (m_isBlank)
        return;
    XMLRPCEventBasedParser parser(data);
    m_object = parser.parse();
    m_isFault = parser.isFault();
    m_parseError = parser.parserError();
}

QString XMLRPCResponse::body() const
{
    // Null data and text that is not valid UTF-8 both give a null string, while empty but non-null
    // data gives the empty string.
    if (m_data.isNull())
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(m_data);
    if (decoder.hasError())
        return {};
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant XMLRPCResponse::faultEntry(const QString& key) const
{
    // Entries exist only for a fault whose value is a struct; otherwise, and for a missing key,
    // the answer is an invalid QVariant.
    if (!m_isFault || m_object.typeId() != QMetaType::QVariantMap)
        return {};
    return m_object.toMap().value(key);
}

QVariant XMLRPCResponse::faultCode() const
{
    return faultEntry(QStringLiteral("faultCode"));
}

QVariant XMLRPCResponse::faultString() const
{
    return faultEntry(QStringLiteral("faultString"));
}

QString XMLRPCResponse::description() const
{
    // A fault with faultCode 4 and faultString "bad" adds ", fault[4]='bad'" after the body.
    QString text = QStringLiteral("[body=%1").arg(body());
    if (m_isFault)
        text += QStringLiteral(", fault[%1]='%2'").arg(textOf(faultCode()), textOf(faultString()));
    else
        text += QStringLiteral(", object=%1").arg(textOf(m_object));
    return text + QStringLiteral("]");
}
