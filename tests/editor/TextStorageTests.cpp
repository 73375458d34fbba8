// The text model: the gap buffer and attribute runs against simple reference models, edit
// reports, line endings kept exactly, line and paragraph ranges.

#include "editor/text/AttributedString.h"
#include "editor/text/TextBuffer.h"
#include "editor/text/TextChangeMap.h"
#include "editor/text/TextStorage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRandomGenerator>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using platform::Range;

TEST(TextBuffer, RandomEditsMatchAPlainString)
{
    QRandomGenerator random(7);
    QString reference = QStringLiteral("The quick brown fox\r\njumps over the lazy dog.\n");
    TextBuffer buffer(reference);
    for (int step = 0; step < 3000; ++step) {
        const qsizetype location = random.bounded(int(reference.size() + 1));
        const qsizetype removed = std::min<qsizetype>(random.bounded(8), reference.size() - location);
        QString inserted;
        const int insertedLength = random.bounded(step % 50 == 0 ? 3000 : 6);
        for (int i = 0; i < insertedLength; ++i)
            inserted += QChar(u'a' + random.bounded(26));
        reference.replace(location, removed, inserted);
        buffer.replace(location, removed, inserted);
        ASSERT_EQ(buffer.length(), reference.size());
        if (step % 7 == 0) {
            const qsizetype from = random.bounded(int(reference.size() + 1));
            const qsizetype count = random.bounded(int(reference.size() - from + 1));
            ASSERT_EQ(buffer.mid(from, count), reference.mid(from, count));
            ASSERT_EQ(buffer.view(from, count), QStringView(reference).mid(from, count));
        }
        if (step % 97 == 0)
            ASSERT_EQ(buffer.toString(), reference);
    }
    EXPECT_EQ(buffer.toString(), reference);
}

TEST(TextBuffer, LineEndingSearchesMatchAPlainScanThroughEditsAndRepeatedQuestions)
{
    // Questions asked the way a keystroke asks them (the same line from several places, the
    // same end, the same start), with edits in between that add and remove line endings.
    QRandomGenerator random(11);
    const QString pieces[] = {QStringLiteral("words "), QStringLiteral("\n"), QStringLiteral("\r\n"),
                              QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\r"),
                              QStringLiteral("x")};
    QString reference;
    for (int i = 0; i < 400; ++i)
        reference += pieces[random.bounded(7)];
    TextBuffer buffer(reference);
    auto endsLine = [](QChar c, bool paragraphsOnly) {
        return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2029) || (!paragraphsOnly && c == QChar(0x2028));
    };
    for (int step = 0; step < 4000; ++step) {
        if (step % 5 == 0) {
            const qsizetype location = random.bounded(int(reference.size() + 1));
            const qsizetype removed = std::min<qsizetype>(random.bounded(4), reference.size() - location);
            const QString inserted = random.bounded(2) ? pieces[random.bounded(7)] : QString();
            reference.replace(location, removed, inserted);
            buffer.replace(location, removed, inserted);
        }
        const qsizetype length = reference.size();
        qsizetype firstLine = 0;
        while (firstLine < length && !endsLine(reference.at(firstLine), false))
            ++firstLine;
        ASSERT_EQ(buffer.firstLineTerminator(), firstLine) << "step " << step;
        const bool paragraphsOnly = random.bounded(2);
        const qsizetype from = random.bounded(int(length + 1));
        const qsizetype to = random.bounded(3) ? length : from + random.bounded(int(length - from + 1));
        qsizetype first = from;
        while (first < to && !endsLine(reference.at(first), paragraphsOnly))
            ++first;
        ASSERT_EQ(buffer.indexOfLineTerminator(from, to, paragraphsOnly), first) << "step " << step;
        const qsizetype start = random.bounded(3) ? 0 : random.bounded(int(to + 1));
        qsizetype last = to - 1;
        while (last >= start && !endsLine(reference.at(last), paragraphsOnly))
            --last;
        ASSERT_EQ(buffer.lastIndexOfLineTerminator(start, to, paragraphsOnly), last < start ? -1 : last)
            << "step " << step;
    }
}

