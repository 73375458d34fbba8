// The rich-text processor's set-up, forwarding, smart pairs, RTF copy and paste, line moves and
// indents. Its list commands live in RTFTextLists.cpp.

#include "editor/input/RTFTextInputProcessor.h"

#include "editor/input/InputEditing.h"
#include "editor/input/SmartPairTyping.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "editor/rtf/RTFDocumentWriter.h"
#include "editor/text/TextStorage.h"
#include "editor/view/PasteboardTypes.h"
#include "editor/view/TextHost.h"

#include <QMimeData>

using platform::Range;
using Op = TextInputProcessor::Operation;

RTFTextInputProcessor::RTFTextInputProcessor(TextHost& textView, TextStorage& textStorage)
    : m_textView(&textView),
      m_textStorage(&textStorage),
      m_attributesProcessor(std::make_unique<RTFAttributesProcessor>(&textView, &textStorage)),
      // A beep on an empty text and "\n" for the lines a move adds.
      m_lineMover(textView, LineMover::Traits{true, false, false})
{
    setImplemented({Op::HandleInsertText,
                    Op::HandleDidChangeSelectionRange,
                    Op::HandleInsertBulletedList,
                    Op::HandleInsertNumberedList,
                    Op::HandleToggleListType,
                    Op::HandleInsertHighlight,
                    Op::HandleInsertLinkPlaceholder,
                    Op::HandleReadSelectionFromPasteboard,
                    Op::HandleWriteSelectionToPasteboard,
                    Op::HandleInsertNewline,
                    Op::HandleInsertTabIgnoringFieldEditor,
                    Op::HandleDeleteBackwards,
                    Op::HandleDidDeleteBackwards,
                    Op::HandleApplyNewFont,
                    Op::HandleThemeChange,
                    Op::HandleTemporaryAttributesAtCharacterIndex,
                    Op::HandleTypingAttributesWithBaseAttributes,
                    Op::HandleMoveSelectionUp,
                    Op::HandleMoveSelectionDown,
                    Op::HandleIndentSelection,
                    Op::HandleOutdentSelection,
                    Op::HandleIncreaseFirstLineIndent,
                    Op::HandleDecreaseFirstLineIndent,
                    Op::SetSmartPairs});
}

RTFTextInputProcessor::~RTFTextInputProcessor() = default;

// --- Smart pairs ------------------------------------------------------------------------------------

bool RTFTextInputProcessor::handleInsertText(const QString& text)
{
    // Typing goes through SmartPairTyping with the shared completion state, exactly as in the
    // Markdown processor.
    return SmartPairTyping::insertText(m_textCompletion, *m_textView, text);
}

bool RTFTextInputProcessor::handleDeleteBackwards()
{
    // Smart-pair deletion gets the first chance; leaveListOnDeleteBackward runs only when it
    // declines, and either one handling the key makes the result true.
    return SmartPairTyping::deleteBackward(m_textCompletion, *m_textView) || leaveListOnDeleteBackward();
}

void RTFTextInputProcessor::handleDidChangeSelectionRange(Range range)
{
    m_textCompletion.didChangeSelectedRange(range, *m_textStorage);
}

void RTFTextInputProcessor::setSmartPairs(bool enabled) { m_textCompletion.setSmartPairs(enabled); }

// --- Forwarding to the attributes processor -------------------------------------------------------------

bool RTFTextInputProcessor::handleInsertHighlight()
{
    // Applies to the selection as it is, even an empty caret range, and always reports the command
    // handled.
    m_attributesProcessor->handleInsertHighlightForRange(m_textView->selectedRange());
    return true;
}

void RTFTextInputProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes)
{
    m_attributesProcessor->handleApplyNewFont(newFont, oldFontSizes);
}

void RTFTextInputProcessor::handleThemeChange() { m_attributesProcessor->handleThemeChange(); }

TextAttributes RTFTextInputProcessor::handleTypingAttributesWithBaseAttributes(const TextAttributes& base)
{
    // The typing attributes are whatever the attributes processor derives from the base attributes
    // the view passes in.
    return m_attributesProcessor->handleTypingAttributesWithBaseAttributes(base);
}

void RTFTextInputProcessor::handleDidDeleteBackwards() { m_attributesProcessor->handleDidDeleteBackwards(); }

TextAttributes RTFTextInputProcessor::handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex,
                                                                                const TextAttributes& base)
{
    return m_attributesProcessor->temporaryAttributesAtCharacterIndex(characterIndex, base);
}

bool RTFTextInputProcessor::handleInsertNewline()
{
    // The attributes processor answers Return first; list continuation runs only when it returns
    // false.
    return m_attributesProcessor->handleInsertNewline() || continueListOnNewline();
}

bool RTFTextInputProcessor::handleInsertLinkPlaceholder()
{
    // Links are made in the view's link panel rather than as placeholder text, so the command
    // returns true once the panel is ordered front.
    m_textView->orderFrontLinkPanel();
    return true;
}

// --- Copy and paste -----------------------------------------------------------------------------------------

