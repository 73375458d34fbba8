/*
 * Finds Markdown list items line by line in the text storage and rewrites their marks and
 * indentation for the list commands. Every lookup goes through itemOnLine, which first rejects
 * lines cheaply with mayHoldListItem, then parses the line's text and records where the line
 * starts. Edits are collected as MarkdownTextChange lists and applied in order by
 * commitChangesInList. Each change is applied to the text the earlier ones left, so the commands
 * either shift later ranges by what came before or order their changes from the bottom up.
 * Commands report MarkdownListChanged after committing, MarkdownListDeclined to leave the input to
 * the view, or MarkdownListHandled to take it without an edit.
 */
#include "editor/input/MarkdownListHelper.h"

#include "editor/input/InputEditing.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"
#include "regex/RegexFacadeAdditions.h"

#include <algorithm>

using platform::Range;

namespace {
// The "no number" result of the number lookups, the same value as a bullet item's number.
const quint64 notFoundNumber = quint64(Range::notFound);

// The same neighbours as the string additions' previous and next line ranges, read from the
// storage without copying its text: the line before; the line holding the index one past the
// first character of the next line, so an empty line right after is passed over.
Range previousLineRange(const TextStorage& text, Range range)
{
    const Range lines = text.lineRangeForRange(range);
    // The first line has nothing above it.
    if (lines.location == 0)
        return Range(Range::notFound, 0);
    return text.lineRangeForRange(Range(lines.location - 1, 0));
}

Range nextLineRange(const TextStorage& text, Range range)
{
    const Range lines = text.lineRangeForRange(range);
    if (lines.end() >= text.length())
        return Range(Range::notFound, 0);
    return text.lineRangeForRange(Range(lines.end() + 1, 0));
}

QString markAfter(const ListItem& item)
{
    // Example: item number 3 gives "4. ", and a "-" bullet gives "- ".
    if (item.isOrdered())
        return QStringLiteral("%1. ").arg(item.number() + 1);
    return QString(QChar(item.mark())) + QLatin1Char(' ');
}

// Whether a line can be a list item at all: after its blanks comes a mark or a digit. Tells
// most lines apart without copying them, however long they are.
bool mayHoldListItem(const TextStorage& text, Range line)
{
    // The first character after the line's leading blanks; a line of only blanks can hold no item.
    qsizetype i = line.location + leadingBlanksOfLine(text, line.location).size();
    if (i >= line.end())
        return false;
    // Any decimal digit, as the item pattern's \d takes; one beyond the basic plane is let through.
    const QChar c = text.characterAt(i);
    return c == u'*' || c == u'+' || c == u'-' || c.isDigit() || c.isHighSurrogate();
}
} // namespace

MarkdownListHelper::MarkdownListHelper(TextHost& textView)
    : m_textView(&textView), m_textStorage(textView.textStorage())
{
}

Range MarkdownListHelper::lineRange(Range range) const { return m_textStorage->lineRangeForRange(range); }

std::optional<ListItem> MarkdownListHelper::itemOnLine(Range line) const
{
    // Empty or missing lines give nothing without copying any text.
    if (line.isNotFound() || line.length == 0 || !mayHoldListItem(*m_textStorage, line))
        return std::nullopt;
    std::optional<ListItem> item = ListItem::parse(m_textStorage->substring(line));
    // The location lets rangeWithContent and the move and toggle commands place the item in the
    // document.
    if (item)
        item->setLineLocationInText(quint64(line.location));
    return item;
}

// --- Parsing and lookup ---------------------------------------------------------------------------

std::optional<ListItem> MarkdownListHelper::listItemForLineEnclosingRange(Range range) const
{
    return itemOnLine(lineRange(range));
}

std::optional<ListItem> MarkdownListHelper::listItemForLineBeforeLineEnclosingRange(Range range) const
{
    return itemOnLine(previousLineRange(*m_textStorage, range));
}

std::optional<ListItem> MarkdownListHelper::listItemForLineAfterLineEnclosingRange(Range range) const
{
    return itemOnLine(nextLineRange(*m_textStorage, range));
}

std::optional<ListItem> MarkdownListHelper::previousItemWithDepth(quint64 depth, Range range) const
{
    Range line = previousLineRange(*m_textStorage, range);
    // Deeper items are stepped over and a shallower one ends the search. Example: above a depth-0
    // item are a depth-1 item and then a depth-0 item, so the upper depth-0 item is found; any
    // line that is no item ends it with nothing.
    while (!line.isNotFound()) {
        const std::optional<ListItem> item = itemOnLine(line);
        if (!item)
            return std::nullopt;
        if (item->depth() <= depth)
            return item->depth() == depth ? item : std::nullopt;
        line = previousLineRange(*m_textStorage, line);
    }
    return std::nullopt;
}

