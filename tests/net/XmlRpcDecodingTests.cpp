// XML-RPC replies: values by type, containers, faults, and malformed or hostile documents.

#include "net/xmlrpc/XMLRPCDefaultEncoder.h"
#include "net/xmlrpc/XMLRPCEventBasedParser.h"
#include "net/xmlrpc/XMLRPCEventBasedParserDelegate.h"
#include "net/xmlrpc/XMLRPCResponse.h"

#include <QDateTime>

#include <climits>

#include <gtest/gtest.h>

namespace {

// A method response whose one parameter is the value text.
QByteArray reply(const QByteArray& valueText)
{
    // Builds a whole methodResponse around the given text, which goes in unescaped, so each test
    // passes raw XML and may pass it broken on purpose. The prefix up to and including the newline
    // after the XML declaration is 22 bytes, a count one case below relies on.
    return "<?xml version=\"1.0\"?>\n<methodResponse>\n  <params>\n    <param>" + valueText +
           "</param>\n  </params>\n</methodResponse>\n";
}

// A QVariant of type QMetaType::Nullptr. It is valid, which keeps it apart from an invalid
// QVariant; the tests use the invalid one to mean the reply has no value at all.
QVariant nullValue()
{
    return QVariant::fromValue(nullptr);
}

// Wraps a fault struct of faultCode and faultString members. Both values go in raw, so the caller
// picks the type tag or leaves it out.
QByteArray fault(const QByteArray& codeValue, const QByteArray& stringValue)
{
    return "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
           "<member><name>faultCode</name><value>" + codeValue + "</value></member>"
           "<member><name>faultString</name><value>" + stringValue + "</value></member>"
           "</struct></value></fault></methodResponse>";
}

} // namespace

// Each case's type and value are compared separately. Integers of every width are expected back as
// qlonglong, untyped text as a string, and base64 as bytes.
TEST(XmlRpcDecoding, ScalarValues)
{
    struct Case {
        const char* what;
        QByteArray value;
        QVariant expected;
    };
    // Worked cases: "12abc" reads its leading digits as 12, "abc" reads as 0, and a 20-digit
    // integer clamps to the qint64 maximum. "-1.5e3xyz" reads as -1500 with the tail ignored, and
    // boolean text other than "1", even "true", reads as false.
    const QList<Case> cases{
        {"string, trimmed", "<value><string>  hello \n</string></value>", QStringLiteral("hello")},
        {"untyped text", "<value>plain</value>", QStringLiteral("plain")},
        {"empty string", "<value><string></string></value>", QStringLiteral("")},
        {"nil reads as empty text", "<value><nil/></value>", QStringLiteral("")},
        {"i8 reads as its text", "<value><i8>12345678901</i8></value>", QStringLiteral("12345678901")},
        {"entities", "<value><string>a &amp; b &lt;c&gt; &#38; &#x41;</string></value>", QStringLiteral("a & b <c> & A")},
        {"cdata", "<value><string><![CDATA[<b>x</b>]]></string></value>", QStringLiteral("<b>x</b>")},
        {"unicode", "<value><string>Gr\xc3\xbc\xc3\x9f" "e</string></value>", QStringLiteral("Grüße")},
        {"int", "<value><int>42</int></value>", qlonglong(42)},
        {"i4 negative", "<value><i4> -17 </i4></value>", qlonglong(-17)},
        {"int 64-bit", "<value><int>9876543210</int></value>", qlonglong(9876543210LL)},
        {"int leading digits", "<value><int>12abc</int></value>", qlonglong(12)},
        {"int garbage", "<value><int>abc</int></value>", qlonglong(0)},
        {"int overflow clamps", "<value><int>99999999999999999999</int></value>", qlonglong(9223372036854775807LL)},
        {"double", "<value><double>2.5</double></value>", 2.5},
        {"double exponent", "<value><double>-1.5e3xyz</double></value>", -1500.0},
        {"double garbage", "<value><double>x</double></value>", 0.0},
        {"boolean 1", "<value><boolean>1</boolean></value>", true},
        {"boolean 0", "<value><boolean>0</boolean></value>", false},
        {"boolean true is false", "<value><boolean>true</boolean></value>", false},
        {"base64", "<value><base64>YWJj</base64></value>", QByteArray("abc")},
        {"base64 with breaks", "<value><base64>YW\r\nJj\n</base64></value>", QByteArray("abc")},
        {"bad date", "<value><dateTime.iso8601>yesterday</dateTime.iso8601></value>", nullValue()},
        {"text before the type stays", "<value>ab<string>cd</string></value>", QStringLiteral("abcd")},
    };
    // Every case must parse cleanly and must not set the fault flag before its value is checked.
    for (const Case& c : cases) {
        const XMLRPCResponse response(reply(c.value));
        EXPECT_TRUE(response.isWellFormed()) << c.what;
        EXPECT_FALSE(response.isFault()) << c.what;
        // QVariant equality can hold across numeric types in Qt 6, so the type is checked on its
        // own; otherwise an int could pass for the expected qlonglong.
        EXPECT_EQ(response.object().typeId(), c.expected.typeId()) << c.what;
        EXPECT_EQ(response.object(), c.expected) << c.what;
    }
}

