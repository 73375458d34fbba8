// Faults of the facade: which raise (and with what), which report an error value, and which
// quietly return nothing.

#include "RegexTestSupport.h"
#include "support/TestSupport.h"

#include "regex/PatternShape.h"
#include "regex/RegexFacadeAdditions.h"
#include "regex/RegexMatchLimits.h"

#include <unicode/utypes.h>


using RX = RegexFacadeAdditions;
using platform::Error;
using platform::Range;

TEST(RegexErrors, InvalidPatternReturnsNothingAndRaisesNothing)
{
    const QString bad = QStringLiteral("a(b");
    const QString subject = QStringLiteral("a(b ab");
    EXPECT_EQ(RX::captureCount(bad), -1);
    EXPECT_EQ(RX::captureCountForRegex(bad), -1);
    EXPECT_FALSE(RX::isRegexValid(bad));
    EXPECT_TRUE(RX::rangeOfRegex(subject, bad).isNotFound());
    EXPECT_EQ(RX::rangeOfRegex(subject, bad).length, 0);
    EXPECT_FALSE(RX::stringByMatching(subject, bad).has_value());
    EXPECT_FALSE(RX::isMatchedByRegex(subject, bad));
    EXPECT_TRUE(RX::componentsSeparatedByRegex(subject, bad).isEmpty());
    EXPECT_TRUE(RX::arrayOfCaptureComponentsMatchedByRegex(subject, bad).isEmpty());
    EXPECT_TRUE(RX::dictionaryByMatchingRegex(subject, bad, {{QStringLiteral("k"), 0}}).isEmpty());
    EXPECT_FALSE(RX::stringByReplacingOccurrencesOfRegex(subject, bad, QStringLiteral("x")).has_value());
    QString mutableSubject = subject;
    EXPECT_EQ(RX::replaceOccurrencesOfRegex(mutableSubject, bad, QStringLiteral("x")), 0);
    EXPECT_EQ(mutableSubject, subject);
    // An invalid pattern wins over a bad range or capture: there is nothing to check them against.
    EXPECT_TRUE(RX::rangeOfRegex(subject, bad, RXNoOptions, Range(0, 99), 7, nullptr).isNotFound());
    EXPECT_FALSE(RX::enumerateStringsMatchedByRegex(subject, bad, [](qsizetype, const QString*, const Range*, bool*) {}));
    // The empty pattern does not compile in ICU either.
    EXPECT_EQ(RX::captureCount(QString()), -1);
}

TEST(RegexErrors, CompileErrorValueShowsWhereThePatternFailed)
{
    Error error(QStringLiteral("stale"), 1);
    EXPECT_EQ(RX::captureCountWithOptions(QStringLiteral("a(b"), RXNoOptions, &error), -1);
    EXPECT_EQ(error.domain, QStringLiteral("RXICURegexErrorDomain"));
    EXPECT_EQ(error.code, U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("There was an error compiling the regular expression."));
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("<<HERE>>")));
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column 3: a(b<<HERE>>"));
    EXPECT_EQ(error.userInfo.value(RXICURegexRegexErrorKey).toString(), QStringLiteral("a(b"));
    EXPECT_EQ(error.userInfo.value(RXICURegexErrorNameErrorKey).toString(), QStringLiteral("U_REGEX_MISMATCHED_PAREN"));
    EXPECT_EQ(error.userInfo.value(RXICURegexErrorCodeErrorKey).toInt(), U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error.userInfo.value(RXICURegexRegexOptionsErrorKey).toUInt(), 0u);
    EXPECT_EQ(error.userInfo.value(RXICURegexPreContextErrorKey).toString(), QStringLiteral("a(b"));
    EXPECT_EQ(error.userInfo.value(RXICURegexPostContextErrorKey).toString(), QString());

    // The text after the fault appears after the marker.
    RX::rangeOfRegex(QStringLiteral("x"), QStringLiteral("ab[c"), RXCaseless, RXWholeRange, 0, &error);
    EXPECT_EQ(error.domain, RXICURegexErrorDomain);
    EXPECT_EQ(error.userInfo.value(RXICURegexRegexOptionsErrorKey).toUInt(), RXCaseless);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("<<HERE>>"))) << error.localizedFailureReason();

    // Options ICU does not know are a compile error too.
    EXPECT_EQ(RX::captureCountForRegex(QStringLiteral("a"), 1u << 30, &error), -1);
    EXPECT_EQ(error.code, U_REGEX_INVALID_FLAG);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("The error U_REGEX_INVALID_FLAG occurred."));

    // A successful operation clears the out-parameter.
    EXPECT_EQ(RX::rangeOfRegex(QStringLiteral("xab"), QStringLiteral("ab"), RXNoOptions, RXWholeRange, 0, &error),
              Range(1, 2));
    EXPECT_FALSE(error.isValid());
}