std::optional<ListItem> MarkdownListHelper::listItemForRange(Range range) const
{
    // Parses the range exactly as given, without the cheap check, and takes the range's start as
    // the line's location.
    std::optional<ListItem> item = ListItem::parse(m_textStorage->substring(range));
    if (item)
        item->setLineLocationInText(quint64(range.location));
    return item;
}

std::optional<QString> MarkdownListHelper::textForLineWrappingRange(Range range) const
{
    const Range line = lineRange(range);
    if (line.isNotFound() || line.length == 0)
        return std::nullopt;
    return m_textStorage->substring(line);
}

quint64 MarkdownListHelper::getNumberOfPreviousOrderedListOfDepth(quint64 depth, Range range) const
{
    Range line = previousLineRange(*m_textStorage, range);
    // Same walk as previousItemWithDepth, but a bullet item on the way also ends it with no
    // number.
    while (!line.isNotFound()) {
        const std::optional<ListItem> item = itemOnLine(line);
        if (!item || !item->isOrdered())
            return notFoundNumber;
        if (item->depth() <= depth)
            return item->depth() == depth ? item->number() : notFoundNumber;
        line = previousLineRange(*m_textStorage, line);
    }
    return notFoundNumber;
}

QList<ListItem> MarkdownListHelper::getAllListItemsAbove(bool upward, Range range, quint64 depth) const
{
    QList<ListItem> items;
    Range line = lineRange(range);
    // Walks up or down from the line and keeps only items of the given depth, nearest first.
    // Deeper items are passed over, while a shallower item or a non-item line ends the run.
    for (;;) {
        line = upward ? previousLineRange(*m_textStorage, line) : nextLineRange(*m_textStorage, line);
        if (line.isNotFound())
            break;
        const std::optional<ListItem> item = itemOnLine(line);
        if (!item || item->depth() < depth)
            break;
        if (item->depth() == depth)
            items.append(*item);
    }
    return items;
}

std::optional<QString> MarkdownListHelper::matchPreviousItemWithDepth(quint64 depth, const ListItem&, Range range) const
{
    const std::optional<ListItem> previous = previousItemWithDepth(depth, range);
    if (!previous)
        return std::nullopt;
    return markAfter(*previous);
}

QString MarkdownListHelper::textWithListDepth(const QString& text, quint64 depth)
{
    // Depth counts tabs: depth 2 and "* " give "\t\t* ".
    return QString(qsizetype(depth), QLatin1Char('\t')) + text;
}

quint64 MarkdownListHelper::relativeCursorPositionForRange(Range range, Range lineRange)
{
    // The caret's offset from the start of its line.
    return quint64(range.location - lineRange.location);
}

// --- Changes --------------------------------------------------------------------------------------

MarkdownTextChange MarkdownListHelper::createChange(const QString& text, Range range)
{
    return MarkdownTextChange{range, text};
}

void MarkdownListHelper::addTextChange(const QString& text, Range range, MarkdownTextChangeList& list)
{
    list.append(createChange(text, range));
}

quint64 MarkdownListHelper::commitChange(const MarkdownTextChange& change)
{
    return commitChangesInList({change});
}

quint64 MarkdownListHelper::commitChangesInList(const MarkdownTextChangeList& list)
{
    // Applied in list order, each range against the text as the earlier changes left it.
    for (const MarkdownTextChange& change : list)
        InputEditing::replaceCharacters(*m_textView, change.range, change.text, InputEditing::NewTextAttributes::Typing);
    // Reports a change even for an empty list.
    return MarkdownListChanged;
}

// --- Editing ----------------------------------------------------------------------------------------

QList<Range> MarkdownListHelper::linesInRange(Range range) const
{
    const Range lines = lineRange(range);
    QList<Range> result;
    // An empty range at the end of the text finds an empty line; that line is the only one
    // returned.
    if (lines.length == 0) {
        result.append(lines);  // the empty last line
        return result;
    }
    qsizetype start = lines.location;
    // Each line's end is the next line's start, so the lines of the range are listed top to
    // bottom.
    while (start < lines.end()) {
        const Range line = lineRange(Range(start, 0));
        result.append(line);
        start = line.end();
    }
    return result;
}

