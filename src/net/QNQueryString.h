#pragma once
// Query strings from nested parameters: maps become "key[nested]", lists "key[]", sets repeat the
// key; each pair is percent-encoded and the pairs are joined by "&". Map keys are taken in
// ascending order, compared without regard to case.

#include "net/StringEncoding.h"

#include <QList>
#include <QMetaType>
#include <QVariant>

// A set of parameter values: the key is repeated for each, without brackets.
struct QNQueryStringSet {
    QVariantList values;
};
Q_DECLARE_METATYPE(QNQueryStringSet)

class QNQueryStringPair {
public:
    QNQueryStringPair(QVariant field, QVariant value) : m_field(std::move(field)), m_value(std::move(value)) {}

    QVariant field() const { return m_field; }
    QVariant value() const { return m_value; }
    // "field=value" percent-encoded, or the field alone when the value is null.
    QString URLEncodedStringValueWithEncoding(net::StringEncoding encoding) const;

private:
    QVariant m_field;
    QVariant m_value;
};

QList<QNQueryStringPair> QNQueryStringPairsForDictionary(const QVariantMap& dictionary);
QList<QNQueryStringPair> QNQueryStringPairsForValue(const QVariant& key, const QVariant& value);
QString QNURLEncodedQueryString(const QVariantMap& parameters, net::StringEncoding encoding);

namespace net {
// The text form of a parameter value (numbers as the shortest exact decimal, booleans as 1 or 0).
QString parameterText(const QVariant& value);
// True for an invalid variant or a null pointer value.
bool isNullParameter(const QVariant& value);
// Percent-encodes text in the encoding: everything but letters, digits, "-", "_", "." and "~" is
// escaped, except the characters in keep.
QString percentEscaped(const QString& text, StringEncoding encoding, const QString& keep = {});
} // namespace net
