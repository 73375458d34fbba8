// Where a caret or a selection goes when a text is replaced by another version of it: it stays
// on its characters, whatever changed before it, after it or around it.

#include "editor/text/TextChangeMap.h"

#include "editor/text/TextChangeAlignment.h"
#include "editor/text/TextChangeSearch.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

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
        {"the selected words in capitals", QStringLiteral("Our [words]"), QStringLiteral("Our [WORDS]")},
        {"the selected words replaced, keeping a letter", QStringLiteral("a [big red] dog"), QStringLiteral("a [big blue] dog")},
        {"a caret inside a word in capitals", QStringLiteral("one two\nfour fi|ve six\n"), QStringLiteral("ONE two\nfour FI|VE six\n")},
        {"a caret inside a replaced word", QStringLiteral("one two\nfour fi|ve six\n"), QStringLiteral("ONE two\nfour FIFTY| six\n")},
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
         QStringLiteral("x") + otherFace + QStringLiteral("|") + face},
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
        {"two words in capitals on two lines", QStringLiteral("the a\nx\nthe b\n"), QStringLiteral("THE a\nx\nTHE b\n"),
         {{0, 3, 0, 3, true}, {8, 11, 8, 11, true}}},
        {"two words replaced on two lines", QStringLiteral("the a\nx\nthe b\n"), QStringLiteral("ZE a\nx\nZE b\n"),
         {{0, 3, 0, 2}, {8, 11, 7, 9}}},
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
    EXPECT_EQ(map.position(line + 2), line + 2);      // inside "line": in capitals, at its column

    // Every line quoted and one more line at the end: the lines still alike are paired.
    const TextChangeMap quoting(before, quoted + QStringLiteral("> the end\n"));
    EXPECT_EQ(quoting.position(line + 14), line / 19 * 21 + 16);
    EXPECT_EQ(quoting.selection(Range(line, 4)), Range(line / 19 * 21 + 2, 4));
}

namespace {

// A paragraph's words wrapped at a width, as an editor that wraps hard lines writes them; a mark
// stays on the word it touches.
QString wrapped(const QString& paragraph, int width)
{
    QString text;
    QString line;
    auto shown = [](const QString& s) { return s.size() - s.count(u'|'); };
    for (const QString& word : paragraph.split(u' ')) {
        if (!line.isEmpty() && shown(line) + 1 + shown(word) > width) {
            text += line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return text + line + u'\n';
}

// Flags: two regional indicators each, the letters of the country's code.
QString flag(char first, char second)
{
    const std::array<char32_t, 2> indicators{char32_t(0x1F1E6 + (first - 'A')), char32_t(0x1F1E6 + (second - 'A'))};
    return QString::fromUcs4(indicators.data(), 2);
}

QString flags(int count, int replaced, int caretAfter)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += i == replaced ? flag('Z', 'Z') : flag(char('A' + i % 26), char('A' + (i * 7 + 3) % 26));
        if (i == caretAfter)
            text += u'|';
    }
    return text;
}

} // namespace

