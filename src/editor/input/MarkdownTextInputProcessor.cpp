// The Markdown processor's set-up, forwarding, typing, Return, Tab and list commands, and the
// line family. Markup commands and links live in files of their own.

#include "editor/input/MarkdownTextInputProcessor.h"

#include "editor/attributes/MarkdownTextAttributesProcessor.h"
#include "editor/input/InputEditing.h"
#include "editor/input/MarkdownCode.h"
#include "editor/input/SmartPairTyping.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextStorage.h"
#include "editor/view/PasteboardTypes.h"
#include "editor/view/TextHost.h"
#include "regex/RegexFacadeAdditions.h"

using platform::Range;
using InputEditing::NewTextAttributes;
using Op = TextInputProcessor::Operation;

// Neither pointer member owns its target, and the attributes processor is built on the same view
// and storage. The line mover gets the same first and third traits as the rich-text processor (a
// beep on an empty text, not the view's own Tab), but its second trait is set, where the plain and
// rich-text processors clear it to add lines with "\n".
MarkdownTextInputProcessor::MarkdownTextInputProcessor(TextHost& textView, TextStorage& textStorage)
    : m_textView(&textView),
      m_textStorage(&textStorage),
      m_attributesProcessor(std::make_unique<MarkdownTextAttributesProcessor>(&textView, &textStorage)),
      m_listHelper(textView),
      m_lineMover(textView, LineMover::Traits{true, true, false})
{
    setImplemented({Op::HandleInsertText,
                    Op::HandleDidChangeSelectionRange,
                    Op::HandleInsertBulletedList,
                    Op::HandleInsertNumberedList,
                    Op::HandleToggleListType,
                    Op::HandleIncreaseQuoteLevel,
                    Op::HandleDecreaseQuoteLevel,
                    Op::HandleInsertLinkPlaceholder,
                    Op::HandleInsertImagePlaceholder,
                    Op::HandleInsertHardLineBreak,
                    Op::HandleChangeFont,
                    Op::HandleModifyFont,
                    Op::HandleReadSelectionFromPasteboard,
                    Op::HandleDidReadSelectionFromPasteboard,
                    Op::HandleDraggingOperation,
                    Op::HandleConcludeDragOperation,
                    Op::HandleInsertTab,
                    Op::HandleInsertBacktab,
                    Op::HandleInsertNewline,
                    Op::HandleInsertTabIgnoringFieldEditor,
                    Op::HandleInsertNewlineIgnoringFieldEditor,
                    Op::HandleDeleteForward,
                    Op::HandleDeleteBackwards,
                    Op::HandleApplyNewFont,
                    Op::HandleThemeChange,
                    Op::HandleDidChangeText,
                    Op::HandleDidFinishFirstLayout,
                    Op::HandleTemporaryAttributesAtCharacterIndex,
                    Op::WritablePasteboardTypes,
                    Op::HandleMoveSelectionUp,
                    Op::HandleMoveSelectionDown,
                    Op::HandleIndentSelection,
                    Op::HandleOutdentSelection,
                    Op::SetSmartPairs,
                    Op::HandleConvertLineEndings,
                    Op::HandleTypographyChanges});
}

// Defined here, not in the header, because destroying the unique_ptr needs
// MarkdownTextAttributesProcessor complete, and this file includes its header.
MarkdownTextInputProcessor::~MarkdownTextInputProcessor() = default;

// The storage's own line ending, so every break Return inserts matches the document's existing
// lines.
QString MarkdownTextInputProcessor::lineEnding() const { return lineEndingString(*m_textStorage); }

// --- Forwarding to the attributes processor -------------------------------------------------------

void MarkdownTextInputProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes)
{
    // These handlers add nothing of their own: each passes its arguments to the attributes
    // processor's method of the same or closest name.
    m_attributesProcessor->handleApplyNewFont(newFont, oldFontSizes);
}

void MarkdownTextInputProcessor::handleThemeChange() { m_attributesProcessor->handleThemeChange(); }
void MarkdownTextInputProcessor::handleDidChangeText() { m_attributesProcessor->handleDidChangeText(); }
void MarkdownTextInputProcessor::handleDidFinishFirstLayout() { m_attributesProcessor->handleDidFinishFirstLayout(); }

void MarkdownTextInputProcessor::handleTypographyChanges(QObject* sender)
{
    m_attributesProcessor->handleTypographyChanges(sender);
}

