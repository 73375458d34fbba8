#pragma once
// A decoded XML-RPC reply: whether it is a fault, the decoded value (strings, 64-bit integers,
// doubles, booleans, dates, byte arrays, lists and maps), and the fault's code and text.

#include <QByteArray>
#include <QString>
#include <QVariant>

class XMLRPCResponse {
public:
    // Decodes the data at once.
    explicit XMLRPCResponse(const QByteArray& data);

    bool isFault() const { return m_isFault; }
    // Whether the body held nothing but blanks (or nothing at all).
    bool isBlank() const { return m_isBlank; }
    // The fault struct's "faultCode" (an integer, or text as the server sent it); invalid when the
    // reply is no fault or its value is no struct.
    QVariant faultCode() const;
    QVariant faultString() const;
    // The first value of the document; invalid when it had none or could not be read.
    QVariant object() const { return m_object; }
    // The reply as UTF-8 text; null when it is not valid UTF-8. Decoded when asked for: the
    // reply itself is held, not copied.
    QString body() const;
    // False when the document was not well-formed XML or was refused (see XMLRPCEventBasedParser);
    // an empty reply counts as well-formed, with no value.
    bool isWellFormed() const { return m_parseError.isNull(); }
    QString parseError() const { return m_parseError; }

    QString description() const;

private:
    QVariant faultEntry(const QString& key) const;

    QByteArray m_data;
    QVariant m_object;
    bool m_isFault = false;
    bool m_isBlank = false;
    QString m_parseError;
};
