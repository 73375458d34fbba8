// The block forms: enumeration of matches and pieces, replacement by block, and their options.

#include "RegexTestSupport.h"

#include "regex/RegexFacadeAdditions.h"

using RX = RegexFacadeAdditions;
using platform::Range;

namespace {

// Does nothing, so in the tests that pass it only argument checks, failures and return values
// decide the outcome.
const RXEnumerationBlock nothing = [](qsizetype, const QString*, const Range*, bool*) {};
// Hands back the whole match, so any text it replaces stays as it was; it returns an empty string
// when no strings are passed in.
const RXReplacementBlock same = [](qsizetype, const QString* s, const Range*, bool*) { return s ? s[0] : QString(); };

} // namespace

TEST(RegexEnumeration, OptionsAreValidated)
{
    const QString subject = u"a1"_qs;
    const QString pattern = u"\\d"_qs;
    // Each of these is rejected by the enumeration form. 512 | 2048 is also rejected by the
    // replacement form below, but 1024 is accepted there.
    const RXRegexEnumerationOptions invalidForEnumeration[] = {512 | 2048, 1024, 4, 1 << 20};
    for (const RXRegexEnumerationOptions options : invalidForEnumeration) {
        RXException e = expectRaises([&] {
            RX::enumerateStringsMatchedByRegex(subject, pattern, RXNoOptions, RXWholeRange, nullptr, options, nothing);
        });
        // Streaming the options value into the failure message shows which of the four cases went
        // wrong.
        EXPECT_EQ(e.name(), RXInvalidArgumentException) << options;
        EXPECT_EQ(e.reason(), QStringLiteral("*** -[QString enumerateStringsMatchedByRegex:options:inRange:error:"
                                             "enumerationOptions:usingBlock:]: The RXRegexEnumerationOptions argument "
                                             "is not valid."));
    }
    RXException e = expectRaises([&] {
        RX::stringByReplacingOccurrencesOfRegex(subject, pattern, RXNoOptions, RXWholeRange, nullptr, 512 | 2048, same);
    });
    // Only the suffix is checked here, because this reason names the replacement form's operation
    // rather than the enumeration's.
    EXPECT_TRUE(e.reason().endsWith(QStringLiteral("The RXRegexEnumerationOptions argument is not valid.")));

    // 1024 belongs to the replacement forms, alone or with either string option.
    for (const RXRegexEnumerationOptions options : {1024u, 1024u | 512u, 1024u | 2048u}) {
        // In "a1" the only match of \d is "1", so each accepted option gives "a#".
        EXPECT_EQ(RX::stringByReplacingOccurrencesOfRegex(subject, pattern, RXNoOptions, RXWholeRange, nullptr,
                                                          options, [](qsizetype, const QString*, const Range*, bool*) {
                                                              return u"#"_qs;
                                                          }),
                  u"a#"_qs);
    }
    // A block that is not there.
    e = expectRaises([&] { RX::enumerateStringsMatchedByRegex(subject, pattern, RXEnumerationBlock()); });
    // A default-constructed block is raised as an invalid argument before any search runs.
    EXPECT_EQ(e.name(), RXInvalidArgumentException);
}

TEST(RegexEnumeration, BlockSeesEveryMatchWithItsCaptures)
{
    const QString subject = u"k1=v1; k2; k3=v3"_qs;
    const QString pattern = u"(\\w+)(?:=(\\w+))?"_qs;
    QList<QStringList> strings;
    QList<QList<Range>> ranges;
    // Every call gets three entries, the whole match plus both groups, even when the optional
    // group takes no part.
    EXPECT_TRUE(RX::enumerateStringsMatchedByRegex(subject, pattern, [&](qsizetype n, const QString* s, const Range* r, bool*) {
        EXPECT_EQ(n, 3);
        strings.append(QStringList(s, s + n));
        ranges.append(QList<Range>(r, r + n));
    }));
    // "k2" has no "=value", so its second group comes through as an empty string.
    EXPECT_EQ(strings, (QList<QStringList>{{u"k1=v1"_qs, u"k1"_qs, u"v1"_qs},
                                           {u"k2"_qs, u"k2"_qs, u""_qs},
                                           {u"k3=v3"_qs, u"k3"_qs, u"v3"_qs}}));
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(ranges[0], (QList<Range>{Range(0, 5), Range(0, 2), Range(3, 2)}));
    // A location of notFound with length 0 tells a group that took no part apart from one that
    // matched empty text.
    EXPECT_EQ(ranges[1][2].location, Range::notFound);   // took no part
    EXPECT_EQ(ranges[1][2].length, 0);
    // "k1=v1; " is 7 characters and "k2; " is 4, so the third match "k3=v3" starts at 11 and is 5
    // long.
    EXPECT_EQ(ranges[2][0], Range(11, 5));
}