// A date names the instant of its zone, or local time without one; one that names no day or time
// of the calendar is a value of none (the null value).
TEST(XmlRpcDecoding, DatesAreReadAsTheInstantTheyName)
{
    // Expected instants for dates with a zone are built in UTC, so an offset case such as
    // 10:00+01:00 is written as 09:00 UTC.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // Expected dates without a zone are built in local time, matching what the parser is expected
    // to give them.
    const auto local = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    };
    // No real UTC offset can be INT_MIN, so it can mark the cases that must come back in local
    // time.
    constexpr int localTime = INT_MIN;   // the zone of a date without one
    struct Case {
        const char* what;
        QByteArray text;
        QVariant expected;   // a date (compared as the instant it names), or the null value
        int offset = 0;      // seconds ahead of UTC the date keeps, or localTime
    };
    // Traced offsets: 10:00-0500 is 15:00 UTC with an offset of -18000 s, and 10:00+05:30 is 04:30
    // UTC with 19800 s. 31 December 22:00-05:00 is 03:00 UTC on 1 January. Nine fraction digits
    // .987654321 are cut to 987 ms, not rounded to 988. 9999-12-31T23:00-05:00 is 04:00 UTC in the
    // year 10000, so it gives the null value.
    const QList<Case> cases{
        {"basic form", "20130309T07:05:03", local(2013, 3, 9, 7, 5, 3), localTime},
        {"extended form, blanks around", " 2013-03-09T07:05:03\n", local(2013, 3, 9, 7, 5, 3), localTime},
        {"Z", "20240101T10:00:00Z", utc(2024, 1, 1, 10, 0, 0), 0},
        {"Z, extended form", "2024-01-01T10:00:00Z", utc(2024, 1, 1, 10, 0, 0), 0},
        {"+00:00", "2024-01-01T10:00:00+00:00", utc(2024, 1, 1, 10, 0, 0), 0},
        {"+01:00", "20240101T10:00:00+01:00", utc(2024, 1, 1, 9, 0, 0), 3600},
        {"-0500", "20240101T10:00:00-0500", utc(2024, 1, 1, 15, 0, 0), -5 * 3600},
        {"+05:30", "2024-01-01T10:00:00+05:30", utc(2024, 1, 1, 4, 30, 0), 5 * 3600 + 1800},
        {"-03, hours only", "20240101T10:00:00-03", utc(2024, 1, 1, 13, 0, 0), -3 * 3600},
        {"an offset that moves the day", "20231231T22:00:00-05:00", utc(2024, 1, 1, 3, 0, 0), -5 * 3600},
        {"basic time with Z", "20240101T100000Z", utc(2024, 1, 1, 10, 0, 0), 0},
        {"basic time, local", "20240101T100000", local(2024, 1, 1, 10, 0, 0), localTime},
        {"milliseconds with Z", "2024-01-01T10:00:00.123Z", utc(2024, 1, 1, 10, 0, 0, 123), 0},
        {"a comma before the fraction, local", "20130309T07:05:03,5", local(2013, 3, 9, 7, 5, 3, 500), localTime},
        {"nanoseconds, kept to the millisecond", "2024-01-01T10:00:00.987654321+01:00", utc(2024, 1, 1, 9, 0, 0, 987), 3600},
        {"29 February of a leap year", "20240229T10:00:00Z", utc(2024, 2, 29, 10, 0, 0), 0},
        // Dates that name no day or time.
        {"the zero date of drafts", "00000000T00:00:00", nullValue()},
        {"the zero date with Z", "0000-00-00T00:00:00Z", nullValue()},
        {"30 February", "20240230T10:00:00", nullValue()},
        {"30 February with a zone", "2024-02-30T10:00:00+01:00", nullValue()},
        {"29 February of another year", "20230229T10:00:00Z", nullValue()},
        {"hour 25", "2013-03-09T25:05:03", nullValue()},
        {"hour 24", "20130309T24:00:00Z", nullValue()},
        {"offset of 24 hours", "20240101T10:00:00+24:00", nullValue()},
        {"offset of 60 minutes", "20240101T10:00:00+01:60", nullValue()},
        {"offset of one digit", "20240101T10:00:00+1", nullValue()},
        {"two zones", "20240101T10:00:00Z+01:00", nullValue()},
        {"a dot without digits", "20240101T10:00:00.Z", nullValue()},
        {"lower-case t", "20240101t10:00:00", nullValue()},
        {"no time", "20240101", nullValue()},
        {"no seconds", "20240101T10:00Z", nullValue()},
        {"in neither form", "yesterday", nullValue()},
        {"empty", "", nullValue()},
        {"past the year 9999", "99991231T23:00:00-05:00", nullValue()},
    };
    for (const Case& c : cases) {
        // Names the failing case in every assertion of this iteration.
        SCOPED_TRACE(c.what);
        const XMLRPCResponse response(reply("<value><dateTime.iso8601>" + c.text + "</dateTime.iso8601></value>"));
        ASSERT_TRUE(response.isWellFormed()) << response.parseError().toStdString();
        // The type is asserted first, so a case expecting the null value never reaches the date
        // checks; the next line skips the rest for those cases.
        ASSERT_EQ(response.object().typeId(), c.expected.typeId());
        if (c.expected.typeId() != QMetaType::QDateTime)
            continue;
        const QDateTime date = response.object().toDateTime();
        // QDateTime equality compares instants only, so a date with the right instant but the
        // wrong zone would pass here; the zone is checked on the next lines.
        EXPECT_EQ(date, c.expected.toDateTime()) << date.toString(Qt::ISODateWithMs).toStdString();
        // A local case must keep Qt::LocalTime. Every other case must carry its own offset: 0 for
        // Z and +00:00, 3600 for +01:00.
        if (c.offset == localTime)
            EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
        else
            EXPECT_EQ(date.offsetFromUtc(), c.offset);
    }
}