TEST(TextBuffer, RunsOfAClassMatchAPlainScanThroughEditsAndRepeatedQuestions)
{
    // Two classes asked about in turn from the text's start and from the starts of its lines, as
    // the highlighter asks, with edits in between inside the runs last asked about, at their
    // ends, before them and anywhere, of characters of the class and of others. Runs of hundreds
    // of characters are read a block at a time, on both sides of the buffer's gap.
    const TextBuffer::CharacterClass letters = [](char16_t c) { return quint16(-quint16(c >= u'a' && c <= u'z')); };
    const TextBuffer::CharacterClass notLineEnd = [](char16_t c) { return quint16(-quint16(c != u'\n')); };
    QRandomGenerator random(13);
    const QString pieces[] = {QStringLiteral("words"), QString(300, u'w'), QStringLiteral(" "), QStringLiteral("\n"),
                              QStringLiteral(":"), QStringLiteral("x"), QString()};
    QString reference = QString(700, u'a') + QStringLiteral(": value\n") + QString(500, u'b');
    TextBuffer buffer(reference);
    qsizetype lastFrom = 0;
    qsizetype lastEnd = 0;
    for (int step = 0; step < 20000; ++step) {
        if (step % 2 == 0) {
            const qsizetype size = reference.size();
            qsizetype location = 0;
            switch (random.bounded(4)) {
            case 0:  // inside the last run
                location = lastFrom + random.bounded(int(lastEnd - lastFrom + 1));
                break;
            case 1:  // at its ends
                location = random.bounded(2) ? lastFrom : lastEnd;
                break;
            case 2:  // before it
                location = random.bounded(int(lastFrom + 1));
                break;
            default:
                location = random.bounded(int(size + 1));
            }
            location = std::min(location, size);
            const qsizetype removed = std::min<qsizetype>(random.bounded(3), size - location);
            const QString inserted = pieces[random.bounded(7)];
            reference.replace(location, removed, inserted);
            buffer.replace(location, removed, inserted);
        }
        const TextBuffer::CharacterClass inRun = random.bounded(2) ? letters : notLineEnd;
        const qsizetype lineStart = reference.lastIndexOf(u'\n', random.bounded(int(reference.size() + 1)) - 1) + 1;
        const qsizetype from = random.bounded(2) ? 0 : random.bounded(2) ? lineStart : std::min(lastFrom, reference.size());
        qsizetype end = from;
        while (end < reference.size() && inRun(reference.at(end).unicode()))
            ++end;
        ASSERT_EQ(buffer.endOfRun(from, inRun), end) << "step " << step;
        ASSERT_EQ(buffer.endOfRun(from, inRun), end) << "step " << step << ", asked again";
        lastFrom = from;
        lastEnd = end;
        // Keep the text from growing without end.
        if (reference.size() > 4000) {
            buffer.replace(2000, reference.size() - 2000, QString());
            reference.truncate(2000);
        }
    }
}

TEST(TextBuffer, WholeStringIsACopyThatLaterEditsLeaveAlone)
{
    TextBuffer buffer(QStringLiteral("abc"));
    buffer.replace(1, 1, u"XYZ");
    const QString copy = buffer.toString();
    buffer.replace(0, 1, u"--");
    EXPECT_EQ(copy, QStringLiteral("aXYZc"));
    EXPECT_EQ(buffer.toString(), QStringLiteral("--XYZc"));
    // A replacement taken from the buffer itself.
    buffer.replace(0, 0, buffer.view(2, 3));
    EXPECT_EQ(buffer.toString(), QStringLiteral("XYZ--XYZc"));
    // Asked again without an edit in between, it is the same string, not another copy; an edit
    // after it leaves the string given out alone.
    const QString whole = buffer.toString();
    EXPECT_EQ(buffer.toString().constData(), whole.constData());
    buffer.replace(9, 0, u"!");
    EXPECT_EQ(whole, QStringLiteral("XYZ--XYZc"));
    EXPECT_EQ(buffer.toString(), QStringLiteral("XYZ--XYZc!"));
}

TEST(TextBuffer, SnapshotsKeepTheirTextThroughEverythingEditedAfterThem)
{
    // Longer than the stretch a snapshot copies around the gap, so that edits far from the last
    // one write where snapshots read.
    QRandomGenerator random(23);
    QString reference;
    for (int i = 0; i < 400 * 1000; ++i)
        reference += QChar(u'a' + random.bounded(26));
    TextBuffer buffer(reference);
    buffer.replace(reference.size() / 2, 0, u"-");
    reference.insert(reference.size() / 2, u'-');
    // One snapshot at a time, as autosaves take them, each checked when it goes; and one
    // that lives through all the edits.
    const std::pair<TextBuffer::Snapshot, QString> first(buffer.snapshot(), reference);
    std::optional<std::pair<TextBuffer::Snapshot, QString>> snapshot;
    // A copy of the text made while a snapshot lives, as an exporter takes one.
    std::optional<std::pair<TextBuffer, QString>> copy;
    qsizetype caret = reference.size() / 2 + 1;
    for (int step = 0; step < 4000; ++step) {
        if (step % 150 == 0) {
            if (snapshot)
                ASSERT_TRUE(snapshot->first.toString() == snapshot->second) << "step " << step;
            snapshot.reset();
            snapshot.emplace(buffer.snapshot(), reference);
        }
        if (step == 1001)
            copy.emplace(buffer, reference);
        // Mostly typing and deleting at the caret; now and then an edit far away, or one large
        // enough to grow the buffer.
        const int kind = random.bounded(100);
        if (kind < 3)
            caret = random.bounded(int(reference.size() + 1));
        qsizetype removed = 0;
        QString inserted;
        if (kind < 30) {
            removed = std::min<qsizetype>(random.bounded(3), caret);
            caret -= removed;
        } else {
            const int length = kind == 99 ? 200 * 1000 : random.bounded(1, 4);
            for (int i = 0; i < length; ++i)
                inserted += QChar(u'A' + random.bounded(26));
        }
        buffer.replace(caret, removed, inserted);
        reference.replace(caret, removed, inserted);
        caret += inserted.size();
        if (step % 61 == 0)
            ASSERT_TRUE(buffer.mid(0, buffer.length()) == reference);
    }
    EXPECT_TRUE(buffer.toString() == reference);
    for (const auto& [kept, text] : {first, *snapshot}) {
        ASSERT_EQ(kept.length(), text.size());
        EXPECT_TRUE(kept.toString() == text);
    }
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->first.mid(0, copy->first.length()) == copy->second) << "a copy made while a snapshot lived";
}