bool RTFTextInputProcessor::handleReadSelectionFromPasteboard(const QMimeData* pasteboard, const QString& type)
{
    // Only RTF and HTML are read here; any other type, or a null pasteboard, is declined with
    // false.
    if (!pasteboard || (type != PasteboardTypeRTF && type != PasteboardTypeHTML))
        return false;
    std::optional<AttributedString> text;
    // For an HTML request nothing is read here, so text stays empty and the HTML branch below
    // runs.
    if (type == PasteboardTypeRTF)
        text = RTFDocumentReader::read(pasteboard->data(PasteboardTypeRTF));
    // HTML when it is the richest form offered, or when the RTF beside it cannot be read.
    if ((!text || text->isEmpty()) && m_htmlReader && Pasteboard::hasType(pasteboard, PasteboardTypeHTML))
        text = m_htmlReader(Pasteboard::html(pasteboard));
    // When neither form yields text, the paste is declined rather than inserting empty text.
    if (!text || text->isEmpty())
        return false;
    // The parsed attributed text replaces the current selection, whether a caret or a range.
    InputEditing::replaceCharacters(*m_textView, m_textView->selectedRange(), *text);
    return true;
}

bool RTFTextInputProcessor::handleWriteSelectionToPasteboard(QMimeData* pasteboard, const QString& type)
{
    const Range selection = m_textView->selectedRange();
    // Only RTF is written, and only for a non-empty selection; a caret copies nothing here.
    if (type != PasteboardTypeRTF || !pasteboard || selection.length == 0)
        return false;
    const QByteArray rtf = RTFDocumentWriter::write(*m_textStorage, selection);
    // An empty result from the writer also declines, leaving the pasteboard without an RTF entry.
    if (rtf.isEmpty())
        return false;
    pasteboard->setData(PasteboardTypeRTF, rtf);
    return true;
}

// --- Lines and indents ---------------------------------------------------------------------------------------

bool RTFTextInputProcessor::handleMoveSelectionUp() { return m_lineMover.moveSelectionUp(); }
bool RTFTextInputProcessor::handleMoveSelectionDown() { return m_lineMover.moveSelectionDown(); }

// Returns true when it beeped, that is, when the storage is empty, so each indent command below
// returns false in that case and does nothing else.
bool RTFTextInputProcessor::beepOnEmptyText()
{
    if (m_textStorage->length() > 0)
        return false;
    m_textView->beep();
    return true;
}

bool RTFTextInputProcessor::handleIndentSelection()
{
    if (beepOnEmptyText())
        return false;
    // Direction 1 indents; shiftSelectionToDirection treats any other value, here 0, as outdent.
    shiftSelectionToDirection(1);
    return true;
}

bool RTFTextInputProcessor::handleOutdentSelection()
{
    if (beepOnEmptyText())
        return false;
    shiftSelectionToDirection(0);
    return true;
}

bool RTFTextInputProcessor::handleInsertTabIgnoringFieldEditor() { return handleIndentSelection(); }

bool RTFTextInputProcessor::handleIncreaseFirstLineIndent()
{
    if (beepOnEmptyText())
        return false;
    m_attributesProcessor->increaseParagraphFirstLineIndent();
    return true;
}

bool RTFTextInputProcessor::handleDecreaseFirstLineIndent()
{
    if (beepOnEmptyText())
        return false;
    m_attributesProcessor->decreaseParagraphFirstLineIndent();
    return true;
}

// Inside a list the command nests or un-nests list items; otherwise it changes paragraph indents.
void RTFTextInputProcessor::shiftSelectionToDirection(int direction)
{
    const Range selection = m_textView->selectedRange();
    const qsizetype length = m_textStorage->length();
    // Picks a character position to inspect: the caret's own, or the last character when the caret
    // is at or past the end. With length 10 and the caret at 10, the probe is 9.
    const qsizetype probe = selection.location == 0 ? 0
                            : selection.location >= length ? selection.location - 1
                                                           : selection.location;
    // The paragraph style at the probe decides: any text list there sends the whole command to
    // nestListItems, with true for indent.
    if (!TextAttributeValues::paragraphStyle(m_textStorage->attributesAtIndex(qBound<qsizetype>(0, probe, length - 1)))
             .textLists.isEmpty()) {
        nestListItems(direction == 1);
        return;
    }

    // One visual line: the first line of the paragraph moves alone; across lines the whole
    // paragraph does.
    const qsizetype extent = selection.length > 0 ? selection.length : (length > 0 ? 1 : 0);
    qsizetype glyph = probe;
    while (glyph > 0 && glyph >= length)
        --glyph;
    Range fragment(0, 0);
    // Fills fragment with the character range of the line fragment that holds the probe's glyph.
    m_textView->layoutManager()->lineFragmentRectForCharacterAtIndex(glyph, &fragment);
    // The probe and its whole extent must lie inside that fragment. A fragment at 20 of length 30
    // ends at 50, so a caret at 25 (extent 1, reaching 26) qualifies, while a 30-character
    // selection from 25, reaching 55, does not.
    const bool oneLine = fragment.contains(probe) && probe + extent <= fragment.end();
    // Both branches call the first-line method; the head-indent call is added only when oneLine is
    // false.
    if (direction == 1) {
        m_attributesProcessor->increaseParagraphFirstLineIndent();
        if (!oneLine)
            m_attributesProcessor->increaseParagraphHeadIndent();
    } else {
        m_attributesProcessor->decreaseParagraphFirstLineIndent();
        if (!oneLine)
            m_attributesProcessor->decreaseParagraphHeadIndent();
    }
}
