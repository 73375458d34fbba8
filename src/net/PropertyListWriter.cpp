/*
 * Serializes a QVariant tree into an XML property-list document. A recursive writer appends one
 * tab-indented element per value and writes map keys in sorted order. It stops at the first value
 * whose type has no property-list form and records that type in a problem text.
 * xmlPropertyListData wraps the finished body in the XML declaration and plist element and encodes
 * it as UTF-8. On failure it turns the problem text into an error instead.
 */
#include "net/PropertyListWriter.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>

namespace net {

namespace {
// Escapes <, >, & and double quotes, so that keys and texts cannot break the markup.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Appends the value to out at depth tabs. On false, problem names the offending type and out holds
// a partial body, which the caller discards.
bool write(const QVariant& value, int depth, QString& out, QString* problem)
{
    const QString indent(depth, QLatin1Char('\t'));
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Hashes are converted to maps here, so both kinds are written the same way.
        const QVariantMap map = value.toMap();
        QStringList keys = map.keys();
        // The sort fixes the key order, so equal maps always produce the same bytes.
        std::sort(keys.begin(), keys.end());
        out += indent + QStringLiteral("<dict>\n");
        for (const QString& key : keys) {
            out += indent + QStringLiteral("\t<key>") + escaped(key) + QStringLiteral("</key>\n");
            // The value is written at depth + 1, the same indent as its key line; one failure
            // stops the whole write.
            if (!write(map.value(key), depth + 1, out, problem))
                return false;
        }
        out += indent + QStringLiteral("</dict>\n");
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out += indent + QStringLiteral("<array>\n");
        // A string list is read through toList, so each text becomes a string element.
        for (const QVariant& element : value.toList()) {
            if (!write(element, depth + 1, out, problem))
                return false;
        }
        out += indent + QStringLiteral("</array>\n");
        return true;
    }
    case QMetaType::QString:
        out += indent + QStringLiteral("<string>") + escaped(value.toString()) + QStringLiteral("</string>\n");
        return true;
    case QMetaType::Bool:
        out += indent + (value.toBool() ? QStringLiteral("<true/>\n") : QStringLiteral("<false/>\n"));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // toString gives plain decimal digits: -42 becomes <integer>-42</integer>.
        out += indent + QStringLiteral("<integer>") + value.toString() + QStringLiteral("</integer>\n");
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // Uses the shortest text that reads back as the same double: 0.1 is written as 0.1, not
        // 0.10000000000000001.
        out += indent + QStringLiteral("<real>") + QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest) +
               QStringLiteral("</real>\n");
        return true;
    case QMetaType::QByteArray:
        // Bytes are written as one line of Base64: the bytes "abc" become YWJj.
        out += indent + QStringLiteral("<data>") + QString::fromLatin1(value.toByteArray().toBase64()) +
               QStringLiteral("</data>\n");
        return true;
    case QMetaType::QDateTime:
        // The date is converted to UTC and written to whole seconds only: 10:30:00.500 at +02:00
        // becomes 08:30:00Z.
        out += indent + QStringLiteral("<date>") +
               value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) + QStringLiteral("</date>\n");
        return true;
    // Any other type, including an invalid QVariant (whose type name is null, shown as "null"),
    // ends the write.
    default:
        *problem = QStringLiteral("Property list invalid for format (value of type %1)")
                       .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "null"));
        return false;
    }
}
} // namespace

std::optional<QByteArray> xmlPropertyListData(const QVariant& value, platform::Error* error)
{
    QString body;
    QString problem;
    // The top-level value is written at depth 0, with no indent.
    if (!write(value, 0, body, &problem)) {
        if (error)
            *error = platform::Error::withDescription(platform::CocoaErrorDomain, 3851, problem);
        return std::nullopt;
    }
    const QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<plist version=\"1.0\">\n") +
                             body + QStringLiteral("</plist>\n");
    return document.toUtf8();
}

} // namespace net