TEST(RegexErrors, InvalidCaptureRaisesWithTheOperationInTheReason)
{
    const QString subject = QStringLiteral("ab");
    const QString twoGroups = QStringLiteral("(a)(b)");
    RXException e = expectRaises([&] { RX::rangeOfRegex(subject, twoGroups, RXNoOptions, RXWholeRange, 5, nullptr); });
    EXPECT_EQ(e.name(), QStringLiteral("NSInvalidArgumentException"));
    EXPECT_EQ(e.reason(),
              QStringLiteral("*** -[QString rangeOfRegex:options:inRange:capture:error:]: The capture argument is not valid."));
    EXPECT_TRUE(e.reason().endsWith(QStringLiteral("The capture argument is not valid.")));

    e = expectRaises([&] { RX::stringByMatching(subject, twoGroups, -1); });
    EXPECT_EQ(e.reason(), QStringLiteral("*** -[QString stringByMatching:capture:]: The capture argument is not valid."));
    e = expectRaises([&] { RX::componentsMatchedByRegex(subject, twoGroups, 3); });
    EXPECT_TRUE(e.reason().endsWith(QStringLiteral("The capture argument is not valid.")));
    // The highest group is fine.
    EXPECT_EQ(RX::rangeOfRegex(subject, twoGroups, 2), Range(1, 1));
}

TEST(RegexErrors, RangeBeyondTheSubjectRaises)
{
    const QString subject = QStringLiteral("abc");
    const Range bad[] = {Range(0, 4), Range(3, 1), Range(4, 0), Range(4, -1), Range(-1, 2), Range(1, -2),
                         Range(Range::notFound, 0)};
    for (const Range r : bad) {
        RXException e = expectRaises([&] { RX::rangeOfRegex(subject, QStringLiteral("a"), r); });
        EXPECT_EQ(e.name(), QStringLiteral("NSRangeException")) << r.location << "," << r.length;
        EXPECT_EQ(e.reason(), QStringLiteral("*** -[QString rangeOfRegex:inRange:]: Range or index out of bounds."));
    }
    RXException e = expectRaises([&] { RX::componentsSeparatedByRegex(subject, QStringLiteral(","), Range(1, 3)); });
    EXPECT_TRUE(e.reason().endsWith(QStringLiteral("Range or index out of bounds.")));
    QString mutableSubject = subject;
    e = expectRaises([&] { RX::replaceOccurrencesOfRegex(mutableSubject, QStringLiteral("a"), QStringLiteral("b"), Range(0, 4)); });
    EXPECT_EQ(e.name(), RXRangeException);
    EXPECT_EQ(mutableSubject, subject);

    // The end of the subject itself is a valid place to search.
    EXPECT_TRUE(RX::rangeOfRegex(subject, QStringLiteral("a"), Range(3, 0)).isNotFound());
    EXPECT_EQ(RX::rangeOfRegex(subject, QStringLiteral("$"), Range(3, -1)), Range(3, 0));
}

TEST(RegexErrors, ICUFailureWhileReplacingRaisesICUException)
{
    // The template names a group the pattern does not have.
    RXException e = expectRaises([] {
        RX::stringByReplacingOccurrencesOfRegex(QStringLiteral("ab"), QStringLiteral("(a)"), QStringLiteral("$7"));
    });
    EXPECT_EQ(e.name(), QStringLiteral("RXICURegexException"));
    EXPECT_EQ(e.reason(), QStringLiteral("ICU regular expression error #%1, U_INDEX_OUTOFBOUNDS_ERROR.")
                              .arg(int(U_INDEX_OUTOFBOUNDS_ERROR)));
    EXPECT_EQ(e.userInfo().value(RXICURegexRegexErrorKey).toString(), QStringLiteral("(a)"));
    EXPECT_EQ(e.userInfo().value(RXICURegexSubjectStringErrorKey).toString(), QStringLiteral("ab"));
    EXPECT_EQ(e.userInfo().value(RXICURegexReplacementStringErrorKey).toString(), QStringLiteral("$7"));
    EXPECT_EQ(e.userInfo().value(RXICURegexErrorNameErrorKey).toString(), QStringLiteral("U_INDEX_OUTOFBOUNDS_ERROR"));

    // The cache is still sound afterwards.
    EXPECT_EQ(RX::stringByReplacingOccurrencesOfRegex(QStringLiteral("ab"), QStringLiteral("(a)"), QStringLiteral("[$1]")),
              QStringLiteral("[a]b"));
}

