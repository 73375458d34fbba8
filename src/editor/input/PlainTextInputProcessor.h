#pragma once
// The input processor of plain text without Markdown assistance: no lists, no smart pairs, no
// rich text. It moves and indents lines and keeps the text in one font and one paragraph style
// through its attributes processor; everything else is the view's ordinary editing.

#include "editor/input/LineMover.h"
#include "editor/view/TextInputProcessor.h"

#include <memory>

class PlainTextAttributesProcessor;
class TextHost;
class TextStorage;

class PlainTextInputProcessor : public TextInputProcessor {
public:
    // Neither the view nor the storage is owned; both outlive the processor.
    PlainTextInputProcessor(TextHost& textView, TextStorage& textStorage);
    ~PlainTextInputProcessor() override;

    TextHost& textView() const { return *m_textView; }
    TextStorage& textStorage() const { return *m_textStorage; }
    PlainTextAttributesProcessor* attributesProcessor() const { return m_attributesProcessor.get(); }

    void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes) override;
    void handleThemeChange() override;
    void handleDidReadSelectionFromPasteboard() override;
    TextAttributes handleTemporaryAttributesAtCharacterIndex(qsizetype characterIndex,
                                                             const TextAttributes& base) override;
    bool handleMoveSelectionUp() override;
    bool handleMoveSelectionDown() override;
    bool handleIndentSelection() override;
    bool handleOutdentSelection() override;

private:
    TextHost* m_textView;
    TextStorage* m_textStorage;
    std::unique_ptr<PlainTextAttributesProcessor> m_attributesProcessor;
    LineMover m_lineMover;
};
