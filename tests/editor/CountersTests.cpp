// Live word and character counts: incremental updates against full recounts, and the notice
// that carries the counted text.

#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

using platform::Range;

namespace {

// An independent full count: ICU over the whole string, a word being a segment with a letter,
// mark or digit.
qint64 fullRecount(const QString& text)
{
    // ICU calls leave their work undone when the status passed in already holds an error, so it
    // has to start at U_ZERO_ERROR; the empty locale selects ICU's root word rules.
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(text.utf16()),
                                   int32_t(text.size()), &status);
    // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(U_SUCCESS(status));
    qint64 count = 0;
    // Each pass takes one segment between two consecutive boundaries, start to end, until ICU
    // reports UBRK_DONE; for "a. b" the segments are "a", ".", " " and "b", which gives 2.
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        bool word = false;
        // Stops at the segment's first qualifying code point; U16_NEXT joins a surrogate pair, so
        // U+1D400 is classed as a letter rather than as two surrogates.
        for (int32_t i = start; i < end && !word;) {
            UChar32 c;
            U16_NEXT(text.utf16(), i, end, c);
            word = U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
        }
        // The bool adds 0 or 1, so a segment counts at most once however many letters it holds.
        count += word;
    }
    ubrk_close(it);
    return count;
}

// Members are built in declaration order, so the storage exists before the body links it and the
// counters both ways, and an initial full count gives the starting figures the tests read.
struct CountedText {
    TextStorage storage;
    TextCounters counters;
    explicit CountedText(const QString& text) : storage(text)
    {
        counters.setAttributedString(&storage);
        storage.setTextCounters(&counters);
        counters.updateCounters();
    }
};

} // namespace

// A storage with no counters attached reports 0 words even for text that has three.
TEST(TextCounters, NewCountersAreEmptyAndNotReady)
{
    TextCounters counters;
    EXPECT_EQ(counters.attributedString(), nullptr);
    EXPECT_EQ(counters.wordCount(), 0);
    EXPECT_EQ(counters.characterCount(), 0);
    EXPECT_TRUE(counters.changedRange().isNotFound());
    EXPECT_FALSE(counters.isReady());
    TextStorage storage(QStringLiteral("three words here"));
    EXPECT_EQ(storage.wordCount(), 0);  // nothing attached
}

// The range is a location and a length in UTF-16 units; the four counts are expected before and
// after the replacement.
struct EditCase {
    const char* name;
    QString before;
    Range range;
    QString replacement;
    qint64 wordsBefore, charsBefore, wordsAfter, charsAfter;
};

TEST(TextCounters, EditsUpdateCountsIncrementally)
{
    // Character counts are UTF-16 units, so the astral letter adds 2; "join lines" removes "\r\n"
    // at 3 from "one\r\ntwo", leaving "onetwo", 1 word and 6 units; "a. b" loses its space and ICU
    // keeps "a.b" as one word.
    const EditCase cases[] = {
        {"type into empty", QString(), Range(0, 0), QStringLiteral("a"), 0, 0, 1, 1},
        {"space after word", QStringLiteral("hello"), Range(5, 0), QStringLiteral(" "), 1, 5, 1, 6},
        {"delete the only space", QStringLiteral("foo bar"), Range(3, 1), QString(), 2, 7, 1, 6},
        {"split a word", QStringLiteral("foobar"), Range(3, 0), QStringLiteral(" "), 1, 6, 2, 7},
        {"replace inside a word", QStringLiteral("cat"), Range(1, 1), QStringLiteral("u"), 1, 3, 1, 3},
        {"join across punctuation", QStringLiteral("a. b"), Range(2, 1), QString(), 2, 4, 1, 3},
        {"split at punctuation", QStringLiteral("a.b"), Range(2, 0), QStringLiteral(" "), 1, 3, 2, 4},
        {"punctuation only", QStringLiteral("--"), Range(2, 0), QStringLiteral(" !!"), 0, 2, 0, 5},
        {"letter outside the BMP", QString(), Range(0, 0), QString::fromUcs4(U"\U0001D400"), 0, 0, 1, 2},
        {"join lines", QStringLiteral("one\r\ntwo"), Range(3, 2), QString(), 2, 8, 1, 6},
        {"combining mark", QStringLiteral("cafe bar"), Range(4, 0), QStringLiteral("\u0301"), 2, 8, 2, 9},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountedText t(c.before);
        EXPECT_EQ(t.counters.wordCount(), c.wordsBefore);
        EXPECT_EQ(t.counters.characterCount(), c.charsBefore);
        // No updateCounters call follows, so the counts checked next come from the update driven
        // by the storage's link to its counters.
        t.storage.replaceCharacters(c.range, c.replacement);
        EXPECT_EQ(t.counters.wordCount(), c.wordsAfter);
        EXPECT_EQ(t.counters.characterCount(), c.charsAfter);
        // Unlike the unattached storage in the first test, the storage now answers with its
        // counters' word count.
        EXPECT_EQ(t.storage.wordCount(), c.wordsAfter);
        // The independent ICU count guards against the expected figures themselves being wrong.
        EXPECT_EQ(fullRecount(t.storage.string()), c.wordsAfter);
    }
}

