#include "net/xmlrpc/XMLRPCEventBasedParserDelegate.h"

#include "net/text/Base64Coding.h"

#include <QDateTime>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

XMLRPCEventBasedParserDelegate::XMLRPCEventBasedParserDelegate(XMLRPCEventBasedParserDelegate* parent)
    : m_parent(parent)
{
    m_children.reserve(1);
    startText();
}

XMLRPCEventBasedParserDelegate::~XMLRPCEventBasedParserDelegate() = default;

void XMLRPCEventBasedParserDelegate::startText()
{
    m_holding = Holding::Text;
    m_text = QStringLiteral("");
    m_array.clear();
    m_dictionary.clear();
    m_converted.clear();
}

QVariant XMLRPCEventBasedParserDelegate::elementValue() const
{
    switch (m_holding) {
    case Holding::Text: return m_text;
    case Holding::Array: return m_array;
    case Holding::Dictionary: return m_dictionary;
    case Holding::Converted: return m_converted;
    }
    return {};
}

void XMLRPCEventBasedParserDelegate::setElementValue(const QVariant& value)
{
    m_array.clear();
    m_dictionary.clear();
    m_converted.clear();
    m_text.clear();
    m_holding = Holding::Converted;
    m_converted = value;
}

XMLRPCEventBasedParserDelegate* XMLRPCEventBasedParserDelegate::startElement(QStringView name)
{
    if (name == u"value" || name == u"member" || name == u"name") {
        auto child = std::make_unique<XMLRPCEventBasedParserDelegate>(this);
        if (name == u"member")
            child->setElementType(MemberElement);
        else if (name == u"name")
            child->setElementType(NameElement);
        XMLRPCEventBasedParserDelegate* next = child.get();
        m_children.push_back(std::move(child));
        return next;
    }
    if (name == u"array") {
        startText();
        m_holding = Holding::Array;
        m_elementType = ArrayElement;
        return this;
    }
    if (name == u"struct") {
        startText();
        m_holding = Holding::Dictionary;
        m_elementType = DictionaryElement;
        return this;
    }
    qint32 scalar = -1;
    if (name == u"int" || name == u"i4")
        scalar = IntegerElement;
    else if (name == u"double")
        scalar = DoubleElement;
    else if (name == u"boolean")
        scalar = BooleanElement;
    else if (name == u"string")
        scalar = StringElement;
    else if (name == u"dateTime.iso8601")
        scalar = DateElement;
    else if (name == u"base64")
        scalar = DataElement;
    if (scalar >= 0) {
        // Text gathered before the type element stays in front of the text inside it; a
        // container that came before it is dropped, since a value has one type only.
        if (m_holding != Holding::Text)
            startText();
        m_elementType = scalar;
    }
    return this;
}

void XMLRPCEventBasedParserDelegate::characters(QStringView text)
{
    if (m_elementType == ArrayElement || isDictionaryElementType(m_elementType))
        return;
    if (m_holding != Holding::Text)
        startText();
    m_text.append(text);
}

XMLRPCEventBasedParserDelegate* XMLRPCEventBasedParserDelegate::endElement(QStringView name, QString* refusal)
{
    if (name != u"value" && name != u"member" && name != u"name")
        return this;
    if (m_elementType != ArrayElement && !isDictionaryElementType(m_elementType)) {
        const QString text = parseString(m_holding == Holding::Text ? m_text : QString());
        // What a refusal quotes of the server's text, which may be long.
        const auto quoted = [&text] { return text.size() > 40 ? text.left(40) + QStringLiteral("…") : text; };
        switch (m_elementType) {
        case IntegerElement: setElementValue(parseInteger(text)); break;
        case DoubleElement: {
            // An infinity would be sent back as text no reader takes for a number.
            const double number = parseDouble(text);
            if (!std::isfinite(number)) {
                *refusal = QStringLiteral("The double \"%1\" is beyond the range of doubles.").arg(quoted());
                return this;
            }
            setElementValue(number);
            break;
        }
        case BooleanElement: setElementValue(parseBoolean(text)); break;
        case DateElement: {
            // The null value in its place would read as some other value, or as none.
            const QVariant date = parseDate(text);
            if (date.typeId() != QMetaType::QDateTime) {
                *refusal = QStringLiteral("The date \"%1\" names no day and time of the calendar.").arg(quoted());
                return this;
            }
            setElementValue(date);
            break;
        }
        case DataElement: setElementValue(parseData(text)); break;
        default: setElementValue(text); break;
        }
    }
    XMLRPCEventBasedParserDelegate* parent = m_parent;
    if (!parent)
        return nullptr;
    addElementValueToParent();
    // Releases this builder: nothing of it may be used from here on.
    parent->removeChild(this);
    return parent;
}

