/*
 * Sets up the plain-text processor and forwards its eight operations, the same eight that
 * setImplemented names. Font changes, theme changes, the follow-up to a paste and per-character
 * temporary attributes go to the attributes processor. Moving and indenting lines go to the line
 * mover. The view and storage pointers are kept but not owned, and the attributes processor is
 * built on the same pair.
 */
#include "editor/input/PlainTextInputProcessor.h"

#include "editor/attributes/PlainTextAttributesProcessor.h"

using Op = TextInputProcessor::Operation;

PlainTextInputProcessor::PlainTextInputProcessor(TextHost& textView, TextStorage& textStorage)
    : m_textView(&textView),
      m_textStorage(&textStorage),
      m_attributesProcessor(std::make_unique<PlainTextAttributesProcessor>(&textView, &textStorage)),
      // No beep on an empty text, "\n" for the lines it adds, and the view's own Tab.
      m_lineMover(textView, LineMover::Traits{false, false, true})
{
    setImplemented({Op::HandleApplyNewFont, Op::HandleThemeChange, Op::HandleDidReadSelectionFromPasteboard,
                    Op::HandleTemporaryAttributesAtCharacterIndex, Op::HandleMoveSelectionUp,
                    Op::HandleMoveSelectionDown, Op::HandleIndentSelection, Op::HandleOutdentSelection});
}

// Out of line because the unique_ptr's destructor needs PlainTextAttributesProcessor complete,
// which this file's include provides.
PlainTextInputProcessor::~PlainTextInputProcessor() = default;

void PlainTextInputProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes)
{
    m_attributesProcessor->handleApplyNewFont(newFont, oldFontSizes);
}

void PlainTextInputProcessor::handleThemeChange() { m_attributesProcessor->handleThemeChange(); }

void PlainTextInputProcessor::handleDidReadSelectionFromPasteboard()
{
    m_attributesProcessor->handleDidReadSelectionFromPasteboard();
}

TextAttributes PlainTextInputProcessor::handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex,
                                                                                  const TextAttributes& base)
{
    return m_attributesProcessor->temporaryAttributesAtCharacterIndex(characterIndex, base);
}

bool PlainTextInputProcessor::handleMoveSelectionUp() { return m_lineMover.moveSelectionUp(); }
bool PlainTextInputProcessor::handleMoveSelectionDown() { return m_lineMover.moveSelectionDown(); }
bool PlainTextInputProcessor::handleIndentSelection() { return m_lineMover.indentSelection(); }
bool PlainTextInputProcessor::handleOutdentSelection() { return m_lineMover.outdentSelection(); }
