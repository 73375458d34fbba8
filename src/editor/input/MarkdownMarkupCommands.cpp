// The Markdown processor's markup commands: block-quote levels, hard line breaks, emphasis from
// the font commands, heading levels from the size commands, and line-ending conversion.

#include "editor/input/InputEditing.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"
#include "platform/MenuItem.h"
#include "editor/text/GuardedRegex.h"
#include "regex/RegexFacadeAdditions.h"

#include <QList>

#include <optional>

using platform::Range;
using InputEditing::NewTextAttributes;

namespace {

const QString quoteMarker = QStringLiteral("> ");

// The starts of the lines of a line range (one, possibly empty, for an empty range).
QList<qsizetype> lineStarts(const TextStorage& text, Range lines)
{
    QList<qsizetype> starts;
    qsizetype start = lines.location;
    do {
        starts.append(start);
        start = text.lineRangeForRange(Range(start, 0)).end();
    } while (start < lines.end());
    return starts;
}

qsizetype leadingAsterisks(const QString& text)
{
    qsizetype count = 0;
    while (count < text.size() && text.at(count) == u'*')
        ++count;
    return count;
}

qsizetype trailingAsterisks(const QString& text)
{
    qsizetype count = 0;
    while (count < text.size() && text.at(text.size() - 1 - count) == u'*')
        ++count;
    return count;
}

// The position after the last of the leading "#", each of which may follow blanks and line
// breaks; 0 without one.
qsizetype headingHashCount(const QString& text)
{
    qsizetype position = 0;
    qsizetype count = 0;
    for (;;) {
        while (position < text.size() && text.at(position).isSpace())
            ++position;
        if (position >= text.size() || text.at(position) != u'#')
            return count;
        count = ++position;
    }
}

} // namespace

// --- Block quotes -----------------------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleIncreaseQuoteLevel()
{
    const Range lines = m_textStorage->lineRangeForRange(m_textView->selectedRange());
    if (m_textStorage->length() == 0) {
        InputEditing::replaceCharacters(*m_textView, lines, quoteMarker, NewTextAttributes::Typing);
        return true;
    }
    if (lines.length == 0) {
        InputEditing::replaceCharacters(*m_textView, Range(lines.location, 0), quoteMarker);
        return true;
    }
    qsizetype inserted = 0;
    for (const qsizetype start : lineStarts(*m_textStorage, lines)) {
        const qsizetype shifted = start + inserted;
        const Range line = m_textStorage->lineRangeForRange(Range(shifted, 0));
        const qsizetype contentEnd = m_textStorage->paragraphContentsEnd(line.location);
        const QString content = m_textStorage->substring(Range(line.location, contentEnd - line.location));
        const qsizetype at = line.location + locationOfFirstValidCharacterInString(content);
        InputEditing::replaceCharacters(*m_textView, Range(at, 0), quoteMarker);
        inserted += quoteMarker.size();
    }
    return true;
}

bool MarkdownTextInputProcessor::handleDecreaseQuoteLevel()
{
    const Range lines = m_textStorage->lineRangeForRange(m_textView->selectedRange());
    if (lines.length == 0)
        return true;
    qsizetype removed = 0;
    for (const qsizetype start : lineStarts(*m_textStorage, lines)) {
        const Range line = m_textStorage->lineRangeForRange(Range(start - removed, 0));
        qsizetype at = line.location;
        while (at < line.end() && m_textStorage->characterAt(at).isSpace())
            ++at;
        if (at + 2 > line.end() || m_textStorage->view(Range(at, 2)) != quoteMarker)
            continue;
        InputEditing::replaceCharacters(*m_textView, Range(at, 2), QString());
        removed += 2;
    }
    return true;
}

// --- Hard line break ----------------------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleInsertHardLineBreak()
{
    const QString text = InputEditing::format(QStringLiteral("  %@"), {lineEnding()});
    if (!InputEditing::replaceCharactersIfAccepted(*m_textView, m_textView->selectedRange(), text)) {
        m_textView->beep();
        return false;
    }
    m_textView->scrollRangeToVisible(m_textView->selectedRange());
    return true;
}

// --- Emphasis -------------------------------------------------------------------------------------------------

