// Finding, capturing and splitting: results in UTF-16 ranges of the subject.

#include "RegexTestSupport.h"

#include "regex/RegexFacadeAdditions.h"

using RX = RegexFacadeAdditions;
using platform::Range;

// Each query reports its own kind of empty result for a pattern that never matches: no string, a
// range at Range::notFound with length 0, false, or an empty list; only the split gives a
// non-empty result.
TEST(RegexMatching, NoMatchGivesNothing)
{
    const QString subject = QStringLiteral("plain text");
    const QString pattern = QStringLiteral("\\d+");
    EXPECT_FALSE(RX::stringByMatching(subject, pattern).has_value());
    EXPECT_FALSE(RX::stringByMatching(subject, pattern, RXWholeRange).has_value());
    EXPECT_EQ(RX::rangeOfRegex(subject, pattern).location, Range::notFound);
    EXPECT_EQ(RX::rangeOfRegex(subject, pattern).length, 0);
    EXPECT_FALSE(RX::isMatchedByRegex(subject, pattern));
    EXPECT_TRUE(RX::componentsMatchedByRegex(subject, pattern).isEmpty());
    EXPECT_TRUE(RX::captureComponentsMatchedByRegex(subject, pattern).isEmpty());
    EXPECT_TRUE(RX::arrayOfDictionariesByMatchingRegex(subject, pattern, {{QStringLiteral("n"), 0}}).isEmpty());
    // With no separator found, splitting yields one piece, the whole subject.
    EXPECT_EQ(RX::componentsSeparatedByRegex(subject, pattern), QStringList{subject});
}

TEST(RegexMatching, RangesAndCapturesOfTheFirstMatch)
{
    // Range() is the expected value when nothing is found or the chosen capture took no part.
    // Capture 0 is the whole match. A range length of -1 runs to the end of the subject.
    struct Case {
        const char16_t* subject;
        const char16_t* pattern;
        RXRegexOptions options;
        Range range;
        qint64 capture;
        Range expected;
    };
    const Case cases[] = {
        {u"a1b22c333", u"\\d+", RXNoOptions, RXWholeRange, 0, Range(1, 1)},
        {u"a1b22c333", u"\\d+", RXNoOptions, Range(2, -1), 0, Range(3, 2)},
        {u"a1b22c333", u"\\d+", RXNoOptions, Range(4, 3), 0, Range(4, 1)},        // the range bounds the match
        {u"key = value", u"(\\w+)\\s*=\\s*(\\w+)", RXNoOptions, RXWholeRange, 2, Range(6, 5)},
        {u"b", u"(a)|(b)", RXNoOptions, RXWholeRange, 1, Range()},                // took no part
        {u"Hello", u"hello", RXCaseless, RXWholeRange, 0, Range(0, 5)},
        {u"Hello", u"hello", RXNoOptions, RXWholeRange, 0, Range()},
        {u"one\ntwo", u"^two$", RXMultiline, RXWholeRange, 0, Range(4, 3)},
        {u"one\ntwo", u"^two$", RXNoOptions, RXWholeRange, 0, Range()},
        {u"a\nb", u"a.b", RXDotAll, RXWholeRange, 0, Range(0, 3)},
        {u"\U0001F600x\U0001F600y", u"y", RXNoOptions, RXWholeRange, 0, Range(5, 1)},   // UTF-16 units
        {u"\U0001F600x", u"\\p{So}", RXNoOptions, RXWholeRange, 0, Range(0, 2)},
        {u"abc", u"", RXNoOptions, RXWholeRange, 0, Range()},                    // does not compile
        {u"", u"x*", RXNoOptions, RXWholeRange, 0, Range(0, 0)},
    };
    for (const Case& c : cases) {
        const QString subject = QString::fromUtf16(c.subject);
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(RX::rangeOfRegex(subject, pattern, c.options, c.range, c.capture, nullptr), c.expected)
            << subject << " / " << pattern;
        const std::optional<QString> text = RX::stringByMatching(subject, pattern, c.options, c.range, c.capture, nullptr);
        // The string exists exactly when the range is found. An empty match, as with "x*" on "",
        // still gives an empty string, not nothing.
        EXPECT_EQ(text.has_value(), !c.expected.isNotFound()) << subject << " / " << pattern;
        if (text && !c.expected.isNotFound()) {
            EXPECT_EQ(*text, subject.mid(c.expected.location, c.expected.length));
        }
    }
}

