// Two texts made from one, each side's changes carried onto the other as diff3 merges them: a
// change of one side away from the other's takes its side's text, changes that overlap or touch
// are asked about, and whatever the answer each side's text stands once, whole, never spliced into
// the other side's word, however the comparison cut the changes.

#include "editor/text/TextChangeMerge.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

using platform::Range;
using Piece = TextChangeMerge::Piece;

namespace {

// The text with the ranges (in order, apart) replaced.
QString applied(QString text, const QList<Range>& ranges, const QStringList& replacements)
{
    for (qsizetype i = ranges.size() - 1; i >= 0; --i)
        text.replace(ranges[i].location, ranges[i].length, replacements[i]);
    return text;
}

// The old text with each piece's stretch replaced by what it became in the new one.
QString rebuilt(const QString& oldText, const std::vector<Piece>& pieces, const QString& newText)
{
    QString text = oldText;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
        text.replace(piece->oldStart, piece->oldEnd - piece->oldStart,
                     newText.mid(piece->newStart, piece->newEnd - piece->newStart));
    return text;
}

struct Merged {
    QString text;
    bool conflicts = false;
};

// The carried side's changes put into the other text.
Merged carried(const std::vector<Piece>& carriedPieces, const QString& carriedText, const std::vector<Piece>& ontoPieces,
               const QString& ontoText)
{
    const TextChangeMerge merge =
        TextChangeMerge::carry(carriedPieces, AttributedString(carriedText), ontoPieces, AttributedString(ontoText));
    for (qsizetype i = 1; i < merge.ranges.size(); ++i)
        EXPECT_LT(merge.ranges[i - 1].end(), merge.ranges[i].location);
    return {applied(ontoText, merge.ranges, merge.replacements), merge.conflicts};
}

// The version's changes as the change map finds them, and as a document holding the other way
// round finds them (the writer's text before a provisional version, compared with it).
std::vector<Piece> compared(const QString& from, const QString& to)
{
    return TextChangeMap(from, to).pieces();
}
std::vector<Piece> comparedBack(const QString& from, const QString& to)
{
    return TextChangeMerge::inverted(TextChangeMap(to, from).pieces());
}

} // namespace

