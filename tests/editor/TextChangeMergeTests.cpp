// Two texts made from one, each side's changes carried onto the other: what only one side changed
// takes that side's text, text both sides inserted at one place keeps both, and where both changed
// the same characters neither side's words go.

#include "editor/text/TextChangeMerge.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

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

} // namespace

TEST(TextChangeMerge, EachSidesChangesAreCarriedOntoTheOther)
{
    struct Case {
        const char* name;
        QString theirs;  // the side carried, made from "abcd efgh"
        std::vector<Piece> theirPieces;
        QString mine;    // the side edited
        std::vector<Piece> myPieces;
        QString merged;
        bool overlaps;
    };
    // The common text: "abcd efgh".
    const QString base = QStringLiteral("abcd efgh");
    const Case cases[] = {
        {"apart", QStringLiteral("abcd EFGH"), {{5, 9, 5, 9}}, QStringLiteral("new abcd efgh"), {{0, 0, 0, 4}},
         QStringLiteral("new abcd EFGH"), false},
        {"both insert at one place: theirs first", QStringLiteral("abTcd efgh"), {{2, 2, 2, 3}},
         QStringLiteral("abMcd efgh"), {{2, 2, 2, 3}}, QStringLiteral("abTMcd efgh"), false},
        {"mine inserted where their replaced stretch starts", QStringLiteral("aBCd efgh"), {{1, 3, 1, 3}},
         QStringLiteral("aMbcd efgh"), {{1, 1, 1, 2}}, QStringLiteral("aMBCd efgh"), false},
        {"mine inserted where their replaced stretch ends", QStringLiteral("aBCd efgh"), {{1, 3, 1, 3}},
         QStringLiteral("abcMd efgh"), {{3, 3, 3, 4}}, QStringLiteral("aBCMd efgh"), false},
        {"theirs appended where mine was typed at the end", QStringLiteral("abcd efgh ijk"), {{9, 9, 9, 13}},
         QStringLiteral("abcd efgh!"), {{9, 9, 9, 10}}, QStringLiteral("abcd efgh ijk!"), false},
        {"mine removed a word theirs left", QStringLiteral("abcd EFGH"), {{5, 9, 5, 9}}, QStringLiteral("efgh"),
         {{0, 5, 0, 0}}, QStringLiteral("EFGH"), false},
        {"mine inserted inside their replaced stretch", QStringLiteral("aBCd efgh"), {{1, 3, 1, 3}},
         QStringLiteral("abMcd efgh"), {{2, 2, 2, 3}}, QStringLiteral("aBCMd efgh"), true},
        {"both replaced characters in common", QStringLiteral("aXYd efgh"), {{1, 3, 1, 3}},
         QStringLiteral("abZ efgh"), {{2, 4, 2, 3}}, QStringLiteral("aXYdZ efgh"), true},
        {"theirs inserted inside my replaced stretch", QStringLiteral("abTcd efgh"), {{2, 2, 2, 3}},
         QStringLiteral("aXd efgh"), {{1, 3, 1, 2}}, QStringLiteral("abTcXd efgh"), true},
        {"theirs changed nothing", base, {}, QStringLiteral("abcd! efgh"), {{4, 4, 4, 5}},
         QStringLiteral("abcd! efgh"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rebuilt(base, c.theirPieces, c.theirs), c.theirs);
        ASSERT_EQ(rebuilt(base, c.myPieces, c.mine), c.mine);
        const TextChangeMerge merge =
            TextChangeMerge::carry(c.theirPieces, AttributedString(c.theirs), c.myPieces, AttributedString(c.mine));
        EXPECT_EQ(applied(c.mine, merge.ranges, merge.replacements).toStdString(), c.merged.toStdString());
        EXPECT_EQ(merge.overlaps, c.overlaps);
        for (qsizetype i = 1; i < merge.ranges.size(); ++i)
            EXPECT_LT(merge.ranges[i - 1].end(), merge.ranges[i].location);
    }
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
        const TextChangeMap theirChanges(a, t);
        const TextChangeMap myChanges(a, m);
        const TextChangeMerge ontoMine =
            TextChangeMerge::carry(theirChanges.pieces(), AttributedString(t), myChanges.pieces(), AttributedString(m));
        EXPECT_FALSE(ontoMine.overlaps);
        EXPECT_EQ(applied(m, ontoMine.ranges, ontoMine.replacements).toStdString(),
                  both.join(QLatin1Char(' ')).toStdString());
        const TextChangeMerge ontoTheirs =
            TextChangeMerge::carry(myChanges.pieces(), AttributedString(m), theirChanges.pieces(), AttributedString(t));
        EXPECT_FALSE(ontoTheirs.overlaps);
        EXPECT_EQ(applied(t, ontoTheirs.ranges, ontoTheirs.replacements).toStdString(),
                  both.join(QLatin1Char(' ')).toStdString());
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