TEST(TextBuffer, ASnapshotIsReadOnAnotherThreadWhileTypingGoesOnInPlace)
{
    QString text;
    for (int i = 0; i < 300 * 1000; ++i)
        text += QChar(u'a' + i % 26);
    TextBuffer buffer(text);
    const qsizetype middle = text.size() / 2;
    buffer.replace(middle, 0, u"x");
    text.insert(middle, u'x');
    const TextBuffer::Snapshot snapshot = buffer.snapshot();
    const QChar* characters = buffer.view(0, 1).data();

    std::atomic<bool> typing{true};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (typing.load() || reads.load() < 3) {
            if (snapshot.toString() != text)
                ++wrong;
            ++reads;
        }
    });
    // Typing and correcting where the last edit was, as a writer does during an autosave.
    qsizetype caret = middle + 1;
    QString typed;
    for (int i = 0; i < 3000; ++i) {
        if (i % 5 == 4) {
            buffer.replace(caret - 1, 1, {});
            --caret;
            typed.chop(1);
        } else {
            const QChar c(u'A' + i % 26);
            buffer.replace(caret, 0, QStringView(&c, 1));
            ++caret;
            typed += c;
        }
    }
    typing = false;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(buffer.view(0, 1).data(), characters) << "typing at the gap wrote in place, without a copy of the text";
    QString expected = text;
    expected.insert(middle + 1, typed);
    EXPECT_TRUE(buffer.toString() == expected);

    // An edit at the other end of the text gives the buffer characters of its own.
    buffer.replace(0, 1, u"Z");
    EXPECT_NE(buffer.view(0, 1).data(), characters);
    EXPECT_TRUE(snapshot.toString() == text);

    // A copy of the text made while a snapshot lives (as an exporter takes one) keeps its
    // characters through the edits at the gap too.
    const QString before = buffer.toString();
    const TextBuffer::Snapshot again = buffer.snapshot();
    const TextBuffer copy(buffer);
    buffer.replace(0, 1, {});
    buffer.replace(0, 0, u"Y");
    EXPECT_TRUE(copy.mid(0, copy.length()) == before);
    EXPECT_TRUE(again.toString() == before);
    EXPECT_TRUE(buffer.toString() == QStringLiteral("Y") + before.mid(1));
}