// The shapes that lost or spliced the writer's words: each asks, and each answer keeps both
// sides' words once, whole and in order, whether the other side is the file's next version or
// the writer's own text from before the version (Keep Mine), and with the sides' changes swapped.
TEST(TextChangeMerge, ChangesThatMeetAreAskedAboutAndKeepBothSidesWordsWhole)
{
    struct Row {
        const char* name;
        QString version;
        QString theirs;
        QString window;
        QString merged;
        bool conflicts;
        // With the sides swapped: the writer made the other program's change, and it the writer's.
        QString swapped;
    };
    const Row rows[] = {
        {"a word replaced where the typing went on to a new line", QStringLiteral("on mat"), QStringLiteral("on X"),
         QStringLiteral("on mat typed words\n"), QStringLiteral("on X typed words\n"), true,
         QStringLiteral("on X typed words\n")},
        {"a word re-cased where paragraphs were typed after it", QStringLiteral("alpha beta gamma"),
         QStringLiteral("alpha beta GAMMA"), QStringLiteral("alpha beta gamma delta\n\nepsilon"),
         QStringLiteral("alpha beta GAMMA delta\n\nepsilon"), true, QStringLiteral("alpha beta GAMMA delta\n\nepsilon")},
        {"a line's word removed where the typing went on", QStringLiteral("on\non"), QStringLiteral("on\n"),
         QStringLiteral("on\non typed words\n"), QStringLiteral("on\n typed words\n"), true,
         QStringLiteral("on\n typed words\n")},
        {"a heading's last word re-cased where a paragraph was typed after it", QStringLiteral("# Notes\n\nThe end"),
         QStringLiteral("# Notes\n\nThe END"), QStringLiteral("# Notes\n\nThe end\n\nA new paragraph."),
         QStringLiteral("# Notes\n\nThe END\n\nA new paragraph."), true,
         QStringLiteral("# Notes\n\nThe END\n\nA new paragraph.")},
        {"both sides added at one place, one of them a new line", QStringLiteral("Milk\nEggs"),
         QStringLiteral("Milk\nEggs, brown"), QStringLiteral("Milk\nEggs\nBread\n"),
         QStringLiteral("Milk\nEggs, brown\nBread\n"), true, QStringLiteral("Milk\nEggs, brown\nBread\n")},
        {"the writer's own word re-cased where typing went on", QStringLiteral("x y\nlast words HERE"),
         QStringLiteral("x y\nlast words here"), QStringLiteral("x y\nlast words HERE with more words\n"),
         QStringLiteral("x y\nlast words here with more words\n"), true,
         QStringLiteral("x y\nlast words here with more words\n")},
        {"one word made into two others", QStringLiteral("Intro"), QStringLiteral("Introduction"),
         QStringLiteral("Opening"), QStringLiteral("Introduction Opening"), true, QStringLiteral("Opening Introduction")},
        {"a word changed inside a stretch the other side replaced", QStringLiteral("it alpha it"),
         QStringLiteral("it ALPHA it"), QStringLiteral("[W0]"), QStringLiteral("[W0]ALPHA"), true,
         QStringLiteral("[W0]ALPHA")},
        {"apart: a word re-cased, words typed at the end", QStringLiteral("one two three four"),
         QStringLiteral("one TWO three four"), QStringLiteral("one two three four five\n"),
         QStringLiteral("one TWO three four five\n"), false, QStringLiteral("one TWO three four five\n")},
        {"apart: typed at a line's end, the next line changed", QStringLiteral("first line\nsecond line"),
         QStringLiteral("first line\nSECOND line"), QStringLiteral("first line more\nsecond line"),
         QStringLiteral("first line more\nSECOND line"), false, QStringLiteral("first line more\nSECOND line")},
        {"both sides made the same change", QStringLiteral("a b c"), QStringLiteral("a B c"), QStringLiteral("a B c"),
         QStringLiteral("a B c"), false, QStringLiteral("a B c")},
    };
    // The other side as the file's next version, or as the writer's text from before the version
    // (compared the other way round, as Keep Mine holds it); and the sides' changes swapped.
    struct Way {
        const char* name;
        bool keepingMine;
        bool swapped;
    };
    const Way ways[] = {{"carried onto the next version", false, false},
                        {"Keep Mine", true, false},
                        {"carried onto the next version, swapped", false, true},
                        {"Keep Mine, swapped", true, true}};
    for (const Row& row : rows) {
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << row.name << ": " << way.name);
            const QString& carriedText = way.swapped ? row.window : row.theirs;
            const QString& ontoText = way.swapped ? row.theirs : row.window;
            const Merged merged = carried(way.keepingMine ? comparedBack(row.version, carriedText)
                                                          : compared(row.version, carriedText),
                                          carriedText, compared(row.version, ontoText), ontoText);
            EXPECT_EQ(merged.text.toStdString(), (way.swapped ? row.swapped : row.merged).toStdString());
            EXPECT_EQ(merged.conflicts, row.conflicts);
        }
    }
}

