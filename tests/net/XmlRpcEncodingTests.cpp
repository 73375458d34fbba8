// XML-RPC request documents: byte-exact bodies for every value kind, and the entity helpers.

#include "net/xmlrpc/XMLRPCDefaultEncoder.h"
#include "net/xmlrpc/XMLRPCEscaping.h"

#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Checks that XMLRPCDefaultEncoder turns a method name and a QVariantList of parameters into an
// exact methodCall string, and that the escaping helpers map texts as expected. The helpers in the
// anonymous namespace build a new encoder for each call and wrap one value's expected text in the
// fixed prologue and param envelope, so every case compares whole documents rather than fragments.
// Comparisons are byte-exact, so any added whitespace between tags would fail them. Table-driven
// tests keep a label per case and stream it into the failure message. Date tests change the
// process's TZ through a scoped guard, and their expectations hold only inside that scope.
const QString prologue = QStringLiteral("<?xml version=\"1.0\"?><methodCall>");

// A new encoder per call means no method or parameters from an earlier call can leak into the
// result; setMethod stores what encode then serializes.
QString callDocument(const QString& method, const QVariantList& parameters)
{
    XMLRPCDefaultEncoder encoder;
    encoder.setMethod(method, parameters);
    return encoder.encode();
}

// The document of a call to "m" with one parameter.
QString withOneParameter(const QVariant& value)
{
    return callDocument(QStringLiteral("m"), {value});
}

// Counterpart of withOneParameter: valueText is the whole value element, e.g.
// "<value><i4>1</i4></value>" yields the prologue, then
// <methodName>m</methodName><params><param><value><i4>1</i4></value></param></params></methodCall>.
QString expectedOneParameter(const QString& valueText)
{
    return prologue + QStringLiteral("<methodName>m</methodName><params><param>") + valueText +
           QStringLiteral("</param></params></methodCall>");
}