// A date that names no day (what WordPress sends for the dates of a draft) leaves its struct member
// without a value and stands in an array as the null value; the rest of the reply reads.
TEST(XmlRpcDecoding, ADateThatNamesNoDayLeavesItsPlaceWithoutAValue)
{
    // The reply holds an array of a post struct with two all-zero dates, an impossible 30
    // February, and a trailing string. The string shows that reading goes on after the bad dates.
    const XMLRPCResponse response(reply(R"(<value><array><data>
        <value><struct>
          <member><name>post_id</name><value><string>7</string></value></member>
          <member><name>post_status</name><value><string>draft</string></value></member>
          <member><name>post_date</name><value><dateTime.iso8601>00000000T00:00:00</dateTime.iso8601></value></member>
          <member><name>post_date_gmt</name><value><dateTime.iso8601>00000000T00:00:00</dateTime.iso8601></value></member>
          <member><name>post_modified_gmt</name><value><dateTime.iso8601>20240101T10:00:00Z</dateTime.iso8601></value></member>
        </struct></value>
        <value><dateTime.iso8601>20240230T10:00:00</dateTime.iso8601></value>
        <value><string>after</string></value>
      </data></array></value>)"));
    ASSERT_TRUE(response.isWellFormed()) << response.parseError().toStdString();
    const QVariantList list = response.object().toList();
    // The bad date inside the array keeps its place as a null entry, so the list still has three
    // elements and the indexes after it do not shift.
    ASSERT_EQ(list.size(), 3);
    const QVariantMap post = list[0].toMap();
    // QVariantMap keys come out sorted, so the expected list is alphabetical; post_date and
    // post_date_gmt are absent because their values named no day.
    EXPECT_EQ(post.keys(), (QStringList{QStringLiteral("post_id"), QStringLiteral("post_modified_gmt"),
                                        QStringLiteral("post_status")}));
    EXPECT_EQ(post.value(QStringLiteral("post_modified_gmt")).toDateTime(),
              QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC));
    // A bad date that is an array element is kept as the null value, not dropped as a struct
    // member is.
    EXPECT_EQ(list[1].typeId(), QMetaType::Nullptr);
    EXPECT_EQ(list[2], QVariant(QStringLiteral("after")));
}

