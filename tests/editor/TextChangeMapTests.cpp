// Where a caret or a selection goes when a text is replaced by another version of it: it stays
// on its characters, whatever changed before it, after it or around it.

#include "editor/text/TextChangeMap.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

using platform::Range;

namespace {

// A text with the selection marked in it: "[" and "]" around selected characters, or "|" for
// the caret.
struct Marked {
    QString text;
    Range selection;
};

Marked marked(const QString& withMarks)
{
    Marked result;
    qsizetype start = -1;
    qsizetype end = -1;
    for (const QChar c : withMarks) {
        if (c == u'[' || c == u'|')
            start = result.text.size();
        if (c == u']' || c == u'|')
            end = result.text.size();
        if (c != u'[' && c != u']' && c != u'|')
            result.text += c;
    }
    result.selection = Range(start, end - start);
    return result;
}

QString withMarks(const QString& text, Range selection)
{
    QString shown = text;
    if (selection.length == 0)
        return shown.insert(selection.location, u'|');
    shown.insert(selection.end(), u']');
    return shown.insert(selection.location, u'[');
}

QString visible(QString text)
{
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

QString repeated(const QString& text, int times)
{
    QString all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

} // namespace

TEST(TextChangeMap, TheSelectionStaysOnItsCharacters)
{
    const QString story = QStringLiteral("the cat sat on the mat\nand the dog ate the bone\n");
    const QString shouted = QStringLiteral("THE cat sat on THE mat\nand THE dog ate THE bone\n");
    const QString e = QStringLiteral("e\u0301");      // e and a combining acute accent
    const QString face = QStringLiteral("\U0001F600");  // a surrogate pair
    const QString otherFace = QStringLiteral("\U0001F601");
    struct Case {
        const char* name;
        QString before;  // with the selection marked
        QString after;   // where it should stand in the new text
    };
    const Case cases[] = {
        {"a line changed above", QStringLiteral("one\ntwo\nth[re]e\n"), QStringLiteral("ONE, or 1\ntwo\nth[re]e\n")},
        {"a line changed below", QStringLiteral("one\nt[wo]\nthree\n"), QStringLiteral("one\nt[wo]\nthree and more\n")},
        {"words changed on both sides", QStringLiteral("the cat\nand the dog\nsaw the bi|rd\nthe end\n"),
         QStringLiteral("THE cat\nand THE dog\nsaw THE bi|rd\nTHE end\n")},
        {"a substitution all through lines that repeat", repeated(story, 3) + QStringLiteral("the l|ast\n") + repeated(story, 3),
         repeated(shouted, 3) + QStringLiteral("THE l|ast\n") + repeated(shouted, 3)},
        {"a substitution all through, a line gone above and one added below",
         repeated(story, 2) + QStringLiteral("gone\n") + story + QStringLiteral("my w[or]ds\n") + repeated(story, 3),
         repeated(shouted, 2) + shouted + QStringLiteral("my w[or]ds\n") + repeated(shouted, 2) + QStringLiteral("new\n") + shouted},
        {"the selected words replaced by others", QStringLiteral("Our [words]"), QStringLiteral("Our WORDS|")},
        {"the selected words replaced, keeping a letter", QStringLiteral("a [big red] dog"), QStringLiteral("a [big blue] dog")},
        {"a caret inside a replaced word", QStringLiteral("one two\nfour fi|ve six\n"), QStringLiteral("ONE two\nfour FIVE| six\n")},
        {"everything replaced", QStringLiteral("Our [words]"), QStringLiteral("Their important text, longer|")},
        {"a caret right after a changed word", QStringLiteral("the| end"), QStringLiteral("THE| end")},
        {"a caret right before a changed word", QStringLiteral("see |the end"), QStringLiteral("see |THE end")},
        {"line endings LF to CR LF, caret mid-line", QStringLiteral("a\nb|c\nd\n"), QStringLiteral("a\r\nb|c\r\nd\r\n")},
        {"line endings LF to CR LF, caret at a line's end", QStringLiteral("ab|\ncd\n"), QStringLiteral("ab|\r\ncd\r\n")},
        {"line endings LF to CR LF, caret at a line's start", QStringLiteral("ab\n|cd\n"), QStringLiteral("ab\r\n|cd\r\n")},
        {"line endings LF to CR LF, a line selected", QStringLiteral("ab\n[cd\n]ef\n"), QStringLiteral("ab\r\n[cd\r\n]ef\r\n")},
        {"line endings CR LF to LF", QStringLiteral("ab\r\n[cd]\r\nef"), QStringLiteral("ab\n[cd]\nef")},
        {"line endings and a word changed on one line", QStringLiteral("ab|\ncd\n"), QStringLiteral("AB|\r\ncd\r\n")},
        {"a line inserted at the selection's start", QStringLiteral("A\n[B]\n"), QStringLiteral("A\nX\n[B]\n")},
        {"a line inserted at the selection's start, repeating it", QStringLiteral("the cat\n[the cat sat]\n"),
         QStringLiteral("the cat\nthe dog\n[the cat sat]\n")},
        {"text inserted at the selection's end", QStringLiteral("x[ab]cd"), QStringLiteral("x[ab]ZZcd")},
        {"text inserted at the caret", QStringLiteral("ab|cd"), QStringLiteral("abXY|cd")},
        {"the selected word deleted", QStringLiteral("keep [this] and that"), QStringLiteral("keep | and that")},
        {"the selected line deleted", QStringLiteral("one\nt[wo]\nthree\n"), QStringLiteral("one\n|three\n")},
        {"lines around the selection deleted", QStringLiteral("one\nt[w]o\nthree\n"), QStringLiteral("t[w]o\n")},
        {"a combining mark added after the caret", QStringLiteral("cafe|"), QStringLiteral("caf") + e + QStringLiteral("|")},
        {"a combining mark added to a selection's last letter", QStringLiteral("[cafe] ok"),
         QStringLiteral("[caf") + e + QStringLiteral("] ok")},
        {"a combining mark taken away", QStringLiteral("caf") + e + QStringLiteral("|!"), QStringLiteral("cafe|!")},
        {"half of a surrogate pair changed, caret after it", QStringLiteral("a") + face + QStringLiteral("|b"),
         QStringLiteral("a") + otherFace + QStringLiteral("|b")},
        {"half of a surrogate pair changed, caret before it", QStringLiteral("a|") + face + QStringLiteral("b"),
         QStringLiteral("a|") + otherFace + QStringLiteral("b")},
        {"a character outside the basic plane added before one", QStringLiteral("x|") + face,
         QStringLiteral("x|") + otherFace + face},
        {"an empty text filled", QStringLiteral("|"), QStringLiteral("abc|")},
        {"a text emptied", QStringLiteral("ab[c]"), QStringLiteral("|")},
        {"nothing changed", QStringLiteral("a[b]c"), QStringLiteral("a[b]c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Marked before = marked(c.before);
        const Marked after = marked(c.after);
        const TextChangeMap map(before.text, after.text);
        EXPECT_EQ(map.lengthBefore(), before.text.size());
        EXPECT_EQ(map.lengthAfter(), after.text.size());
        const Range selection = map.selection(before.selection);
        EXPECT_EQ(visible(withMarks(after.text, selection)).toStdString(), visible(c.after).toStdString())
            << "from " << visible(c.before).toStdString();
    }
}

TEST(TextChangeMap, PiecesAreWhatChangedAndNeverCutACharacter)
{
    struct Case {
        const char* name;
        QString before;
        QString after;
        std::vector<TextChangeMap::Piece> pieces;
    };
    const Case cases[] = {
        {"two words on two lines", QStringLiteral("the a\nx\nthe b\n"), QStringLiteral("THE a\nx\nTHE b\n"),
         {{0, 3, 0, 3}, {8, 11, 8, 11}}},
        {"a line ending alone", QStringLiteral("a\nb"), QStringLiteral("a\r\nb"), {{1, 2, 1, 3}}},
        {"a CR added before an LF", QStringLiteral("ab\n"), QStringLiteral("ac\r\n"), {{1, 2, 1, 2}, {2, 3, 2, 4}}},
        {"a mark added", QStringLiteral("ae"), QStringLiteral("ae\u0301"), {{1, 2, 1, 3}}},
        {"a surrogate pair's second half", QStringLiteral("\U0001F600"), QStringLiteral("\U0001F601"), {{0, 2, 0, 2}}},
        {"empty to something", QString(), QStringLiteral("abc"), {{0, 0, 0, 3}}},
        {"something to empty", QStringLiteral("abc"), QString(), {{0, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextChangeMap map(c.before, c.after);
        EXPECT_EQ(map.pieces(), c.pieces);
    }
}

TEST(TextChangeMap, ChangesFarFromTheCaretLeaveItOnItsWord)
{
    // Long texts of random words, changed at random places well away from the caret (words
    // replaced, lines added and removed); the caret stays inside the same word.
    QRandomGenerator random(23);
    auto word = [&random] {
        QString w;
        const int length = 2 + random.bounded(8);
        for (int i = 0; i < length; ++i)
            w += QChar(u'a' + random.bounded(26));
        return w;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QStringList lines;
        const int lineCount = 50 + random.bounded(400);
        for (int i = 0; i < lineCount; ++i) {
            QStringList words;
            const int count = random.bounded(12);
            for (int k = 0; k < count; ++k)
                words << word();
            lines << words.join(u' ');
        }
        // The caret's line is marked so it can be found again; nothing touches it or its
        // neighbours.
        const int caretLine = lineCount / 2;
        lines[caretLine] = QStringLiteral("before CARETWORD after");
        const QString before = lines.join(u'\n');
        const qsizetype caret = before.indexOf(QStringLiteral("CARET")) + 5;
        for (int edit = 0; edit < 30; ++edit) {
            int at = random.bounded(lines.size());
            if (std::abs(at - lines.indexOf(QStringLiteral("before CARETWORD after"))) < 2)
                continue;
            switch (random.bounded(3)) {
            case 0: {
                QStringList words = lines[at].split(u' ', Qt::SkipEmptyParts);
                if (!words.isEmpty())
                    words[random.bounded(words.size())] = word();
                lines[at] = words.join(u' ');
                break;
            }
            case 1:
                lines.insert(at, word() + u' ' + word());
                break;
            default:
                lines.removeAt(at);
                break;
            }
        }
        if (random.bounded(2))
            for (QString& line : lines)
                line.append(u'\r');
        const QString after = lines.join(u'\n');
        const TextChangeMap map(before, after);
        EXPECT_EQ(map.position(caret), after.indexOf(QStringLiteral("CARET")) + 5);
        EXPECT_EQ(map.selection(Range(caret - 5, 9)), Range(after.indexOf(QStringLiteral("CARETWORD")), 9));
    }
}

TEST(TextChangeMap, ATextWhereEveryLineChangedMapsEachLineToItsPair)
{
    // Every line changed and no line found once: the lines are taken a pair at a time, so the
    // caret stays on its line however many lines there are.
    QString before;
    QString after;
    QString quoted;
    for (int i = 0; i < 100000; ++i) {
        before += QStringLiteral("line of the text %1\n").arg(i % 7);
        after += QStringLiteral("LINE of THE text %1\n").arg(i % 7);
        quoted += QStringLiteral("> line of the text %1\n").arg(i % 7);
    }
    const qsizetype line = before.size() / 2 / 19 * 19;  // a line's start in both (every line is 19 long)
    const TextChangeMap map(before, after);
    EXPECT_EQ(map.position(line + 8), line + 8);      // after "line of ": between two changed words
    EXPECT_EQ(map.position(line + 14), line + 14);    // inside "text"
    EXPECT_EQ(map.position(line + 2), line + 4);      // inside "line": after "LINE"

    // Every line quoted and one more line at the end: the lines still alike are paired.
    const TextChangeMap quoting(before, quoted + QStringLiteral("> the end\n"));
    EXPECT_EQ(quoting.position(line + 14), line / 19 * 21 + 16);
    EXPECT_EQ(quoting.selection(Range(line, 4)), Range(line / 19 * 21 + 2, 4));
}