TEST(RegexMatching, RepeatedSearchesOnOneSubjectStayCorrect)
{
    // The same entry serves different operations and ranges in turn; each must see its own answer.
    const QString subject = QStringLiteral("x=1, y=22, z=333");
    const QString pattern = QStringLiteral("(\\w)=(\\d+)");
    // The same calls repeat over three rounds, so each kind of call also runs after every other
    // kind has used the same subject and pattern.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(RX::rangeOfRegex(subject, pattern), Range(0, 3));
        // An integer third argument selects a capture: group 2 of the first match "x=1" is the "1"
        // at 2.
        EXPECT_EQ(RX::rangeOfRegex(subject, pattern, 2), Range(2, 1));
        EXPECT_EQ(RX::componentsMatchedByRegex(subject, pattern, 2),
                  (QStringList{QStringLiteral("1"), QStringLiteral("22"), QStringLiteral("333")}));
        // Starting at 1 skips the 'x', and "=1" cannot match, so the first match is "y=22".
        EXPECT_EQ(RX::stringByMatching(subject, pattern, Range(1, -1)), QStringLiteral("y=22"));
        EXPECT_EQ(RX::rangeOfRegex(subject, pattern, 1), Range(0, 1));
        // "$2$1" swaps digits and letter in each match and drops the '='.
        EXPECT_EQ(*RX::stringByReplacingOccurrencesOfRegex(subject, pattern, QStringLiteral("$2$1")),
                  QStringLiteral("1x, 22y, 333z"));
        EXPECT_EQ(RX::stringByMatching(subject, pattern, 2), QStringLiteral("1"));
    }
}

TEST(RegexMatching, ChangedSubjectsAreSeenChanged)
{
    const QString pattern = QStringLiteral("\\d+");
    QString subject = QStringLiteral("abc 12 def");
    EXPECT_EQ(RX::rangeOfRegex(subject, pattern), Range(4, 2));
    subject[1] = QLatin1Char('7');   // same length, the string detaches from the cached copy
    // A stale result would still report "12" at 4. The new digit at 1 comes first.
    EXPECT_EQ(RX::rangeOfRegex(subject, pattern), Range(1, 1));

    // Characters the caller owns and rewrites in place: same address and length, new content.
    QList<QChar> storage(3000, QLatin1Char('a'));
    storage[2500] = QLatin1Char('5');
    // fromRawData wraps storage without copying, so later writes to storage change what raw holds,
    // at the same address and length.
    const QString raw = QString::fromRawData(storage.constData(), storage.size());
    EXPECT_EQ(RX::rangeOfRegex(raw, pattern), Range(2500, 1));
    storage[2500] = QLatin1Char('a');
    storage[10] = QLatin1Char('9');
    // The digit moved from 2500 to 10. An answer of 2500 would come from content seen by the
    // earlier search.
    EXPECT_EQ(RX::rangeOfRegex(raw, pattern), Range(10, 1));
    // The result owns its characters.
    const std::optional<QString> digits = RX::stringByMatching(raw, pattern);
    storage[10] = QLatin1Char('8');
    EXPECT_EQ(digits, QStringLiteral("9"));
}

TEST(RegexMatching, SplitPieces)
{
    struct Case {
        const char16_t* subject;
        const char16_t* pattern;
        Range range;
        QStringList expected;
    };
    // Trailing empty pieces are dropped, but leading and inner ones stay. An empty subject, or one
    // that is only a separator, gives no pieces. Captures are inserted between pieces, with "" for
    // one that took no part. Empty matches of "x*" split between every character. Range(2, 3)
    // splits only "a,b".
    const Case cases[] = {
        {u"a,b,", u",", RXWholeRange, {u"a"_qs, u"b"_qs}},
        {u"a,b,,,", u",", RXWholeRange, {u"a"_qs, u"b"_qs}},
        {u"a,,b", u",", RXWholeRange, {u"a"_qs, u""_qs, u"b"_qs}},
        {u",a", u",", RXWholeRange, {u""_qs, u"a"_qs}},
        {u"abc", u",", RXWholeRange, {u"abc"_qs}},
        {u"", u",", RXWholeRange, {}},
        {u",", u",", RXWholeRange, {}},
        {u"a1b2c", u"(\\d)", RXWholeRange, {u"a"_qs, u"1"_qs, u"b"_qs, u"2"_qs, u"c"_qs}},
        {u"a-b+c", u"(-)|(\\+)", RXWholeRange, {u"a"_qs, u"-"_qs, u""_qs, u"b"_qs, u""_qs, u"+"_qs, u"c"_qs}},
        {u"abc", u"x*", RXWholeRange, {u"a"_qs, u"b"_qs, u"c"_qs}},
        {u"one  two three", u"\\s+", RXWholeRange, {u"one"_qs, u"two"_qs, u"three"_qs}},
        {u"x,a,b,y", u",", Range(2, 3), {u"a"_qs, u"b"_qs}},
    };
    for (const Case& c : cases) {
        const QString subject = QString::fromUtf16(c.subject);
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(RX::componentsSeparatedByRegex(subject, pattern, RXNoOptions, c.range, nullptr), c.expected)
            << subject << " / " << pattern;

        // Enumerating shows the same pieces, each with its captures; the rest after the last
        // match comes with captures that took no part, which the list leaves out.
        QStringList pieces;
        EXPECT_TRUE(RX::enumerateStringsSeparatedByRegex(subject, pattern, RXNoOptions, c.range, nullptr,
                                                         RXEnumerationNoOptions,
                                                         [&](qsizetype n, const QString* strings, const Range*, bool*) {
                                                             for (qsizetype i = 0; i < n; ++i)
                                                                 pieces.append(strings[i]);
                                                         }));
        // For a pattern without captures, the enumeration must give exactly the split's pieces,
        // trailing empties dropped too. With captures, at most the trailing capture slots can be
        // extra.
        const qsizetype extra = pieces.size() - c.expected.size();
        EXPECT_TRUE(extra == 0 || extra == RX::captureCount(pattern)) << subject << " / " << pattern;
        // Only the leading pieces are compared, so the extra trailing captures do not count.
        EXPECT_EQ(pieces.mid(0, c.expected.size()), c.expected) << subject << " / " << pattern;
    }
}