// A snapshot a search takes may be taken back: an edit that would write where it still reads (far
// from the last edits) takes it back and writes in place, where beside a snapshot kept (a save's)
// the text is copied as before. Typing at the gap writes in place beside both.
TEST(TextBuffer, AnEditFarAwayTakesBackASnapshotThatMayBeTakenBack)
{
    QString text;
    for (int i = 0; i < 400 * 1000; ++i)
        text += QChar(u'a' + i % 26);
    const qsizetype middle = text.size() / 2;
    const struct {
        const char* name;
        bool keptBeside;
        bool readBefore;
    } cases[] = {
        {"not read yet", false, false},
        {"read whole before the edit", false, true},
        {"beside a snapshot kept", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer(text);
        buffer.replace(middle, 0, u"x");
        QString before = text;
        before.insert(middle, u'x');
        const TextBuffer::Snapshot mayGo = buffer.snapshot(TextBuffer::SnapshotUse::MayBeTakenBack);
        std::optional<TextBuffer::Snapshot> kept;
        if (c.keptBeside)
            kept = buffer.snapshot();
        const QChar* characters = buffer.view(0, 1).data();
        buffer.replace(middle + 1, 0, u"y");
        EXPECT_EQ(buffer.view(0, 1).data(), characters) << "typing at the gap writes in place";
        bool takenBack = true;
        if (c.readBefore) {
            EXPECT_TRUE(mayGo.toString(&takenBack) == before);
            EXPECT_FALSE(takenBack);
        }
        buffer.replace(0, 1, u"Z");
        EXPECT_EQ(buffer.view(0, 1).data() == characters, !c.keptBeside) << "the edit far away writes in place";
        const QString read = mayGo.toString(&takenBack);
        EXPECT_EQ(takenBack, !c.keptBeside);
        EXPECT_TRUE(takenBack ? read.isEmpty() : read == before);
        if (kept)
            EXPECT_TRUE(kept->toString() == before);
        QString expected = before;
        expected.insert(middle + 1, u'y');
        expected.replace(0, 1, QStringLiteral("Z"));
        EXPECT_TRUE(buffer.toString() == expected);
    }
}

// Taken back while another thread reads it, a snapshot gives the text exactly as it stood or
// nothing, never a mixture of that text and what the edit wrote in place.
TEST(TextBuffer, ASnapshotTakenBackWhileItIsReadGivesItsTextOrNothing)
{
    QString text;
    for (int i = 0; i < 2 * 1000 * 1000; ++i)
        text += QChar(u'a' + i % 26);
    TextBuffer buffer(text);
    buffer.replace(0, 0, u"-");
    int takenBack = 0;
    for (int round = 0; round < 100; ++round) {
        const QString before = buffer.mid(0, buffer.length());
        const TextBuffer::Snapshot snapshot = buffer.snapshot(TextBuffer::SnapshotUse::MayBeTakenBack);
        std::atomic<bool> reading{false};
        QString read;
        bool lost = false;
        std::thread reader([&] {
            reading = true;
            read = snapshot.toString(&lost);
        });
        while (!reading.load())
            std::this_thread::yield();
        // At the other end of the text from the last edit: the gap moves across all of it.
        const QChar* characters = buffer.view(0, 1).data();
        buffer.replace(round % 2 ? 0 : buffer.length(), 0, u"!");
        EXPECT_EQ(buffer.view(0, 1).data(), characters) << "round " << round << ": written in place";
        reader.join();
        takenBack += lost;
        ASSERT_TRUE(lost ? read.isEmpty() : read == before) << "round " << round;
    }
    RecordProperty("rounds taken back while read", takenBack);
}

TEST(AttributedString, RandomAttributeEditsMatchPerCharacterAttributes)
{
    // Reference: one attribute set per character.
    QRandomGenerator random(11);
    QList<TextAttributes> reference;
    AttributedString text;
    auto attributesFor = [](int n) {
        TextAttributes a;
        if (n & 1)
            a.insert(TextAttribute::Ligature, n);
        if (n & 2)
            a.insert(TextAttribute::BackgroundColor, QColor(Qt::yellow));
        return a;
    };
    for (int step = 0; step < 2000; ++step) {
        const qsizetype length = reference.size();
        const int op = random.bounded(4);
        const qsizetype location = random.bounded(int(length + 1));
        const qsizetype count = std::min<qsizetype>(random.bounded(10), length - location);
        if (op == 0) {
            // Plain insertion or replacement: inherits like the text system does.
            const qsizetype inserted = random.bounded(5);
            TextAttributes inherited = count > 0 ? reference.at(location)
                                       : location > 0 ? reference.at(location - 1)
                                       : length > 0 ? reference.at(0)
                                                    : TextAttributes();
            text.replaceCharacters(Range(location, count), QString(inserted, QLatin1Char('x')));
            reference.remove(location, count);
            for (qsizetype i = 0; i < inserted; ++i)
                reference.insert(location, inherited);
        } else if (op == 1) {
            const TextAttributes a = attributesFor(random.bounded(4));
            text.setAttributes(a, Range(location, count));
            for (qsizetype i = 0; i < count; ++i)
                reference[location + i] = a;
        } else if (op == 2) {
            text.addAttribute(TextAttribute::Link, QStringLiteral("u"), Range(location, count));
            for (qsizetype i = 0; i < count; ++i)
                reference[location + i].insert(TextAttribute::Link, QStringLiteral("u"));
        } else {
            const int n = random.bounded(4);
            AttributedString piece(QString(n, QLatin1Char('y')), attributesFor(n));
            text.replaceCharacters(Range(location, count), piece);
            reference.remove(location, count);
            for (int i = 0; i < n; ++i)
                reference.insert(location, attributesFor(n));
        }
        ASSERT_EQ(text.length(), reference.size());
        for (qsizetype i = 0; i < reference.size(); ++i) {
            Range run;
            ASSERT_EQ(text.attributesAtIndex(i, &run), reference.at(i)) << "step " << step << " index " << i;
            ASSERT_TRUE(run.contains(i));
            // Runs are maximal: their neighbours differ.
            if (run.location > 0 && i == run.location)
                ASSERT_NE(reference.at(i - 1), reference.at(i));
        }
    }
}

TEST(AttributedString, EnumeratesOneAttributeAcrossRuns)
{
    AttributedString text(QStringLiteral("aaabbbccc"));
    text.addAttribute(TextAttribute::Ligature, 1, Range(0, 6));
    text.addAttribute(TextAttribute::Link, QStringLiteral("x"), Range(3, 3));
    QList<Range> runs;
    QList<QVariant> values;
    text.enumerateAttribute(TextAttribute::Ligature, Range(1, 8), [&](const QVariant& v, Range r, bool&) {
        runs.append(r);
        values.append(v);
    });
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0), Range(1, 5));
    EXPECT_EQ(values.at(0), QVariant(1));
    EXPECT_EQ(runs.at(1), Range(6, 3));
    EXPECT_FALSE(values.at(1).isValid());

    Range longest;
    text.attributeAtIndex(TextAttribute::Ligature, 4, &longest, Range(0, 9));
    EXPECT_EQ(longest, Range(0, 6));
    EXPECT_EQ(text.attributedSubstring(Range(2, 3)).attributesAtIndex(1).value(TextAttribute::Link),
              QVariant(QStringLiteral("x")));
}