// Counted in the constructor: punctuation and blanks give no word but every unit counts, and one
// astral letter is one word of two units.
TEST(TextCounters, FullCountOfPunctuationAndAstralText)
{
    CountedText punctuation(QStringLiteral("-- !!"));
    EXPECT_EQ(punctuation.counters.wordCount(), 0);
    EXPECT_EQ(punctuation.counters.characterCount(), 5);
    CountedText astral(QString::fromUcs4(U"\U0001D400"));
    EXPECT_EQ(astral.counters.characterCount(), 2);
    EXPECT_EQ(astral.counters.wordCount(), 1);
}

TEST(TextCounters, RandomEditsOnALargeTextMatchAFullRecount)
{
    // About 100 KB of varied text: words, numbers, punctuation that joins words, line endings
    // of every kind, combining marks, astral letters, ideographs and emoji.
    const QStringList pieces = {
        QStringLiteral("word"), QStringLiteral("Quillo"), QStringLiteral("3.14"), QStringLiteral("don't"),
        QStringLiteral("a.b"), QStringLiteral("e\u0301"), QStringLiteral("--"), QStringLiteral("!"),
        QStringLiteral(","), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"),
        QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u2029"),
        QString::fromUcs4(U"\U0001D400\U0001D401"), QStringLiteral("\u65E5\u672C\u8A9E"),
        QString::fromUcs4(U"\U0001F600"), QStringLiteral("_x_"), QStringLiteral("\u00A0"), QStringLiteral("'")};
    // A fixed seed repeats the same text and edits on every run, so a failing step can be
    // reproduced.
    QRandomGenerator random(20240607);
    auto randomText = [&](int count) {
        QString s;
        for (int i = 0; i < count; ++i)
            s += pieces.at(random.bounded(int(pieces.size())));
        return s;
    };
    QString initial;
    while (initial.size() < 100 * 1024)
        initial += randomText(64);
    CountedText t(initial);
    // Fatal, so that no edit is tried on a wrong starting count.
    ASSERT_EQ(t.counters.wordCount(), fullRecount(initial));

    for (int step = 0; step < 400; ++step) {
        const qsizetype length = t.storage.length();
        // Bounded above by length + 1, so an edit may also land at the very end of the text.
        const qsizetype location = random.bounded(int(length + 1));
        // Up to 5 units removed, clipped to the text's end; a cut may fall inside a surrogate pair
        // or a "\r\n".
        const qsizetype removed = std::min<qsizetype>(random.bounded(6), length - location);
        // One edit in three is a pure deletion; otherwise 1 to 3 pieces are inserted, since
        // bounded(1, 4) excludes 4.
        const QString inserted = random.bounded(3) == 0 ? QString() : randomText(random.bounded(1, 4));
        t.storage.replaceCharacters(Range(location, removed), inserted);
        const QString now = t.storage.string();
        // The character count must track the UTF-16 length exactly after every edit.
        ASSERT_EQ(t.counters.characterCount(), now.size()) << "step " << step;
        ASSERT_EQ(t.counters.wordCount(), fullRecount(now))
            << "step " << step << " at " << location << " removing " << removed << " inserting "
            << inserted.toStdString();
    }
}