TEST(RegexEnumeration, StopNoStringsAndTemporaryStrings)
{
    const QString subject = u"a1 b2 c3 d4"_qs;
    const QString pattern = u"[a-z](\\d)"_qs;

    int calls = 0;
    EXPECT_TRUE(RX::enumerateStringsMatchedByRegex(subject, pattern, [&](qsizetype, const QString*, const Range*, bool* stop) {
        // Setting *stop on the second call ends the enumeration, even though the subject has four
        // matches.
        if (++calls == 2)
            *stop = true;
    }));
    EXPECT_EQ(calls, 2);

    QList<Range> seen;
    // A length of -1 reaches to the end of the subject. Starting at offset 3 skips "a1", and the
    // matches b2, c3 and d4 put group 1 at 4, 7 and 10.
    EXPECT_TRUE(RX::enumerateStringsMatchedByRegex(subject, pattern, RXNoOptions, Range(3, -1), nullptr,
                                                   RXEnumerationNoCapturedStrings,
                                                   [&](qsizetype n, const QString* s, const Range* r, bool*) {
                                                       // With this option the strings pointer is null, but
                                                       // the count and the ranges still arrive.
                                                       EXPECT_EQ(s, nullptr);
                                                       EXPECT_EQ(n, 2);
                                                       seen.append(r[1]);
                                                   }));
    EXPECT_EQ(seen, (QList<Range>{Range(4, 1), Range(7, 1), Range(10, 1)}));

    QStringList copies;
    EXPECT_TRUE(RX::enumerateStringsMatchedByRegex(subject, pattern, RXNoOptions, RXWholeRange, nullptr,
                                                   RXEnumerationTemporaryCapturedStrings,
                                                   [&](qsizetype, const QString* s, const Range*, bool*) {
                                                       // Each match's text is copied into storage of its
                                                       // own before it is kept. Each entry is the whole
                                                       // match plus group 1, so "a1" followed by "1" gives
                                                       // "a11".
                                                       copies.append(QString(s[0].constData(), s[0].size()) + s[1]);
                                                   }));
    EXPECT_EQ(copies, (QStringList{u"a11"_qs, u"b22"_qs, u"c33"_qs, u"d44"_qs}));
}

TEST(RegexEnumeration, ReplaceByBlock)
{
    const QString subject = u"3 apples and 12 pears"_qs;
    const QString pattern = u"\\d+"_qs;
    const RXReplacementBlock doubled = [](qsizetype, const QString* s, const Range*, bool*) {
        // Each run of digits is read as a number and doubled: "3" becomes "6" and "12" becomes
        // "24".
        return QString::number(s[0].toInt() * 2);
    };
    EXPECT_EQ(RX::stringByReplacingOccurrencesOfRegex(subject, pattern, doubled), u"6 apples and 24 pears"_qs);
    // The range's text only, and a stop leaves the rest as it was.
    EXPECT_EQ(RX::stringByReplacingOccurrencesOfRegex(subject, pattern, RXNoOptions, Range(2, 14), nullptr,
                                                      RXEnumerationNoOptions,
                                                      [](qsizetype, const QString*, const Range*, bool* stop) {
                                                          *stop = true;
                                                          // Range(2, 14) covers "apples and 12 " (offsets 2 to
                                                          // 15). Its one match "12" becomes "N", and the stop
                                                          // then ends the enumeration.
                                                          return u"N"_qs;
                                                      }),
              u"apples and N "_qs);
    // When nothing matches, the subject comes back as it was. A pattern that does not compile
    // gives no value at all.
    EXPECT_EQ(RX::stringByReplacingOccurrencesOfRegex(subject, u"x"_qs, doubled), subject);
    EXPECT_FALSE(RX::stringByReplacingOccurrencesOfRegex(subject, u"(("_qs, doubled).has_value());

    QString text = subject;
    // The detach gives the string storage of its own before it is changed in place.
    text.detach();
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, pattern, doubled), 2);
    EXPECT_EQ(text, u"6 apples and 24 pears"_qs);
    // Range(0, 5) covers "6 app", so only "6" is doubled, into "12", and the count is 1.
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, pattern, RXNoOptions, Range(0, 5), nullptr, RXEnumerationNoOptions,
                                            doubled),
              1);
    EXPECT_EQ(text, u"12 apples and 24 pears"_qs);
    const QString before = text;
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(text, u"x"_qs, doubled), 0);
    // A call with no match leaves the string sharing its storage with the earlier copy, so nothing
    // was rewritten.
    EXPECT_TRUE(text.isSharedWith(before));
}

TEST(RegexEnumeration, BlocksMayCallTheFacadeAndChangeTheirSubject)
{
    // The block runs on a private copy without the lock: calling the facade inside it (with the
    // same pattern, even) must neither deadlock nor disturb the enumeration.
    QString subject = u"a=1 b=2 c=3"_qs;
    const QString pattern = u"(\\w)=(\\d)"_qs;
    QStringList keys;
    EXPECT_TRUE(RX::enumerateStringsMatchedByRegex(subject, pattern, [&](qsizetype, const QString* s, const Range*, bool*) {
        keys.append(s[1]);
        // Group 2 of the first match is "1" on every call, because the appended " z=9" text comes
        // after it.
        EXPECT_EQ(RX::stringByMatching(subject, pattern, 2), u"1"_qs);
        EXPECT_EQ(RX::componentsSeparatedByRegex(s[0], u"="_qs).size(), 2);
        subject.append(u" z=9"_qs);   // the caller's string changes; the enumeration does not
    }));
    // The three keys show that text appended during the run was never enumerated.
    EXPECT_EQ(keys, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
}

TEST(RegexEnumeration, CompileFailureReportsAnError)
{
    platform::Error error;
    // "[a" does not compile, so the call returns false and fills the error instead of raising.
    EXPECT_FALSE(RX::enumerateStringsSeparatedByRegex(u"abc"_qs, u"[a"_qs, RXNoOptions, RXWholeRange, &error,
                                                      RXEnumerationNoOptions, nothing));
    EXPECT_EQ(error.domain, RXICURegexErrorDomain);
    // The failure reason marks where in the pattern compiling stopped.
    EXPECT_TRUE(error.localizedFailureReason().contains(u"<<HERE>>"_qs));
    // The range is checked before the pattern.
    RXException e = expectRaises([] {
        // The subject "abc" is 3 long and the range reaches 9, so a range exception is raised even
        // though the pattern is invalid.
        RX::enumerateStringsMatchedByRegex(u"abc"_qs, u"[a"_qs, RXNoOptions, Range(0, 9), nullptr, 0, nothing);
    });
    EXPECT_EQ(e.name(), RXRangeException);
}