// Nested containers: untyped text inside an array reads as a string, i4 reads as qlonglong, and an
// empty struct or array keeps its container type.
TEST(XmlRpcDecoding, ArraysAndStructs)
{
    const XMLRPCResponse response(reply(R"(<value><array><data>
        <value><struct>
          <member><name>blogid</name><value><string>1</string></value></member>
          <member><name>isAdmin</name><value><boolean>1</boolean></value></member>
          <member><name>tags</name><value><array><data><value>a</value><value><i4>2</i4></value></data></array></value></member>
          <member><name>empty</name><value><struct></struct></value></member>
        </struct></value>
        <value><array><data></data></array></value>
      </data></array></value>)"));
    ASSERT_TRUE(response.isWellFormed()) << response.parseError().toStdString();
    const QVariantList list = response.object().toList();
    ASSERT_EQ(list.size(), 2);
    const QVariantMap blog = list[0].toMap();
    EXPECT_EQ(blog.value(QStringLiteral("blogid")), QVariant(QStringLiteral("1")));
    EXPECT_EQ(blog.value(QStringLiteral("isAdmin")), QVariant(true));
    EXPECT_EQ(blog.value(QStringLiteral("tags")), QVariant(QVariantList{QStringLiteral("a"), qlonglong(2)}));
    // An empty struct must still be a QVariantMap; checking only isEmpty would also pass for an
    // invalid value.
    EXPECT_EQ(blog.value(QStringLiteral("empty")).typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(blog.value(QStringLiteral("empty")).toMap().isEmpty());
    EXPECT_EQ(list[1].typeId(), QMetaType::QVariantList);
    EXPECT_TRUE(list[1].toList().isEmpty());
}

// The struct holds a duplicate name, a member without a name, a padded name, a member without a
// value, and a value placed directly in the struct.
TEST(XmlRpcDecoding, StructMembersEdgeCases)
{
    const XMLRPCResponse response(reply(R"(<value><struct>
        <member><name>a</name><value><i4>1</i4></value></member>
        <member><name>b</name><value><i4>2</i4></value></member>
        <member><name>a</name><value><i4>3</i4></value></member>
        <member><value><string>nameless</string></value></member>
        <member><name> spaced </name><value>x</value></member>
        <member><name>novalue</name></member>
        <value><string>stray</string></value>
      </struct></value>)"));
    ASSERT_TRUE(response.isWellFormed()) << response.parseError().toStdString();
    const QVariantMap map = response.object().toMap();
    EXPECT_EQ(map.value(QStringLiteral("a")), QVariant(qlonglong(3))) << "the last member of a name wins";
    EXPECT_EQ(map.value(QStringLiteral("b")), QVariant(qlonglong(2)));
    EXPECT_EQ(map.value(QStringLiteral("spaced")), QVariant(QStringLiteral("x"))) << "names are trimmed";
    EXPECT_EQ(map.value(QStringLiteral("novalue")), QVariant(QStringLiteral("")));
    // Four keys remain: a, b, spaced and novalue.
    EXPECT_EQ(map.size(), 4) << "members without a name and stray values are skipped";
}

// The first param decides the reply; later params and elements are not read.
TEST(XmlRpcDecoding, OnlyTheFirstValueCounts)
{
    const QByteArray twoParams = "<methodResponse><params><param><value><i4>1</i4></value></param>"
                                 "<param><value><i4>2</i4></value></param></params></methodResponse>";
    const XMLRPCResponse response(twoParams);
    EXPECT_EQ(response.object(), QVariant(qlonglong(1)));
    // A fault marker after the first value is not looked at.
    const XMLRPCResponse late("<methodResponse><params><param><value>x</value></param></params><fault/></methodResponse>");
    EXPECT_FALSE(late.isFault());
    EXPECT_EQ(late.object(), QVariant(QStringLiteral("x")));
}

TEST(XmlRpcDecoding, Faults)
{
    // The fault code read from an int tag arrives as qlonglong, like any other integer.
    const XMLRPCResponse forbidden(fault("<int>403</int>", "<string>Forbidden</string>"));
    EXPECT_TRUE(forbidden.isFault());
    EXPECT_EQ(forbidden.faultCode(), QVariant(qlonglong(403)));
    EXPECT_EQ(forbidden.faultString(), QVariant(QStringLiteral("Forbidden")));
    // The description includes the code and string in the form fault[code]='string'.
    EXPECT_TRUE(forbidden.description().contains(QStringLiteral("fault[403]='Forbidden'")))
        << forbidden.description().toStdString();

    // A code given as a string tag stays text and is not cut to its leading digits as an int tag
    // would be.
    const XMLRPCResponse textCode(fault("<string>12abc</string>", "oops"));
    EXPECT_TRUE(textCode.isFault());
    EXPECT_EQ(textCode.faultCode(), QVariant(QStringLiteral("12abc")));

    // A fault whose value is no struct has neither entry.
    const XMLRPCResponse bare("<methodResponse><fault><value><string>no</string></value></fault></methodResponse>");
    EXPECT_TRUE(bare.isFault());
    EXPECT_FALSE(bare.faultCode().isValid());
    EXPECT_FALSE(bare.faultString().isValid());

    // A faultCode member inside a normal params reply makes no fault, and the description then
    // starts by quoting the body.
    const XMLRPCResponse plain(reply("<value><struct><member><name>faultCode</name><value><i4>1</i4></value></member></struct></value>"));
    EXPECT_FALSE(plain.isFault());
    EXPECT_FALSE(plain.faultCode().isValid());
    EXPECT_TRUE(plain.description().startsWith(QStringLiteral("[body=<?xml"))) << plain.description().toStdString();
}

TEST(XmlRpcDecoding, EmptyAndValuelessRepliesAreWellFormedWithoutValue)
{
    // Null, empty, whitespace-only, a reply without params, and a document with some other root
    // all count as well-formed. None of them gives a value or sets the fault flag.
    for (const QByteArray& body : {QByteArray(), QByteArray(""), QByteArray(" \r\n\t"),
                                   QByteArray("<methodResponse><params/></methodResponse>"),
                                   QByteArray("<?xml version=\"1.0\"?><html><body>hi</body></html>")}) {
        const XMLRPCResponse response(body);
        EXPECT_TRUE(response.isWellFormed()) << body.constData();
        EXPECT_FALSE(response.object().isValid()) << body.constData();
        EXPECT_FALSE(response.isFault());
    }
    // body() keeps the null-versus-empty distinction of the input bytes.
    EXPECT_TRUE(XMLRPCResponse(QByteArray()).body().isNull());
    EXPECT_EQ(XMLRPCResponse(QByteArray("")).body(), QString(""));
}

TEST(XmlRpcDecoding, MalformedAndHostileDocumentsGiveNoValue)
{
    // 200 nested levels of three elements each, which this test expects to go past the parser's
    // depth limit.
    const QByteArray deep = QByteArray("<methodResponse><params><param>") +
                            QByteArray("<value><array><data>").repeated(200) + "<value>x</value>" +
                            QByteArray("</data></array></value>").repeated(200) + "</param></params></methodResponse>";
    struct Case {
        const char* what;
        QByteArray body;
    };
    // The entity cases bring in internal, external, and nested expansions. The nested ones grow
    // tenfold per level, so four uses of d would give 40000 characters; each must be refused
    // rather than expanded. mid(22) strips the declaration reply adds, so the DOCTYPE can follow
    // the new declaration.
    const QList<Case> cases{
        {"breaks off", reply("<value><string>hel")},
        {"breaks off after the value", reply("<value><i4>1</i4></value>").left(60)},
        {"mismatched tags", reply("<value><string>x</i4></value>")},
        {"syntax error after the value", reply("<value><i4>1</i4></value>") + "<<<"},
        {"two roots", "<a/><b/>"},
        {"plain text", "Internal Server Error"},
        {"html", "<html><body><p>Error<br></body></html>"},
        {"not UTF-8", "<methodResponse><params><param><value>\xff\xfe</value></param></params></methodResponse>"},
        {"undeclared entity", reply("<value><string>&nbsp;</string></value>")},
        {"internal entity", "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY e \"boom\">]>" + reply("<value>&e;</value>").mid(22)},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<methodResponse><params><param><value><string>&x;</string></value></param></params></methodResponse>"},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<methodResponse><params><param><value>&d;&d;&d;&d;</value></param></params></methodResponse>"},
        {"too deep", deep},
        {"NUL byte", reply(QByteArray("<value>a\0b</value>", 18))},
        // A double that cannot be held as it came: read as something else, it would not write
        // back as the server sent it.
        {"double beyond the range", reply("<value><double>1e400</double></value>")},
        {"negative double beyond the range", reply("<value><double>-1e400</double></value>")},
        {"double of 400 digits", reply("<value><double>" + QByteArray(400, '9') + "</double></value>")},
    };
    // Each case must be reported not well-formed with a message and no value. This includes the
    // case where a full value was read before the syntax error.
    for (const Case& c : cases) {
        const XMLRPCResponse response(c.body);
        EXPECT_FALSE(response.isWellFormed()) << c.what;
        EXPECT_FALSE(response.parseError().isEmpty()) << c.what;
        EXPECT_FALSE(response.object().isValid()) << c.what;
    }
    // The fault flag stays as far as it was set.
    const XMLRPCResponse brokenFault("<methodResponse><fault><value><struct><member>");
    EXPECT_TRUE(brokenFault.isFault());
    EXPECT_FALSE(brokenFault.isWellFormed());
    EXPECT_FALSE(brokenFault.object().isValid());
}

TEST(XmlRpcDecoding, NestingUpToTheLimitIsRead)
{
    // methodResponse, params, param and the value tree: 3 + 3 per level.
    const int levels = (XMLRPCEventBasedParser::maximumDepth - 3) / 3 - 1;
    QByteArray body = "<methodResponse><params><param>";
    body += QByteArray("<value><array><data>").repeated(levels) + "<value><i4>7</i4></value>" +
            QByteArray("</data></array></value>").repeated(levels);
    body += "</param></params></methodResponse>";
    const XMLRPCResponse response(body);
    ASSERT_TRUE(response.isWellFormed()) << response.parseError().toStdString();
    QVariant value = response.object();
    // Descends through the first element at each level; value(0) on an empty list gives an invalid
    // QVariant, which fails the type assertion.
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(value.typeId(), QMetaType::QVariantList) << i;
        value = value.toList().value(0);
    }
    EXPECT_EQ(value, QVariant(qlonglong(7)));
}

TEST(XmlRpcDecoding, OversizedDocumentsAreRefusedUnread)
{
    QByteArray body = reply("<value><base64>");
    // Cuts the body right after the opening base64 tag so the padding goes inside the base64
    // element.
    body.chop(body.size() - body.indexOf("</param>"));
    // The padding makes the document one byte over maximumSize before the closing tags are added.
    // The content is otherwise valid, so only the size can cause the refusal.
    const qsizetype padding = XMLRPCEventBasedParser::maximumSize - body.size() + 1;
    body += QByteArray(padding, 'A') + "</base64></value></param></params></methodResponse>";
    const XMLRPCResponse response(body);
    EXPECT_FALSE(response.isWellFormed());
    EXPECT_FALSE(response.object().isValid());
}

TEST(XmlRpcDecoding, EncodedValuesReadBack)
{
    // The 150 bytes encode to 200 base64 characters, and the date is a leap day in local time.
    const QVariantMap post{{QStringLiteral("title"), QStringLiteral("A & B <c>")},
                           {QStringLiteral("count"), 3},
                           {QStringLiteral("ratio"), 0.25},
                           {QStringLiteral("flag"), false},
                           {QStringLiteral("data"), QByteArray(150, '\x7f')},
                           {QStringLiteral("when"), QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58))},
                           {QStringLiteral("tags"), QVariantList{QStringLiteral("x"), QStringLiteral("y")}}};
    XMLRPCDefaultEncoder encoder;
    // The encoder's text is wrapped as the single param of a reply, so the parser reads it exactly
    // as it reads a server reply.
    const QByteArray document = reply(encoder.encodeObject(post).toUtf8());
    const XMLRPCResponse response(document);
    ASSERT_TRUE(response.isWellFormed()) << response.parseError().toStdString();
    const QVariantMap back = response.object().toMap();
    EXPECT_EQ(back.value(QStringLiteral("title")), post.value(QStringLiteral("title")));
    // The int written as 3 comes back as qlonglong, so it is compared by its numeric value, not by
    // type.
    EXPECT_EQ(back.value(QStringLiteral("count")).toLongLong(), 3);
    EXPECT_EQ(back.value(QStringLiteral("ratio")).toDouble(), 0.25);
    EXPECT_EQ(back.value(QStringLiteral("flag")), QVariant(false));
    EXPECT_EQ(back.value(QStringLiteral("data")), post.value(QStringLiteral("data")));
    EXPECT_EQ(back.value(QStringLiteral("when")).toDateTime(), post.value(QStringLiteral("when")).toDateTime());
    EXPECT_EQ(back.value(QStringLiteral("tags")), post.value(QStringLiteral("tags")));
}