quint64 MarkdownListHelper::insertOrRemoveListItemOnLinesInRange(Range range, bool ordered, qint64* lengthDelta)
{
    // Only when every line already is an item are the marks removed; one plain line makes the
    // command add marks to the plain lines instead.
    for (const Range& line : linesInRange(range)) {
        if (!itemOnLine(line))
            return insertListItemsOnLinesInRange(range, ordered, lengthDelta);
    }
    return removeListItemsOnLinesInRange(range, lengthDelta);
}

quint64 MarkdownListHelper::insertListItemsOnLinesInRange(Range range, bool ordered, qint64* lengthDelta)
{
    MarkdownTextChangeList changes;
    // Each insertion moves the lines below it, so later ranges are shifted by what came before.
    // For lines at 0 and 6, "1. " goes at 0 and "2. " at 6 + 3 = 9. The counter counts only the
    // lines that get a mark.
    qint64 shift = 0;
    quint64 counter = 1;
    for (const Range& line : linesInRange(range)) {
        if (itemOnLine(line))
            continue;
        const QString mark = ordered ? QStringLiteral("%1. ").arg(counter++)
                                     : InputEditing::format(QStringLiteral("%@ "), {QStringLiteral("*")});
        addTextChange(mark, Range(line.location + shift, 0), changes);
        shift += mark.size();
    }
    // The total growth of the text, for callers that adjust the selection.
    if (lengthDelta)
        *lengthDelta = shift;
    return commitChangesInList(changes);
}

quint64 MarkdownListHelper::removeListItemsOnLinesInRange(Range range, qint64* lengthDelta)
{
    MarkdownTextChangeList changes;
    qint64 shift = 0;
    for (const Range& line : linesInRange(range)) {
        const std::optional<ListItem> item = itemOnLine(line);
        if (!item)
            continue;
        // The content's start covers the indentation, the mark and its blanks, so all of them go;
        // each removal shortens the text for the lines below.
        const qsizetype length = item->contentRange().location;
        addTextChange(QString(), Range(line.location + shift, length), changes);
        shift -= length;
    }
    if (lengthDelta)
        *lengthDelta = shift;
    return commitChangesInList(changes);
}

bool MarkdownListHelper::allowDefaultBehaviorForInput(quint64 input, const ListItem& item,
                                                      const std::optional<ListItem>& previousItem, Range range,
                                                      Range lineRange) const
{
    // Only the Return and Tab keys ever get their ordinary behaviour.
    if (input != MarkdownListKeyInput)
        return false;
    // Past the first character of the content, the key keeps its ordinary behaviour; so does an
    // item that is already deeper than the one before.
    const quint64 caret = relativeCursorPositionForRange(range, lineRange);
    if (item.hasText() && caret > quint64(item.contentRange().location))
        return true;
    return previousItem && item.depth() > previousItem->depth();
}

bool MarkdownListHelper::blendItemWith(const ListItem& item, quint64 targetDepth, Range lineRange,
                                       MarkdownTextChangeList& changes) const
{
    // The mark range includes the blanks after the mark, so the new mark brings its own single
    // space.
    const Range markRange(lineRange.location + item.listMarkRange().location, item.listMarkRange().length);
    const std::optional<QString> mark = matchPreviousItemWithDepth(targetDepth, item, lineRange);
    if (!mark) {
        // Nothing to follow on that level: a number starts again, a bullet keeps its character.
        if (!item.isOrdered())
            return false;
        addTextChange(QStringLiteral("1. "), markRange, changes);
        return true;
    }
    addTextChange(*mark, markRange, changes);
    return true;
}

quint64 MarkdownListHelper::insertNewListItemAfterLineEnclosingRange(Range range, quint64 input)
{
    // A selection is declined; only a plain caret continues a list.
    if (range.length > 0)
        return MarkdownListDeclined;
    const Range line = lineRange(range);
    const std::optional<ListItem> item = itemOnLine(line);
    if (!item)
        return MarkdownListDeclined;
    // An empty item that follows an item and has none after it ends its level: it is outdented
    // with force, which at depth 0 ends the list.
    if (!item->hasText() && listItemForLineBeforeLineEnclosingRange(range)
        && !listItemForLineAfterLineEnclosingRange(range))
        return decreaseListLevelAtLineEnclosingRange(range, input, true);
    // A caret inside the indentation or the mark is declined.
    if (relativeCursorPositionForRange(range, line) < quint64(item->listMarkRange().end()))
        return MarkdownListDeclined;

    QString indentation = leadingBlanksOfLine(*m_textStorage, line.location);
    if (indentation.isEmpty())
        indentation = textWithListDepth(QString(), item->depth());
    // Inserted at the caret: the document's line ending, the same indentation, then the next mark;
    // at the end of "\t2. b" this adds the line ending followed by "\t3. ".
    const QString text = InputEditing::format(QStringLiteral("%@%@"), {lineEndingString(*m_textStorage), indentation})
                         + markAfter(*item);
    return commitChange(createChange(text, Range(range.location, 0)));
}

