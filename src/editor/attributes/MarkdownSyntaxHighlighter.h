#pragma once
// Colours the Markdown markup of a range of whole lines: a fixed list of regular expressions
// applied in a fixed order to a masked working copy of the lines. Fonts (header and emphasis
// traits) and paragraph styles (hanging indents of quotes and list items) go into the text;
// colours are drawing-only attributes, set through the attributes processor. The characters of
// the text are never changed.
//
// A pass works out the stored attributes of its lines on a copy and writes back only the runs
// that differ, so the lines whose look did not change are not laid out again.

#include "editor/text/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>

class TextAttributesProcessor;

class MarkdownSyntaxHighlighter {
public:
    // The ranges of one match in document coordinates: the whole match, then each group (a
    // group that took no part is not found).
    using MatchBlock = std::function<void(const QList<platform::Range>& ranges)>;
    using HeaderBlock = std::function<void(platform::Range whole, platform::Range start, platform::Range content,
                                           platform::Range href, platform::Range end)>;

    MarkdownSyntaxHighlighter() = default;
    MarkdownSyntaxHighlighter(const MarkdownSyntaxHighlighter&) = delete;
    MarkdownSyntaxHighlighter& operator=(const MarkdownSyntaxHighlighter&) = delete;

    // The processor that owns the highlighter: it sets drawing attributes and resets stored ones.
    TextAttributesProcessor* attributesProcessor() const { return m_attributesProcessor; }
    void setAttributesProcessor(TextAttributesProcessor* processor) { m_attributesProcessor = processor; }
    AttributedString* attributedString() const { return m_attributedString; }
    void setAttributedString(AttributedString* text) { m_attributedString = text; }
    // Invalid: markup is drawn in the text colour.
    QColor markupColor() const { return m_markupColor; }
    void setMarkupColor(const QColor& color) { m_markupColor = color; }

    const QList<platform::Range>& nonHighlightedRanges() const { return m_nonHighlightedRanges; }
    platform::Range storedMetadataRange() const { return m_storedMetadataRange; }

    // One highlighting pass over a range of whole lines.
    void processRange(platform::Range range);

    void processCodeSpanForRange(platform::Range range);
    void processH1ForRange(platform::Range range);
    void processH2ForRange(platform::Range range);
    void processH3ForRange(platform::Range range);
    void processH4ForRange(platform::Range range);
    void processH5ForRange(platform::Range range);
    void processH6ForRange(platform::Range range);
    void processBlockQuoteForRange(platform::Range range);
    void processRuleForRange(platform::Range range);
    void processListItemForRange(platform::Range range);
    void processLinkForRange(platform::Range range);
    void processLinkIdForRange(platform::Range range);
    void processFootnoteForRange(platform::Range range);
    void processBoldItalicInRange(platform::Range range);
    void processHTMLForRange(platform::Range range);
    void processMetadataForRange(platform::Range range);

    // Runs the pattern over the whole working copy (case-insensitive, ^ and $ at line
    // boundaries) and calls the block per match, ranges moved to the text's coordinates.
    void processRegex(const QString& regex, platform::Range range, const MatchBlock& block);
    // The same, leaving out the matches that start or end inside an ignored range.
    void processRegexOutsideIgnoredRanges(const QString& regex, platform::Range range, const MatchBlock& block);
    // The same for the header patterns, whose matches have four groups.
    void processHeaderRegex(const QString& regex, platform::Range range, const HeaderBlock& block);
    // One emphasis pass: replaces each applied match in the text (the working copy) by its
    // tokens masked and its content kept, so later passes cannot pair those tokens again.
    void processFontTraitRegex(const QString& regex, QString& text, quint32 traitMask, qsizetype tokenLength,
                               platform::Range originalContentRange);
    QFont headerFontWithMultiplier(double multiplier) const;
    void applyAtxHeader(platform::Range start, platform::Range content, platform::Range href, platform::Range end,
                        double fontMultiplier);
    // Whether the range's start or end lies inside one of the ranges later patterns leave alone.
    bool isRangeWithinIgnoredRange(platform::Range range) const;
    void clearAttributesForRange(platform::Range range);

    void setFont(const QFont& font, platform::Range range);
    void setForegroundColor(const QColor& color, platform::Range range);
    void setUnderlineColor(const QColor& color, platform::Range range);

private:
    void processHeaderLevel(int level, platform::Range range);
    void markup(platform::Range range);
    void setHangingIndent(platform::Range range);
    void checkMetadata(platform::Range passRange);
    // Where stored attributes of a document range go: the pass's copy while a pass runs.
    AttributedString& storedTarget() { return m_staging ? m_stage : *m_attributedString; }
    platform::Range inTarget(platform::Range range) const;
    void commitStage();

    TextAttributesProcessor* m_attributesProcessor = nullptr;
    AttributedString* m_attributedString = nullptr;
    QColor m_markupColor;
    // The masked working copy of the pass's range, after m_maskedPrefix masked characters that
    // stand for the text before a pass starting inside a line; empty between passes.
    QString m_stringToProcess;
    qsizetype m_maskedPrefix = 0;
    bool m_processing = false;
    // The stored attributes of the pass's lines, from the pass's location on.
    AttributedString m_stage;
    qsizetype m_stageOffset = 0;
    bool m_staging = false;
    QList<platform::Range> m_nonHighlightedRanges;
    platform::Range m_storedMetadataRange{platform::Range::notFound, 0};
};