void MarkdownTextInputProcessor::handleDidReadSelectionFromPasteboard()
{
    m_attributesProcessor->handleDidReadSelectionFromPasteboard();
}

void MarkdownTextInputProcessor::handleConcludeDragOperation()
{
    // A finished drop is treated like a finished paste: the attributes processor gets the same
    // pasteboard follow-up call.
    m_attributesProcessor->handleDidReadSelectionFromPasteboard();
}

TextAttributes MarkdownTextInputProcessor::handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex,
                                                                                     const TextAttributes& base)
{
    // The result comes wholly from the attributes processor, which receives the base attributes
    // the view passes in.
    return m_attributesProcessor->temporaryAttributesAtCharacterIndex(characterIndex, base);
}

// Smart pairing is a switch on m_textCompletion, the one object that typing, Backspace and
// selection changes below all share.
void MarkdownTextInputProcessor::setSmartPairs(bool enabled) { m_textCompletion.setSmartPairs(enabled); }

// A copy from a Markdown document is its source: plain text only.
QStringList MarkdownTextInputProcessor::writablePasteboardTypes() { return {PasteboardTypeString}; }

// --- Typing and deleting ----------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleInsertText(const QString& text)
{
    // Typing goes through SmartPairTyping with the shared completion state, and its answer is
    // returned as is, so whether the text was handled is decided there.
    return SmartPairTyping::insertText(m_textCompletion, *m_textView, text);
}

bool MarkdownTextInputProcessor::handleDeleteBackwards()
{
    // Backspace is decided by SmartPairTyping alone; unlike the rich-text processor, this one adds
    // no list step here.
    return SmartPairTyping::deleteBackward(m_textCompletion, *m_textView);
}

void MarkdownTextInputProcessor::handleDidChangeSelectionRange(Range range)
{
    // Every selection change, whatever caused it, reaches the completion state together with the
    // storage.
    m_textCompletion.didChangeSelectedRange(range, *m_textStorage);
}

// --- Return and Tab ----------------------------------------------------------------------------------

namespace {

// Only asterisk and underscore count as marks, and a run mixing both is scanned as one run.
bool isEmphasisMark(QChar c) { return c == u'*' || c == u'_'; }
// Unicode symbols count as punctuation too, so a mark before "$" or "+" behaves as one before "."
// does.
bool isPunctuation(QChar c) { return c.isPunct() || c.isSymbol(); }

// Where a line break typed at the caret goes so that no emphasis mark changes lines: a caret in
// or at a run of marks that closes an emphasis (after a word, before a blank, a sign or the
// line's end) breaks after the run, one in or at a run that opens one breaks before it. Runs
// that could do both (inside a word) or neither (a bullet, a rule) leave the caret where it is,
// and so does code, where the marks are the code's own characters. Only the run at the caret
// and the characters on both sides of it are read, so that Return costs the same in a line of
// millions of characters as in a short one.
qsizetype lineBreakKeepingMarks(const TextStorage& text, qsizetype caret)
{
    // Widens from the caret in both directions over marks, so a caret between the two stars of
    // "**" finds the whole run.
    qsizetype start = caret;
    while (start > 0 && isEmphasisMark(text.characterAt(start - 1)))
        --start;
    qsizetype end = caret;
    while (end < text.length() && isEmphasisMark(text.characterAt(end)))
        ++end;
    // No mark touches the caret, so the break goes where it is.
    if (start == end)
        return caret;
    // The line's ends count as blanks, as they do for emphasis.
    const auto onTheLine = [&](qsizetype at) {
        // Positions before the text, past its end or on a line terminator read as a space.
        return at >= 0 && at < text.length() && !isLineTerminator(text.characterAt(at)) ? text.characterAt(at)
                                                                                       : QChar(u' ');
    };
    const QChar before = onTheLine(start - 1);
    const QChar after = onTheLine(end);
    // Opens: followed by a non-blank that is not punctuation, or by punctuation with a blank or
    // punctuation before it; closes mirrors this. "word*|*" at the line end has "d" before and a
    // blank after, so it only closes and the caret goes to the run's end. " *|*bold" only opens,
    // so the caret goes to the start. In "a**b" the run does both, and in a leading "* item" it
    // does neither, so in both cases the caret stays.
    const bool opens = !after.isSpace() && (!isPunctuation(after) || before.isSpace() || isPunctuation(before));
    const bool closes = !before.isSpace() && (!isPunctuation(before) || after.isSpace() || isPunctuation(after));
    const qsizetype at = closes && !opens ? end : opens && !closes ? start : caret;
    // The code test runs only when the caret would move, so the ordinary case never pays for it.
    if (at != caret && isInsideMarkdownCode(text, caret))
        return caret;
    return at;
}

} // namespace

