/*
 * Writes an XML-RPC methodCall document as one string. setMethod() stores the name and parameters,
 * and encode() walks the parameters through encodeObject(). encodeObject() chooses the XML-RPC
 * type from the QVariant's type id and recurses into arrays and structs. Every scalar is wrapped
 * by valueTag() as <value><type>text</type></value>, with string text XML-escaped first.
 */
#include "net/xmlrpc/XMLRPCDefaultEncoder.h"

#include "net/text/Base64Coding.h"
#include "net/xmlrpc/XMLRPCEscaping.h"

#include "platform/Precondition.h"
#include "platform/StoredNumber.h"

#include <QLocale>

namespace {

const QString kNil = QStringLiteral("<value><nil/></value>");

bool isNull(const QVariant& value)
{
    // Invalid variants and variants holding nullptr both count as nil.
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

bool isList(int type)
{
    // String lists and byte-array lists are arrays too; toList() turns their items into variants.
    return type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QByteArrayList;
}

bool isMap(int type)
{
    // Hashes are read through toMap(), so their members come out sorted by key.
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

bool isFloatingPoint(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

} // namespace

void XMLRPCDefaultEncoder::setMethod(const QString& method, const QVariantList& parameters)
{
    m_method = method;
    m_parameters = parameters;
}

QString XMLRPCDefaultEncoder::encode() const
{
    QString document = QStringLiteral("<?xml version=\"1.0\"?><methodCall>");
    // The method name, like struct member names, is escaped but not wrapped in value tags.
    document += QStringLiteral("<methodName>") + encodeString(m_method, true) + QStringLiteral("</methodName>");
    document += QStringLiteral("<params>");
    for (const QVariant& parameter : m_parameters)
        document += QStringLiteral("<param>") + encodeObject(parameter) + QStringLiteral("</param>");
    document += QStringLiteral("</params>");
    document += QStringLiteral("</methodCall>");
    return document;
}

QString XMLRPCDefaultEncoder::encodeObject(const QVariant& object) const
{
    // Nil is checked first because an invalid QVariant has no usable type id.
    if (isNull(object))
        return kNil;
    const int type = object.typeId();
    if (isList(type))
        return encodeArray(object.toList());
    if (isMap(type))
        return encodeDictionary(object.toMap());
    // Bool is tested before the number branch, so true and false are written as boolean 1 and 0.
    if (type == QMetaType::Bool)
        return encodeBoolean(object.toBool());
    if (isFloatingPoint(type) || platform::integerType(type) != platform::IntegerType::None)
        return encodeNumber(object);
    if (type == QMetaType::QString)
        return encodeString(object.toString(), false);
    if (type == QMetaType::QDateTime)
        return encodeDate(object.toDateTime());
    if (type == QMetaType::QByteArray)
        return encodeData(object.toByteArray());
    // Any other type must have a text form, which is then sent as a string.
    QUILLO_PRECONDITION(object.canConvert<QString>(), "an XML-RPC value with a text form");
    return encodeString(object.toString(), false);
}

QString XMLRPCDefaultEncoder::encodeArray(const QVariantList& array) const
{
    QString text = QStringLiteral("<value><array><data>");
    for (const QVariant& element : array)
        text += encodeObject(element);
    text += QStringLiteral("</data></array></value>");
    return text;
}

QString XMLRPCDefaultEncoder::encodeDictionary(const QVariantMap& dictionary) const
{
    QString text = QStringLiteral("<value><struct>");
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        text += QStringLiteral("<member>");
        text += QStringLiteral("<name>") + encodeString(it.key(), true) + QStringLiteral("</name>");
        text += encodeObject(it.value());
        text += QStringLiteral("</member>");
    }
    text += QStringLiteral("</struct></value>");
    return text;
}

QString XMLRPCDefaultEncoder::encodeBoolean(bool boolean) const
{
    return valueTag(QStringLiteral("boolean"), boolean ? QStringLiteral("1") : QStringLiteral("0"));
}

QString XMLRPCDefaultEncoder::encodeNumber(const QVariant& number) const
{
    const int type = number.typeId();
    if (isFloatingPoint(type)) {
        // The shortest text that reads back to the same double, without an exponent (XML-RPC
        // doubles have none).
        const double value = number.toDouble();
        // Example: 0.1 gives "0.1" and 1e20 gives "100000000000000000000".
        return valueTag(QStringLiteral("double"), QString::number(value, 'f', QLocale::FloatingPointShortest));
    }
    // Unsigned types are read through toULongLong, so large values keep their magnitude instead of
    // turning negative.
    const QString text = platform::integerType(type) == platform::IntegerType::Unsigned
                             ? QString::number(number.toULongLong())
                             : QString::number(number.toLongLong());
    return valueTag(QStringLiteral("i4"), text);
}

QString XMLRPCDefaultEncoder::encodeDate(const QDateTime& date) const
{
    // The moment is converted to local time and written with no zone as yyyyMMddTHH:mm:ss, each
    // field zero-padded; milliseconds are dropped.
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    const QString text = QString::asprintf("%.4d%.2d%.2dT%.2d:%.2d:%.2d", day.year(), day.month(), day.day(),
                                           time.hour(), time.minute(), time.second());
    return valueTag(QStringLiteral("dateTime.iso8601"), text);
}

QString XMLRPCDefaultEncoder::encodeData(const QByteArray& data) const
{
    // Data goes through the line-broken base64 encoding, so long values contain CR LF pairs inside
    // the element.
    return valueTag(QStringLiteral("base64"), base64_string_from_data(data));
}

QString XMLRPCDefaultEncoder::encodeString(const QString& string, bool omitTag) const
{
    const QString escaped = xml_escaped_string(string);
    return omitTag ? escaped : valueTag(QStringLiteral("string"), escaped);
}

QString XMLRPCDefaultEncoder::valueTag(const QString& tag, const QString& value) const
{
    // The multi-argument arg() fills every marker in one pass: both %1 markers get the tag, and a
    // value that holds "%1" is not substituted again.
    return QStringLiteral("<value><%1>%2</%1></value>").arg(tag, value);
}

QString XMLRPCDefaultEncoder::replaceTarget(const QString& target, const QString& value, const QString& string)
{
    // Replaces every non-overlapping occurrence of target in string with value.
    return string.split(target).join(value);
}
