#pragma once
// The list logic of Markdown typing: recognises list items, continues a list on Return, ends
// it on an empty last item, nests and un-nests items, keeps marks and numbers following the
// item before them, turns lines into items and back and switches a list between bullets and
// numbers. Each operation works on the line enclosing a range and answers an outcome code.

#include "editor/input/ListItem.h"
#include "platform/Range.h"

#include <QList>
#include <QString>

#include <optional>

class TextHost;
class TextStorage;

// Outcome codes: bit 0x01 handled, bit 0x10 text changed.
enum MarkdownListOutcome : quint64 {
    MarkdownListDeclined = 0,
    MarkdownListHandled = 1,
    MarkdownListChanged = 17,
};

// The input an operation answers: Return and Tab carry 0x1010, Shift-Tab 0.
inline constexpr quint64 MarkdownListKeyInput = 0x1010;

// A range of the document and the text that replaces it. In a list of changes each range is
// taken against the text as the changes before it have left it.
struct MarkdownTextChange {
    platform::Range range;
    QString text;
};
using MarkdownTextChangeList = QList<MarkdownTextChange>;

class MarkdownListHelper {
public:
    explicit MarkdownListHelper(TextHost& textView);

    TextHost& textView() const { return *m_textView; }
    TextStorage& textStorage() const { return *m_textStorage; }

    // --- Parsing and lookup -------------------------------------------------------------------
    std::optional<ListItem> listItemInString(const QString& line) const { return ListItem::parse(line); }
    std::optional<ListItem> listItemForLineEnclosingRange(platform::Range range) const;
    std::optional<ListItem> listItemForLineBeforeLineEnclosingRange(platform::Range range) const;
    std::optional<ListItem> listItemForLineAfterLineEnclosingRange(platform::Range range) const;
    // Up from the line before the range's line over deeper items; the first item not deeper
    // is the answer when it has the depth.
    std::optional<ListItem> previousItemWithDepth(quint64 depth, platform::Range range) const;
    std::optional<ListItem> listItemForRange(platform::Range range) const;
    std::optional<QString> textForLineWrappingRange(platform::Range range) const;
    quint64 getNumberOfPreviousOrderedListOfDepth(quint64 depth, platform::Range range) const;
    // The items of the depth above (upward) or below the range's line, in walking order, up to
    // the list's edge or a shallower item.
    QList<ListItem> getAllListItemsAbove(bool upward, platform::Range range, quint64 depth) const;
    // The mark the item after the previous item of the depth would carry.
    std::optional<QString> matchPreviousItemWithDepth(quint64 depth, const ListItem& item, platform::Range range) const;
    static QString textWithListDepth(const QString& text, quint64 depth);
    static quint64 relativeCursorPositionForRange(platform::Range range, platform::Range lineRange);

    // --- Changes ----------------------------------------------------------------------------
    static MarkdownTextChange createChange(const QString& text, platform::Range range);
    static void addTextChange(const QString& text, platform::Range range, MarkdownTextChangeList& list);
    quint64 commitChange(const MarkdownTextChange& change);
    quint64 commitChangesInList(const MarkdownTextChangeList& list);

    // --- Editing ----------------------------------------------------------------------------
    quint64 insertOrRemoveListItemOnLinesInRange(platform::Range range, bool ordered, qint64* lengthDelta);
    quint64 insertListItemsOnLinesInRange(platform::Range range, bool ordered, qint64* lengthDelta);
    quint64 removeListItemsOnLinesInRange(platform::Range range, qint64* lengthDelta);
    quint64 insertNewListItemAfterLineEnclosingRange(platform::Range range, quint64 input);
    quint64 insertParagraphForItemOnLineEnclosingRange(platform::Range range, quint64 input);
    quint64 toggleListTypeAtLineEnclosingRange(platform::Range range);
    quint64 increaseListLevelAtLineEnclosingRange(platform::Range range, quint64 input, bool force);
    quint64 decreaseListLevelAtLineEnclosingRange(platform::Range range, quint64 input, bool force);
    quint64 moveListItemUpAtLineEnclosingRange(platform::Range range);
    quint64 moveListItemDownAtLineEnclosingRange(platform::Range range);

    bool allowDefaultBehaviorForInput(quint64 input, const ListItem& item, const std::optional<ListItem>& previousItem,
                                      platform::Range range, platform::Range lineRange) const;
    bool blendItemWith(const ListItem& item, quint64 targetDepth, platform::Range lineRange,
                       MarkdownTextChangeList& changes) const;

private:
    QString string() const;
    platform::Range lineRange(platform::Range range) const;
    QList<platform::Range> linesInRange(platform::Range range) const;
    std::optional<ListItem> itemOnLine(platform::Range line) const;

    TextHost* m_textView;
    TextStorage* m_textStorage;
};