// The count made a stretch at a time off the main thread is the full count, over texts several
// stretches long whether or not the text offers places to cut them; a cancel stops it.
TEST(TextCounters, CountingInStretchesOnAnyThreadIsAFullCountAndStopsWhenCancelled)
{
    const QStringList pieces = {QStringLiteral("word"), QStringLiteral("a.b"), QStringLiteral("don't"),
                                QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\u65E5\u672C\u8A9E"),
                                QString::fromUcs4(U"\U0001F600"), QStringLiteral("e\u0301"), QStringLiteral("--")};
    QRandomGenerator random(20261213);
    QString varied;
    while (varied.size() < 1100 * 1024)
        varied += pieces.at(random.bounded(int(pieces.size())));
    // Ideographs and full stops only: no place where the text itself fixes a word boundary.
    QString uncut;
    // Repeats of four units until at least 700 Ki units.
    while (uncut.size() < 700 * 1024)
        uncut += QStringLiteral("\u65E5\u672C.\u8A9E");
    // The empty text is checked too: 0 words and 0 units of progress.
    for (const QString& text : {varied, uncut, QString()}) {
        const AttributedString attributed(text);
        platform::Progress progress;
        // A count that runs to the end returns an engaged optional.
        const std::optional<qint64> words = TextCounters::countWords(attributed, &progress);
        ASSERT_TRUE(words);
        EXPECT_EQ(*words, fullRecount(text));
        // Progress is reported in UTF-16 units, so a finished count has completed the whole
        // length.
        EXPECT_EQ(progress.completedUnitCount(), text.size());
    }
    platform::Progress cancelled;
    // Cancelled before the count starts, so the result is an empty optional.
    cancelled.cancel();
    EXPECT_FALSE(TextCounters::countWords(AttributedString(varied), &cancelled));
}

TEST(TextCounters, NoticeCarriesTheCountedTextAndIsMatchedByIdentity)
{
    CountedText first(QStringLiteral("same text"));
    CountedText second(QStringLiteral("same text"));
    // Equal content means the observers must tell the two storages apart by identity, through
    // notificationObject.
    ASSERT_TRUE(first.storage == second.storage);  // equal by content

    int firstNotices = 0;
    int anyNotices = 0;
    const void* lastObject = nullptr;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto tokenFirst = center.addObserver(QuilloTextCountersDidUpdateNotification,
                                               TextCounters::notificationObject(&first.storage),
                                               [&](const platform::Notification&) { ++firstNotices; });
    // A null object subscribes to notices from every storage.
    const auto tokenAny = center.addObserver(QuilloTextCountersDidUpdateNotification, nullptr,
                                             [&](const platform::Notification& n) {
                                                 ++anyNotices;
                                                 lastObject = n.object;
                                             });
    // Only the catch-all observer fires, and it records the second storage's notification object.
    second.storage.replaceCharacters(Range(0, 0), QStringLiteral("x"));
    EXPECT_EQ(firstNotices, 0);
    EXPECT_EQ(anyNotices, 1);
    EXPECT_EQ(lastObject, TextCounters::notificationObject(&second.storage));
    first.storage.replaceCharacters(Range(0, 0), QStringLiteral("y"));
    EXPECT_EQ(firstNotices, 1);
    // The notice's object is expected to be the storage itself, seen as an AttributedString.
    EXPECT_EQ(lastObject, static_cast<const AttributedString*>(&first.storage));
    // The default center is shared, and the callbacks capture locals by reference that go out of
    // scope at the end of the test.
    center.removeObserver(tokenFirst);
    center.removeObserver(tokenAny);
}

