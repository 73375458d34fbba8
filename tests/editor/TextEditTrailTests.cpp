// The edits made to a text since a moment, followed from its storage's reports, and pieces of
// the text as it stood then carried through them, against a model that tags every character
// with where it stood then; and the blocks of a text brought up to date with edits, against a
// fresh split.

#include "editor/text/TextBlocks.h"
#include "editor/text/TextEditTrail.h"
#include "editor/text/TextStorage.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using platform::Range;

namespace {

// Tells a trail of every pass, as the view tells the finder.
struct TrailObserver : TextStorageObserver {
    TextEditTrail* trail = nullptr;
    void textStorageEdited(TextStorage& storage, int editMask, Range, qsizetype, Range) override
    {
        trail->follow(storage, editMask, storage.editedCharacterRanges(), storage.editedRanges());
    }
};

QString randomLetters(QRandomGenerator& random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + random.bounded(4));
    return text;
}

// The pieces a Replace All would have: in order, apart, some of them empty.
QList<Range> randomPieces(QRandomGenerator& random, qsizetype length)
{
    QList<Range> pieces;
    for (qsizetype at = random.bounded(4); at <= length; at += 1 + random.bounded(6)) {
        const qsizetype pieceLength = std::min<qsizetype>(random.bounded(4), length - at);
        pieces.append(Range(at, pieceLength));
        at += pieceLength;
    }
    return pieces;
}

// The text with each piece replaced, from the first on: as a Replace All made aside makes it.
void replaceForwards(AttributedString& text, const QList<Range>& pieces, const QStringList& replacements)
{
    qsizetype shift = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        text.replaceCharacters(Range(pieces[i].location + shift, pieces[i].length), replacements[i]);
        shift += replacements[i].size() - pieces[i].length;
    }
}

} // namespace

// Random passes of edits (many edits in one pass at times, dozens from the end back at others,
// attributes alone or over a whole pass) are made to a text after pieces of it were taken. What the trail keeps is exactly what the writer left
// whole: a piece whose characters all stand, side by side, with nothing typed among them (an
// empty piece: whose neighbours stand side by side). The text as it stood then with every piece
// replaced, its patches put in, is the text as it stands now with the kept pieces replaced, its
// attributes included.
TEST(TextEditTrail, CarriesPiecesThroughTheWritersEditsToTheTextTheyLeft)
{
    QRandomGenerator random(70);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const QString before = randomLetters(random, 20 + random.bounded(120));
        TextStorage storage(before);
        storage.addAttribute(TextAttribute::Ligature, 1, Range(0, before.size() / 3));
        const AttributedString then = storage.text();
        const QList<Range> pieces = randomPieces(random, before.size());
        QStringList replacements;
        QList<qsizetype> lengths;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            replacements.append(QString(random.bounded(4), QChar(char16_t(u'A' + i % 26))));
            lengths.append(replacements.last().size());
        }

        TextEditTrail trail(storage);
        TrailObserver observer;
        observer.trail = &trail;
        storage.addObserver(&observer);
        // Where each character now stood then; -1 for the writer's own.
        QList<qsizetype> origin(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            origin[i] = i;
        const int passes = random.bounded(6);
        for (int pass = 0; pass < passes; ++pass) {
            storage.beginEditing();
            if (random.bounded(4) == 0) {
                const qsizetype from = random.bounded(int(storage.length() + 1));
                const qsizetype length = random.bounded(int(storage.length() - from + 1));
                storage.addAttribute(TextAttribute::Ligature, 2 + pass, Range(from, length));
            } else {
                // Now and then a grouped pass of dozens of edits from the end back (as the undo of
                // an indent of many lines makes them), with attributes set over all of it at its
                // end (as the Markdown processor does).
                const bool grouped = random.bounded(3) == 0;
                const int edits = grouped ? 20 + random.bounded(30) : 1 + random.bounded(pass % 2 ? 1 : 5);
                qsizetype from = storage.length();
                for (int e = 0; e < edits; ++e) {
                    qsizetype at = random.bounded(int(storage.length() + 1));
                    if (grouped)
                        at = from = std::max<qsizetype>(0, from - 1 - random.bounded(6));
                    const qsizetype removed = std::min<qsizetype>(random.bounded(3), storage.length() - at);
                    const QString typed(random.bounded(3), u'#');
                    storage.replaceCharacters(Range(at, removed), typed);
                    origin.remove(at, removed);
                    origin.insert(at, typed.size(), -1);
                }
                if (grouped && random.bounded(2) == 0)
                    storage.addAttribute(TextAttribute::Ligature, 2 + pass, storage.editedRange());
            }
            storage.endEditing();
        }
        storage.removeObserver(&observer);
        ASSERT_TRUE(trail.follows(storage));

        const auto whole = [&](Range piece) {
            if (piece.length == 0) {
                const qsizetype left = piece.location == 0 ? -1 : origin.indexOf(piece.location - 1);
                const qsizetype right = piece.location == before.size() ? origin.size() : origin.indexOf(piece.location);
                if ((piece.location > 0 && left < 0) || right < 0)
                    return false;
                return right == left + 1;
            }
            const qsizetype first = origin.indexOf(piece.location);
            for (qsizetype k = 0; k < piece.length; ++k)
                if (first < 0 || first + k >= origin.size() || origin[first + k] != piece.location + k)
                    return false;
            return true;
        };
        const TextEditTrail::Carried carried = trail.carry(pieces, lengths);
        qsizetype next = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const bool kept = next < carried.kept.size() && carried.kept[next] == i;
            ASSERT_EQ(kept, whole(pieces[i])) << "piece " << i << " at " << pieces[i].location;
            if (kept) {
                const Range now = carried.keptNow[next];
                EXPECT_EQ(storage.substring(now), before.mid(pieces[i].location, pieces[i].length));
                if (pieces[i].length > 0)
                    EXPECT_EQ(origin[now.location], pieces[i].location);
                ++next;
            }
        }
        // The pieces the edits reached in the text as it stands are those they reached then.
        const QList<bool> reachedNow = trail.reachedNow(carried.keptNow);
        EXPECT_FALSE(reachedNow.contains(true));

        AttributedString expected = storage.text();
        QStringList keptReplacements;
        for (const qsizetype i : carried.kept)
            keptReplacements.append(replacements[i]);
        replaceForwards(expected, carried.keptNow, keptReplacements);

        AttributedString landed = then;
        replaceForwards(landed, pieces, replacements);
        qsizetype shift = 0;
        for (const TextEditTrail::Carried::Patch& patch : carried.patches) {
            AttributedString now = storage.attributedSubstring(patch.now);
            QList<Range> inside;
            QStringList insideReplacements;
            for (const qsizetype k : patch.kept) {
                inside.append(Range(carried.keptNow[k].location - patch.now.location, carried.keptNow[k].length));
                insideReplacements.append(replacements[carried.kept[k]]);
            }
            replaceForwards(now, inside, insideReplacements);
            landed.replaceCharacters(Range(patch.replaced.location + shift, patch.replaced.length), now);
            shift += now.length() - patch.replaced.length;
        }
        ASSERT_EQ(landed.string(), expected.string());
        EXPECT_TRUE(landed == expected) << "the attributes differ";
    }
}