namespace {

// Where a caret stood in the word that an emphasis command wraps or unwraps.
enum class CaretPlace {
    Start,   // at the word's start, or before the marks that open it
    Inside,  // between two of its letters
    End,     // at the word's end, or after the marks that close it
};

struct CaretWord {
    Range edit;  // the word with the asterisks that stand on both sides of it
    CaretPlace place;
};

bool isWholeWord(const TextStorage& text, Range range)
{
    bool matched = false;
    if (range.length > 0)
        GuardedRegex::run(GuardedRegex::noTimeLimit, [&] {
            matched = RegexFacadeAdditions::isMatchedByRegex(text.substring(range), QStringLiteral("^\\w+$"));
        });
    return matched;
}

// The asterisks that stand on both sides of the word, as many on each side.
qsizetype asterisksAround(const TextStorage& text, Range word)
{
    qsizetype around = 0;
    while (word.location - around > 0 && word.end() + around < text.length()
           && text.characterAt(word.location - around - 1) == u'*' && text.characterAt(word.end() + around) == u'*')
        ++around;
    return around;
}

qsizetype asterisksBefore(const TextStorage& text, qsizetype at)
{
    qsizetype count = 0;
    while (at - count > 0 && text.characterAt(at - count - 1) == u'*')
        ++count;
    return count;
}

qsizetype asterisksAfter(const TextStorage& text, qsizetype at)
{
    qsizetype count = 0;
    while (at + count < text.length() && text.characterAt(at + count) == u'*')
        ++count;
    return count;
}

// The word a caret asks an emphasis command for: the one it is in, the one it ends or starts, or
// the one whose marks it stands just outside of. Nothing when it touches no word.
std::optional<CaretWord> wordAtCaret(const TextStorage& text, qsizetype caret)
{
    // The stretch of text (word, blank or sign) holding the character before or after a position.
    const auto stretchBefore = [&](qsizetype at) {
        return at > 0 ? wordRangeForCharRange(text, Range(at - 1, 1)) : Range(at, 0);
    };
    const auto stretchAfter = [&](qsizetype at) {
        return at < text.length() ? wordRangeForCharRange(text, Range(at, 1)) : Range(at, 0);
    };
    const auto withMarks = [&](Range word, CaretPlace place) {
        const qsizetype around = asterisksAround(text, word);
        return CaretWord{Range(word.location - around, word.length + 2 * around), place};
    };
    if (text.length() == 0)
        return std::nullopt;
    if (const Range word = stretchBefore(caret); word.end() >= caret && isWholeWord(text, word))
        return withMarks(word, word.end() == caret ? CaretPlace::End : CaretPlace::Inside);
    if (const Range word = stretchAfter(caret); word.location == caret && isWholeWord(text, word))
        return withMarks(word, CaretPlace::Start);
    // In or just after the closing marks, or in or just before the opening ones, of a word.
    if (const qsizetype before = asterisksBefore(text, caret); before > 0) {
        const Range word = stretchBefore(caret - before);
        if (word.end() == caret - before && isWholeWord(text, word) && before <= asterisksAround(text, word))
            return withMarks(word, CaretPlace::End);
    }
    if (const qsizetype after = asterisksAfter(text, caret); after > 0) {
        const Range word = stretchAfter(caret + after);
        if (word.location == caret + after && isWholeWord(text, word) && after <= asterisksAround(text, word))
            return withMarks(word, CaretPlace::Start);
    }
    return std::nullopt;
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }

// Whether the run of asterisks the caret stands in touches a word character on either side:
// the run is some word's marks then, whether the word is found or not.
bool caretInMarksOfAWord(const TextStorage& text, qsizetype caret)
{
    const qsizetype start = caret - asterisksBefore(text, caret);
    const qsizetype end = caret + asterisksAfter(text, caret);
    return (start > 0 && isWordCharacter(text.characterAt(start - 1)))
           || (end < text.length() && isWordCharacter(text.characterAt(end)));
}

} // namespace

bool MarkdownTextInputProcessor::handleChangeFont(FontManager& fontManager)
{
    const quint64 tag = fontManager.tag();
    const Range selection = m_textView->selectedRange();
    Range edit = selection;
    std::optional<CaretWord> word;
    bool emptyPair = false;
    if (selection.length == 0) {
        // With only a caret, the word it touches is the one emphasised, with the asterisks that
        // already stand on both sides of it, so that the command takes them off again or adds
        // to them, as it does on a selection.
        word = wordAtCaret(*m_textStorage, selection.location);
        const qsizetype before = asterisksBefore(*m_textStorage, selection.location);
        const qsizetype after = asterisksAfter(*m_textStorage, selection.location);
        if (word) {
            edit = word->edit;
        } else if (before > 0 && after > 0 && caretInMarksOfAWord(*m_textStorage, selection.location)) {
            // Inside marks that belong to words the command cannot tell apart (around more than
            // one word, or not paired around one): whatever it put there or took away would
            // change those words' emphasis.
            m_textView->beep();
            return true;
        } else if (before > 0 && before == after) {
            // Between the two halves of an empty pair (the command chosen twice where there is
            // no word; its marks touch none): the pair is what the command works on.
            edit = Range(selection.location - before, 2 * before);
            emptyPair = true;
        }
    }

    const QString candidate = m_textStorage->substring(edit);
    const qsizetype asterisks = std::min(leadingAsterisks(candidate), trailingAsterisks(candidate));
    const QString marker = tag == 2 || tag == 4 ? QStringLiteral("**") : QStringLiteral("*");
    bool remove = candidate.startsWith(marker) && candidate.endsWith(marker)
                  && candidate.size() >= 2 * marker.size();
    if (remove && (tag == 1 || tag == 0x1000000))
        remove = asterisks % 2 == 1 || candidate.size() == 2;
    const QString result = remove ? candidate.mid(marker.size(), candidate.size() - 2 * marker.size())
                                  : marker + candidate + marker;

    InputEditing::replaceCharacters(*m_textView, edit, result);
    // What is typed next goes plainly inside the emphasis or plainly outside it, never into its
    // closing marks: at a word's end the caret goes past them (the word is finished), at its start
    // before the opening ones, and between two letters it stays between them. Nothing stays
    // selected to be typed over.
    if (word) {
        switch (word->place) {
        case CaretPlace::Start:
            m_textView->setSelectedRange(Range(edit.location, 0));
            break;
        case CaretPlace::End:
            m_textView->setSelectedRange(Range(edit.location + result.size(), 0));
            break;
        case CaretPlace::Inside:
            m_textView->setSelectedRange(Range(selection.location + (remove ? -marker.size() : marker.size()), 0));
            break;
        }
    } else if (emptyPair) {
        m_textView->setSelectedRange(Range(edit.location + result.size() / 2, 0));
    } else if (edit.length > 0) {
        m_textView->setSelectedRange(Range(edit.location, result.size()));
    } else {
        m_textView->setSelectedRange(Range(edit.location + marker.size(), 0));
    }
    return true;
}

