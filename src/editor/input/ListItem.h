#pragma once
// One line of Markdown parsed as a list item: optional spaces and tabs, a bullet ("*", "+",
// "-") or a number with a full stop, at least one blank, then the content. Ranges are within
// the line; lineLocationInText places the line in the document once a lookup has set it.

#include "platform/Range.h"

#include <QString>

#include <optional>

class ListItem {
public:
    // The parse of a line's text (its line ending may be included); nothing when the line is
    // not a list item.
    static std::optional<ListItem> parse(const QString& line);

    // From the end of the indentation to the content: the mark and the blanks after it.
    platform::Range listMarkRange() const { return m_listMarkRange; }
    platform::Range spaceBeforeContentRange() const { return m_spaceBeforeContentRange; }
    // The content without the line ending; may be empty.
    platform::Range contentRange() const { return m_contentRange; }
    quint64 depth() const { return m_depth; }
    // The item number, or Range::notFound for a bullet item.
    quint64 number() const { return m_number; }
    // The bullet character, or 0 for a numbered item.
    char16_t mark() const { return m_mark; }
    quint64 lineLocationInText() const { return m_lineLocationInText; }
    void setLineLocationInText(quint64 location) { m_lineLocationInText = location; }

    bool isOrdered() const { return m_number != quint64(platform::Range::notFound); }
    bool hasText() const { return !m_contentRange.isNotFound() && m_contentRange.length > 0; }
    static quint64 indentationLength(const ListItem& item);
    platform::Range indentationRange() const { return platform::Range(0, indentationLength(*this)); }
    // In the document: the line up to the end of its content, or up to the end of the mark and
    // its blanks when the item has no text; not found while the line's location is unknown.
    platform::Range rangeWithContent() const;
    QString description() const;

private:
    platform::Range m_listMarkRange;
    platform::Range m_spaceBeforeContentRange;
    platform::Range m_contentRange;
    quint64 m_depth = 0;
    quint64 m_number = quint64(platform::Range::notFound);
    char16_t m_mark = 0;
    quint64 m_lineLocationInText = quint64(platform::Range::notFound);
};