TEST(AttributedString, LineAndParagraphRanges)
{
    const AttributedString text(QStringLiteral("one\r\ntwo\rthree\u2028four\nfive"));
    struct Case { Range in; Range line; Range paragraph; };
    const Case cases[] = {
        {Range(0, 0), Range(0, 5), Range(0, 5)},
        {Range(4, 0), Range(0, 5), Range(0, 5)},      // between \r and \n
        {Range(5, 0), Range(5, 4), Range(5, 4)},
        {Range(9, 0), Range(9, 6), Range(9, 11)},      // the line separator ends a line only
        {Range(15, 0), Range(15, 5), Range(9, 11)},
        {Range(2, 5), Range(0, 9), Range(0, 9)},
        {Range(24, 0), Range(20, 4), Range(20, 4)},    // end of text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text.lineRangeForRange(c.in), c.line) << c.in.location << "," << c.in.length;
        EXPECT_EQ(text.paragraphRangeForRange(c.in), c.paragraph) << c.in.location << "," << c.in.length;
    }
    const AttributedString trailing(QStringLiteral("a\n"));
    EXPECT_EQ(trailing.lineRangeForRange(Range(2, 0)), Range(2, 0));
}

namespace {
struct Recorder : TextStorageDelegate, TextStorageObserver {
    QList<int> masks;
    QList<Range> ranges;
    QList<qsizetype> deltas;
    int delegateCalls = 0;
    void textStorageDidProcessEditing(TextStorage&) override { ++delegateCalls; }
    void textStorageEdited(TextStorage&, int mask, Range range, qsizetype delta, Range) override
    {
        masks.append(mask);
        ranges.append(range);
        deltas.append(delta);
    }
};
} // namespace

TEST(TextStorage, ReportsEditsAndJoinsThoseOfOnePass)
{
    TextStorage storage(QStringLiteral("hello world"));
    Recorder recorder;
    storage.setDelegate(&recorder);
    storage.addObserver(&recorder);

    storage.replaceCharacters(Range(5, 1), QStringLiteral(", "));
    ASSERT_EQ(recorder.masks.size(), 1);
    EXPECT_EQ(recorder.masks.at(0), TextStorageEditedCharacters);
    EXPECT_EQ(recorder.ranges.at(0), Range(5, 2));
    EXPECT_EQ(recorder.deltas.at(0), 1);

    storage.addAttribute(TextAttribute::Ligature, 1, Range(0, 5));
    EXPECT_EQ(recorder.masks.at(1), TextStorageEditedAttributes);
    EXPECT_EQ(recorder.deltas.at(1), 0);

    storage.beginEditing();
    storage.replaceCharacters(Range(0, 0), QStringLiteral(">> "));  // 3 inserted at 0
    storage.addAttribute(TextAttribute::Link, QStringLiteral("x"), Range(10, 2));
    storage.deleteCharacters(Range(3, 5));  // "hello" goes
    storage.endEditing();
    ASSERT_EQ(recorder.masks.size(), 3);
    EXPECT_EQ(recorder.masks.at(2), TextStorageEditedCharacters | TextStorageEditedAttributes);
    EXPECT_EQ(recorder.deltas.at(2), -2);
    EXPECT_EQ(storage.string(), QStringLiteral(">> , world"));
    // The pass covers the insertion at 0 through the attribute change (now at 5..7).
    EXPECT_EQ(recorder.ranges.at(2), Range(0, 7));
    EXPECT_EQ(recorder.delegateCalls, 3);
}

static void PrintTo(const TextStorageEditedRange& piece, std::ostream* out)
{
    *out << "(" << piece.range.location << ", " << piece.range.length << ") by " << piece.changeInLength;
}

namespace {
// Keeps the pieces a pass was told as, while the observers are told.
struct PieceRecorder : TextStorageObserver {
    std::vector<TextStorageEditedRange> pieces;
    Range range;
    qsizetype delta = 0;
    void textStorageEdited(TextStorage& storage, int, Range newRange, qsizetype changeInLength, Range) override
    {
        pieces = storage.editedRanges();
        range = newRange;
        delta = changeInLength;
    }
};

// The pieces are in text order and apart, their union is the pass's range, their changes add up
// to the pass's, and every character outside them is the one that stood there before the pass,
// moved by the changes of the pieces before it.
void expectPiecesDescribeThePass(const PieceRecorder& told, const QString& before, const QString& after)
{
    ASSERT_FALSE(told.pieces.empty());
    qsizetype total = 0;
    qsizetype position = 0;  // in the text after the pass
    for (size_t i = 0; i < told.pieces.size(); ++i) {
        const TextStorageEditedRange& piece = told.pieces[i];
        if (i > 0)
            ASSERT_GT(piece.range.location, told.pieces[i - 1].range.end()) << "piece " << i;
        for (; position < piece.range.location; ++position)
            ASSERT_EQ(after.at(position), before.at(position - total)) << "at " << position;
        total += piece.changeInLength;
        position = piece.range.end();
    }
    for (; position < after.size(); ++position)
        ASSERT_EQ(after.at(position), before.at(position - total)) << "at " << position;
    EXPECT_EQ(total, told.delta);
    EXPECT_EQ(told.range, Range(told.pieces.front().range.location,
                                told.pieces.back().range.end() - told.pieces.front().range.location));
}
} // namespace