quint64 MarkdownListHelper::insertParagraphForItemOnLineEnclosingRange(Range range, quint64)
{
    if (range.length > 0)
        return MarkdownListDeclined;
    const std::optional<ListItem> item = listItemForLineEnclosingRange(range);
    if (!item)
        return MarkdownListDeclined;
    const QString lineEnding = lineEndingString(*m_textStorage);
    // A blank line, then a new line indented one level deeper than the item, for a paragraph that
    // continues the item.
    const QString text = InputEditing::format(QStringLiteral("%@%@%@"),
                                              {lineEnding, lineEnding, textWithListDepth(QString(), item->depth() + 1)});
    return commitChange(createChange(text, Range(range.location, 0)));
}

quint64 MarkdownListHelper::toggleListTypeAtLineEnclosingRange(Range range)
{
    const std::optional<ListItem> item = listItemForLineEnclosingRange(range);
    if (!item)
        return MarkdownListDeclined;
    // The items above come nearest first, so they are reversed; the result is the whole run at
    // this depth in document order.
    QList<ListItem> list = getAllListItemsAbove(true, range, item->depth());
    std::reverse(list.begin(), list.end());
    list.append(*item);
    list.append(getAllListItemsAbove(false, range, item->depth()));

    const bool toBullets = item->isOrdered();
    MarkdownTextChangeList changes;
    // Bottom up, so that the ranges above stay where they are.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const ListItem& listItem = list.at(i);
        // Numbers follow each item's position in the run from 1. The range runs from the line
        // start to the end of the mark, so the indentation is rewritten as tabs too.
        const QString mark = toBullets ? QStringLiteral("* ") : QStringLiteral("%1. ").arg(i + 1);
        addTextChange(textWithListDepth(mark, listItem.depth()),
                      Range(qsizetype(listItem.lineLocationInText()), listItem.listMarkRange().end()), changes);
    }
    return commitChangesInList(changes);
}

quint64 MarkdownListHelper::increaseListLevelAtLineEnclosingRange(Range range, quint64 input, bool force)
{
    const Range line = lineRange(range);
    const std::optional<ListItem> item = itemOnLine(line);
    const std::optional<ListItem> previous = listItemForLineBeforeLineEnclosingRange(range);
    // A non-item line becomes an item only when forced. It takes the number after the previous
    // item's, or its bullet, and its depth; "%@ %@" with an empty second slot leaves the mark
    // followed by one space.
    if (!item) {
        if (!force || line.isNotFound())
            return MarkdownListDeclined;
        // The line becomes an item following the one before it.
        QString mark = QStringLiteral("*");
        quint64 depth = 0;
        if (previous) {
            mark = previous->isOrdered() ? QStringLiteral("%1.").arg(previous->number() + 1)
                                         : QString(QChar(previous->mark()));
            depth = previous->depth();
        }
        const QString text = textWithListDepth(InputEditing::format(QStringLiteral("%@ %@"), {mark, QString()}), depth);
        return commitChange(createChange(text, Range(line.location, 0)));
    }
    if (!previous)
        return MarkdownListDeclined;  // the first item of a list never nests
    if (allowDefaultBehaviorForInput(input, *item, previous, range, line))
        return MarkdownListDeclined;

    // An item level with the one above goes one deeper, for example 1 to 2; any other item takes
    // the depth of the one above.
    const quint64 target = previous->depth() == item->depth() ? previous->depth() + 1 : previous->depth();
    MarkdownTextChangeList changes;
    // The mark is replaced first: it lies after the indentation, so the indentation's range stays
    // valid for the second change.
    blendItemWith(*item, target, line, changes);
    addTextChange(textWithListDepth(QString(), target), Range(line.location, ListItem::indentationLength(*item)),
                  changes);
    return commitChangesInList(changes);
}