void XMLRPCEventBasedParserDelegate::addElementValueToParent()
{
    if (m_parent)
        m_parent->receiveChildValue(*this);
}

void XMLRPCEventBasedParserDelegate::receiveChildValue(const XMLRPCEventBasedParserDelegate& child)
{
    const QVariant value = child.elementValue();
    if (!value.isValid())
        return;
    switch (m_elementType) {
    case MemberElement:
        if (child.elementType() == NameElement)
            m_elementKey = value.toString();
        else
            setElementValue(value);
        break;
    case DictionaryElement: {
        // A member without a name has nowhere to go.
        const QString key = child.elementKey();
        if (key.isNull())
            break;
        if (value.typeId() == QMetaType::Nullptr)
            m_dictionary.remove(key);
        else
            m_dictionary.insert(key, value);
        break;
    }
    case ArrayElement:
        m_array.append(value);
        break;
    default:
        break;
    }
}

void XMLRPCEventBasedParserDelegate::removeChild(XMLRPCEventBasedParserDelegate* child)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const auto& owned) { return owned.get() == child; });
    if (it == m_children.end())
        return;
    (*it)->m_parent = nullptr;
    m_children.erase(it);
}

QString XMLRPCEventBasedParserDelegate::parseString(const QString& text)
{
    return text.trimmed();
}

qint64 XMLRPCEventBasedParserDelegate::parseInteger(const QString& text)
{
    // The leading decimal integer, clamped to the 64-bit range; 0 when there is none.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    bool overflow = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

double XMLRPCEventBasedParserDelegate::parseDouble(const QString& text)
{
    // The longest leading floating-point number: sign, digits, fraction, exponent.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    auto isDigit = [&text](qsizetype at) { return at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; };
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    qsizetype digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype e = i + 1;
        if (e < text.size() && (text.at(e) == u'-' || text.at(e) == u'+'))
            ++e;
        if (isDigit(e)) {
            while (isDigit(e))
                ++e;
            i = e;
        }
    }
    // The C locale's conversion, whatever the process's locale: out of range reads as infinity or 0.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const QByteArray number = text.mid(start, i - start).toLatin1();
    return strtod_l(number.constData(), nullptr, cLocale);
}

bool XMLRPCEventBasedParserDelegate::parseBoolean(const QString& text)
{
    return text == QLatin1String("1");
}

QDateTime XMLRPCEventBasedParserDelegate::parseDateString(const QString& text, const QString& format)
{
    return QDateTime::fromString(text, format);
}

QVariant XMLRPCEventBasedParserDelegate::parseDate(const QString& text)
{
    for (const QString& format :
         {QStringLiteral("yyyyMMdd'T'HH:mm:ss"), QStringLiteral("yyyy'-'MM'-'dd'T'HH:mm:ss")}) {
        const QDateTime date = parseDateString(text, format);
        if (date.isValid())
            return date;
    }
    return QVariant::fromValue(nullptr);
}

QByteArray XMLRPCEventBasedParserDelegate::parseData(const QString& text)
{
    return data_from_base64_string(text);
}