// A pass is told as its pieces: each edit in the coordinates after the pass, edits that touch or
// overlap joined, and, when an edit comes far back among many, the ones after it joined to it.
TEST(TextStorage, TellsThePiecesOfAPassInTheCoordinatesAfterIt)
{
    // An edit without a replacement sets an attribute.
    struct Edit {
        Range range;
        std::optional<QString> replacement;
    };
    struct Case {
        const char* name;
        QList<Edit> edits;
        std::vector<TextStorageEditedRange> pieces;
    };
    const QString text = QStringLiteral("one two three four five six");
    const Case cases[] = {
        {"from the start on", {{Range(4, 3), QStringLiteral("2")}, {Range(12, 4), QStringLiteral("4444")}, {Range(21, 0), QStringLiteral("+")}},
         {{Range(4, 1), -2}, {Range(12, 4), 0}, {Range(21, 1), 1}}},
        {"from the end back", {{Range(19, 4), QStringLiteral("5")}, {Range(8, 5), QString()}, {Range(0, 3), QStringLiteral("1")}},
         {{Range(0, 1), -2}, {Range(6, 0), -5}, {Range(12, 1), -3}}},
        {"touching edits join", {{Range(4, 3), QStringLiteral("2")}, {Range(5, 0), QStringLiteral("!")}, {Range(3, 1), QStringLiteral("_")}},
         {{Range(3, 3), -1}}},
        {"an edit over earlier ones", {{Range(4, 3), QStringLiteral("TWO")}, {Range(14, 4), QStringLiteral("4")}, {Range(2, 10), QStringLiteral("x")}},
         {{Range(2, 1), -9}, {Range(5, 1), -3}}},
        {"attributes between characters", {{Range(0, 3), QStringLiteral("1")}, {Range(6, 2), std::nullopt}, {Range(20, 0), QStringLiteral("-")}},
         {{Range(0, 1), -2}, {Range(6, 2), 0}, {Range(20, 1), 1}}},
    };
    for (const Case& c : cases) {
        TextStorage storage(text);
        PieceRecorder told;
        storage.addObserver(&told);
        storage.beginEditing();
        for (const Edit& edit : c.edits) {
            if (edit.replacement)
                storage.replaceCharacters(edit.range, *edit.replacement);
            else
                storage.addAttribute(TextAttribute::Ligature, 1, edit.range);
        }
        storage.endEditing();
        EXPECT_EQ(told.pieces, c.pieces) << c.name;
        expectPiecesDescribeThePass(told, text, storage.string());
    }

    // Random passes, the pieces checked against the text before and after.
    QRandomGenerator random(23);
    for (int pass = 0; pass < 200; ++pass) {
        QString before;
        for (int i = 0; i < 300; ++i)
            before += QChar(u'a' + random.bounded(26));
        TextStorage storage(before);
        PieceRecorder told;
        storage.addObserver(&told);
        storage.beginEditing();
        const int edits = 1 + random.bounded(pass % 4 == 0 ? 200 : 12);
        for (int i = 0; i < edits; ++i) {
            const qsizetype location = random.bounded(int(storage.length() + 1));
            const qsizetype removed = std::min<qsizetype>(random.bounded(4), storage.length() - location);
            storage.replaceCharacters(Range(location, removed), QString(random.bounded(4), QLatin1Char('#')));
        }
        storage.endEditing();
        SCOPED_TRACE(pass);
        expectPiecesDescribeThePass(told, before, storage.string());
    }

    // Hundreds of pieces from the start on stay apart, also when an edit comes before them all
    // afterwards; made from the end back, the later ones join rather than all move at every edit.
    const QString words = QStringLiteral("word ").repeated(400);
    for (const bool forwards : {true, false}) {
        TextStorage storage(words);
        PieceRecorder told;
        storage.addObserver(&told);
        storage.beginEditing();
        for (qsizetype i = 0; i < 400; ++i) {
            const qsizetype at = forwards ? 6 * i : 5 * (399 - i);
            storage.replaceCharacters(Range(at, 1), QStringLiteral("WW"));
        }
        if (forwards) {
            EXPECT_EQ(storage.editedRanges().size(), 400u);
            storage.replaceCharacters(Range(1, 1), QStringLiteral("."));
        }
        storage.endEditing();
        if (forwards)
            EXPECT_EQ(told.pieces.size(), 400u);
        else
            EXPECT_LT(told.pieces.size(), 40u);
        expectPiecesDescribeThePass(told, words, storage.string());
    }
}

