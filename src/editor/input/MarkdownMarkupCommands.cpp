// The Markdown processor's markup commands: block-quote levels, hard line breaks, emphasis from
// the font commands, heading levels from the size commands, and line-ending conversion.

#include "editor/input/InputEditing.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/fonts/FontManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"
#include "platform/MenuItem.h"
#include "regex/RegexFacadeAdditions.h"

#include <QList>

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

bool MarkdownTextInputProcessor::handleChangeFont(FontManager& fontManager)
{
    const quint64 tag = fontManager.tag();
    const Range selection = m_textView->selectedRange();
    Range edit = selection;
    // With only a caret, the word around it is the one emphasised, and the caret stays in it.
    bool caretInWord = false;
    if (selection.length == 0) {
        m_textView->selectWord();
        const Range word = m_textView->selectedRange();
        if (word.length > 0
            && RegexFacadeAdditions::isMatchedByRegex(m_textStorage->substring(word), QStringLiteral("^\\w+$"))) {
            // The asterisks already standing on both sides of the word belong to it, so that the
            // command takes them off again or adds to them, as it does on a selection.
            qsizetype around = 0;
            while (word.location - around > 0 && word.end() + around < m_textStorage->length()
                   && m_textStorage->characterAt(word.location - around - 1) == u'*'
                   && m_textStorage->characterAt(word.end() + around) == u'*')
                ++around;
            edit = Range(word.location - around, word.length + 2 * around);
            caretInWord = true;
        }
        m_textView->setSelectedRange(selection);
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
    if (caretInWord) {
        // Typing goes on where it was, inside the word: nothing stays selected to be typed over.
        const qsizetype shift = remove ? -marker.size() : marker.size();
        m_textView->setSelectedRange(Range(selection.location + shift, 0));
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
    {
        const QString text = m_textStorage->string();
        RegexFacadeAdditions::enumerateStringsMatchedByRegex(
            text, pattern, RXNoOptions, RXWholeRange, nullptr, RXEnumerationNoCapturedStrings,
            [&](qsizetype, const QString*, const Range* ranges, bool*) { matches.append(ranges[0]); });
        RegexFacadeAdditions::flushCachedRegexData(text);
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