// Pieces cut by hand, as a comparison may cut them: pieces inside a word, insertions at another
// piece's edge, two insertions at one place.
TEST(TextChangeMerge, HunksAreWholeWhateverTheCut)
{
    struct Case {
        const char* name;
        QString theirs;  // the side carried, made from "abcd efgh"
        std::vector<Piece> theirPieces;
        QString mine;    // the side edited
        std::vector<Piece> myPieces;
        QString merged;
        bool conflicts;
    };
    const QString base = QStringLiteral("abcd efgh");
    const Case cases[] = {
        {"apart", QStringLiteral("abcd EFGH"), {{5, 9, 5, 9}}, QStringLiteral("new abcd efgh"), {{0, 0, 0, 4}},
         QStringLiteral("new abcd EFGH"), false},
        {"a word changed letter by letter, a word typed after the next one", QStringLiteral("aBcD efgh"),
         {{1, 2, 1, 2}, {3, 4, 3, 4}}, QStringLiteral("abcd efgh xy"), {{9, 9, 9, 12}}, QStringLiteral("aBcD efgh xy"),
         false},
        {"both insert at one place", QStringLiteral("abTcd efgh"), {{2, 2, 2, 3}}, QStringLiteral("abMcd efgh"),
         {{2, 2, 2, 3}}, QStringLiteral("abTcd abMcd efgh"), true},
        {"mine inserted inside their word, cut from it", QStringLiteral("abcd EFGH"), {{5, 9, 5, 9}},
         QStringLiteral("abcd efMgh"), {{7, 7, 7, 8}}, QStringLiteral("abcd EFGH efMgh"), true},
        {"mine typed after their word, the space cut apart from the word", QStringLiteral("abcd EFGH"),
         {{5, 9, 5, 9}}, QStringLiteral("abcd efgh xy"), {{9, 9, 9, 10}, {9, 9, 10, 12}},
         QStringLiteral("abcd EFGH xy"), true},
        {"mine removed a word theirs left", QStringLiteral("abcd EFGH"), {{5, 9, 5, 9}}, QStringLiteral("efgh"),
         {{0, 5, 0, 0}}, QStringLiteral("EFGH"), true},
        {"both removed the same word, cut apart", QStringLiteral("efgh"), {{0, 2, 0, 0}, {2, 5, 0, 0}},
         QStringLiteral("efgh"), {{0, 5, 0, 0}}, QStringLiteral("efgh"), false},
        {"theirs changed nothing", base, {}, QStringLiteral("abcd! efgh"), {{4, 4, 4, 5}},
         QStringLiteral("abcd! efgh"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rebuilt(base, c.theirPieces, c.theirs), c.theirs);
        ASSERT_EQ(rebuilt(base, c.myPieces, c.mine), c.mine);
        const Merged merged = carried(c.theirPieces, c.theirs, c.myPieces, c.mine);
        EXPECT_EQ(merged.text.toStdString(), c.merged.toStdString());
        EXPECT_EQ(merged.conflicts, c.conflicts);
    }
}

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// A mark no prose holds: one word between brackets that join no word.
QString mark(QChar side, int number)
{
    return QStringLiteral("\u27e6zq%1%2\u27e7").arg(side).arg(number);
}

// The words of a text as [start, end) pairs, leaving out the marks.
std::vector<std::pair<qsizetype, qsizetype>> wordsOf(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> words;
    for (qsizetype i = 0; i < text.size();) {
        if (!isWordCharacter(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        if (!text.mid(i, end - i).startsWith(QLatin1String("zq")))
            words.emplace_back(i, end);
        i = end;
    }
    return words;
}

// What another program does to a text: replaces a word with a marked one, re-cases a word, joins
// a line to the next, or appends marked words.
QString othersVersion(QString text, QRandomGenerator& random, QStringList& marks)
{
    for (int changes = 1 + int(random.bounded(3)); changes > 0; --changes) {
        const auto words = wordsOf(text);
        const int kind = int(random.bounded(4));
        if (kind <= 1 && !words.empty()) {
            const auto [start, end] = words[random.bounded(int(words.size()))];
            if (kind == 0) {
                marks << mark(QLatin1Char('t'), int(marks.size()));
                text.replace(start, end - start, marks.last());
            } else {
                const QString word = text.mid(start, end - start);
                text.replace(start, end - start, word == word.toUpper() ? word.toLower() : word.toUpper());
            }
        } else if (kind == 2 && text.count(QLatin1Char('\n')) > 0) {
            qsizetype at = -1;
            for (int n = int(random.bounded(int(text.count(QLatin1Char('\n'))))); n >= 0; --n)
                at = text.indexOf(QLatin1Char('\n'), at + 1);
            text[at] = QLatin1Char(' ');
        } else {
            marks << mark(QLatin1Char('t'), int(marks.size()));
            text += random.bounded(2) ? QStringLiteral("\n") + marks.last() + QStringLiteral(" appended words\n")
                                      : QStringLiteral(" ") + marks.last();
        }
    }
    return text;
}

// What the writer does to it: types marked words at word starts and ends, often ending a line.
QString writersVersion(QString text, QRandomGenerator& random, QStringList& marks)
{
    for (int words = 1 + int(random.bounded(3)); words > 0; --words) {
        const auto found = wordsOf(text);
        marks << mark(QLatin1Char('w'), int(marks.size()));
        if (found.empty() || random.bounded(4) == 0) {
            text += QStringLiteral(" ") + marks.last() + QStringLiteral("\n");
            continue;
        }
        const auto [start, end] = found[random.bounded(int(found.size()))];
        switch (random.bounded(3)) {
        case 0:
            text.insert(start, marks.last() + QStringLiteral(" "));
            break;
        case 1:
            text.insert(end, QStringLiteral(" ") + marks.last());
            break;
        default:
            text.insert(end, QStringLiteral(" ") + marks.last() + QStringLiteral("\n"));
            break;
        }
    }
    return text;
}

// The same changes cut another way: a piece split in two, two pieces made one with the common
// text between them, or a piece slid over the equal characters beside it.
std::vector<Piece> recut(std::vector<Piece> pieces, const QString& oldText, const QString& newText,
                         QRandomGenerator& random)
{
    for (int steps = 1 + int(random.bounded(8)); steps > 0 && !pieces.empty(); --steps) {
        const size_t k = random.bounded(int(pieces.size()));
        Piece& piece = pieces[k];
        const qsizetype oldLength = piece.oldEnd - piece.oldStart;
        const qsizetype newLength = piece.newEnd - piece.newStart;
        switch (random.bounded(3)) {
        case 0: {
            if (oldLength + newLength < 2)
                break;
            qsizetype oldAt;
            qsizetype newAt;
            do {
                oldAt = piece.oldStart + random.bounded(int(oldLength + 1));
                newAt = piece.newStart + random.bounded(int(newLength + 1));
            } while ((oldAt == piece.oldStart && newAt == piece.newStart) || (oldAt == piece.oldEnd && newAt == piece.newEnd));
            const Piece second{oldAt, piece.oldEnd, newAt, piece.newEnd};
            piece.oldEnd = oldAt;
            piece.newEnd = newAt;
            pieces.insert(pieces.begin() + qsizetype(k) + 1, second);
            break;
        }
        case 1:
            if (k + 1 < pieces.size()) {
                piece.oldEnd = pieces[k + 1].oldEnd;
                piece.newEnd = pieces[k + 1].newEnd;
                pieces.erase(pieces.begin() + qsizetype(k) + 1);
            }
            break;
        default:
            for (int slides = 1 + int(random.bounded(4)); slides > 0; --slides) {
                if (random.bounded(2)) {
                    // To the right: the character after comes in, the first goes out.
                    const qsizetype limit = k + 1 < pieces.size() ? pieces[k + 1].oldStart : oldText.size();
                    if (piece.oldEnd >= limit)
                        break;
                    const QChar after = oldText[piece.oldEnd];
                    const QChar firstOld = oldLength ? oldText[piece.oldStart] : after;
                    const QChar firstNew = newLength ? newText[piece.newStart] : after;
                    if (firstOld != firstNew)
                        break;
                    ++piece.oldStart, ++piece.oldEnd, ++piece.newStart, ++piece.newEnd;
                } else {
                    const qsizetype limit = k > 0 ? pieces[k - 1].oldEnd : 0;
                    if (piece.oldStart <= limit)
                        break;
                    const QChar before = oldText[piece.oldStart - 1];
                    const QChar lastOld = oldLength ? oldText[piece.oldEnd - 1] : before;
                    const QChar lastNew = newLength ? newText[piece.newEnd - 1] : before;
                    if (lastOld != lastNew)
                        break;
                    --piece.oldStart, --piece.oldEnd, --piece.newStart, --piece.newEnd;
                }
            }
            break;
        }
    }
    return pieces;
}

// The words of a text: its longest runs of letters and digits.
QSet<QString> wordSet(const QString& text)
{
    QSet<QString> words;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (end < text.size() && isWordCharacter(text[end]))
            ++end;
        if (end > i)
            words.insert(text.mid(i, end - i));
        i = std::max(end, i + 1);
    }
    return words;
}

// Whether each mark stands once in the merged text, and every word of it is whole: a word of one
// side or the other, none cut into or made of two.
::testing::AssertionResult eachMarkOnceAndWordsWhole(const QString& text, const QStringList& marks,
                                                     const QSet<QString>& sidesWords)
{
    for (const QString& m : marks) {
        const qsizetype count = text.count(m);
        if (count != 1)
            return ::testing::AssertionFailure() << m.toStdString() << " stands " << count << " times in\n"
                                                 << text.toStdString();
    }
    for (const QString& word : wordSet(text))
        if (!sidesWords.contains(word))
            return ::testing::AssertionFailure() << "\"" << word.toStdString() << "\" is no side's word in\n"
                                                 << text.toStdString();
    return ::testing::AssertionSuccess();
}

QStringList proseLines()
{
    QFile file(QStringLiteral(QUILLO_PROSE_SAMPLE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

// Thousands of texts of a few lines of real prose, each changed by another program (a word
// replaced, a word re-cased, lines joined, words appended) and by the writer (marked words typed
// at word starts and ends, often ending a line), with the changes as the change map cuts them and
// cut other ways. Carried either way, and for Keep Mine: every mark of both sides stands once and
// every word is one of a side's, whole; where the merge does not ask, both ways give one text.
TEST(TextChangeMerge, EveryWordOfBothSidesStandsOnceWhetherOrNotItAsks)
{
    const QStringList lines = proseLines();
    ASSERT_GT(lines.size(), 200) << QUILLO_PROSE_SAMPLE;
    QRandomGenerator random(8420);
    int asked = 0;
    int merged = 0;
    for (int round = 0; round < 3000; ++round) {
        const int first = int(random.bounded(int(lines.size()) - 20));
        const QString version = lines.mid(first, 1 + int(random.bounded(12))).join(QLatin1Char('\n'));
        if (version.contains(QChar(0x27e6)) || version.contains(QLatin1String("zq")))
            continue;
        QStringList theirMarks;
        QStringList myMarks;
        const QString theirs = othersVersion(version, random, theirMarks);
        const QString mine = writersVersion(version, random, myMarks);
        const QStringList marks = theirMarks + myMarks;
        const QSet<QString> sidesWords = wordSet(theirs) + wordSet(mine);
        SCOPED_TRACE(testing::Message() << "round " << round << "\nversion:\n" << version.toStdString()
                                        << "\ntheirs:\n" << theirs.toStdString() << "\nmine:\n" << mine.toStdString());
        for (int cut = 0; cut < 3; ++cut) {
            std::vector<Piece> theirPieces = cut == 2 ? comparedBack(version, theirs) : compared(version, theirs);
            std::vector<Piece> myPieces = compared(version, mine);
            if (cut > 0) {
                theirPieces = recut(theirPieces, version, theirs, random);
                myPieces = recut(myPieces, version, mine, random);
            }
            ASSERT_EQ(rebuilt(version, theirPieces, theirs), theirs);
            ASSERT_EQ(rebuilt(version, myPieces, mine), mine);
            const Merged ontoMine = carried(theirPieces, theirs, myPieces, mine);
            const Merged ontoTheirs = carried(myPieces, mine, theirPieces, theirs);
            ASSERT_TRUE(eachMarkOnceAndWordsWhole(ontoMine.text, marks, sidesWords)) << "cut " << cut;
            ASSERT_TRUE(eachMarkOnceAndWordsWhole(ontoTheirs.text, marks, sidesWords)) << "cut " << cut;
            ASSERT_EQ(ontoMine.conflicts, ontoTheirs.conflicts) << "cut " << cut;
            if (ontoMine.conflicts) {
                ++asked;
            } else {
                ++merged;
                ASSERT_EQ(ontoMine.text.toStdString(), ontoTheirs.text.toStdString()) << "cut " << cut;
            }
        }
    }
    // Both kinds came up often.
    EXPECT_GT(asked, 1000);
    EXPECT_GT(merged, 1000);
}

// Texts of numbered words, changed by both sides in places apart, as the change map finds them:
// carrying either side onto the other makes the text with both sides' changes.
TEST(TextChangeMerge, ChangesComparedApartAreCarriedWhole)
{
    QRandomGenerator random(20240611);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int words = 40 + int(random.bounded(200));
        QStringList common;
        for (int i = 0; i < words; ++i)
            common << QStringLiteral("w%1").arg(i);
        // Each stretch of ten words belongs to one side or neither: theirs changes words to
        // capitals, mine removes some and types new ones.
        QStringList theirs = common;
        QStringList mine = common;
        QStringList both = common;
        for (int stretch = words / 10 - 1; stretch >= 0; --stretch) {
            const int at = stretch * 10 + int(random.bounded(8));
            switch (random.bounded(3)) {
            case 0:
                theirs[at] = theirs[at].toUpper();
                both[at] = both[at].toUpper();
                theirs.insert(at + 1, QStringLiteral("added"));
                both.insert(at + 1, QStringLiteral("added"));
                break;
            case 1:
                mine.removeAt(at);
                both.removeAt(at);
                mine.insert(at, QStringLiteral("typed"));
                both.insert(at, QStringLiteral("typed"));
                break;
            default:
                break;
            }
        }
        const QString a = common.join(QLatin1Char(' '));
        const QString t = theirs.join(QLatin1Char(' '));
        const QString m = mine.join(QLatin1Char(' '));
        const Merged ontoMine = carried(compared(a, t), t, compared(a, m), m);
        EXPECT_FALSE(ontoMine.conflicts);
        EXPECT_EQ(ontoMine.text.toStdString(), both.join(QLatin1Char(' ')).toStdString());
        const Merged ontoTheirs = carried(compared(a, m), m, compared(a, t), t);
        EXPECT_FALSE(ontoTheirs.conflicts);
        EXPECT_EQ(ontoTheirs.text.toStdString(), both.join(QLatin1Char(' ')).toStdString());
    }
}

// One text changed twice: the changes from the first to the third, and back from it, make the
// texts they should from one another.
TEST(TextChangeMerge, ChangesComposeAndInvert)
{
    struct Case {
        const char* name;
        QString first, second, third;
    };
    const Case cases[] = {
        {"apart", QStringLiteral("one two three four"), QStringLiteral("one 2 three four"),
         QStringLiteral("one 2 three four five")},
        {"the later change inside the earlier", QStringLiteral("one two three"), QStringLiteral("one TWO AND three"),
         QStringLiteral("one TWO, AND three")},
        {"the later change over the earlier and beyond", QStringLiteral("alpha beta gamma delta"),
         QStringLiteral("alpha BETA gamma delta"), QStringLiteral("alpha omega")},
        {"a part, then the whole", QStringLiteral("Our own words, line after line.\nAnd more of ours.\n"),
         QStringLiteral("Their words, line by"), QStringLiteral("Their words, line by line.\nAnd more of theirs.\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextChangeMap first(c.first, c.second);
        const TextChangeMap then(c.second, c.third);
        const std::vector<Piece> composed = TextChangeMerge::composed(first.pieces(), then.pieces());
        EXPECT_EQ(rebuilt(c.first, composed, c.third).toStdString(), c.third.toStdString());
        EXPECT_EQ(rebuilt(c.third, TextChangeMerge::inverted(composed), c.first).toStdString(), c.first.toStdString());
        for (size_t i = 1; i < composed.size(); ++i)
            EXPECT_LE(composed[i - 1].oldEnd, composed[i].oldStart);
    }
}

// A place in the text the merge edits, once it has been applied: after every range before it, at
// the start of a replacement it stood inside, and after text inserted where it stands.
TEST(TextChangeMerge, APlaceFollowsItsCharacterThroughTheRanges)
{
    TextChangeMerge merge;
    merge.ranges = {Range(2, 3), Range(10, 0), Range(12, 4)};
    merge.replacements = {QStringLiteral("x"), QStringLiteral("ab"), QString()};
    const struct {
        qsizetype before;
        qsizetype after;
    } rows[] = {{0, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 3}, {9, 7}, {10, 10}, {11, 11}, {12, 12}, {14, 12}, {16, 12}, {20, 16}};
    for (const auto& row : rows)
        EXPECT_EQ(merge.position(row.before), row.after) << row.before;
}