TEST(TextChangeMap, TheCaretFollowsItsCharactersThroughAnotherProgramsChange)
{
    const QString lines = QStringLiteral("the a the b\nthe c the d|d the e\nthe f the g\n");
    const QString shoutedLines = QStringLiteral("THE a THE b\nTHE c THE d|d THE e\nTHE f THE g\n");
    const QString crlf = QString(lines).replace(u'\n', QStringLiteral("\r\n"));
    const QString shoutedCrlf = QString(shoutedLines).replace(u'\n', QStringLiteral("\r\n"));
    const QString paragraph = QStringLiteral(
        "Markdown is a text to HTML conversion tool for web writers. It allows you to write using an easy to "
        "read, easy to write plain text format, then convert it to structurally valid XHTML or HTML. Its syntax "
        "is comprised entirely of punctuation characters, which have been carefully chosen so as to look like "
        "what they mean, and the formatting types| itself should be as readable as possible.");
    const QString virama = QStringLiteral("\u0915\u094D");
    const QString man = QStringLiteral("\U0001F468");
    const QString face = QStringLiteral("\U0001F600");
    const QString woman = QStringLiteral("\U0001F469");
    const QString joiner = QStringLiteral("\u200D");
    struct Case {
        const char* name;
        QString before;  // the caret marked with "|", or a selection with "[" and "]"
        QString after;   // where it should stand
    };
    const Case cases[] = {
        {"a word replaced all through, a line removed above", lines,
         shoutedLines.sliced(shoutedLines.indexOf(u'\n') + 1)},
        {"a word replaced all through, a line added below", lines, shoutedLines + QStringLiteral("and one more\n")},
        {"a word replaced all through, a line removed above and one added below", lines,
         shoutedLines.sliced(shoutedLines.indexOf(u'\n') + 1) + QStringLiteral("and one more\n")},
        {"a word replaced all through by a longer one, a line removed above",
         QStringLiteral("a line\nx the ab the cd the e|f the gh the ij\n"),
         QStringLiteral("x THE XX ab THE XX cd THE XX e|f THE XX gh THE XX ij\n")},
        {"a word replaced all through by a shorter one, a line added above", lines,
         QStringLiteral("new\n") + QString(lines).replace(QStringLiteral("the "), QStringLiteral("t "))},
        {"CR LF: a word replaced all through, a line removed above", crlf,
         shoutedCrlf.sliced(shoutedCrlf.indexOf(u'\n') + 1)},
        {"CR LF: a word replaced all through, a line added below", crlf, shoutedCrlf + QStringLiteral("and one more\r\n")},
        {"LF made CR LF as a word is replaced all through", lines, shoutedCrlf},
        {"a caret at a line's end as a line is added below it", QStringLiteral("the a|\nthe b\n"),
         QStringLiteral("THE a|\nnew\nTHE b\n")},
        {"a caret at a line's start as a line is added above it", QStringLiteral("the a\n|the b\n"),
         QStringLiteral("THE a\nnew\n|THE b\n")},
        {"a paragraph wrapped anew, wider", wrapped(paragraph, 60), wrapped(paragraph, 66)},
        {"a paragraph wrapped anew, narrower", wrapped(paragraph, 66), wrapped(paragraph, 40)},
        {"a paragraph wrapped anew, wider, the caret after a word that moved up a line",
         QStringLiteral("a new width, and each word must stay\nitself| wherever the lines now break. The\n"),
         QStringLiteral("a new width, and each word must stay itself|\nwherever the lines now break. The\n")},
        {"an emoji after a virama removed, caret after the next one",
         QStringLiteral("a") + virama + man + face + QStringLiteral("|b"), QStringLiteral("a") + virama + face + QStringLiteral("|b")},
        {"an emoji after a virama removed, caret before the next one",
         QStringLiteral("a") + virama + man + QStringLiteral("|") + face + QStringLiteral("b"),
         QStringLiteral("a") + virama + QStringLiteral("|") + face + QStringLiteral("b")},
        {"forty flags, one replaced, the caret further on", flags(40, -1, 29), flags(40, 20, 29)},
        {"forty flags, one replaced, the caret right after it", flags(40, -1, 20), flags(40, 20, 20)},
        {"forty flags, one replaced, the caret right before it", flags(40, -1, 19), flags(40, 20, 19)},
        {"a joiner and a person added to an emoji, caret after it", QStringLiteral("ab") + man + QStringLiteral("|c"),
         QStringLiteral("ab") + man + joiner + woman + QStringLiteral("|c")},
        {"a joiner and a person added to an emoji, selection ending at it", QStringLiteral("[ab") + man + QStringLiteral("]c"),
         QStringLiteral("[ab") + man + joiner + woman + QStringLiteral("]c")},
        {"the person after a joiner replaced", QStringLiteral("x") + man + joiner + woman + QStringLiteral("|y"),
         QStringLiteral("x") + man + joiner + face + QStringLiteral("|y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Marked before = marked(c.before);
        const Marked after = marked(c.after);
        const TextChangeMap map(before.text, after.text);
        EXPECT_EQ(visible(withMarks(after.text, map.selection(before.selection))).toStdString(),
                  visible(c.after).toStdString());
    }
}

namespace {

// The length of a longest common subsequence of two short texts, the slow way.
qsizetype longestCommonSubsequence(const QString& a, const QString& b)
{
    std::vector<qsizetype> row(size_t(b.size() + 1), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = 0;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(row[size_t(j)], row[size_t(j - 1)]);
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

} // namespace

TEST(TextChangeMap, ItKeepsAsManyCharactersAsTheTextsShareAndFoldsNothingIn)
{
    // Short texts of few letters, so that they share much in many ways. Without spaces or line
    // ends a text is one word, compared character by character: the pieces leave exactly the
    // characters of a longest common subsequence. With them, the words that stay are found
    // first; either way the stretches between pieces are the same in both texts, and no piece
    // begins or ends with a character both sides have there.
    QRandomGenerator random(71);
    auto text = [&random](const QString& alphabet) {
        QString t;
        for (int length = random.bounded(40); length > 0; --length)
            t += alphabet[random.bounded(alphabet.size())];
        return t;
    };
    for (const QString& alphabet : {QStringLiteral("aabc"), QStringLiteral("aab c\n")}) {
        const bool oneWord = !alphabet.contains(u' ');
        for (int round = 0; round < 3000; ++round) {
            const QString a = text(alphabet);
            QString b = random.bounded(2) ? text(alphabet) : a;
            // Often a few edits of the first.
            for (int edits = random.bounded(4); edits > 0 && !b.isEmpty(); --edits)
                b.replace(random.bounded(b.size()), random.bounded(3), text(alphabet).left(random.bounded(4)));
            const std::string shown = visible(a).toStdString() + " / " + visible(b).toStdString();
            const TextChangeMap map(a, b);
            qsizetype kept = a.size();
            qsizetype oldAt = 0;
            qsizetype newAt = 0;
            for (const TextChangeMap::Piece& piece : map.pieces()) {
                ASSERT_LE(oldAt, piece.oldStart) << shown;
                ASSERT_EQ(a.sliced(oldAt, piece.oldStart - oldAt), b.sliced(newAt, piece.newStart - newAt)) << shown;
                if (piece.oldStart < piece.oldEnd && piece.newStart < piece.newEnd) {
                    EXPECT_NE(a[piece.oldStart], b[piece.newStart]) << shown;
                    EXPECT_NE(a[piece.oldEnd - 1], b[piece.newEnd - 1]) << shown;
                }
                kept -= piece.oldEnd - piece.oldStart;
                oldAt = piece.oldEnd;
                newAt = piece.newEnd;
            }
            ASSERT_EQ(a.sliced(oldAt), b.sliced(newAt)) << shown;
            if (oneWord) {
                EXPECT_EQ(kept, longestCommonSubsequence(a, b)) << shown;
            }
        }
    }
}

TEST(TextChangeMap, AParagraphWrappedAnewKeepsEveryCaretBesideItsWord)
{
    // Paragraphs of words, some of them found again and again, wrapped at one width and written
    // back at another, as an editor that wraps hard lines does: a caret at either end of each word
    // stays at that end of the same word.
    QRandomGenerator random(66);
    const QStringList common{QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("of"), QStringLiteral("and"),
                             QStringLiteral("to"), QStringLiteral("in")};
    struct Wrapped {
        QString text;
        std::vector<qsizetype> starts;
        std::vector<qsizetype> ends;
    };
    auto wrap = [](const QStringList& words, int width) {
        Wrapped w;
        qsizetype lineStart = 0;
        for (const QString& word : words) {
            if (!w.text.isEmpty())
                w.text += w.text.size() - lineStart + 1 + word.size() > width ? QChar(u'\n') : QChar(u' ');
            if (w.text.endsWith(u'\n'))
                lineStart = w.text.size();
            w.starts.push_back(w.text.size());
            w.text += word;
            w.ends.push_back(w.text.size());
        }
        w.text += u'\n';
        return w;
    };
    qsizetype misplaced = 0;
    std::string first;
    for (int round = 0; round < 300; ++round) {
        QStringList words;
        for (int k = 20 + random.bounded(200); k > 0; --k) {
            if (random.bounded(3) == 0) {
                words += common[random.bounded(common.size())];
                continue;
            }
            QString word;
            for (int i = 1 + random.bounded(9); i > 0; --i)
                word += QChar(u'a' + random.bounded(26));
            words += word;
        }
        const Wrapped before = wrap(words, 20 + random.bounded(60));
        const Wrapped after = wrap(words, 20 + random.bounded(60));
        const TextChangeMap map(before.text, after.text);
        for (size_t k = 0; k < before.starts.size(); ++k)
            for (const auto& [from, to] : {std::pair(before.starts[k], after.starts[k]), std::pair(before.ends[k], after.ends[k])})
                if (map.position(from) != to && misplaced++ == 0)
                    first = "round " + std::to_string(round) + ": " + visible(withMarks(after.text, Range(map.position(from), 0))).toStdString();
    }
    EXPECT_EQ(misplaced, 0) << first;
}

TEST(TextChangeMap, ACaretBeforeACharacterTheChangeKeptStaysBeforeIt)
{
    // Documents of words, one word replaced all through (by a word as long, longer or shorter),
    // lines removed and added here and there, with LF or CR LF. A caret before each character the
    // change kept must stand before that same character afterwards.
    QRandomGenerator random(69);
    const QString replacements[] = {QStringLiteral("THE"), QStringLiteral("THEXYZ"), QStringLiteral("T")};
    // A word in another case is the same word: no other word of the document is the replacement
    // in lower case, or the replacement could as well be that word kept.
    auto word = [&random, &replacements](int from, QChar base) {
        for (;;) {
            QString w;
            const int length = 1 + random.bounded(7);
            for (int i = 0; i < length; ++i)
                w += QChar(base.unicode() + random.bounded(from));
            if (std::none_of(std::begin(replacements), std::end(replacements),
                             [&w](const QString& r) { return w.compare(r, Qt::CaseInsensitive) == 0; }))
                return w;
        }
    };
    qsizetype carets = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const QString ending = random.bounded(2) ? QStringLiteral("\n") : QStringLiteral("\r\n");
        const QString& replacement = replacements[random.bounded(3)];
        QString before;
        QString after;
        std::vector<qsizetype> kept;  // for each character of `before`, where it stands in `after`, or -1
        const int lineCount = 20 + random.bounded(300);
        for (int line = 0; line < lineCount; ++line) {
            // Each line has a word of its own besides: a line of nothing but the word replaced,
            // next to one added, could be either.
            QStringList words{word(26, u'a')};
            for (int k = random.bounded(10); k > 0; --k)
                words.insert(random.bounded(words.size() + 1), random.bounded(4) == 0 ? QStringLiteral("the") : word(26, u'a'));
            const QString text = words.join(u' ') + ending;
            if (random.bounded(12) == 0)
                after += word(10, u'0') + u' ' + word(26, u'A') + u'9' + ending;
            if (random.bounded(12) == 0) {
                before += text;
                kept.insert(kept.end(), size_t(text.size()), -1);
                continue;
            }
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (i > 0) {
                    kept.push_back(after.size());
                    before += u' ';
                    after += u' ';
                }
                if (words[i] == QLatin1String("the")) {
                    kept.insert(kept.end(), 3, -1);
                    before += words[i];
                    after += replacement;
                    continue;
                }
                for (const QChar c : words[i]) {
                    kept.push_back(after.size());
                    before += c;
                    after += c;
                }
            }
            for (const QChar c : ending) {
                kept.push_back(after.size());
                before += c;
                after += c;
            }
        }
        const TextChangeMap map(before, after);
        for (qsizetype p = 0; p < before.size(); ++p) {
            // Only between characters: never inside a CR LF.
            if (kept[size_t(p)] < 0 || (p > 0 && before[p - 1] == u'\r'))
                continue;
            ++carets;
            const qsizetype to = map.position(p);
            if (to != kept[size_t(p)]) {
                ADD_FAILURE() << "the caret before character " << p << " went to " << to << " for "
                              << kept[size_t(p)] << "\nbefore: " << visible(before.mid(p - 30, 60)).toStdString()
                              << "\nafter:  " << visible(after.mid(kept[size_t(p)] - 30, 60)).toStdString()
                              << "\nthere:  " << visible(after.mid(to - 30, 60)).toStdString();
                break;
            }
        }
    }
    EXPECT_GT(carets, 100000);
}

namespace {

// Lines another process's hash table of the lines would put in one slot: their hashes, unseeded,
// share their low bits.
QStringList collidingLines(int count, int bits)
{
    QStringList lines;
    const size_t mask = (size_t(1) << bits) - 1;
    for (quint32 i = 0; lines.size() < count; ++i) {
        const QString line = QStringLiteral("line %1 of the text").arg(i);
        const size_t hash = qHash(QStringView(line));
        if (((hash ^ (hash >> 32)) & mask) == 0)
            lines << line;
    }
    return lines;
}

} // namespace

TEST(TextChangeMap, ItsWorkStaysWithinItsBoundWhateverTheTexts)
{
    // The caret's line and column, and the same characters or line it should stand on after.
    const QStringList colliding = collidingLines(2048, 11);
    QStringList ordinary;
    for (int i = 0; i < 2048; ++i)
        ordinary << QStringLiteral("line %1 of the text").arg(i * 7919);
    // The first and the last line changed too, so that every line goes through the comparison
    // of lines.
    auto withOneLineGone = [](QStringList lines) {
        lines.removeAt(lines.size() / 3);
        lines.first() += u'!';
        lines.last() += u'!';
        return lines;
    };
    QString digits;
    QString letters;
    for (int i = 0; i < 20000; ++i) {
        digits += QStringLiteral("%1 %2\n").arg(i * 31 % 1000).arg(i % 97);
        letters += QString(1 + i % 13, QChar(u'a' + i % 26)) + u' ' + QString(1 + i % 5, QChar(u'z' - i % 20)) + u'\n';
    }
    const QString marks(1000 * 1000, QChar(0x0301));
    QString otherMarks = marks;
    otherMarks[500 * 1000] = QChar(0x0302);
    // Combining marks and Hangul jamo, which join into characters of any length, with one in
    // fifty changed; and the lines of a text joined into one.
    QRandomGenerator random(3);
    const char16_t joining[] = {u'a', 0x0301, 0x0302, 0x1100, 0x1161, 0x11A8, 0xAC00};
    QString jamo;
    for (int i = 0; i < 300000; ++i)
        jamo += QChar(joining[random.bounded(int(std::size(joining)))]);
    QString otherJamo = jamo;
    for (qsizetype i = random.bounded(50); i < otherJamo.size(); i += 1 + random.bounded(100))
        otherJamo[i] = QChar(joining[random.bounded(int(std::size(joining)))]);
    const QString joined = QString(letters).replace(u'\n', u' ');

    struct Case {
        const char* name;
        QString before;
        QString after;
        qsizetype caret;
        qsizetype expected;  // where the caret goes, or -1: onto the same line
    };
    const QString collidingText = colliding.join(u'\n') + u'\n';
    const QString ordinaryText = ordinary.join(u'\n') + u'\n';
    const QString collidingAfter = withOneLineGone(colliding).join(u'\n') + u'\n';
    const QString ordinaryAfter = withOneLineGone(ordinary).join(u'\n') + u'\n';
    const qsizetype collidingCaret = collidingText.indexOf(colliding[1500]) + 5;
    const qsizetype ordinaryCaret = ordinaryText.indexOf(ordinary[1500]) + 5;
    const Case cases[] = {
        {"lines that hash alike, ends changed and one gone", collidingText, collidingAfter, collidingCaret,
         collidingAfter.indexOf(colliding[1500]) + 5},
        {"ordinary lines, ends changed and one gone", ordinaryText, ordinaryAfter, ordinaryCaret,
         ordinaryAfter.indexOf(ordinary[1500]) + 5},
        {"texts that share no line nor word", digits, letters, digits.size() / 2 + 1, -1},
        {"a letter with a million marks, one mark changed", QStringLiteral("a") + marks + QStringLiteral("b"),
         QStringLiteral("a") + otherMarks + QStringLiteral("b"), marks.size() + 1, marks.size() + 1},
        {"marks and jamo, one in fifty changed", jamo, otherJamo, jamo.size() / 2, -1},
        {"every line joined into one", letters, joined, letters.indexOf(u'\n', letters.size() / 2) + 1,
         letters.indexOf(u'\n', letters.size() / 2) + 1},
    };
    std::vector<qint64> steps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextChangeMap map(c.before, c.after);
        EXPECT_LE(map.steps(), TextChangeMap::stepBound(c.before.size(), c.after.size()));
        const qsizetype to = map.position(c.caret);
        if (c.expected >= 0) {
            EXPECT_EQ(to, c.expected);
        } else {
            // Its line: as many line ends before it.
            EXPECT_EQ(c.after.left(to).count(u'\n'), c.before.left(c.caret).count(u'\n'));
        }
        steps.push_back(map.steps());
    }
    // Lines made to share a slot in an unseeded table cost what any lines cost.
    EXPECT_LT(steps[0], 2 * steps[1]);
}

TEST(TextChangeMap, ACaretStaysWithTheWordsOfItsOwnLine)
{
    // Another program wraps paragraphs anew, or replaces a word all through as it adds a line
    // sharing that word, above the caret's line or below it.
    struct Case {
        const char* name;
        QString before;  // the caret marked with "|"
        QString after;   // where it should stand
    };
    const Case cases[] = {
        {"two lines joined, the caret after a word that moved up", QStringLiteral("the\nend| the\n"),
         QStringLiteral("the end|\nthe\n")},
        {"two lines joined, a word with an accent", QStringLiteral("caf\u00e9\nw| caf\u00e9\n"),
         QStringLiteral("caf\u00e9 w|\ncaf\u00e9\n")},
        {"a line broken, the caret before a word that moved down", QStringLiteral("the end |the\n"),
         QStringLiteral("the end\n|the\n")},
        {"a list item, a line added above", QStringLiteral("# Notes\n- to| the end\n"),
         QStringLiteral("# Notes\n- read the manual\n- to| THE end\n")},
        {"a list item, a line added below", QStringLiteral("# Notes\n- to| the end\n"),
         QStringLiteral("# Notes\n- to| THE end\n- read the manual\n")},
        {"between two lines, one added above", QStringLiteral("one\nab| the cd\nend\n"),
         QStringLiteral("one\nnew the line\nab| THE cd\nend\n")},
        {"between two lines, one added below", QStringLiteral("one\nab| the cd\nend\n"),
         QStringLiteral("one\nab| THE cd\nnew the line\nend\n")},
        {"a longer word on a line added above", QStringLiteral("x\nis| the key\ny\n"),
         QStringLiteral("x\nwhere is the keyboard\nis| THE key\ny\n")},
        {"a longer word on a line added below", QStringLiteral("x\nis| the key\ny\n"),
         QStringLiteral("x\nis| THE key\nwhere is the keyboard\ny\n")},
        {"a list item, a line removed above", QStringLiteral("# Notes\n- read the manual\n- to| the end\n"),
         QStringLiteral("# Notes\n- to| THE end\n")},
        {"a list item, a line removed below", QStringLiteral("# Notes\n- to| the end\n- read the manual\n"),
         QStringLiteral("# Notes\n- to| THE end\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Marked before = marked(c.before);
        const Marked after = marked(c.after);
        const TextChangeMap map(before.text, after.text);
        EXPECT_EQ(visible(withMarks(after.text, map.selection(before.selection))).toStdString(),
                  visible(c.after).toStdString());
    }
}

namespace {

// A text with carets marked "|" in it, any number of them: the text and where each stands.
std::pair<QString, std::vector<qsizetype>> withCarets(const QString& marked)
{
    std::pair<QString, std::vector<qsizetype>> result;
    for (const QChar c : marked) {
        if (c == u'|')
            result.second.push_back(result.first.size());
        else
            result.first += c;
    }
    return result;
}

// A document of paragraphs of common words separated by blank lines, each ending "… the
// section", a caret at every paragraph's end: the text as it is and as another program wrote it
// with `the` replaced all through, and the blank line before the last paragraph but one removed.
std::pair<QString, QString> substitutedDocument(QRandomGenerator& random, const QString& replacement)
{
    const QStringList words{QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("of"), QStringLiteral("and"),
                            QStringLiteral("to"), QStringLiteral("in"), QStringLiteral("that"), QStringLiteral("is"),
                            QStringLiteral("document"), QStringLiteral("writer"), QStringLiteral("words"),
                            QStringLiteral("line"), QStringLiteral("text"), QStringLiteral("program"), QStringLiteral("file"),
                            QStringLiteral("change"), QStringLiteral("caret"), QStringLiteral("section"),
                            QStringLiteral("paragraph"), QStringLiteral("version")};
    QString before;
    QString after;
    const int paragraphs = 55;
    for (int p = 0; p < paragraphs; ++p) {
        QStringList paragraph;
        for (int k = 25 + random.bounded(25); k > 0; --k)
            paragraph << words[random.bounded(words.size())];
        paragraph << QStringLiteral("the") << QStringLiteral("section|");
        QString text;
        int column = 0;
        for (const QString& word : paragraph) {
            if (column > 0 && column + 1 + word.size() > 72) {
                text += u'\n';
                column = 0;
            } else if (column > 0) {
                text += u' ';
                ++column;
            }
            text += word;
            column += word.size();
        }
        text += u'\n';
        const QString separator = p + 1 < paragraphs ? QStringLiteral("\n") : QString();
        before += text + separator;
        QString theirs = text;
        theirs.replace(QRegularExpression(QStringLiteral("\\bthe\\b")), replacement);
        after += theirs + (p == paragraphs - 3 ? QString() : separator);
    }
    return {before, after};
}

} // namespace

TEST(TextChangeMap, ACaretFollowsItsWordsWhereLinesOnceDecided)
{
    // Each case with its carets marked "|" (or a selection "[…]") where they stood and where they
    // belong; a block repeated keeps every one of its carets.
    struct Case {
        const char* name;
        QString before;
        QString after;
        int times;
    };
    const Case cases[] = {
        {"a re-wrap, a line equal on both sides", QStringLiteral("end\none two three\nfour |five end six\nseven\n"),
         QStringLiteral("end one\ntwo three\nfour |five\nend\nsix seven\n"), 1},
        {"lines that repeat, words swapped", QStringLiteral("- file x\nab cd |ef gh\n- file x\n- file x\nij kl\nend\n"),
         QStringLiteral("- x file\ncd ab |ef gh\n- file x\nfile x -\nkl ij\nend\n"), 1},
        {"a longer word on a line added above, 60 times", QStringLiteral("x\nis| the key\ny\n"),
         QStringLiteral("x\nwhere is the keyboard\nis| THE key\ny\n"), 60},
        {"a longer word on a line added above, 1,000 times", QStringLiteral("x\nis| the key\ny\n"),
         QStringLiteral("x\nwhere is the keyboard\nis| THE key\ny\n"), 1000},
        {"inside a word whose case alone changed", QStringLiteral("one T|HE two"), QStringLiteral("one t|he two"), 1},
        {"inside a word put in capitals", QStringLiteral("and aft|er"), QStringLiteral("AND AFT|ER"), 1},
        {"a word removed before the caret", QStringLiteral("One two| three"), QStringLiteral("One| three"), 1},
        {"a word removed after the caret", QStringLiteral("One |two three"), QStringLiteral("One| three"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [before, carets] = withCarets(repeated(c.before, c.times));
        const auto [after, expected] = withCarets(repeated(c.after, c.times));
        const TextChangeMap map(before, after);
        std::vector<qsizetype> mapped;
        for (const qsizetype caret : carets)
            mapped.push_back(map.position(caret));
        EXPECT_EQ(mapped, expected);
    }
    // A word whose case alone changed keeps its selection.
    const Marked selected = marked(QStringLiteral("[THE] cat"));
    EXPECT_EQ(TextChangeMap(selected.text, QStringLiteral("the cat")).selection(selected.selection), Range(0, 3));
    // The caret right after a removed word stands before the blank that followed it, so that what
    // is typed there goes on after the word before it: ` X1` gives `One X1 three`.
    const qsizetype at = TextChangeMap(QStringLiteral("One two three"), QStringLiteral("One three")).position(7);
    EXPECT_EQ(QStringLiteral("One three").insert(at, QStringLiteral(" X1")), QStringLiteral("One X1 three"));

    // A document of some 11 KB with a word replaced all through (by another case of it, or by
    // another word found elsewhere too) and a blank line removed near its end: the caret at the
    // end of each paragraph stays there.
    QRandomGenerator random(3);
    for (const QString& replacement : {QStringLiteral("THE"), QStringLiteral("a")}) {
        SCOPED_TRACE(replacement.toStdString());
        const auto [marked, theirs] = substitutedDocument(random, replacement);
        const auto [before, carets] = withCarets(marked);
        const auto [after, expected] = withCarets(theirs);
        ASSERT_GT(before.size(), 10000);
        const TextChangeMap map(before, after);
        std::vector<qsizetype> mapped;
        for (const qsizetype caret : carets)
            mapped.push_back(map.position(caret));
        EXPECT_EQ(mapped, expected);
    }
}

TEST(TextChangeMap, AWordInAnotherCaseKeepsTheCaretsAroundItAtEverySize)
{
    // Every "the" written "THE", in texts whose words the alignment scores in 64 bits and in 128:
    // each caret before or after a word stays where it was, the words and lines being as long as
    // before.
    for (const int lines : {3, 10000, 200000}) {
        SCOPED_TRACE(lines);
        QString before;
        std::vector<qsizetype> starts;
        for (int i = 0; i < lines; ++i) {
            starts.push_back(before.size());
            before += i % 7 == 2 ? QStringLiteral("The cat and nithe dog\n") : QStringLiteral("the cat and the dog\n");
        }
        starts.push_back(before.size());
        const QString after = QString(before).replace(QStringLiteral("the"), QStringLiteral("THE"), Qt::CaseInsensitive);
        const TextChangeMap map(before, after);
        for (const int line : {0, 2, lines / 2, lines - 1}) {
            for (qsizetype p = starts[size_t(line)]; p < starts[size_t(line) + 1]; ++p) {
                if (p == starts[size_t(line)] || before[p].isSpace() || before[p - 1].isSpace())
                    ASSERT_EQ(map.position(p), p) << visible(before.mid(starts[size_t(line)], 22)).toStdString();
            }
            // Inside a word whose case alone changed in part, as a composition's letters stand
            // before it: after "ni" of "nithe".
            if (line % 7 == 2)
                EXPECT_EQ(map.position(starts[size_t(line)] + 14), starts[size_t(line)] + 14);
        }
    }
}

namespace {

// A document of paragraphs separated by empty lines, each paragraph's words wrapped at a width
// (0: each paragraph on one line), with where each word starts.
struct Layout {
    QString text;
    std::vector<qsizetype> starts;
};

Layout laidOut(const std::vector<QStringList>& paragraphs, int width)
{
    Layout layout;
    for (const QStringList& words : paragraphs) {
        if (!layout.text.isEmpty())
            layout.text += u'\n';
        qsizetype lineStart = layout.text.size();
        for (qsizetype k = 0; k < words.size(); ++k) {
            if (k > 0) {
                const bool wraps = width > 0 && layout.text.size() - lineStart + 1 + words[k].size() > width;
                layout.text += wraps ? u'\n' : u' ';
                if (wraps)
                    lineStart = layout.text.size();
            }
            layout.starts.push_back(layout.text.size());
            layout.text += words[k];
        }
        layout.text += u'\n';
    }
    return layout;
}

std::vector<QStringList> paragraphsOfWords(QRandomGenerator& random, int count, int fewestWords, int mostWords)
{
    const QStringList common{QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("of"), QStringLiteral("and"),
                             QStringLiteral("to"), QStringLiteral("in"), QStringLiteral("is"), QStringLiteral("it")};
    std::vector<QStringList> paragraphs(static_cast<size_t>(count));
    for (QStringList& words : paragraphs) {
        for (int k = fewestWords + random.bounded(mostWords - fewestWords + 1); k > 0; --k) {
            if (random.bounded(3) == 0) {
                words += common[random.bounded(common.size())] + (random.bounded(8) == 0 ? QStringLiteral(",") : QString());
                continue;
            }
            QString word;
            for (int i = 1 + random.bounded(9); i > 0; --i)
                word += QChar(u'a' + random.bounded(26));
            words += word;
        }
    }
    return paragraphs;
}

} // namespace

TEST(TextChangeMap, ADocumentWrappedAnewOrUnwrappedKeepsEveryCaretBeforeItsWord)
{
    // Documents of 5 to 100 paragraphs of 60 to 200 words, each on one line, that another program
    // wraps at 60, 66 or 80 columns, and unwraps again; and one paragraph of 20,000 to 50,000
    // characters wrapped at 60. A caret before each word stays before that word.
    QRandomGenerator random(81);
    struct Document {
        std::vector<QStringList> paragraphs;
        std::vector<int> widths;
    };
    std::vector<Document> documents;
    for (const int count : {5, 23, 100})
        documents.push_back({paragraphsOfWords(random, count, 60, 200), {60, 66, 80}});
    for (const int words : {3300, 8200})  // about 20,000 and 50,000 characters
        documents.push_back({paragraphsOfWords(random, 1, words, words), {60}});
    qsizetype carets = 0;
    for (const Document& document : documents) {
        const Layout unwrapped = laidOut(document.paragraphs, 0);
        for (const int width : document.widths) {
            const Layout wrapped = laidOut(document.paragraphs, width);
            for (const auto& [from, to] : {std::pair(&unwrapped, &wrapped), std::pair(&wrapped, &unwrapped)}) {
                SCOPED_TRACE(testing::Message() << document.paragraphs.size() << " paragraphs, width " << width
                                                << (from == &unwrapped ? ", wrapped" : ", unwrapped"));
                const TextChangeMap map(from->text, to->text);
                EXPECT_LE(map.steps(), TextChangeMap::stepBound(from->text.size(), to->text.size()));
                qsizetype misplaced = 0;
                std::string first;
                for (size_t k = 0; k < from->starts.size(); ++k, ++carets) {
                    const qsizetype at = map.position(from->starts[k]);
                    if (at != to->starts[k] && misplaced++ == 0)
                        first = visible(withMarks(to->text.mid(to->starts[k] - 40, 80), Range(at - to->starts[k] + 40, 0)))
                                    .toStdString();
                }
                EXPECT_EQ(misplaced, 0) << "the first: " << first;
            }
        }
    }
    EXPECT_GT(carets, 100000);
}

TEST(TextChangeMap, OneLineOfMillionsOfCharactersWithAWordChangedInItsMiddle)
{
    // One line of 4.3 M characters, another program's version of it with a word changed in its
    // middle: the map is made, and the positions before and after the change stay with their
    // characters.
    QString line;
    line.reserve(4400000);
    for (int i = 0; line.size() < 4300000; ++i)
        line += QStringLiteral("word%1 ").arg(i % 1000);
    const qsizetype word = line.indexOf(u' ', line.size() / 2) + 1;
    const qsizetype wordEnd = line.indexOf(u' ', word);
    struct Case {
        const char* name;
        QString replacement;  // of the word in the middle
    };
    const Case cases[] = {
        {"a word replaced", QStringLiteral("CHANGED")},
        {"a word removed", QString()},
        {"a word added", line.sliced(word, wordEnd - word) + QStringLiteral(" added")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString after = QString(line).replace(word, wordEnd - word, c.replacement);
        const qsizetype shift = after.size() - line.size();
        const TextChangeMap map(line, after);
        EXPECT_LE(map.steps(), TextChangeMap::stepBound(line.size(), after.size()));
        for (const qsizetype before : {qsizetype(0), qsizetype(10), word - 1, word})
            EXPECT_EQ(map.position(before), before) << before;
        for (const qsizetype before : {wordEnd + 1, wordEnd + 7, line.size() - 3, line.size()})
            EXPECT_EQ(map.position(before), before + shift) << before;
    }
}

TEST(TextChangeMap, PastItsBudgetAStretchMapsByProportionLineByLineAndColumnByColumn)
{
    // Lines whose last words each took the next line's, and a line added above them: within the
    // budget, a caret follows its line down. A long word changed letter after letter: every
    // letter that stayed keeps its place.
    QRandomGenerator random(5);
    auto word = [&random] {
        QString w;
        for (int i = 2 + random.bounded(6); i > 0; --i)
            w += QChar(u'a' + random.bounded(26));
        return w;
    };
    for (const int lineCount : {40, 100}) {
        SCOPED_TRACE(lineCount);
        QStringList lines;
        QStringList lastWords;
        for (int i = 0; i <= lineCount; ++i)
            lastWords << word();
        QStringList theirs{QStringLiteral("a line added above")};
        for (int i = 0; i < lineCount; ++i) {
            const QString start = word() + u' ' + word() + u' ' + word() + u' ';
            lines << start + lastWords[i];
            theirs << start + lastWords[i + 1];
        }
        const QString before = lines.join(u'\n') + u'\n';
        const QString after = theirs.join(u'\n') + u'\n';
        const TextChangeMap map(before, after);
        EXPECT_LE(map.steps(), TextChangeMap::stepBound(before.size(), after.size()));
        for (int i = 1; i < lineCount; i += 7) {
            const qsizetype column = i % 2;
            EXPECT_EQ(map.position(before.indexOf(lines[i] + u'\n') + column), after.indexOf(theirs[i + 1] + u'\n') + column)
                << "line " << i;
        }
    }
    {
        QString before;
        for (int i = 0; i < 200000; ++i)
            before += QChar(u'a' + random.bounded(26));
        QString after = before;
        for (int i = 5; i < after.size(); i += 10)
            after[i] = after[i] == u'z' ? u'y' : u'z';
        const TextChangeMap map(before, after);
        EXPECT_LE(map.steps(), TextChangeMap::stepBound(before.size(), after.size()));
        qsizetype changed = 0;
        for (const TextChangeMap::Piece& piece : map.pieces())
            changed += piece.oldEnd - piece.oldStart;
        EXPECT_EQ(changed, before.size() / 10);
        for (const qsizetype column : {qsizetype(3), before.size() / 2 + 3, before.size() - 1})
            EXPECT_EQ(map.position(column), column);
    }
    // Lines in reverse order, with no steps for the searches: the stretch the budget could not pay
    // for maps line by line, each line to the line as far into the other text, and column by
    // column.
    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines << word() + u' ' + word() + u' ' + word();
    const QStringList reversed(lines.rbegin(), lines.rend());
    const QString before = lines.join(u'\n') + u'\n';
    const QString after = reversed.join(u'\n') + u'\n';
    const TextChangeMap map(before, after, 0);
    EXPECT_LE(map.steps(), TextChangeMap::stepBound(before.size(), after.size()));
    for (int i = 100; i < lines.size(); i += 97) {
        const qsizetype oldLine = before.indexOf(lines[i] + u'\n');
        const qsizetype newLine = after.indexOf(reversed[i] + u'\n');
        const qsizetype column = std::min(lines[i].size(), reversed[i].size()) / 2;
        EXPECT_EQ(map.position(oldLine), newLine) << "line " << i;
        EXPECT_EQ(map.position(oldLine + column), newLine + column) << "line " << i;
    }
}

TEST(TextChangeMap, ItsSearchPastItsCostLimitFindsWhatTheExactSearchFindsBelowIt)
{
    // Sequences of few values, a few edits of each other or drawn apart, searched with limits of
    // 1 to 16 differences from each corner and without one. Where no search stopped at its limit,
    // which it never does while the sequences differ in at most twice as many places, the runs are
    // those of the exact search, whose length is that of a longest common subsequence found the
    // slow way. Past the limit the runs are still a common subsequence, and a sequence with a
    // value of its own put after every few of the other's (a mark before every line) keeps all of
    // the other.
    QRandomGenerator random(29);
    auto values = [&random](int length) {
        std::vector<qint32> v;
        for (int i = 0; i < length; ++i)
            v.push_back(qint32(random.bounded(4)));
        return v;
    };
    auto asText = [](const std::vector<qint32>& v) {
        QString t;
        for (const qint32 x : v)
            t += QChar(u'a' + x);
        return t;
    };
    auto kept = [](const std::vector<textchange::Run>& runs) {
        qsizetype total = 0;
        for (const textchange::Run& run : runs)
            total += run.length;
        return total;
    };
    std::vector<textchange::Run> exact;
    std::vector<textchange::Run> runs;
    std::vector<textchange::Unsearched> unsearched;
    textchange::SearchRoom room;
    int cutRounds = 0;
    for (int round = 0; round < 4000; ++round) {
        const int shape = round % 3;
        const std::vector<qint32> a = values(random.bounded(1, 300));
        std::vector<qint32> b;
        if (shape == 0) {
            b = values(random.bounded(1, 300));
        } else if (shape == 1) {
            b = a;
            for (int edits = random.bounded(1, 60); edits > 0 && !b.empty(); --edits) {
                const auto at = b.begin() + random.bounded(qsizetype(b.size()));
                if (random.bounded(2))
                    b.erase(at);
                else
                    b.insert(at, qint32(random.bounded(4)));
            }
        } else {
            for (size_t i = 0; i < a.size(); ++i) {
                if (i % size_t(2 + round % 5) == 0)
                    b.push_back(9);
                b.push_back(a[i]);
            }
        }
        const qsizetype limit = qsizetype(1) << (round % 5);
        const std::string shown = std::to_string(round);
        qint64 left = std::numeric_limits<qint64>::max() / 4;
        textchange::longestCommon(a.data(), qsizetype(a.size()), b.data(), qsizetype(b.size()),
                                  qsizetype(a.size() + b.size()), left, exact, unsearched, room);
        ASSERT_TRUE(unsearched.empty()) << shown;
        const qsizetype common = longestCommonSubsequence(asText(a), asText(b));
        ASSERT_EQ(kept(exact), common) << shown;
        const qsizetype differences = qsizetype(a.size() + b.size()) - 2 * common;

        room.cut = 0;
        left = std::numeric_limits<qint64>::max() / 4;
        textchange::longestCommon(a.data(), qsizetype(a.size()), b.data(), qsizetype(b.size()), limit, left, runs,
                                  unsearched, room);
        if (differences <= 2 * limit)
            EXPECT_EQ(room.cut, 0) << shown;
        qsizetype x = 0;
        qsizetype y = 0;
        for (const textchange::Run& run : runs) {
            ASSERT_GE(run.x, x) << shown;
            ASSERT_GE(run.y, y) << shown;
            for (qsizetype k = 0; k < run.length; ++k)
                ASSERT_EQ(a[size_t(run.x + k)], b[size_t(run.y + k)]) << shown;
            x = run.x + run.length;
            y = run.y + run.length;
        }
        if (room.cut == 0) {
            ASSERT_TRUE(unsearched.empty()) << shown;
            ASSERT_EQ(runs.size(), exact.size()) << shown;
            for (size_t k = 0; k < runs.size(); ++k) {
                EXPECT_EQ(runs[k].x, exact[k].x) << shown;
                EXPECT_EQ(runs[k].y, exact[k].y) << shown;
                EXPECT_EQ(runs[k].length, exact[k].length) << shown;
            }
        } else {
            ++cutRounds;
            if (shape == 2)
                EXPECT_EQ(kept(runs), qsizetype(a.size())) << shown;
        }
    }
    // Both ways were taken often.
    EXPECT_GT(cutRounds, 500);
    EXPECT_LT(cutRounds, 3500);
}

namespace {

// Tokens as the alignment sees them: their numbers, and whether a line boundary comes before
// each (and after the last).
struct Tokens {
    std::vector<qint32> ids;
    std::vector<bool> lines;
};

textchange::TokenSide sideOf(const Tokens& tokens)
{
    textchange::TokenSide side;
    side.ids = tokens.ids;
    side.lineBefore.assign(qsizetype(tokens.lines.size()), false);
    for (size_t t = 0; t < tokens.lines.size(); ++t)
        side.lineBefore.put(qsizetype(t), tokens.lines[t]);
    return side;
}

// What a place where tokens changed costs between the kept pairs (i0, j0) and (i1, j1), as the
// alignment counts it: one place, before the line boundaries its ends fall on.
int placeCost(const Tokens& a, const Tokens& b, qsizetype i0, qsizetype j0, qsizetype i1, qsizetype j1)
{
    if (i1 == i0 + 1 && j1 == j0 + 1)
        return 0;
    const int lines = a.lines[size_t(i1)] + (i0 + 1 < i1 ? a.lines[size_t(i0 + 1)] : 0) + b.lines[size_t(j1)]
                      + (j0 + 1 < j1 ? b.lines[size_t(j0 + 1)] : 0);
    return 9 - lines;
}

using Pairs = std::vector<std::pair<qsizetype, qsizetype>>;

int alignmentCost(const Tokens& a, const Tokens& b, const Pairs& pairs)
{
    int cost = 0;
    qsizetype i0 = -1;
    qsizetype j0 = -1;
    for (const auto& [i, j] : pairs) {
        cost += placeCost(a, b, i0, j0, i, j);
        i0 = i;
        j0 = j;
    }
    return cost + placeCost(a, b, i0, j0, qsizetype(a.ids.size()), qsizetype(b.ids.size()));
}

// The slow way, over every two pairs kept one after the other: the most tokens an alignment keeps
// and, of those that keep as many, the least cost.
std::pair<qsizetype, int> bestAlignment(const Tokens& a, const Tokens& b)
{
    const qsizetype n = qsizetype(a.ids.size());
    const qsizetype m = qsizetype(b.ids.size());
    constexpr qint64 kept = 1 << 20;
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    // best[(i + 1) * (m + 2) + j + 1]: the best alignment whose last pair is (i, j); (-1, -1) its
    // start, (n, m) its end.
    std::vector<qint64> best(size_t((n + 2) * (m + 2)), none);
    auto at = [m](qsizetype i, qsizetype j) { return size_t((i + 1) * (m + 2) + j + 1); };
    best[at(-1, -1)] = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        for (qsizetype j = 0; j <= m; ++j) {
            const bool end = i == n && j == m;
            if (!end && (i == n || j == m || a.ids[size_t(i)] != b.ids[size_t(j)]))
                continue;
            qint64 value = none;
            for (qsizetype i0 = -1; i0 < i; ++i0)
                for (qsizetype j0 = -1; j0 < j; ++j0)
                    if (best[at(i0, j0)] != none)
                        value = std::max(value, best[at(i0, j0)] + (end ? 0 : kept) - placeCost(a, b, i0, j0, i, j));
            best[at(i, j)] = value;
        }
    }
    const qint64 value = best[at(n, m)];
    const qsizetype count = qsizetype((value + kept / 2) / kept);
    return {count, int(count * kept - value)};
}

// The pairs an alignment keeps; they must be tokens of the same number, in order on both sides.
Pairs keptPairs(const Tokens& a, const Tokens& b, const textchange::TokenSide& x, const textchange::TokenSide& y)
{
    Pairs pairs;
    qsizetype j = 0;
    for (qsizetype i = 0; i < qsizetype(a.ids.size()); ++i) {
        if (x.changed.test(i))
            continue;
        while (j < qsizetype(b.ids.size()) && y.changed.test(j))
            ++j;
        EXPECT_LT(j, qsizetype(b.ids.size()));
        if (j >= qsizetype(b.ids.size()))
            break;
        EXPECT_EQ(a.ids[size_t(i)], b.ids[size_t(j)]);
        pairs.emplace_back(i, j++);
    }
    while (j < qsizetype(b.ids.size()) && y.changed.test(j))
        ++j;
    EXPECT_EQ(j, qsizetype(b.ids.size())) << "as many kept on both sides";
    return pairs;
}

} // namespace

TEST(TextChangeMap, ItsAlignmentKeepsAsManyTokensAsTheSlowSearchAndSettlesItsTies)
{
    // Short sequences of few numbers with line boundaries here and there: drawn apart, or one
    // drawn and then edited at one place (a few tokens inserted, removed or replaced), or at
    // several (also tokens each repeated); searched with cost cut-offs of 1 to 64 differences, so that the
    // search splits where its paths got furthest in some and never in others, and with budgets
    // from none to what the search needs. Against the slow search over every pair of kept pairs:
    // below the cut-off it keeps as many tokens; past it, tokens of the same number, in order. Its
    // ties settled never cost more than the search left them, and after one edit as little as
    // any alignment that keeps as many. A search within its budget finds what it finds without
    // one; past it, what it could not pay for is marked and nothing in it is kept.
    QRandomGenerator random(83);
    auto drawn = [&random](int length, int kinds) {
        Tokens tokens;
        for (int i = 0; i < length; ++i) {
            tokens.ids.push_back(qint32(random.bounded(kinds)));
            tokens.lines.push_back(i == 0 || random.bounded(4) == 0);
        }
        tokens.lines.push_back(true);
        return tokens;
    };
    // Edits at one place (a run of tokens inserted, removed or replaced), or also runs of tokens
    // each repeated, which changes as many places.
    auto edited = [&random](Tokens tokens, int edits, bool oneEach) {
        tokens.lines.pop_back();
        for (; edits > 0; --edits) {
            const qsizetype at = random.bounded(qsizetype(tokens.ids.size()) + 1);
            const int length = 1 + random.bounded(3);
            const int kinds[] = {0, 1, 3, 4, 2};
            switch (kinds[random.bounded(oneEach ? 4 : 5)]) {
            case 0:  // inserted
                for (int k = 0; k < length; ++k) {
                    tokens.ids.insert(tokens.ids.begin() + at, qint32(random.bounded(6)));
                    tokens.lines.insert(tokens.lines.begin() + at, k == 0 && random.bounded(2));
                }
                break;
            case 1:  // removed
                for (int k = 0; k < length && at < qsizetype(tokens.ids.size()); ++k) {
                    tokens.ids.erase(tokens.ids.begin() + at);
                    tokens.lines.erase(tokens.lines.begin() + at);
                }
                break;
            case 2:  // repeated
                for (int k = 0; k < length && at + 2 * k < qsizetype(tokens.ids.size()); ++k) {
                    tokens.ids.insert(tokens.ids.begin() + at + 2 * k + 1, tokens.ids[size_t(at + 2 * k)]);
                    tokens.lines.insert(tokens.lines.begin() + at + 2 * k + 1, tokens.lines[size_t(at + 2 * k)]);
                }
                break;
            default:  // replaced
                if (at < qsizetype(tokens.ids.size()))
                    tokens.ids[size_t(at)] = qint32(random.bounded(6));
                break;
            }
        }
        if (tokens.lines.empty())
            tokens.lines.push_back(true);
        tokens.lines.front() = true;
        tokens.lines.push_back(true);
        return tokens;
    };
    int cut = 0;
    int exact = 0;
    int unsearched = 0;
    for (int round = 0; round < 2400; ++round) {
        const int shape = round % 3;
        const Tokens a = drawn(1 + random.bounded(20), shape == 0 ? 3 : 6);
        const Tokens b = shape == 0 ? drawn(1 + random.bounded(20), 3)
                                    : edited(a, shape == 1 ? 1 : 1 + random.bounded(4), shape == 1);
        const qsizetype limit = std::array<qsizetype, 4>{1, 2, 4, 64}[size_t(round / 3 % 4)];
        const std::string shown = "round " + std::to_string(round);
        const auto [mostKept, leastCost] = bestAlignment(a, b);
        // The differences the search meets: tokens on both sides, less twice those kept.
        qsizetype searched = 0;
        for (const qint32 id : a.ids)
            searched += std::find(b.ids.begin(), b.ids.end(), id) != b.ids.end();
        for (const qint32 id : b.ids)
            searched += std::find(a.ids.begin(), a.ids.end(), id) != a.ids.end();
        const bool belowCut = searched - 2 * mostKept <= 2 * limit;

        textchange::TokenSide x = sideOf(a);
        textchange::TokenSide y = sideOf(b);
        qint64 left = qint64(1) << 40;
        qint64 read = 0;
        textchange::searchTokens(x, y, 6, limit, left, read);
        const qint64 needed = (qint64(1) << 40) - left;
        const Pairs found = keptPairs(a, b, x, y);
        textchange::slideTokens(x, y, left);
        const Pairs settled = keptPairs(a, b, x, y);
        ASSERT_EQ(settled.size(), found.size()) << shown;
        EXPECT_LE(qsizetype(settled.size()), mostKept) << shown;
        if (belowCut) {
            ++exact;
            EXPECT_EQ(qsizetype(settled.size()), mostKept) << shown;
        } else {
            ++cut;
        }
        EXPECT_LE(alignmentCost(a, b, settled), alignmentCost(a, b, found)) << shown;
        if (shape == 1 && belowCut) {
            EXPECT_EQ(alignmentCost(a, b, settled), leastCost) << shown;
        }

        for (const qint64 budget : {qint64(0), needed / 2, needed - 1, needed}) {
            textchange::TokenSide u = sideOf(a);
            textchange::TokenSide v = sideOf(b);
            qint64 steps = budget;
            textchange::searchTokens(u, v, 6, limit, steps, read);
            const Pairs pairs = keptPairs(a, b, u, v);
            if (u.unsearched.isEmpty()) {
                EXPECT_EQ(pairs, found) << shown << ", budget " << budget;
                continue;
            }
            ++unsearched;
            EXPECT_LT(budget, needed) << shown;
            for (const auto& [i, j] : pairs) {
                EXPECT_FALSE(u.unsearched.test(i)) << shown;
                EXPECT_FALSE(v.unsearched.test(j)) << shown;
            }
        }
    }
    // The cut-off and the budget both decided often.
    EXPECT_GT(exact, 600);
    EXPECT_GT(cut, 300);
    EXPECT_GT(unsearched, 1000);
}