// Sets the process's time zone for the life of the object.
class TimeZoneScope {
public:
    // Records whether TZ was set at all, not just its value, because an unset TZ and an empty one
    // can name different zones to the C library; tzset makes later local-time conversions pick up
    // the new zone at once.
    explicit TimeZoneScope(const char* zone) : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope()
    {
        // Restores the exact prior state and calls tzset again, so later tests in the same process
        // see the original zone.
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace

TEST(XmlRpcEncoding, CallWithoutParametersKeepsTheEmptyList)
{
    // An empty parameter list still writes an empty params pair rather than leaving it out.
    EXPECT_EQ(callDocument(QStringLiteral("system.listMethods"), {}),
              QStringLiteral("<?xml version=\"1.0\"?><methodCall><methodName>system.listMethods</methodName>"
                             "<params></params></methodCall>"));
    // A default-constructed encoder has an empty method name and no parameters, and still encodes
    // to a complete document.
    XMLRPCDefaultEncoder fresh;
    EXPECT_EQ(fresh.method(), QString(""));
    EXPECT_TRUE(fresh.parameters().isEmpty());
    EXPECT_EQ(fresh.encode(), prologue + QStringLiteral("<methodName></methodName><params></params></methodCall>"));
}

TEST(XmlRpcEncoding, MethodNamesAreEscapedWithoutAValueWrapper)
{
    // The method name gets the same decimal-entity escaping as string values but sits directly in
    // methodName, with no value or string wrapper.
    EXPECT_EQ(callDocument(QStringLiteral("a<b&c>"), {}),
              prologue + QStringLiteral("<methodName>a&#60;b&#38;c&#62;</methodName><params></params></methodCall>"));
}

TEST(XmlRpcEncoding, ScalarValuesByKind)
{
    struct Case {
        const char* what;
        QVariant value;
        QString text;
    };
    // The cases pin down the type mapping: ampersand and angle brackets become decimal entities
    // while quotes stay as they are; an existing entity is escaped again, not kept; every integer
    // width, even unsigned 64-bit, goes in an i4 element; doubles carry no exponent or trailing
    // zeros, so 1e20 is written out in full; a float widens to double; byte arrays become base64;
    // both an invalid and a nullptr variant become nil; a QUrl is sent as its string.
    const QList<Case> cases{
        {"string", QStringLiteral("hello"), QStringLiteral("<value><string>hello</string></value>")},
        {"escaped string", QStringLiteral("a&b<c>"), QStringLiteral("<value><string>a&#38;b&#60;c&#62;</string></value>")},
        {"already escaped", QStringLiteral("a&#60;b"), QStringLiteral("<value><string>a&#38;#60;b</string></value>")},
        {"quotes pass", QStringLiteral("\"it's\""), QStringLiteral("<value><string>\"it's\"</string></value>")},
        {"empty string", QStringLiteral(""), QStringLiteral("<value><string></string></value>")},
        {"unicode", QStringLiteral("Grüße ✓"), QStringLiteral("<value><string>Grüße ✓</string></value>")},
        {"true", true, QStringLiteral("<value><boolean>1</boolean></value>")},
        {"false", false, QStringLiteral("<value><boolean>0</boolean></value>")},
        {"integer 1", 1, QStringLiteral("<value><i4>1</i4></value>")},
        {"integer 0", 0, QStringLiteral("<value><i4>0</i4></value>")},
        {"negative", -42, QStringLiteral("<value><i4>-42</i4></value>")},
        {"64-bit", qlonglong(9876543210LL), QStringLiteral("<value><i4>9876543210</i4></value>")},
        {"unsigned 64-bit", qulonglong(18446744073709551615ULL),
         QStringLiteral("<value><i4>18446744073709551615</i4></value>")},
        {"double 2.5", 2.5, QStringLiteral("<value><double>2.5</double></value>")},
        {"double 0.1", 0.1, QStringLiteral("<value><double>0.1</double></value>")},
        {"double -3", -3.0, QStringLiteral("<value><double>-3</double></value>")},
        {"double large", 1e20, QStringLiteral("<value><double>100000000000000000000</double></value>")},
        {"float 2.5", QVariant(2.5f), QStringLiteral("<value><double>2.5</double></value>")},
        {"data", QByteArray("abc"), QStringLiteral("<value><base64>YWJj</base64></value>")},
        {"empty data", QByteArray(""), QStringLiteral("<value><base64></base64></value>")},
        {"null", QVariant(), QStringLiteral("<value><nil/></value>")},
        {"nullptr", QVariant::fromValue(nullptr), QStringLiteral("<value><nil/></value>")},
        {"url as text", QUrl(QStringLiteral("http://a.test/?x=1&y=2")),
         QStringLiteral("<value><string>http://a.test/?x=1&#38;y=2</string></value>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withOneParameter(c.value), expectedOneParameter(c.text)) << c.what;
}

TEST(XmlRpcEncoding, ContainersNestInOrder)
{
    struct Case {
        const char* what;
        QVariant value;
        QString text;
    };
    // Arrays keep element order inside data; structs list members by key (custom_fields before
    // tags, though inserted second) because QVariantMap iterates in key order; member names are
    // escaped like strings; a QStringList becomes an array of strings and a QVariantHash a struct.
    const QList<Case> cases{
        {"empty array", QVariantList{}, QStringLiteral("<value><array><data></data></array></value>")},
        {"empty struct", QVariantMap{}, QStringLiteral("<value><struct></struct></value>")},
        {"array", QVariantList{1, QStringLiteral("two"), true},
         QStringLiteral("<value><array><data><value><i4>1</i4></value><value><string>two</string></value>"
                        "<value><boolean>1</boolean></value></data></array></value>")},
        {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("<value><array><data><value><string>a</string></value><value><string>b</string></value>"
                        "</data></array></value>")},
        {"struct with nil and escaped name",
         QVariantMap{{QStringLiteral("a&b"), 1}, {QStringLiteral("none"), QVariant::fromValue(nullptr)}},
         QStringLiteral("<value><struct><member><name>a&#38;b</name><value><i4>1</i4></value></member>"
                        "<member><name>none</name><value><nil/></value></member></struct></value>")},
        {"nested",
         QVariantMap{{QStringLiteral("tags"), QVariantList{QStringLiteral("x")}},
                     {QStringLiteral("custom_fields"),
                      QVariantList{QVariantMap{{QStringLiteral("key"), QStringLiteral("k")},
                                               {QStringLiteral("value"), QStringLiteral("v")}}}}},
         QStringLiteral("<value><struct><member><name>custom_fields</name><value><array><data><value><struct>"
                        "<member><name>key</name><value><string>k</string></value></member>"
                        "<member><name>value</name><value><string>v</string></value></member>"
                        "</struct></value></data></array></value></member>"
                        "<member><name>tags</name><value><array><data><value><string>x</string></value>"
                        "</data></array></value></member></struct></value>")},
        {"hash", QVariantHash{{QStringLiteral("k"), 2.5}},
         QStringLiteral("<value><struct><member><name>k</name><value><double>2.5</double></value></member>"
                        "</struct></value>")},
        {"null in array", QVariantList{QVariant()}, QStringLiteral("<value><array><data><value><nil/></value></data></array></value>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withOneParameter(c.value), expectedOneParameter(c.text)) << c.what;
}

TEST(XmlRpcEncoding, ParametersAreWrittenInOrder)
{
    // Each parameter gets its own param in list order, and escaping applies inside every one of
    // them, as the third shows.
    EXPECT_EQ(callDocument(QStringLiteral("metaWeblog.newPost"),
                           {QStringLiteral("1"), QStringLiteral("user"), QStringLiteral("p&ss"), true}),
              prologue + QStringLiteral("<methodName>metaWeblog.newPost</methodName><params>"
                                        "<param><value><string>1</string></value></param>"
                                        "<param><value><string>user</string></value></param>"
                                        "<param><value><string>p&#38;ss</string></value></param>"
                                        "<param><value><boolean>1</boolean></value></param>"
                                        "</params></methodCall>"));
}

TEST(XmlRpcEncoding, DataIsBrokenIntoLinesOf64)
{
    // Multiplying by 37 and truncating to char spreads the 100 bytes over many values, including
    // non-text ones.
    QByteArray hundred(100, Qt::Uninitialized);
    for (int i = 0; i < hundred.size(); ++i)
        hundred[i] = char(i * 37);
    XMLRPCDefaultEncoder encoder;
    const QString value = encoder.encodeData(hundred);
    const QString open = QStringLiteral("<value><base64>");
    const QString close = QStringLiteral("</base64></value>");
    ASSERT_TRUE(value.startsWith(open) && value.endsWith(close));
    const QString text = value.mid(open.size(), value.size() - open.size() - close.size());
    // 100 bytes encode to 136 base64 characters, so the CRLF split must give two 64-character
    // lines and an 8-character tail, with no break after the last one.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 64);
    EXPECT_EQ(lines[1].size(), 64);
    EXPECT_EQ(lines[2].size(), 8);
    // With the breaks removed the text must decode to the original bytes, showing that breaks are
    // inserted without replacing any characters.
    EXPECT_EQ(QByteArray::fromBase64(QString(text).remove(QStringLiteral("\r\n")).toLatin1()), hundred);

    // 48 bytes encode to exactly 64 characters, one full line, and no line break follows it.
    const QString fortyEight = encoder.encodeData(QByteArray(48, 'z'));
    EXPECT_EQ(fortyEight.size(), open.size() + 64 + close.size());
    EXPECT_FALSE(fortyEight.contains(QLatin1Char('\n')));
}

TEST(XmlRpcEncoding, DatesAreLocalTimeWithoutZone)
{
    // The instant is fixed in UTC, and the expected texts show it written in the process's local
    // time, with no zone suffix and no dashes in the date.
    const QDateTime instant(QDate(2013, 3, 9), QTime(7, 5, 3), QTimeZone::utc());
    XMLRPCDefaultEncoder encoder;
    {
        TimeZoneScope zone("UTC0");
        EXPECT_EQ(encoder.encodeObject(instant),
                  QStringLiteral("<value><dateTime.iso8601>20130309T07:05:03</dateTime.iso8601></value>"));
    }
    {
        TimeZoneScope zone("XYZ-5");   // five hours east of UTC, no daylight time
        EXPECT_EQ(encoder.encodeObject(instant),
                  QStringLiteral("<value><dateTime.iso8601>20130309T12:05:03</dateTime.iso8601></value>"));
    }
    {
        TimeZoneScope zone("UTC0");
        // A year below 1000 keeps four digits.
        EXPECT_EQ(encoder.encodeDate(QDateTime(QDate(999, 1, 2), QTime(3, 4, 5), QTimeZone::utc())),
                  QStringLiteral("<value><dateTime.iso8601>09990102T03:04:05</dateTime.iso8601></value>"));
    }
}

TEST(XmlRpcEncoding, EncodedCallsAreWellFormedXml)
{
    // Whatever the texts hold, the document parses and gives the texts back.
    const QString nasty = QStringLiteral("</string></value><value><i4>1</i4> &amp; &#38; <![CDATA[x]]> ]]> \"'");
    // The same text serves as method name, string parameter, struct key and struct value, so four
    // character runs are expected back, in document order.
    const QString document = callDocument(nasty, {nasty, QVariantMap{{nasty, nasty}}});
    QXmlStreamReader reader(document);
    QStringList texts;
    // Only Characters tokens are collected; any stray markup or unescaped text would add, split or
    // alter runs and change the list.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            texts << reader.text().toString();
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(texts, QStringList({nasty, nasty, nasty, nasty}));
}

TEST(XmlRpcEncoding, ReplaceTargetSplitsAndJoins)
{
    // Every occurrence is replaced: "abcabab" splits on "ab" into "", "c", "", "", and joining
    // with "X" gives "XcXX"; a target that never occurs leaves the text unchanged.
    EXPECT_EQ(XMLRPCDefaultEncoder::replaceTarget(QStringLiteral("ab"), QStringLiteral("X"), QStringLiteral("abcabab")),
              QStringLiteral("XcXX"));
    EXPECT_EQ(XMLRPCDefaultEncoder::replaceTarget(QStringLiteral("q"), QStringLiteral("X"), QStringLiteral("abc")),
              QStringLiteral("abc"));
}

TEST(XmlRpcEscaping, EscapeAndUnescapeTables)
{
    struct Case {
        QString in;
        QString out;
    };
    // The entities that escaping produces are not escaped again, yet an existing entity such as
    // &#60; is turned into &#38;#60;; quotes and apostrophes pass, and empty stays empty.
    const QList<Case> escapes{
        {QStringLiteral("a&b<c>"), QStringLiteral("a&#38;b&#60;c&#62;")},
        {QStringLiteral("&#60;"), QStringLiteral("&#38;#60;")},
        {QStringLiteral("\"'"), QStringLiteral("\"'")},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const Case& c : escapes)
        EXPECT_EQ(xml_escaped_string(c.in), c.out) << c.in.toStdString();
    // Unescaping does not mirror escaping: "&amp;lt;" collapses all the way to "<", named quote,
    // less-than and greater-than entities are resolved, the listed hex codes all become an
    // apostrophe, and the decimal &#38; is left as it stands.
    const QList<Case> unescapes{
        {QStringLiteral("&amp;lt;"), QStringLiteral("<")},
        {QStringLiteral("&quot;x&quot;"), QStringLiteral("\"x\"")},
        {QStringLiteral("&#x27;&#x39;&#x92;&#x96;"), QStringLiteral("''''")},
        {QStringLiteral("a &gt; b &lt; c"), QStringLiteral("a > b < c")},
        {QStringLiteral("&#38;"), QStringLiteral("&#38;")},
    };
    for (const Case& c : unescapes)
        EXPECT_EQ(xml_unescaped_string(c.in), c.out) << c.in.toStdString();
}