// Acts only on a caret; with a selection, the break replaces the selected text wherever it is.
void MarkdownTextInputProcessor::keepEmphasisMarksOnTheirLine()
{
    const Range selection = m_textView->selectedRange();
    if (selection.length != 0)
        return;
    const qsizetype at = lineBreakKeepingMarks(*m_textStorage, selection.location);
    if (at != selection.location)
        m_textView->setSelectedRange(Range(at, 0));
}

bool MarkdownTextInputProcessor::handleInsertNewline()
{
    // The caret may move first, so the selection is read again afterwards, and the list and
    // indentation logic below works from the moved caret.
    keepEmphasisMarksOnTheirLine();
    const Range selection = m_textView->selectedRange();
    // Only a caret can continue a list; any outcome that handleOutcome rejects falls through to a
    // plain break.
    const bool continued =
        selection.length == 0
        && handleOutcome(m_listHelper.insertNewListItemAfterLineEnclosingRange(selection, MarkdownListKeyInput));
    if (!continued) {
        // Keep the line's indentation, except at its very start.
        const Range line = m_textStorage->lineRangeForRange(selection);
        const QString blanks = leadingBlanksOfLine(*m_textStorage, line.location);
        // In "    foo" with the caret after "foo", the insertion is the line ending plus four
        // spaces. With the caret at the line's start, only the line ending goes in, because the
        // existing blanks move down with the rest of the line.
        const QString text = selection.location > line.location && !blanks.isEmpty()
                                 ? InputEditing::format(QStringLiteral("%@%@"), {lineEnding(), blanks})
                                 : lineEnding();
        InputEditing::replaceCharacters(*m_textView, selection, text, NewTextAttributes::Surrounding);
    }
    // Returns true in every branch, so the view never adds a break of its own; the scroll keeps
    // the new caret visible.
    m_textView->scrollRangeToVisible(m_textView->selectedRange());
    return true;
}

// Same order as Return: marks first, then a fresh read of the selection. The list helper is asked
// for its paragraph variant, and a plain break here carries no indentation.
bool MarkdownTextInputProcessor::handleInsertNewlineIgnoringFieldEditor()
{
    keepEmphasisMarksOnTheirLine();
    const Range selection = m_textView->selectedRange();
    const bool handled =
        selection.length == 0
        && handleOutcome(m_listHelper.insertParagraphForItemOnLineEnclosingRange(selection, MarkdownListKeyInput));
    if (!handled)
        InputEditing::replaceCharacters(*m_textView, selection, lineEnding(), NewTextAttributes::Surrounding);
    m_textView->scrollRangeToVisible(m_textView->selectedRange());
    return true;
}

bool MarkdownTextInputProcessor::handleInsertTab()
{
    const Range selection = m_textView->selectedRange();
    // Tab with a selection is declined; with a caret it counts as handled only when the list
    // helper raises the line's list level.
    if (selection.length > 0)
        return false;
    return handleOutcome(m_listHelper.increaseListLevelAtLineEnclosingRange(selection, MarkdownListKeyInput, false));
}

bool MarkdownTextInputProcessor::handleInsertBacktab()
{
    const Range selection = m_textView->selectedRange();
    if (selection.length > 0)
        return false;
    // Backtab passes input 0 where Tab passes MarkdownListKeyInput; force stays false in both.
    return handleOutcome(m_listHelper.decreaseListLevelAtLineEnclosingRange(selection, 0, false));
}

// Unlike Tab, this always goes to the line mover's indent, with or without a selection.
bool MarkdownTextInputProcessor::handleInsertTabIgnoringFieldEditor() { return handleIndentSelection(); }

// --- Lists ------------------------------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleOutcome(quint64 outcome) { return (outcome & ~quint64(0x10)) != 0; }

