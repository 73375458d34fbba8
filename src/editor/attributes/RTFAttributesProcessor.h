#pragma once
// The attribute processor of rich text: highlight (a stored background colour drawn in the
// theme's highlight colours), text lists whose markers are carried in the text as "\t<marker>\t",
// and paragraph indents in steps of 25 points.

#include "editor/attributes/TextAttributesProcessor.h"

class RTFAttributesProcessor : public TextAttributesProcessor {
public:
    static constexpr double kIndentStep = 25;

    RTFAttributesProcessor(TextHost* textView, TextStorage* textStorage);

    bool isRichText() const override { return true; }
    bool keepsAttachments() const override { return true; }
    void processContent() override;
    void fixAttributesForAttributedString(AttributedString& text, platform::Range range) override;
    void setParagraphAttributesForAttributedString(AttributedString& text, platform::Range range) override;
    void textStorageDidProcessEditing(TextStorage& storage) override;
    void handleThemeChange() override;
    TextAttributes temporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base) override;

    // Highlight.
    void handleInsertHighlightForRange(platform::Range range);
    void highlightRange(platform::Range range);
    void removeHighlightFromRange(platform::Range range);
    void fixHighlightTypingAttributes();

    // Typing.
    // Keeps the first-line indent across a new line; always false (the view inserts it).
    bool handleInsertNewline();
    void handleDidDeleteBackwards();
    TextAttributes handleTypingAttributesWithBaseAttributes(const TextAttributes& base);

    // Lists.
    static QString bulletedMarkerFormat() { return QStringLiteral("{disc}"); }
    static QString numberedMarkerFormat() { return QStringLiteral("{decimal}."); }
    // The marker text of item 1 of a list of the format.
    QString listItemWithMarker(const QString& markerFormat) const;
    // The length of the line's list marker up to and including its closing tab; 0 when the
    // line carries none.
    qsizetype hasListMarker(const QString& line) const;
    // Writes the marker of each list line of the range again for its item number in the first
    // of the lists (tried from the last) that holds it.
    void fixListMarkersInRange(platform::Range range, const QList<TextList>& textLists);

    // Indents of the selected paragraphs.
    void increaseParagraphFirstLineIndent();
    void decreaseParagraphFirstLineIndent();
    void increaseParagraphHeadIndent();
    void decreaseParagraphHeadIndent();
    void setParagraphIndent(double delta, platform::Range range, bool firstLine);
};
