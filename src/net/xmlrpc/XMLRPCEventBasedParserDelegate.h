#pragma once
// One value builder of the XML-RPC reply reader: made for each "value", "member" and "name"
// element, it gathers the element's text or fills its container while the element is open, and
// hands the finished value to the builder of the enclosing element when it closes.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class XMLRPCEventBasedParserDelegate {
public:
    enum ElementType : qint32 {
        ArrayElement = 0,
        DictionaryElement = 1,
        MemberElement = 2,
        NameElement = 3,
        IntegerElement = 4,
        DoubleElement = 5,
        BooleanElement = 6,
        StringElement = 7,
        DateElement = 8,
        DataElement = 9,
    };

    // A builder of kind string with an empty text as its value.
    explicit XMLRPCEventBasedParserDelegate(XMLRPCEventBasedParserDelegate* parent);
    ~XMLRPCEventBasedParserDelegate();
    XMLRPCEventBasedParserDelegate(const XMLRPCEventBasedParserDelegate&) = delete;
    XMLRPCEventBasedParserDelegate& operator=(const XMLRPCEventBasedParserDelegate&) = delete;

    XMLRPCEventBasedParserDelegate* parent() const { return m_parent; }
    void setParent(XMLRPCEventBasedParserDelegate* parent) { m_parent = parent; }
    qint32 elementType() const { return m_elementType; }
    void setElementType(qint32 type) { m_elementType = type; }
    // A member's name; null until its name element closed.
    QString elementKey() const { return m_elementKey; }
    void setElementKey(const QString& key) { m_elementKey = key; }
    // The text gathered so far, the converted value, or the container being filled.
    QVariant elementValue() const;
    void setElementValue(const QVariant& value);

    // The events of the reply document. Each answers the builder that receives the events that
    // follow: a new child for an opening "value", "member" or "name", the parent (null for the
    // root) once this builder's own element closed, and this builder otherwise. A builder that
    // closes is released by its parent, so the answer must be used instead of it.
    XMLRPCEventBasedParserDelegate* startElement(QStringView name);
    // A value that cannot be held (a double beyond the range of doubles) is not handed on: refusal
    // (never null) then says why, this builder stays the one that receives events, and the
    // document must be refused as a malformed one.
    XMLRPCEventBasedParserDelegate* endElement(QStringView name, QString* refusal);
    void characters(QStringView text);

    static bool isDictionaryElementType(qint32 type) { return type == DictionaryElement || type == MemberElement; }

    // The conversions of a closing element's trimmed text.
    static QString parseString(const QString& text);
    static qint64 parseInteger(const QString& text);
    static double parseDouble(const QString& text);
    static bool parseBoolean(const QString& text);
    // The date and time, or the null value (QVariant holding nullptr) when the text names none
    // (no form matches, or no such day or time): a date without a zone is local time.
    static QVariant parseDate(const QString& text);
    static QByteArray parseData(const QString& text);
    // A local date and time read with the pattern, or an invalid date.
    static QDateTime parseDateString(const QString& text, const QString& format);
    // An ISO 8601 date and time of day, the day as 20130309 or 2013-03-09, the time as 07:05:03 or
    // 070503 with a fraction of a second (kept to the millisecond) or none, then a zone: none (local
    // time), "Z", or an offset of "+hh:mm", "+hhmm" or "+hh" (or "-"), read as the instant it names,
    // with that offset. Nothing when the text is in no such form or names no day or time.
    static std::optional<QDateTime> parseISO8601DateTime(QStringView text);

private:
    enum class Holding { Text, Array, Dictionary, Converted };

    void addElementValueToParent();
    void receiveChildValue(const XMLRPCEventBasedParserDelegate& child);
    void removeChild(XMLRPCEventBasedParserDelegate* child);
    void startText();

    XMLRPCEventBasedParserDelegate* m_parent;
    std::vector<std::unique_ptr<XMLRPCEventBasedParserDelegate>> m_children;
    qint32 m_elementType = StringElement;
    QString m_elementKey;
    // The value lives in one of these, as m_holding says; containers are filled in place.
    Holding m_holding = Holding::Text;
    QString m_text;
    QVariantList m_array;
    QVariantMap m_dictionary;
    QVariant m_converted;
};