// --- Heading levels -------------------------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleModifyFont(QObject* sender)
{
    const qint64 tag = platform::tag(sender);
    const Range selection = m_textView->selectedRange();
    const Range line = m_textStorage->lineRangeForRange(selection);
    QString text = m_textStorage->substring(line);
    while (!text.isEmpty() && isLineTerminator(text.back()))
        text.chop(1);
    qsizetype leading = 0;
    while (leading < text.size() && isLineTerminator(text.at(leading)))
        ++leading;
    text.remove(0, leading);
    const Range edit(line.location, text.size());
    const QString original = text;

    const qsizetype count = headingHashCount(text);
    qsizetype prefixChange = 0;
    if (tag == 4) {
        if (!text.startsWith(u'#'))
            return true;
        const qsizetype cut = count == 1 && text.startsWith(QLatin1String("# ")) ? 2 : 1;
        text.remove(0, cut);
        prefixChange = -cut;
        if (text.endsWith(u'#') && text.size() > count - 1)
            text.chop(1);
    } else if (tag == 3) {
        if (count > 5)
            return true;  // six levels at most
        const qsizetype lengthBefore = text.size();
        const QString prefix = count == 0 ? QStringLiteral("# ") : QStringLiteral("#");
        text.prepend(prefix);
        prefixChange = prefix.size();
        // Closing hashes grow with the level.
        if (count != 0 && count < lengthBefore && text.endsWith(u'#'))
            text.append(u'#');
    }
    if (text == original)
        return true;

    InputEditing::replaceCharacters(*m_textView, edit, text);
    // The caret stays with the heading's words.
    if (selection.location >= edit.location && selection.end() <= edit.end()) {
        auto map = [&](qsizetype position) {
            if (position == edit.end())
                return edit.location + text.size();
            const qsizetype moved = std::max<qsizetype>(0, position - edit.location + prefixChange);
            return edit.location + std::min<qsizetype>(moved, text.size());
        };
        const qsizetype start = map(selection.location);
        m_textView->setSelectedRange(Range(start, map(selection.end()) - start));
    }
    return true;
}

// --- Line endings -----------------------------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleConvertLineEndings()
{
    const bool windows = hasWindowsCompatibleLineEndings(*m_textStorage);
    const QString pattern = windows ? QStringLiteral("\r\n") : QStringLiteral("(?<!\r)\n");
    const QString replacement = windows ? QStringLiteral("\n") : QStringLiteral("\r\n");
    QList<Range> matches;
    bool completed = false;
    {
        const QString text = m_textStorage->string();
        completed = GuardedRegex::run(GuardedRegex::noTimeLimit, [&] {
            RegexFacadeAdditions::enumerateStringsMatchedByRegex(
                text, pattern, RXNoOptions, RXWholeRange, nullptr, RXEnumerationNoCapturedStrings,
                [&](qsizetype, const QString*, const Range* ranges, bool*) { matches.append(ranges[0]); });
        });
        RegexFacadeAdditions::flushCachedRegexData(text);
    }
    // Half the line endings converted would be worse than none: the text stays as it was.
    if (!completed) {
        m_textView->beep();
        return true;
    }
    if (matches.isEmpty())
        return true;

    // The new text keeps its attribute runs; the changes go in from the end so that the
    // positions of the earlier ones hold.
    const Range whole(0, m_textStorage->length());
    AttributedString converted = m_textStorage->attributedSubstring(whole);
    for (qsizetype i = matches.size() - 1; i >= 0; --i)
        converted.replaceCharacters(matches.at(i), replacement);

    const Range selection = m_textView->selectedRange();
    auto map = [&](qsizetype position) {
        qsizetype shifted = position;
        for (const Range& match : matches) {
            if (match.end() > position)
                break;
            shifted += replacement.size() - match.length;
        }
        return shifted;
    };
    const qsizetype start = map(selection.location);
    const Range newSelection(start, map(selection.end()) - start);
    InputEditing::replaceCharacters(*m_textView, whole, converted);
    m_textView->setSelectedRange(newSelection);
    return true;
}