TEST(RegexErrors, NullArgumentsOfTheArrayForms)
{
    const qint64 captures[] = {1};
    const QString keys[] = {QStringLiteral("k")};
    RXException e = expectRaises([&] {
        RX::dictionaryByMatchingRegex(QStringLiteral("a"), QStringLiteral("(a)"), RXNoOptions, RXWholeRange, nullptr,
                                      nullptr, captures, 1);
    });
    EXPECT_EQ(e.reason(), QStringLiteral("*** -[QString dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: "
                                         "The keys argument is NULL."));
    e = expectRaises([&] {
        RX::arrayOfDictionariesByMatchingRegex(QStringLiteral("a"), QStringLiteral("(a)"), RXNoOptions, RXWholeRange,
                                               nullptr, keys, nullptr, 1);
    });
    EXPECT_TRUE(e.reason().endsWith(QStringLiteral("The captures argument is NULL.")));

    e = expectRaises([] {
        RX::dictionaryByMatchingRegex(QStringLiteral("ab"), QStringLiteral("(a)(b)"),
                                      {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 3}});
    });
    EXPECT_EQ(e.name(), RXInvalidArgumentException);
    EXPECT_TRUE(e.reason().endsWith(QStringLiteral("The capture argument 3 (capture 2 of 2) for key 'b' is not valid.")))
        << e.reason();
}

namespace {

// Every form of the facade that searches a whole subject, each with a pattern.
std::vector<std::function<void(const QString&)>> everySearchForm(const QString& subject)
{
    return {
        [subject](const QString& regex) { RX::rangeOfRegex(subject, regex); },
        [subject](const QString& regex) { RX::componentsMatchedByRegex(subject, regex); },
        [subject](const QString& regex) { RX::stringByReplacingOccurrencesOfRegex(subject, regex, QStringLiteral("x")); },
        [subject](const QString& regex) {
            RX::enumerateStringsMatchedByRegex(subject, regex, [](qsizetype, const QString*, const Range*, bool*) {});
        },
        [subject](const QString& regex) {
            RX::stringByReplacingOccurrencesOfRegex(
                subject, regex, [](qsizetype, const QString*, const Range*, bool*) { return QStringLiteral("x"); });
        },
    };
}

} // namespace

// ICU gives up on a search that costs too much: past the stack it always has, and past a time
// limit while one is set. Either failure is raised as ICU's, from every form of the facade, and
// the cache stays sound for the next search.
TEST(RegexErrors, SearchesThatCostTooMuchRaiseICUsFailure)
{
    const QString line = QStringLiteral("ab").repeated(300000);
    const QString overflows = QStringLiteral("(a|b)*c");
    const QString backtracks = QStringLiteral("(.*.*)*c");
    const auto failsWith = [](UErrorCode status, const std::function<void()>& search) {
        const RXException e = expectRaises(search);
        EXPECT_EQ(e.name(), RXICURegexException);
        EXPECT_EQ(e.userInfo().value(RXICURegexErrorCodeErrorKey).toInt(), int(status)) << e.reason();
    };
    for (const auto& search : everySearchForm(line)) {
        failsWith(U_REGEX_STACK_OVERFLOW, [&] { search(overflows); });
        const RXMatchLimits limits(100);
        failsWith(U_REGEX_TIME_OUT, [&] { search(backtracks); });
    }
    EXPECT_EQ(RX::rangeOfRegex(line, QStringLiteral("(ab)+$")), Range(0, line.size()));
}

// The limit counts the work of a whole enumeration, holds only while its scope is open (also for
// a pattern compiled and set to its text before), and the innermost of nested scopes holds.
TEST(RegexErrors, ATimeLimitHoldsForTheSearchesOfItsScope)
{
    const QString words = QStringLiteral("word ").repeated(200000);
    const QString regex = QStringLiteral("\\w+");
    const auto count = [&] { return RX::componentsMatchedByRegex(words, regex).size(); };
    EXPECT_EQ(count(), 200000);
    EXPECT_EQ(RXMatchLimits::currentTimeLimit(), 0);
    {
        const RXMatchLimits generous(100000);
        EXPECT_EQ(count(), 200000);
        {
            // Each match costs next to nothing; all of them together cost more than this.
            const RXMatchLimits tight(10);
            EXPECT_EQ(RXMatchLimits::currentTimeLimit(), 10);
            const RXException e = expectRaises([&] { count(); });
            EXPECT_EQ(e.userInfo().value(RXICURegexErrorCodeErrorKey).toInt(), int(U_REGEX_TIME_OUT));
            expectRaises([&] {
                RX::enumerateStringsMatchedByRegex(words, regex, [](qsizetype, const QString*, const Range*, bool*) {});
            });
        }
        EXPECT_EQ(RXMatchLimits::currentTimeLimit(), 100000);
        EXPECT_EQ(count(), 200000);
    }
    EXPECT_EQ(RXMatchLimits::currentTimeLimit(), 0);
    EXPECT_EQ(count(), 200000);
}