// A change the trail could not follow leaves it knowing it: another storage's edit, or the
// storage's text set without a report.
TEST(TextEditTrail, KnowsWhenAChangeWentPastIt)
{
    TextStorage storage(QStringLiteral("one two"));
    TextEditTrail trail(storage);
    EXPECT_TRUE(trail.follows(storage));
    storage.setText(AttributedString(QStringLiteral("one two")));
    EXPECT_FALSE(trail.follows(storage));

    TextStorage other(QStringLiteral("x"));
    TextEditTrail second(storage);
    second.follow(other, TextStorageEditedCharacters, {{Range(0, 1), 0}}, {{Range(0, 1), 0}});
    EXPECT_FALSE(second.follows(storage));
}

// Random passes of edits over texts of every kind of line ending and of paragraphs longer than a
// block, a few edits at a time and dozens at a time: the blocks that followed them are those a
// fresh split of the edited text makes.
TEST(TextBlockSplit, FollowingEditsGivesTheBlocksOfAFreshSplit)
{
    QRandomGenerator random(71);
    const QString parts[] = {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral(" "),
                             QStringLiteral("word"), QString(QChar(0x2029)), QStringLiteral("e\u0301")};
    const auto randomText = [&](int pieces) {
        QString text;
        for (int i = 0; i < pieces; ++i)
            text += random.bounded(3) ? parts[4] : parts[random.bounded(7)];
        return text;
    };
    constexpr qsizetype longest = 16;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const bool many = round % 5 == 0;
        const QString before = randomText(random.bounded(many ? 200 : 40));
        TextBlockSplit split = TextBlockSplit::ofText(AttributedString(before), longest);
        QString after = before;
        std::vector<TextBlockEdit> edits;
        qsizetype at = 0;
        qsizetype shift = 0;
        const int count = 1 + random.bounded(many ? 40 : 4);
        for (int e = 0; e < count && at <= before.size(); ++e) {
            at += random.bounded(int(std::min<qsizetype>(many ? 12 : 1000, before.size() - at) + 1));
            const qsizetype removed = random.bounded(int(std::min<qsizetype>(6, before.size() - at) + 1));
            const QString inserted = randomText(random.bounded(3));
            after.replace(at + shift, removed, inserted);
            edits.push_back({Range(at + shift, inserted.size()), inserted.size() - removed});
            shift += inserted.size() - removed;
            at += removed + 1;
        }
        const AttributedString text(after);
        split.followEdits(text, edits);
        const TextBlockSplit fresh = TextBlockSplit::ofText(text, longest);
        ASSERT_EQ(split.textLength, fresh.textLength);
        ASSERT_EQ(split.blocks.size(), fresh.blocks.size()) << after.toStdString();
        for (size_t i = 0; i < fresh.blocks.size(); ++i) {
            EXPECT_EQ(split.blocks[i].length, fresh.blocks[i].length) << "block " << i;
            EXPECT_EQ(split.blocks[i].contentLength, fresh.blocks[i].contentLength) << "block " << i;
            EXPECT_EQ(split.blocks[i].cut, fresh.blocks[i].cut) << "block " << i;
        }
    }
}