TEST(RegexMatching, CaptureListsAndDictionaries)
{
    const QString subject = QStringLiteral("2024-05 and -06");
    // Group 1 is optional, so the second match "-06" leaves it out.
    const QString pattern = QStringLiteral("(\\d{4})?-(\\d\\d)");

    EXPECT_EQ(RX::componentsMatchedByRegex(subject, pattern), (QStringList{u"2024-05"_qs, u"-06"_qs}));
    // In lists, a capture that took no part appears as "". rangeOfRegex reports the same case as
    // not found.
    EXPECT_EQ(RX::componentsMatchedByRegex(subject, pattern, 1), (QStringList{u"2024"_qs, u""_qs}));
    EXPECT_EQ(RX::captureComponentsMatchedByRegex(subject, pattern), (QStringList{u"2024-05"_qs, u"2024"_qs, u"05"_qs}));
    // Range(7, -1) begins at the space after "2024-05", so the first match is "-06".
    EXPECT_EQ(RX::captureComponentsMatchedByRegex(subject, pattern, Range(7, -1)),
              (QStringList{u"-06"_qs, u""_qs, u"06"_qs}));
    EXPECT_EQ(RX::arrayOfCaptureComponentsMatchedByRegex(subject, pattern),
              (QList<QStringList>{{u"2024-05"_qs, u"2024"_qs, u"05"_qs}, {u"-06"_qs, u""_qs, u"06"_qs}}));

    // Each key names the capture whose text it receives; 0 is the whole match.
    const RXKeysAndCaptures keys{{u"year"_qs, 1}, {u"month"_qs, 2}, {u"all"_qs, 0}};
    EXPECT_EQ(RX::dictionaryByMatchingRegex(subject, pattern, keys),
              (RXCaptureDictionary{{u"year"_qs, u"2024"_qs}, {u"month"_qs, u"05"_qs}, {u"all"_qs, u"2024-05"_qs}}));
    // The first capture took no part: its key is left out and the others keep their own captures.
    EXPECT_EQ(RX::dictionaryByMatchingRegex(subject, pattern, Range(7, -1), keys),
              (RXCaptureDictionary{{u"month"_qs, u"06"_qs}, {u"all"_qs, u"-06"_qs}}));
    // No match gives an empty dictionary.
    EXPECT_TRUE(RX::dictionaryByMatchingRegex(u"none"_qs, pattern, keys).isEmpty());

    const QString keyArray[] = {u"m"_qs};
    const qint64 captureArray[] = {2};
    // The same request given as parallel arrays of keys and captures, with their count.
    EXPECT_EQ(RX::arrayOfDictionariesByMatchingRegex(subject, pattern, RXNoOptions, RXWholeRange, nullptr, keyArray,
                                                     captureArray, 1),
              (QList<RXCaptureDictionary>{{{u"m"_qs, u"05"_qs}}, {{u"m"_qs, u"06"_qs}}}));
    // One match whose only requested capture took no part gives a list holding one empty
    // dictionary. No match at all gives an empty list, as in the first test.
    EXPECT_EQ(RX::arrayOfDictionariesByMatchingRegex(subject, pattern, Range(7, -1), {{u"y"_qs, 1}}),
              (QList<RXCaptureDictionary>{{}}));
}

TEST(RegexMatching, EmptyMatchesAdvance)
{
    // After an empty match the search moves one unit on, so "ab" gives empty matches at 0, 1 and
    // 2. In "aab", "aa" is followed by empty matches at 2 and 3.
    EXPECT_EQ(RX::componentsMatchedByRegex(u"ab"_qs, u"x*"_qs), (QStringList{u""_qs, u""_qs, u""_qs}));
    EXPECT_EQ(RX::componentsMatchedByRegex(u"aab"_qs, u"a*"_qs), (QStringList{u"aa"_qs, u""_qs, u""_qs}));
    // An empty match before a surrogate pair moves past the whole character.
    EXPECT_EQ(RX::componentsMatchedByRegex(u"\U0001F600"_qs, u"x*"_qs).size(), 2);
}