quint64 MarkdownListHelper::decreaseListLevelAtLineEnclosingRange(Range range, quint64 input, bool force)
{
    const Range line = lineRange(range);
    const std::optional<ListItem> item = itemOnLine(line);
    if (!item || allowDefaultBehaviorForInput(input, *item, std::nullopt, range, line))
        return MarkdownListDeclined;
    // Outdenting one level uses the same mark-then-indentation order as indenting.
    if (item->depth() > 0) {
        const quint64 target = item->depth() - 1;
        MarkdownTextChangeList changes;
        blendItemWith(*item, target, line, changes);
        addTextChange(textWithListDepth(QString(), target), Range(line.location, ListItem::indentationLength(*item)),
                      changes);
        return commitChangesInList(changes);
    }
    // A depth-0 item cannot go shallower; without force the input is taken and nothing changes.
    if (!force)
        return MarkdownListHandled;
    // The end of a list: the empty item's mark goes, and on Return an empty line stays behind.
    const QString replacement = input == MarkdownListKeyInput ? lineEndingString(*m_textStorage) : QString();
    // At depth 0 the line has no indentation, so this range from the line start covers just the
    // mark and its blanks.
    return commitChange(createChange(replacement, Range(line.location, item->listMarkRange().length)));
}

quint64 MarkdownListHelper::moveListItemUpAtLineEnclosingRange(Range range)
{
    const Range line = lineRange(range);
    const std::optional<ListItem> item = itemOnLine(line);
    if (!item)
        return MarkdownListDeclined;
    const Range previous = previousLineRange(*m_textStorage, range);
    // A line above that is no item stops the move, and the input is still taken.
    if (!itemOnLine(previous))
        return MarkdownListHandled;
    // The caret keeps its offset within the moved line.
    const qsizetype offset = m_textView->selectedRange().location - line.location;
    const qsizetype contentEnd = m_textStorage->paragraphContentsEnd(line.location);
    MarkdownTextChangeList changes;
    // For "a\nb" with "b" last, removing from 1 to 3 leaves "a", and inserting "b\n" at 0 gives
    // "b\na".
    if (contentEnd == line.end()) {
        // The last line has no line ending of its own: it takes the one of the line above.
        const qsizetype previousContentEnd = m_textStorage->paragraphContentsEnd(previous.location);
        const QString ending = m_textStorage->substring(Range(previousContentEnd, previous.end() - previousContentEnd));
        addTextChange(QString(), Range(previousContentEnd, line.end() - previousContentEnd), changes);
        addTextChange(m_textStorage->substring(line) + ending, Range(previous.location, 0), changes);
    } else {
        // The line above starts before the removed line, so its location still holds for the
        // insertion.
        addTextChange(QString(), line, changes);
        addTextChange(m_textStorage->substring(line), Range(previous.location, 0), changes);
    }
    const quint64 outcome = commitChangesInList(changes);
    m_textView->setSelectedRange(Range(previous.location + offset, 0));
    return outcome;
}

quint64 MarkdownListHelper::moveListItemDownAtLineEnclosingRange(Range range)
{
    const Range line = lineRange(range);
    const std::optional<ListItem> item = itemOnLine(line);
    if (!item)
        return MarkdownListDeclined;
    const Range next = nextLineRange(*m_textStorage, range);
    if (!itemOnLine(next))
        return MarkdownListHandled;
    const qsizetype offset = m_textView->selectedRange().location - line.location;
    const qsizetype nextContentEnd = m_textStorage->paragraphContentsEnd(next.location);
    MarkdownTextChangeList changes;
    qsizetype newStart;
    // The insertion lies below the line, so it goes first and the line's range stays valid for the
    // removal. For "a\nb", "\na" goes at 3 and removing (0, 2) leaves "b\na"; the caret line
    // starts at 3 + 1 - 2 = 2.
    if (nextContentEnd == next.end()) {
        // The next line is the last and has no line ending: the moved line gives it its own.
        const qsizetype contentEnd = m_textStorage->paragraphContentsEnd(line.location);
        const QString ending = m_textStorage->substring(Range(contentEnd, line.end() - contentEnd));
        const QString content = m_textStorage->substring(Range(line.location, contentEnd - line.location));
        addTextChange(ending + content, Range(next.end(), 0), changes);
        addTextChange(QString(), line, changes);
        newStart = next.end() + ending.size() - line.length;
    } else {
        // For "a\nb\n", "a\n" goes at 4 and removing (0, 2) leaves "b\na\n"; the moved line starts
        // at 4 - 2 = 2.
        addTextChange(m_textStorage->substring(line), Range(next.end(), 0), changes);
        addTextChange(QString(), line, changes);
        newStart = next.end() - line.length;
    }
    const quint64 outcome = commitChangesInList(changes);
    // The caret goes to its old offset within the line at its new place.
    m_textView->setSelectedRange(Range(newStart + offset, 0));
    return outcome;
}
