#pragma once
// The attribute processor of plain text without Markdown: one font and one paragraph style for
// the whole text, and no colours, shadows, underlines or ligatures of its own.

#include "editor/attributes/TextAttributesProcessor.h"

class PlainTextAttributesProcessor : public TextAttributesProcessor {
public:
    PlainTextAttributesProcessor(TextHost* textView, TextStorage* textStorage);

    bool supportAlignment() const override { return false; }
    bool isRichText() const override { return false; }
    void processContent() override;
    void handleDidReadSelectionFromPasteboard();
    void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes) override;
    void fixAttributesForAttributedString(AttributedString& text, platform::Range range) override;
};