// Which patterns escape ICU's count, read from their text: back references, atomic groups,
// possessive quantifiers and look-arounds do, wherever they stand; the same characters escaped,
// quoted, in a comment or in a set do not; and what cannot be read with certainty counts as
// escaping. Comments, flags and sets are read as ICU reads them.
TEST(RegexErrors, ThePatternsThatOutrunICUsCountAreKnownByTheirShape)
{
    const struct {
        const char* pattern;
        RXRegexOptions options;
        bool outruns;
    } cases[] = {
        {"the", RXNoOptions, false}, {"\\bthe\\b", RXCaseless, false}, {"(?i)node", RXNoOptions, false},
        {"^#+ .*$", RXMultiline, false}, {"`([^`\\n]+)`", RXNoOptions, false}, {"(?<name>a)+b?", RXNoOptions, false},
        {"a{2,5}?c", RXNoOptions, false}, {"\\++\\*+x", RXNoOptions, false}, {"[(?=)\\1]+", RXNoOptions, false},
        {"\\Q(?>a\\1\\E", RXNoOptions, false}, {"\\\\1", RXNoOptions, false}, {"(?>.*)x", RXLiteral, false},
        {"[[:alpha:]&&[^b]]*", RXNoOptions, false},
        // A comment hides what it holds up to its first ")", escapes and brackets included; an
        // "x" turned off, a "]" that opens a set, and the braces of a property are no shape.
        {"(?#\\1)a", RXNoOptions, false}, {"(?#(?>)a", RXNoOptions, false}, {"(?-x)a", RXNoOptions, false},
        {"(?i-x:a)", RXNoOptions, false}, {"[]a(?=x)]", RXNoOptions, false}, {"[^](?>)]+", RXNoOptions, false},
        {"[a[]b](?!)]", RXNoOptions, false}, {"[\\](?=)]", RXNoOptions, false}, {"\\p{L}+x", RXNoOptions, false},
        {"\\x{41}+\\N{DIGIT ONE}+", RXNoOptions, false},
        {"(?#[)(?>.*)x]", RXNoOptions, true}, {"(?#\\)(?=a)", RXNoOptions, true}, {"(?x-i)a", RXNoOptions, true},
        {"[]a](?=x)", RXNoOptions, true}, {"\\[(?>a)\\]", RXNoOptions, true}, {"[\\]]\\1", RXNoOptions, true},
        {"\\p{L}++", RXNoOptions, true}, {"(?#abc", RXNoOptions, true},
        {"(\\w+)\\s+\\1\\b", RXNoOptions, true}, {"(?<w>a)\\k<w>", RXNoOptions, true}, {"(?>.*)x", RXNoOptions, true},
        {".*+x", RXNoOptions, true}, {"a++", RXNoOptions, true}, {"a?+b", RXNoOptions, true}, {"a{2,}+b", RXNoOptions, true},
        {"\\w++", RXNoOptions, true}, {"(?=.*x)", RXNoOptions, true}, {"(?:(?=.*$)a)*x", RXNoOptions, true},
        {"a(?!b)", RXNoOptions, true}, {"(?<=a)b", RXNoOptions, true}, {"(?<!a)b", RXNoOptions, true},
        {"[a]\\1", RXNoOptions, true}, {"(?x) a * +", RXNoOptions, true}, {"(?ix:a)", RXNoOptions, true},
        {"a", RXComments, true}, {"[a", RXNoOptions, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rx::outrunsICULimits(QString::fromUtf8(c.pattern), c.options), c.outruns) << c.pattern;
}

// ICU's time limit counts only the backtracking states it saves: an atomic group, a possessive
// run, a back reference or a look-around scans a long line again and again without counting. A
// time budget stops each of them in every form of the facade, soon after it has run out, with
// ICU's "stopped by caller" failure, and the search's thread has used little more CPU time than
// the budget. (Unbounded, each takes from 10 s to many minutes.)
TEST(RegexErrors, ATimeBudgetStopsSearchesThatICUDoesNotCount)
{
    const QString line = QStringLiteral("a").repeated(300000);
    const QString shapes[] = {
        QStringLiteral("(?>.*)x"), QStringLiteral(".*+x"), QStringLiteral("a*+b"), QStringLiteral("(?=.*x)"),
        QStringLiteral("(a*)\\1x"), QStringLiteral("(?i)(a*)\\1x"), QStringLiteral("(?:(?=.*$)a)*x"),
        QStringLiteral("(?=.*$)a\\d"), QStringLiteral("(?#[)(?>.*)x]"),
    };
    for (const QString& regex : shapes) {
        ASSERT_TRUE(rx::outrunsICULimits(regex, RXNoOptions)) << regex;
        for (const auto& search : everySearchForm(line)) {
            const double start = testsupport::threadCpuMs();
            const RXMatchLimits budget(0, std::chrono::milliseconds(200));
            EXPECT_TRUE(RXMatchLimits::hasTimeBudget());
            const RXException e = expectRaises([&] { search(regex); });
            EXPECT_EQ(e.userInfo().value(RXICURegexErrorCodeErrorKey).toInt(), int(U_REGEX_STOPPED_BY_CALLER))
                << regex << e.reason();
            EXPECT_LT(testsupport::threadCpuMs() - start, 1000) << regex;
        }
    }
    EXPECT_FALSE(RXMatchLimits::hasTimeBudget());
    // The cache stays sound: the same patterns, with an x to find, find it without a budget.
    const QString withX = line.left(1000) + QStringLiteral("x");
    EXPECT_EQ(RX::rangeOfRegex(withX, QStringLiteral("(?>a*)x")), Range(0, 1001));
    EXPECT_EQ(RX::rangeOfRegex(withX, QStringLiteral("(a*)\\1x")), Range(0, 1001));
}

// Under a budget ICU reads the text a stretch at a time: every search finds, captures and replaces
// what it finds without one, across stretches, surrogate pairs on their edges, look-behinds,
// back references and case folding; and a search that ends within the budget is not stopped.
TEST(RegexErrors, SearchesWithinATimeBudgetFindWhatTheyFindWithoutOne)
{
    QString text;
    for (int i = 0; text.size() < 40000; ++i) {
        text += QStringLiteral("Word%1 word%1 word%1 ").arg(i % 97);
        // Pictographs (surrogate pairs) at many offsets, so that some straddle a stretch's edge.
        text += QString::fromUtf8(i % 3 ? "\xF0\x9F\x98\x80" : "\xC3\xA9\xF0\x9F\x8E\x89");
        text += i % 11 ? QStringLiteral(" ") : QStringLiteral("\n");
    }
    const QString patterns[] = {
        QStringLiteral("(?i)(word\\d+) \\1"), QStringLiteral("\\b(\\w+)\\s+\\1\\b"), QStringLiteral("(?<=\\d )\\w+"),
        QStringLiteral("\\p{So}"), QStringLiteral("(?<=\\x{1F600}) "), QStringLiteral("^.{3}"), QStringLiteral("(?s).{2000}"), QStringLiteral("(?is)(word96 ).{2000,}?\\1"),
        QStringLiteral("[^\\n]*$"), QStringLiteral("(?i)WORD5\\b"), QStringLiteral("\\X"), QStringLiteral("\\b"),
    };
    for (const QString& regex : patterns) {
        const QStringList all = RX::componentsMatchedByRegex(text, regex);
        const auto captures = RX::arrayOfCaptureComponentsMatchedByRegex(text, regex);
        const auto replaced = RX::stringByReplacingOccurrencesOfRegex(text, regex, QStringLiteral("<$0>"));
        const Range middle = RX::rangeOfRegex(text, regex, RXNoOptions, Range(20011, 9000), 0, nullptr);
        ASSERT_FALSE(all.isEmpty()) << regex;
        const RXMatchLimits budget(0, std::chrono::milliseconds(60000));
        EXPECT_EQ(RX::componentsMatchedByRegex(text, regex), all) << regex;
        EXPECT_EQ(RX::arrayOfCaptureComponentsMatchedByRegex(text, regex), captures) << regex;
        EXPECT_EQ(RX::stringByReplacingOccurrencesOfRegex(text, regex, QStringLiteral("<$0>")), replaced) << regex;
        EXPECT_EQ(RX::rangeOfRegex(text, regex, RXNoOptions, Range(20011, 9000), 0, nullptr), middle) << regex;
        QStringList enumerated;
        RX::enumerateStringsMatchedByRegex(text, regex, [&](qsizetype, const QString* strings, const Range*, bool*) {
            enumerated.append(strings[0]);
        });
        EXPECT_EQ(enumerated, all) << regex;
    }
}