namespace {
// Keeps both tellings of a pass while the observers are told.
struct CharacterRecorder : TextStorageObserver {
    std::vector<TextStorageEditedRange> characters;
    std::vector<TextStorageEditedRange> ranges;
    void textStorageEdited(TextStorage& storage, int, Range, qsizetype, Range) override
    {
        characters = storage.editedCharacterRanges();
        ranges = storage.editedRanges();
    }
};

// The changes of the characters a pass made, from where each character of the text after it
// stood before (-1 for a new one): between two characters that stood side by side before and
// still do, nothing changed; every other stretch between two that stayed is one change.
std::vector<TextStorageEditedRange> changesOfOrigins(const QList<qsizetype>& origin, qsizetype lengthBefore)
{
    std::vector<TextStorageEditedRange> changes;
    qsizetype at = -1;      // the last character that stayed, in the text after
    qsizetype stood = -1;   // where it stood before
    for (qsizetype position = 0; position <= origin.size(); ++position) {
        const qsizetype was = position < origin.size() ? origin[position] : lengthBefore;
        if (was < 0)
            continue;
        if (position != at + 1 || was != stood + 1)
            changes.push_back({Range(at + 1, position - at - 1), (position - at - 1) - (was - stood - 1)});
        at = position;
        stood = was;
    }
    return changes;
}
} // namespace

