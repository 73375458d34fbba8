/*
 * Flattens a nested parameter map into percent-encoded "field=value" pairs joined by "&".
 * QNURLEncodedQueryString starts from the whole map with a null key. QNQueryStringPairsForValue
 * recurses through maps, sets and lists, building bracketed field names. Each resulting pair then
 * renders itself through parameterText and percentEscaped.
 */
#include "net/QNQueryString.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace net {

bool isNullParameter(const QVariant& value)
{
    // A QVariant holding std::nullptr_t also counts as null, so a map entry set to nullptr yields
    // the bare field with no "=".
    return !value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QString parameterText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest precision prints the fewest digits that read back to the same double, e.g.
        // 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

QString percentEscaped(const QString& text, StringEncoding encoding, const QString& keep)
{
    // Text the requested encoding cannot hold is escaped as UTF-8 instead. Escaping works per
    // byte, so one non-ASCII character gives one %XX per byte.
    const QByteArray bytes = encodeString(text, encoding).value_or(text.toUtf8());
    QString out;
    out.reserve(bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The c < 0x80 test means keep can only spare ASCII characters, never single bytes of a
        // multi-byte sequence.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || (c < 0x80 && keep.contains(QLatin1Char(char(c))));
        if (plain) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

} // namespace net

QString QNQueryStringPair::URLEncodedStringValueWithEncoding(net::StringEncoding encoding) const
{
    // Field names keep "[", "]" and "." so "user[name]" stays readable, while values get no keep
    // set and have brackets escaped.
    const QString field = net::percentEscaped(net::parameterText(m_field), encoding, QStringLiteral("[]."));
    if (net::isNullParameter(m_value))
        return field;
    return field + QLatin1Char('=') + net::percentEscaped(net::parameterText(m_value), encoding);
}

QList<QNQueryStringPair> QNQueryStringPairsForDictionary(const QVariantMap& dictionary)
{
    return QNQueryStringPairsForValue(QVariant(), dictionary);
}

QList<QNQueryStringPair> QNQueryStringPairsForValue(const QVariant& key, const QVariant& value)
{
    QList<QNQueryStringPair> pairs;
    const bool hasKey = !net::isNullParameter(key);
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash) {
        const QVariantMap map = value.toMap();
        QStringList keys = map.keys();
        // QMap keys come in case-sensitive order and the stable sort makes it case-insensitive:
        // "B","a" becomes "a","B", while "A","a" keep their order.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (const QString& nestedKey : keys) {
            const QVariant nestedValue = map.value(nestedKey);
            if (!nestedValue.isValid())
                continue;   // absent; a null-pointer value stays and becomes the bare key
            const QString field =
                hasKey ? QStringLiteral("%1[%2]").arg(net::parameterText(key), nestedKey) : nestedKey;
            pairs += QNQueryStringPairsForValue(field, nestedValue);
        }
    } else if (value.metaType() == QMetaType::fromType<QNQueryStringSet>()) {
        for (const QVariant& element : value.value<QNQueryStringSet>().values)
            pairs += QNQueryStringPairsForValue(key, element);
    } else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        // {"ids": [1,2]} gives "ids[]=1&ids[]=2", while a set under "tag" repeats "tag=" with no
        // brackets. An empty map or list adds no pairs at all.
        const QString field = net::parameterText(key) + QStringLiteral("[]");
        for (const QVariant& element : value.toList())
            pairs += QNQueryStringPairsForValue(field, element);
    } else {
        pairs.append(QNQueryStringPair(key, value));
    }
    return pairs;
}

QString QNURLEncodedQueryString(const QVariantMap& parameters, net::StringEncoding encoding)
{
    QStringList parts;
    for (const QNQueryStringPair& pair : QNQueryStringPairsForDictionary(parameters))
        parts << pair.URLEncodedStringValueWithEncoding(encoding);
    return parts.join(QLatin1Char('&'));
}