TEST(XmlRpcDecoding, ConversionHelpers)
{
    using D = XMLRPCEventBasedParserDelegate;
    // A leading plus sign is accepted and trailing text is ignored.
    EXPECT_EQ(D::parseInteger(QStringLiteral("+15x")), 15);
    EXPECT_EQ(D::parseInteger(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    // Values below the qint64 minimum clamp to it, mirroring the clamp to the maximum for
    // overflowing integers above.
    EXPECT_EQ(D::parseInteger(QStringLiteral("-99999999999999999999")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(D::parseInteger(QStringLiteral("")), 0);
    EXPECT_EQ(D::parseDouble(QStringLiteral(".5")), 0.5);
    EXPECT_EQ(D::parseDouble(QStringLiteral("7.")), 7.0);
    // An exponent marker without digits is ignored, giving 1; a lone sign reads as 0.
    EXPECT_EQ(D::parseDouble(QStringLiteral("1e")), 1.0);
    EXPECT_EQ(D::parseDouble(QStringLiteral("-")), 0.0);
    // parseDouble itself returns infinity for an out-of-range exponent, while a reply holding such
    // a double is refused as malformed above.
    EXPECT_TRUE(qIsInf(D::parseDouble(QStringLiteral("1e999"))));
    // Dictionary and member elements count as dictionary element types, and array elements do not.
    EXPECT_TRUE(D::isDictionaryElementType(D::DictionaryElement));
    EXPECT_TRUE(D::isDictionaryElementType(D::MemberElement));
    EXPECT_FALSE(D::isDictionaryElementType(D::ArrayElement));
}
