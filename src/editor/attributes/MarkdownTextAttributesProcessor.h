#pragma once
// The attribute processor of Markdown documents: keeps the plain-text look of the storage and
// runs the Markdown syntax highlighter over the whole lines in view, cut at the end of the
// laid-out text, after each edit, scroll and resize, theme change, paste and revert.

#include "editor/attributes/MarkdownSyntaxHighlighter.h"
#include "editor/attributes/TextAttributesProcessor.h"

#include <memory>

class MarkdownTextAttributesProcessor : public TextAttributesProcessor {
public:
    MarkdownTextAttributesProcessor(TextHost* textView, TextStorage* textStorage);
    ~MarkdownTextAttributesProcessor() override;

    MarkdownSyntaxHighlighter* syntaxHighlighter() const { return m_syntaxHighlighter.get(); }
    bool isPerformingSyntaxHighlight() const { return m_isPerformingSyntaxHighlight; }
    // The highlighting setting, read once at creation.
    bool doSyntaxHighlighting() const { return m_doSyntaxHighlighting; }
    bool finishedLayout() const { return m_finishedLayout; }

    bool supportAlignment() const override { return false; }
    bool isRichText() const override { return true; }
    void processContent() override;
    void processRevertedDocumentContent() override;
    void fixAttributesForAttributedString(AttributedString& text, platform::Range range) override;
    QList<TextTab> defaultTabStops() const override { return {}; }
    // Four spaces of the editor font.
    double defaultTabInterval() const override;
    void updateThemeValues() override;

    void handleDidChangeText() override;
    void handleDidFinishFirstLayout() override;
    void handleThemeChange() override;
    void handleDidReadSelectionFromPasteboard();
    TextAttributes temporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base) override;
    void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes) override;
    // The sender must be a TextAttributesConverter; others are ignored.
    void handleTypographyChanges(QObject* sender) override;
    void viewBoundsDidChange();
    void viewFrameDidChange();

    void textStorageDidProcessEditing(TextStorage& storage) override;

    void runSyntaxHighlighter();
    // The part of the range, from its start, whose layout is valid.
    platform::Range validLayoutManagerRangeForRange(platform::Range range) const;

private:
    std::unique_ptr<MarkdownSyntaxHighlighter> m_syntaxHighlighter;
    bool m_isPerformingSyntaxHighlight = false;
    bool m_doSyntaxHighlighting = false;
    bool m_finishedLayout = false;
    platform::NotificationCenter::Token m_boundsObserver = 0;
    platform::NotificationCenter::Token m_frameObserver = 0;
};