// A pass's changes of the characters, however many and in whatever order they came, with
// attributes set among and over them: exactly the stretches whose characters changed, where
// editedRanges() joins apart (an edit far back among many, attributes over the whole pass).
TEST(TextStorage, TellsEachChangeOfCharactersInAPassExactly)
{
    enum class Order { Forwards, Backwards, Random };
    QRandomGenerator random(29);
    for (int pass = 0; pass < 300; ++pass) {
        SCOPED_TRACE(pass);
        const Order order = Order(pass % 3);
        const bool attributes = pass % 2 == 1;
        const int edits = 1 + random.bounded(pass % 5 == 0 ? 300 : 40);
        QString before;
        for (int i = 0; i < 12 * edits; ++i)
            before += QChar(u'a' + random.bounded(26));
        TextStorage storage(before);
        CharacterRecorder told;
        storage.addObserver(&told);
        QList<qsizetype> origin(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            origin[i] = i;
        storage.beginEditing();
        for (int i = 0; i < edits; ++i) {
            // Forwards and backwards a line's width apart, as indenting lines or their undo do.
            qsizetype location = random.bounded(int(storage.length() + 1));
            if (order == Order::Forwards)
                location = std::min<qsizetype>(storage.length(), 13 * i);
            else if (order == Order::Backwards)
                location = 12 * (edits - 1 - i);
            const qsizetype removed = std::min<qsizetype>(random.bounded(3), storage.length() - location);
            const QString inserted(random.bounded(3), u'#');
            storage.replaceCharacters(Range(location, removed), inserted);
            origin.remove(location, removed);
            origin.insert(location, inserted.size(), -1);
            if (attributes && random.bounded(8) == 0) {
                const qsizetype from = random.bounded(int(storage.length() + 1));
                storage.addAttribute(TextAttribute::Ligature, 1, Range(from, random.bounded(int(storage.length() - from + 1))));
            }
        }
        // As the Markdown processor does at the end of a pass that grew the text.
        if (attributes)
            storage.addAttribute(TextAttribute::Ligature, 2, storage.editedRange());
        storage.endEditing();
        std::vector<TextStorageEditedRange> exact;
        for (const TextStorageEditedRange& change : told.characters)
            if (change.range.length > 0 || change.changeInLength != 0)
                exact.push_back(change);
        ASSERT_EQ(exact, changesOfOrigins(origin, before.size()));
        // What the layout reads is told as ever.
        if (!attributes && order == Order::Forwards)
            EXPECT_EQ(told.characters, told.ranges);
    }
}

namespace {

// Where the observers of a pass were told the characters before it went: the position of the
// text before, carried by the pass's comparison of whole texts, or -1 when it had none.
struct WholeTextRecorder : TextStorageObserver {
    qsizetype position = 0;
    qsizetype carried = -1;
    void textStorageEdited(TextStorage& storage, int, Range, qsizetype, Range) override
    {
        const TextChangeMap* changes = storage.wholeTextChanges();
        carried = changes ? changes->position(position) : -1;
    }
};

} // namespace

TEST(TextStorage, APassThatPutsAWholeTextInPlaceTellsWhereTheCharactersBeforeItWent)
{
    // The caret of the text before stands before "mine"; an offered comparison of other texts,
    // as long as the two, shows whether it was taken.
    const QString ours = QStringLiteral("one line\nmine\n");
    const QString theirs = QStringLiteral("their line\none line\nmine\n");
    const auto wrong = std::make_shared<const TextChangeMap>(QString(ours.size(), u'x'), QString(theirs.size(), u'y'));
    enum class Offer { None, AsItStands, BeforeAnEdit };
    struct Case {
        const char* name;
        Offer offer;
        bool whole;  // the text set whole, or changed in place
        qsizetype carried;
    };
    const Case cases[] = {
        {"the text set whole, compared when asked", Offer::None, true, theirs.indexOf(QStringLiteral("mine"))},
        {"the text set whole with a comparison offered for it", Offer::AsItStands, true, theirs.size()},
        {"a comparison offered before an edit is not taken", Offer::BeforeAnEdit, true,
         theirs.indexOf(QStringLiteral("mine"))},
        {"a change in place", Offer::None, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextStorage storage(ours);
        WholeTextRecorder told;
        storage.addObserver(&told);
        if (c.offer != Offer::None)
            storage.offerWholeTextChanges(wrong);
        if (c.offer == Offer::BeforeAnEdit) {
            storage.replaceCharacters(Range(0, 1), QStringLiteral("0"));
            storage.replaceCharacters(Range(0, 1), QStringLiteral("o"));
        }
        told.position = ours.indexOf(QStringLiteral("mine"));
        storage.beginEditing();
        if (c.whole) {
            // As a reading does it: emptied, then filled.
            storage.setAttributedString(AttributedString());
            storage.setAttributedString(AttributedString(theirs), nullptr);
        } else {
            storage.replaceCharacters(Range(0, 0), QStringLiteral("their line\n"));
        }
        storage.endEditing();
        EXPECT_EQ(told.carried, c.carried);
        EXPECT_EQ(storage.string(), theirs);
        // Told once: the next pass has none of it.
        storage.replaceCharacters(Range(0, 0), QStringLiteral("x"));
        EXPECT_EQ(told.carried, -1);
        storage.removeObserver(&told);
    }
}

TEST(TextStorage, AWholeLineOfMillionsOfCharactersPutInPlaceTellsWhereItsCharactersWent)
{
    // One line of 4.3 M characters, replaced by another program's version with a word changed in
    // its middle, as a reading puts it in place: the positions before and after the word are
    // carried to the same characters.
    QString ours;
    ours.reserve(4400000);
    for (int i = 0; ours.size() < 4300000; ++i)
        ours += QStringLiteral("word%1 ").arg(i % 1000);
    const qsizetype word = ours.indexOf(u' ', ours.size() / 2) + 1;
    const qsizetype wordEnd = ours.indexOf(u' ', word);
    const QString theirs = QString(ours).replace(word, wordEnd - word, QStringLiteral("changed"));
    const qsizetype shift = theirs.size() - ours.size();
    const struct {
        qsizetype position;
        qsizetype carried;
    } cases[] = {{word - 1, word - 1}, {word, word}, {wordEnd + 1, wordEnd + 1 + shift}, {ours.size(), theirs.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        TextStorage storage(ours);
        WholeTextRecorder told;
        told.position = c.position;
        storage.addObserver(&told);
        storage.beginEditing();
        storage.setAttributedString(AttributedString());
        storage.setAttributedString(AttributedString(theirs), nullptr);
        storage.endEditing();
        EXPECT_EQ(told.carried, c.carried);
        storage.removeObserver(&told);
    }
}

TEST(TextStorage, KeepsWindowsLineEndingsByteForByteThroughAnEdit)
{
    const QByteArray file = "# Title\r\n\r\nFirst line\r\nSecond line\r\nLast\r\n";
    TextStorage storage(QString::fromUtf8(file));
    const qsizetype middle = storage.string().indexOf(QStringLiteral("Second"));
    storage.replaceCharacters(Range(middle, 6), QStringLiteral("Other"));
    storage.replaceCharacters(Range(middle, 0), QStringLiteral("An "));
    EXPECT_EQ(storage.string().toUtf8(), QByteArray("# Title\r\n\r\nFirst line\r\nAn Other line\r\nLast\r\n"));
    // Lone carriage returns and line feeds stay what they are too.
    TextStorage mixed(QStringLiteral("a\rb\nc\r\nd"));
    mixed.replaceCharacters(Range(2, 1), QStringLiteral("B"));
    EXPECT_EQ(mixed.string(), QStringLiteral("a\rB\nc\r\nd"));
}

TEST(TextStorage, NewCharactersTakeTheAttributesAroundThem)
{
    TextStorage storage(QStringLiteral("ab"));
    storage.addAttribute(TextAttribute::Ligature, 1, Range(0, 1));
    storage.addAttribute(TextAttribute::Ligature, 2, Range(1, 1));
    storage.replaceCharacters(Range(1, 0), QStringLiteral("x"));  // after 'a'
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Ligature, 1), QVariant(1));
    storage.replaceCharacters(Range(0, 0), QStringLiteral("y"));  // at the start: the first character's
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Ligature, 0), QVariant(1));
    storage.replaceCharacters(Range(3, 1), QStringLiteral("zz"));  // replacing 'b'
    EXPECT_EQ(storage.attributeAtIndex(TextAttribute::Ligature, 4), QVariant(2));
    storage.setText(AttributedString(QStringLiteral("fresh")));
    EXPECT_EQ(storage.string(), QStringLiteral("fresh"));
    EXPECT_TRUE(storage.attributesAtIndex(0).isEmpty());
}