namespace {
// handleOutcome ignores bit 0x10: outcome 17 gives 1 and counts as handled, while 16 gives 0 and
// does not, and neither does 0. For a selection, 16 or 17 also collapses it to a caret at its end
// plus the helper's delta, clamped at 0: selection (10, 5) with delta -2 puts the caret at 13.
bool insertList(MarkdownListHelper& helper, TextHost& view, bool ordered)
{
    const Range selection = view.selectedRange();
    qint64 delta = 0;
    const quint64 outcome = helper.insertOrRemoveListItemOnLinesInRange(selection, ordered, &delta);
    if (selection.length > 0 && (outcome == 16 || outcome == 17))
        view.setSelectedRange(Range(std::max<qsizetype>(0, selection.end() + delta), 0));
    return MarkdownTextInputProcessor::handleOutcome(outcome);
}
} // namespace

bool MarkdownTextInputProcessor::handleInsertBulletedList() { return insertList(m_listHelper, *m_textView, false); }
bool MarkdownTextInputProcessor::handleInsertNumberedList() { return insertList(m_listHelper, *m_textView, true); }
bool MarkdownTextInputProcessor::handleToggleListType() { return handleOutcome(toggleListTypeAtCurrentLine()); }

// Toggling, like moving and re-levelling an item below, works on a caret only; a selection yields
// MarkdownListDeclined without calling the helper.
quint64 MarkdownTextInputProcessor::toggleListTypeAtCurrentLine()
{
    const Range selection = m_textView->selectedRange();
    return selection.length > 0 ? MarkdownListDeclined : m_listHelper.toggleListTypeAtLineEnclosingRange(selection);
}

quint64 MarkdownTextInputProcessor::moveListItemAtCurrentLineUp()
{
    const Range selection = m_textView->selectedRange();
    return selection.length > 0 ? MarkdownListDeclined : m_listHelper.moveListItemUpAtLineEnclosingRange(selection);
}

quint64 MarkdownTextInputProcessor::moveListItemAtCurrentLineDown()
{
    const Range selection = m_textView->selectedRange();
    return selection.length > 0 ? MarkdownListDeclined : m_listHelper.moveListItemDownAtLineEnclosingRange(selection);
}

// input and force reach the helper unchanged; handleInsertTab calls the helper directly instead of
// going through here.
quint64 MarkdownTextInputProcessor::increaseListLevelAtCurrentLineWithInput(quint64 input, bool force)
{
    const Range selection = m_textView->selectedRange();
    return selection.length > 0 ? MarkdownListDeclined
                                : m_listHelper.increaseListLevelAtLineEnclosingRange(selection, input, force);
}

quint64 MarkdownTextInputProcessor::decreaseListLevelAtCurrentLineWithInput(quint64 input, bool force)
{
    const Range selection = m_textView->selectedRange();
    return selection.length > 0 ? MarkdownListDeclined
                                : m_listHelper.decreaseListLevelAtLineEnclosingRange(selection, input, force);
}

// The result is the full range from lineRangeForRange, not an empty range at the line's start.
Range MarkdownTextInputProcessor::rangeBeginningAtLineWrappingRange(Range range) const
{
    return m_textStorage->lineRangeForRange(range);
}

Range MarkdownTextInputProcessor::rangeAtEndOfLineWrappingRange(Range range) const
{
    const Range line = m_textStorage->lineRangeForRange(range);
    // Before the whole line ending, so that a caret there never splits a CR LF pair.
    return Range(m_textStorage->paragraphContentsEnd(line.location), 0);
}

// Only ASCII space and tab are skipped: "\t  x" gives 3, while "   " and "" give their lengths, 3
// and 0.
qsizetype MarkdownTextInputProcessor::locationOfFirstValidCharacterInString(const QString& string)
{
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (string.at(i) != u' ' && string.at(i) != u'\t')
            return i;
    }
    return string.size();
}

// --- Moving and indenting lines --------------------------------------------------------------------------

bool MarkdownTextInputProcessor::handleMoveSelectionUp() { return m_lineMover.moveSelectionUp(); }
// Line moves and indents belong to the line mover, using the traits chosen in the constructor.
bool MarkdownTextInputProcessor::handleMoveSelectionDown() { return m_lineMover.moveSelectionDown(); }
bool MarkdownTextInputProcessor::handleIndentSelection() { return m_lineMover.indentSelection(); }
bool MarkdownTextInputProcessor::handleOutdentSelection() { return m_lineMover.outdentSelection(); }
