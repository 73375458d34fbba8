/*
 * Builds XML-RPC values from reader events, one builder per value, member and name element. A
 * builder gathers text until an array or struct element turns it into a container that its
 * children fill; a scalar type element only records how the text is converted when the value
 * element closes. On closing, a builder hands its value to its parent, which files it by its own
 * kind (member, struct or array) and then destroys it.
 */
#include "net/xmlrpc/XMLRPCEventBasedParserDelegate.h"

#include "net/text/Base64Coding.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

// Closed children are destroyed at once, so under the reply reader a builder owns at most one
// child at a time.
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
    // Empty rather than null, so a value with no text, such as <value></value>, still yields a
    // valid string; the element type is left as it was.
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

// Leaves the other storages empty and m_text null, so any text arriving later starts a fresh
// string through startText.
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
    // The array replaces any text gathered so far. The data element inside it then matches no
    // type, so the builder stays an array.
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
    // Containers ignore text, so whitespace between their children is never stored; text directly
    // inside a member is ignored too, since a member counts as a dictionary type.
    if (m_elementType == ArrayElement || isDictionaryElementType(m_elementType))
        return;
    if (m_holding != Holding::Text)
        startText();
    m_text.append(text);
}

XMLRPCEventBasedParserDelegate* XMLRPCEventBasedParserDelegate::endElement(QStringView name, QString* refusal)
{
    // Type elements such as i4 close without effect. Conversion waits for the value element, so in
    // <value><i4>12</i4></value> the text 12 becomes a number only at </value>.
    if (name != u"value" && name != u"member" && name != u"name")
        return this;
    if (m_elementType != ArrayElement && !isDictionaryElementType(m_elementType)) {
        const QString text = parseString(m_holding == Holding::Text ? m_text : QString());
        // What a refusal quotes of the server's text, which may be long.
        const auto quoted = [&text] { return text.size() > 40 ? text.left(40) + QStringLiteral("…") : text; };
        // Names and untyped values fall to the default case and stay strings. An i4 text of " 42 "
        // is trimmed to "42" and stored as the qint64 42.
        switch (m_elementType) {
        case IntegerElement: setElementValue(parseInteger(text)); break;
        case DoubleElement: {
            // An infinity would be sent back as text no reader takes for a number.
            const double number = parseDouble(text);
            if (!std::isfinite(number)) {
                *refusal = QStringLiteral("The double \"%1\" is beyond the range of doubles.").arg(quoted());
                // The builder keeps its element open and gives nothing to its parent; the reader
                // then stops on the refusal.
                return this;
            }
            setElementValue(number);
            break;
        }
        case BooleanElement: setElementValue(parseBoolean(text)); break;
        case DateElement: setElementValue(parseDate(text)); break;
        case DataElement: setElementValue(parseData(text)); break;
        default: setElementValue(text); break;
        }
    }
    // Read before removeChild, which destroys this builder. The root, having no parent, keeps its
    // value for the reader to take.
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
    // A child holding no valid value adds nothing to its parent.
    const QVariant value = child.elementValue();
    if (!value.isValid())
        return;
    switch (m_elementType) {
    // A member takes its name child's text as the key and its value child's value as its own. So
    // <member><name>a</name><value><i4>1</i4></value></member> becomes key "a" with value 1; a
    // second value child replaces the first.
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
        // The null value, as from a date that names no instant, removes any earlier member of that
        // name instead of being stored; otherwise a repeated name keeps its last value.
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
    // Matched by address among the owned pointers, and a builder that is not a child is ignored.
    // Erasing the owning pointer destroys the child.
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
    // The negative limit is one larger, so "-9223372036854775808" reads exactly while
    // "9223372036854775808" clamps to the maximum.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    bool overflow = false;
    // Only leading digits count: "1.5" reads as 1 and "abc" as 0.
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        // The test cannot itself overflow: magnitude * 10 + digit stays within limit exactly when
        // magnitude is at most (limit - digit) / 10. Once over, the remaining digits are still
        // read but ignored.
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // Negating in unsigned arithmetic keeps a magnitude of 2^63 from overflowing; it converts to
    // the smallest qint64.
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
    // With no digit before or after the point, as in ".", "-" or "e5", the text reads as 0.
    if (digits == 0)
        return 0.0;
    // The exponent is taken only with at least one digit, so "1e" and "1e+" read as 1.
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
    // The span holds only ASCII signs, digits, a point and an exponent marker, so the Latin-1
    // conversion loses nothing. For example, "1.5e3xyz" passes "1.5e3" and gives 1500, and "1e999"
    // gives infinity, which endElement refuses.
    const QByteArray number = text.mid(start, i - start).toLatin1();
    return strtod_l(number.constData(), nullptr, cLocale);
}

bool XMLRPCEventBasedParserDelegate::parseBoolean(const QString& text)
{
    // Only the exact text "1" is true; "true", "0" and anything else read as false.
    return text == QLatin1String("1");
}

QDateTime XMLRPCEventBasedParserDelegate::parseDateString(const QString& text, const QString& format)
{
    return QDateTime::fromString(text, format);
}

QVariant XMLRPCEventBasedParserDelegate::parseDate(const QString& text)
{
    // The fixed patterns cover the plain forms without fraction or zone, such as
    // 20130309T07:05:03; only text they reject goes to the ISO 8601 reader.
    for (const QString& format :
         {QStringLiteral("yyyyMMdd'T'HH:mm:ss"), QStringLiteral("yyyy'-'MM'-'dd'T'HH:mm:ss")}) {
        const QDateTime date = parseDateString(text, format);
        if (date.isValid())
            return date;
    }
    if (const std::optional<QDateTime> date = parseISO8601DateTime(text))
        return *date;
    return QVariant::fromValue(nullptr);
}

std::optional<QDateTime> XMLRPCEventBasedParserDelegate::parseISO8601DateTime(QStringView text)
{
    qsizetype at = 0;
    // A run of exactly `count` ASCII digits at the reading position, as a number.
    const auto digits = [&text, &at](int count) -> std::optional<int> {
        if (at + count > text.size())
            return std::nullopt;
        int number = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = text[at + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            number = number * 10 + (c - u'0');
        }
        at += count;
        return number;
    };
    const auto take = [&text, &at](char16_t c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };

    // Three fields of digits, the first of firstDigits and the others of two, with the separator
    // between them in the extended form and nothing between them in the basic one.
    const auto fields = [&digits, &take](int firstDigits, char16_t separator) -> std::optional<std::array<int, 3>> {
        const auto first = digits(firstDigits);
        if (!first)
            return std::nullopt;
        // The separator after the first field decides the form. In "2013-03-09" it is there and
        // must follow the second field too. In "201303-09" it is not, so the third field meets "-"
        // and fails.
        const bool extended = take(separator);
        const auto second = digits(2);
        if (!second || (extended && !take(separator)))
            return std::nullopt;
        const auto third = digits(2);
        if (!third)
            return std::nullopt;
        return std::array<int, 3>{*first, *second, *third};
    };
    // The day, 20130309 or 2013-03-09, and the time of day, 07:05:03 or 070503, with a fraction of
    // a second or none.
    const auto day = fields(4, u'-');
    if (!day || !take(u'T'))
        return std::nullopt;
    const auto time = fields(2, u':');
    if (!time)
        return std::nullopt;
    int milliseconds = 0;
    if (take(u'.') || take(u',')) {
        const qsizetype start = at;
        // Each digit counts a tenth as much as the one before: ".5" gives 500 ms and ".1234" gives
        // 123, since digits past the third weigh 0.
        for (int scale = 100; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, scale /= 10)
            milliseconds += (text[at].unicode() - u'0') * scale;
        if (at == start)
            return std::nullopt;
    }

    // The zone: none (local time), Z, or an offset of hours and minutes.
    std::optional<int> offsetSeconds;
    if (take(u'Z')) {
        offsetSeconds = 0;
    } else if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        const int sign = text[at] == u'-' ? -1 : 1;
        ++at;
        const auto offsetHours = digits(2);
        if (!offsetHours || *offsetHours > 23)
            return std::nullopt;
        int offsetMinutes = 0;
        // Minutes may be left out only at the end of the text: "+05" is taken and "+05:" is
        // refused. The colon is optional, so "+0530" and "+05:30" read alike.
        if (at < text.size()) {
            take(u':');
            const auto minutes = digits(2);
            if (!minutes || *minutes > 59)
                return std::nullopt;
            offsetMinutes = *minutes;
        }
        // For "-05:30" this is -(5 * 3600 + 30 * 60), that is -19800.
        offsetSeconds = sign * (*offsetHours * 3600 + offsetMinutes * 60);
    }
    if (at != text.size())
        return std::nullopt;

    const QDate date((*day)[0], (*day)[1], (*day)[2]);
    // Field values are not range-checked while reading, so "25:00:00" is rejected only here, by
    // QTime.
    const QTime timeOfDay((*time)[0], (*time)[1], (*time)[2], milliseconds);
    if (!date.isValid() || !timeOfDay.isValid())
        return std::nullopt;
    if (!offsetSeconds) {
        // Local time; a time the clocks skip names no instant.
        const QDateTime local(date, timeOfDay);
        return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
    }
    // The fields are read as UTC and then moved by the offset: 07:05:03+01:00 names 06:05:03 UTC.
    const QDateTime instant = QDateTime(date, timeOfDay, Qt::UTC).addSecs(-*offsetSeconds);
    // Dates are written back in local time with four digits to the year: an instant that could
    // fall outside the years 1 to 9999 in some zone would not read back.
    if (instant.date() <= QDate(1, 1, 1) || instant.date() >= QDate(9999, 12, 31))
        return std::nullopt;
    // "Z" stays in UTC; any other offset is kept on the result, which names the same instant.
    return *offsetSeconds == 0 ? instant : instant.toOffsetFromUtc(*offsetSeconds);
}

QByteArray XMLRPCEventBasedParserDelegate::parseData(const QString& text)
{
    return data_from_base64_string(text);
}
