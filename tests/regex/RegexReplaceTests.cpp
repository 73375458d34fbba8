// Replacement with a template, into a new string or in place.

#include "RegexTestSupport.h"

#include "regex/RegexFacadeAdditions.h"

using RX = RegexFacadeAdditions;
using platform::Range;

TEST(RegexReplace, TemplatesAndRanges)
{
    struct Case {
        const char16_t* subject;
        const char16_t* pattern;
        const char16_t* replacement;
        Range range;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"a1b22c", u"\\d+", u"#", RXWholeRange, u"a#b#c"},
        {u"John Smith", u"(\\w+) (\\w+)", u"$2, $1", RXWholeRange, u"Smith, John"},
        {u"cost 5", u"\\d", u"\\$$0", RXWholeRange, u"cost $5"},
        {u"aaa", u"a", u"", RXWholeRange, u""},
        {u"abc", u"x*", u"-", RXWholeRange, u"-a-b-c-"},
        {u"", u"x*", u"-", RXWholeRange, u"-"},
        {u"a1b2c3", u"\\d", u"#", Range(2, 3), u"b#c"},      // the text of the range only
        {u"no digits", u"\\d", u"#", RXWholeRange, u"no digits"},
        {u"x1y", u"\\d", u"#", Range(0, 1), u"x"},            // nothing replaced: still the range's text
    };
    for (const Case& c : cases) {
        const QString subject = QString::fromUtf16(c.subject);
        const std::optional<QString> result = RX::stringByReplacingOccurrencesOfRegex(
            subject, QString::fromUtf16(c.pattern), QString::fromUtf16(c.replacement), RXNoOptions, c.range, nullptr);
        ASSERT_TRUE(result.has_value()) << subject;
        EXPECT_EQ(*result, QString::fromUtf16(c.expected)) << subject << " / " << QString::fromUtf16(c.pattern);
    }
    // Nothing replaced over the whole subject: the subject itself, not a copy of its characters.
    QString subject = u"nothing to do"_qs;
    subject.detach();
    EXPECT_TRUE(RX::stringByReplacingOccurrencesOfRegex(subject, u"\\d"_qs, u"#"_qs)->isSharedWith(subject));
}

TEST(RegexReplace, OutputLargerThanTheFirstEstimate)
{
    // Every unit becomes 39: far beyond the first buffer, so the loop runs again at full size.
    const QString subject(10000, QLatin1Char('a'));
    const QString replacement = u"<span class=\"letter\">$0</span>.........."_qs;
    const std::optional<QString> result = RX::stringByReplacingOccurrencesOfRegex(subject, u"a"_qs, replacement);
    QString expected = subject;
    expected.replace(QLatin1Char('a'), u"<span class=\"letter\">a</span>.........."_qs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 10000 * 39);
    EXPECT_EQ(*result, expected);

}

TEST(RegexReplace, InPlace)
{
    QString text = u"one two  three"_qs;
    text.detach();
    const QString before = text;
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, u"\\d"_qs, u"#"_qs), 0);
    EXPECT_EQ(text, before);
    EXPECT_TRUE(text.isSharedWith(before));   // untouched, not even rewritten

    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, u"\\s+"_qs, u"_"_qs), 2);
    EXPECT_EQ(text, u"one_two_three"_qs);
    EXPECT_EQ(before, u"one two  three"_qs);

    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, u"o"_qs, u"0"_qs, Range(0, 7)), 2);
    EXPECT_EQ(text, u"0ne_tw0_three"_qs);

    // Options apply; the searches that follow see the new text.
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, u"THREE"_qs, u"3"_qs, RXCaseless, RXWholeRange, nullptr), 1);
    EXPECT_EQ(text, u"0ne_tw0_3"_qs);
    EXPECT_EQ(RX::rangeOfRegex(text, u"3"_qs), Range(8, 1));
}

TEST(RegexReplace, InPlaceEditOfACachedSubjectCopiesNothing)
{
    QString text(100000, QLatin1Char('x'));
    text[500] = QLatin1Char('y');
    EXPECT_EQ(RX::rangeOfRegex(text, u"y"_qs), Range(500, 1));
    EXPECT_FALSE(text.isDetached());   // the cache holds the subject it searched
    const QChar* storage = text.constData();
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, u"y"_qs, u"z"_qs), 1);
    EXPECT_EQ(text[500], QLatin1Char('z'));
    EXPECT_EQ(text.constData(), storage);   // written where it stood
    EXPECT_EQ(RX::rangeOfRegex(text, u"y"_qs).location, Range::notFound);

    // flushCachedRegexData lets go of the subject, so the caller's own edit does not copy it.
    EXPECT_FALSE(RX::rangeOfRegex(text, u"z"_qs).isNotFound());
    EXPECT_FALSE(text.isDetached());
    RX::flushCachedRegexData(text);
    EXPECT_TRUE(text.isDetached());
}