TEST(TextCounters, NotReadyCountersAndAttributeChangesPostNothing)
{
    CountedText t(QStringLiteral("one two"));
    int notices = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(QuilloTextCountersDidUpdateNotification, nullptr,
                                          [&](const platform::Notification&) { ++notices; });
    // Attribute changes alone leave the text unchanged and must post no notice.
    t.storage.addAttribute(TextAttribute::Ligature, 1, Range(0, 3));
    t.storage.setAttributes({}, Range(0, 7));
    EXPECT_EQ(notices, 0);
    // Once not ready, an edit neither updates the counts nor posts.
    t.counters.setIsReady(false);
    t.storage.replaceCharacters(Range(0, 0), QStringLiteral("zero "));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(t.counters.wordCount(), 2);  // frozen
    // An explicit update recounts "zero one two" to 3 and posts exactly one notice.
    t.counters.updateCounters();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(t.counters.wordCount(), 3);
    center.removeObserver(token);
}

TEST(SelectionCounts, ExtendingASelectionCountsAsAFullCountDoes)
{
    // A selection's ends moved one way and the other, a step at a time and by jumps, across
    // blanks, punctuation, line breaks, apostrophes, numbers and text without blanks: each
    // count made from the one before equals a full count of the new selection.
    const QString sentence = QStringLiteral("It's 3.5 km\u2014far; e-mail me@example.com.\r\nNo_blank_here\u4e2d\u6587\u5b57 end. ");
    const TextStorage text(sentence.repeated(40));
    QRandomGenerator random(23);
    for (int round = 0; round < 20; ++round) {
        const qsizetype length = text.length();
        // Start lies in [0, length - 1] and end in [start + 1, length], so a selection is never
        // empty.
        qsizetype start = random.bounded(int(length));
        qsizetype end = start + random.bounded(int(length - start)) + 1;
        Range known(start, end - start);
        quint64 words = wordCountForRange(text, known);
        for (int step = 0; step < 60; ++step) {
            // Every fifth step jumps by -100 to 99 units; the others move by -3 to 3.
            const qsizetype move = step % 5 == 4 ? random.bounded(200) - 100 : random.bounded(7) - 3;
            // The moved end is clamped to keep at least one unit selected and stay within the
            // text.
            if (random.bounded(2) == 0)
                end = qBound<qsizetype>(start + 1, end + move, length);
            else
                start = qBound<qsizetype>(0, start + move, end - 1);
            const Range range(start, end - start);
            const quint64 counted = wordCountForRange(text, range, known, words);
            ASSERT_EQ(counted, wordCountForRange(text, range)) << "round " << round << " step " << step;
            // Each count seeds the next, so any error would carry on to the steps after it.
            known = range;
            words = counted;
        }
    }
}

TEST(SelectionCounts, MostOfTheTextSelectedCountsFromTheWholeAsAFullCountDoes)
{
    // Selections with ends anywhere (inside words, inside "\r\n", inside text without blanks),
    // counted from the whole text's words, equal a full count of the selection.
    const QString sentence = QStringLiteral("It's 3.5 km\u2014far; e-mail me@example.com.\r\nNo_blank_here\u4e2d\u6587\u5b57 end. ");
    const TextStorage text(sentence.repeated(40));
    const quint64 whole = wordCountForRange(text, Range(0, text.length()));
    QRandomGenerator random(29);
    for (int round = 0; round < 300; ++round) {
        const qsizetype length = text.length();
        // Start lies in the first third and end in the last third, so a selection always covers
        // more than a third of the text.
        const qsizetype start = random.bounded(int(length / 3));
        const qsizetype end = length - random.bounded(int(length / 3));
        // Round 0 checks the whole text, where the derived count must equal the whole count
        // itself.
        const Range range = round == 0 ? Range(0, length) : Range(start, end - start);
        ASSERT_EQ(wordCountForRangeFromWhole(text, range, whole), wordCountForRange(text, range)) << "round " << round;
    }
}
