// The rich-text processor's lists: bulleted and numbered list commands, toggling a list between
// bullets and numbers, and nesting and un-nesting items. Lists are text lists of the paragraph
// styles; each list line carries its marker as "\t<marker>\t" at its start.

#include "editor/attributes/TextListQueries.h"
#include "editor/input/InputEditing.h"
#include "editor/input/RTFTextInputProcessor.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"

using platform::Range;

namespace {

// The line ranges of the text within the range (one empty range for an empty range).
QList<Range> linesOf(const AttributedString& text, Range range)
{
    QList<Range> lines;
    qsizetype start = range.location;
    do {
        Range line = text.lineRangeForRange(Range(start, 0));
        // Each step reads the whole line at the current start and clips it to the range end, so a
        // range (0,5) over a line (0,10) gives (0,5).
        line.length = std::min(line.end(), range.end()) - line.location;
        lines.append(line);
        start = line.end();
    } while (start < range.end());
    return lines;
}

// Unlike linesOf, an empty range yields no paragraphs, and each paragraph stays whole, so the last
// one may reach past the range end.
QList<Range> paragraphsOf(const AttributedString& text, Range range)
{
    QList<Range> paragraphs;
    qsizetype start = range.location;
    while (start < range.end()) {
        const Range paragraph = text.paragraphRangeForRange(Range(start, 0));
        paragraphs.append(paragraph);
        start = paragraph.end();
    }
    return paragraphs;
}

// What the user types next no longer belongs to a list.
void leaveListInTypingAttributes(TextHost& view)
{
    TextAttributes typing = view.typingAttributes();
    typing.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(view.defaultParagraphStyle()));
    view.setTypingAttributes(typing);
}

// Builds the "\t<marker>\t" form that every list line starts with, filling %@ with the list's
// marker for that item number.
QString markerText(const TextList& list, qint64 itemNumber)
{
    return InputEditing::format(QStringLiteral("\t%@\t"), {list.markerForItemNumber(itemNumber)});
}

} // namespace

// --- Bulleted and numbered lists -------------------------------------------------------------------------

bool RTFTextInputProcessor::handleInsertBulletedList()
{
    return insertOrRemoveListWithMarker(RTFAttributesProcessor::bulletedMarkerFormat());
}

bool RTFTextInputProcessor::handleInsertNumberedList()
{
    return insertOrRemoveListWithMarker(RTFAttributesProcessor::numberedMarkerFormat());
}

bool RTFTextInputProcessor::insertOrRemoveListWithMarker(const QString& markerFormat)
{
    const Range selection = m_textView->selectedRange();
    const Range paragraphs = m_textStorage->paragraphRangeForRange(selection);
    // An empty paragraph range or empty text always inserts; otherwise the list is removed only
    // when each line already starts with a marker.
    bool insert = paragraphs.length == 0 || m_textStorage->length() == 0;
    if (!insert) {
        for (const Range& line : linesOf(*m_textStorage, paragraphs)) {
            // hasListMarker answers the length of the line's marker, zero when there is none.
            if (m_attributesProcessor->hasListMarker(m_textStorage->substring(line)) == 0) {
                insert = true;
                break;
            }
        }
    }
    const qsizetype caret = insert ? insertListForRange(selection, markerFormat) : removeListForRange(selection);
    m_textView->setSelectedRange(Range(caret, 0));
    return true;
}

qsizetype RTFTextInputProcessor::insertListForRange(Range range, const QString& markerFormat)
{
    Range paragraphs = m_textStorage->paragraphRangeForRange(range);
    // Inside a list the whole list takes part.
    if (range.location < m_textStorage->length()) {
        const QList<TextList> lists = textListsAtIndex(*m_textStorage, range.location);
        if (!lists.isEmpty()) {
            const Range listRange = rangeOfTextList(*m_textStorage, lists.first(), paragraphs.location);
            if (!listRange.isNotFound())
                paragraphs = paragraphs.unionWith(listRange);
        }
    }
    const AttributedString replacement = addTextListToAttributedString(*m_textStorage, paragraphs, markerFormat);
    InputEditing::replaceCharacters(*m_textView, paragraphs, replacement);
    // The caret keeps its distance to the end of the replaced paragraphs: a caret at 10 in a
    // 6-character paragraph that gains a 3-character marker lands at 10 + 9 - 6 = 13.
    if (paragraphs.length > 0)
        return range.end() + replacement.length() - paragraphs.length;
    // With no paragraph replaced, the caret goes after the new marker and before the closing line
    // feed: a caret at 20 and a 4-character replacement ending in "\n" give 23.
    const bool endsInLineFeed = !replacement.isEmpty() && replacement.characterAt(replacement.length() - 1) == u'\n';
    return range.end() + replacement.length() - (endsInLineFeed ? 1 : 0);
}

AttributedString RTFTextInputProcessor::addTextListToAttributedString(const AttributedString& text, Range range,
                                                                      const QString& markerFormat) const
{
    const TextList list = TextList::create(markerFormat);
    const ParagraphStyle defaultStyle = m_textView->defaultParagraphStyle();
    AttributedString result;
    if (range.length > 0) {
        // A range that starts in a list keeps that list, so the new items join it; only text
        // outside any list gets a new list of the given format.
        QList<TextList> lists = textListsAtIndex(text, range.location);
        if (lists.isEmpty())
            lists = {list};
        // Numbering counts from the first line of the range. Lines that already carry a marker
        // stay as they are but still use up a number.
        qint64 itemNumber = lists.first().startingItemNumber;
        for (const Range& line : linesOf(text, range)) {
            const std::optional<AttributedString> item =
                createTextListItemWithContent(text.attributedSubstring(line), markerText(lists.first(), itemNumber++));
            if (item)
                result.append(*item);
        }
        // Every line of the result gets the default style with the lists found at the range's
        // start, replacing the paragraph styles it had.
        ParagraphStyle style = defaultStyle;
        style.textLists = lists;
        result.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style),
                            Range(0, result.length()));
    } else {
        // An empty last line: one empty item, its line feed outside the list.
        const QString marker = m_attributesProcessor->listItemWithMarker(markerFormat);
        result = AttributedString(marker + QLatin1Char('\n'), m_textView->typingAttributes());
        // The marker carries the list style and the line feed the default one, so the line after
        // the item is not a list line.
        ParagraphStyle style = defaultStyle;
        style.textLists = {list};
        result.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style),
                            Range(0, marker.size()));
        result.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(defaultStyle),
                            Range(marker.size(), 1));
    }
    // Both run over the whole result once its paragraph styles are set.
    m_attributesProcessor->fixAttributesForAttributedString(result, Range(0, result.length()));
    m_attributesProcessor->setParagraphAttributesForAttributedString(result, Range(0, result.length()));
    return result;
}

std::optional<AttributedString> RTFTextInputProcessor::createTextListItemWithContent(
    const std::optional<AttributedString>& line, const QString& marker) const
{
    // A missing line gives no item, and the caller leaves it out.
    if (!line)
        return std::nullopt;
    const QString string = line->string();
    // A line that already starts with this marker or any list marker comes back unchanged, so
    // applying a list twice does not stack markers.
    if (string.startsWith(marker) || m_attributesProcessor->hasListMarker(string) > 0)
        return line;
    // The marker takes the attributes of the line's first character, or the typing attributes for
    // an empty line, but with the default paragraph style.
    TextAttributes attributes = line->isEmpty() ? m_textView->typingAttributes() : line->attributesAtIndex(0);
    attributes.insert(TextAttribute::ParagraphStyle,
                      TextAttributeValues::paragraphStyleValue(m_textView->defaultParagraphStyle()));
    AttributedString item(marker, attributes);
    item.append(*line);
    return item;
}

qsizetype RTFTextInputProcessor::removeListForRange(Range range)
{
    const Range paragraphs = m_textStorage->paragraphRangeForRange(range);
    const AttributedString replacement = removeTextListFromAttributedString(*m_textStorage, paragraphs);
    InputEditing::replaceCharacters(*m_textView, paragraphs, replacement);
    // An empty range at a paragraph's start keeps the caret there, since nothing before it
    // changes.
    if (range.end() == paragraphs.location)
        return range.end();
    // Otherwise the caret moves back by what the paragraphs lost, but never before their start: a
    // caret at 12 in paragraphs (10,9) that lose a 3-character marker gives max(10, 12 + 6 - 9) =
    // 10.
    return std::max(paragraphs.location, range.end() + replacement.length() - paragraphs.length);
}

AttributedString RTFTextInputProcessor::removeTextListFromAttributedString(const AttributedString& text,
                                                                          Range range) const
{
    AttributedString result = text.attributedSubstring(range);
    if (result.isEmpty())
        return result;
    // Every paragraph of the range loses its lists by taking the default style.
    result.addAttribute(TextAttribute::ParagraphStyle,
                        TextAttributeValues::paragraphStyleValue(m_textView->defaultParagraphStyle()),
                        Range(0, result.length()));
    qsizetype removed = 0;
    // Lines are measured in the unedited text, so each deletion moves back by the marker
    // characters already removed: two lines at offsets 0 and 8 with 3-character markers delete at
    // 0 and then at 5.
    for (const Range& line : linesOf(text, range)) {
        const qsizetype marker = m_attributesProcessor->hasListMarker(text.substring(line));
        if (marker == 0)
            continue;
        result.deleteCharacters(Range(line.location - range.location - removed, marker));
        removed += marker;
    }
    return result;
}

// --- Toggling and nesting ---------------------------------------------------------------------------------------

bool RTFTextInputProcessor::handleToggleListType()
{
    const Range selection = m_textView->selectedRange();
    // Toggling works only on a caret; with a selection the command is left to the view.
    if (selection.length > 0)
        return false;
    const qsizetype caret = selection.location;
    const Range paragraph = m_textStorage->paragraphRangeForRange(Range(caret, 0));

    // The innermost list of the first style run of the caret's paragraph whose list holds it.
    std::optional<TextList> found;
    // Each run's lists are walked from outer to inner, so the last one whose range touches the
    // caret wins, and the walk stops after the first run with a match.
    m_textStorage->enumerateAttribute(
        TextAttribute::ParagraphStyle, paragraph, [&](const QVariant& value, Range run, bool& stop) {
            if (!value.isValid())
                return;
            for (const TextList& list : value.value<ParagraphStyle>().textLists) {
                const Range listRange = rangeOfTextList(*m_textStorage, list, run.location);
                if (!listRange.isNotFound() && listRange.touches(caret))
                    found = list;
            }
            stop = found.has_value();
        });
    if (!found)
        return false;

    // The range is looked up again from the paragraph's start, so that it covers every item of the
    // found list.
    const Range listRange = rangeOfTextList(*m_textStorage, *found, paragraph.location);
    // A numbered list becomes bulleted, and any other format becomes numbered.
    const TextList replacement = TextList::create(found->markerFormat == RTFAttributesProcessor::numberedMarkerFormat()
                                                      ? RTFAttributesProcessor::bulletedMarkerFormat()
                                                      : RTFAttributesProcessor::numberedMarkerFormat());
    // The found list is swapped in each paragraph wherever it sits among its lists, so outer and
    // inner lists stay as they were; relistParagraphs then rewrites the markers.
    relistParagraphs(listRange, [&](const QList<TextList>& lists, Range) {
        QList<TextList> changed = lists;
        for (TextList& list : changed) {
            if (list == *found)
                list = replacement;
        }
        return changed;
    });
    return true;
}

void RTFTextInputProcessor::nestListItems(bool deeper)
{
    const Range selection = m_textView->selectedRange();
    const Range chosen = m_textStorage->paragraphRangeForRange(selection);
    // The probe is kept inside the text, so a caret at its very end reads the lists of the last
    // character.
    const qsizetype probe = qBound<qsizetype>(0, chosen.location, m_textStorage->length() - 1);
    const QList<TextList> lists = textListsAtIndex(*m_textStorage, probe);
    if (lists.isEmpty())
        return;
    // Outdenting needs at least two levels at the probe.
    if (!deeper && lists.size() < 2)
        return;  // a top-level item stays in its list
    // The numbers of the items after the changed ones follow, so the whole outer list is written.
    Range range = chosen;
    const Range outer = rangeOfTextList(*m_textStorage, lists.first(), probe);
    if (!outer.isNotFound())
        range = range.unionWith(outer);
    // The nested list takes the marker format of the innermost list at the probe, and the same
    // list is appended to each chosen paragraph.
    const TextList nested = TextList::create(lists.last().markerFormat);
    relistParagraphs(range, [&](const QList<TextList>& current, Range paragraph) {
        // Paragraphs outside the selection or in no list keep their lists; they are in the range
        // only so that their markers get renumbered.
        if (current.isEmpty() || !chosen.intersects(paragraph))
            return current;
        QList<TextList> changed = current;
        if (deeper)
            changed.append(nested);
        else if (changed.size() > 1)
            changed.removeLast();
        return changed;
    });
}

void RTFTextInputProcessor::relistParagraphs(Range range, const ListChange& change)
{
    // All changes are made on a copy and written back with a single replacement at the end.
    AttributedString text = m_textStorage->attributedSubstring(range);
    for (const Range& paragraph : paragraphsOf(text, Range(0, text.length()))) {
        const QList<TextList> lists = textListsAtIndex(text, paragraph.location);
        // The callback gets the paragraph in storage positions while the copy is indexed from
        // zero, so callers can compare it with storage ranges.
        const QList<TextList> changed = change(lists, Range(paragraph.location + range.location, paragraph.length));
        // Paragraphs whose lists do not change keep their style untouched.
        if (changed == lists)
            continue;
        // Only the lists of the paragraph's existing style are swapped; its other settings stay.
        ParagraphStyle style = TextAttributeValues::paragraphStyle(text.attributesAtIndex(paragraph.location));
        style.textLists = changed;
        text.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style), paragraph);
    }
    // Paragraph attributes are set again after the lists change and before the markers are
    // rewritten.
    m_attributesProcessor->setParagraphAttributesForAttributedString(text, Range(0, text.length()));

    // Markers follow their innermost list that holds the line, numbered within it. Each entry:
    // where the marker stood before, its old and its new length.
    struct MarkerChange {
        qsizetype oldStart;
        qsizetype oldLength;
        qsizetype newLength;
    };
    QList<MarkerChange> markers;
    qsizetype delta = 0;
    // The loop reads the copy while it is being edited, so after a marker rewrite the next line
    // starts lineDelta characters past the old line end.
    for (qsizetype start = 0; start < text.length();) {
        const Range line = text.lineRangeForRange(Range(start, 0));
        const qsizetype markerLength = m_attributesProcessor->hasListMarker(text.substring(line));
        qsizetype lineDelta = 0;
        if (markerLength > 0) {
            const QList<TextList> lists = textListsAtIndex(text, line.location);
            // Going from innermost to outermost, the first list whose range holds the line's start
            // writes the marker, using the line's number within that list.
            for (qsizetype i = lists.size() - 1; i >= 0; --i) {
                const Range listRange = rangeOfTextList(text, lists.at(i), line.location);
                if (listRange.isNotFound() || !listRange.contains(line.location))
                    continue;
                const QString marker = markerText(lists.at(i), itemNumberInTextList(text, lists.at(i), line.location));
                text.replaceCharacters(Range(line.location, markerLength), marker);
                // delta holds the growth from earlier lines, so line.location - delta is where the
                // marker stood in the unedited copy; after one marker grew from 4 to 5 characters,
                // a line now at 20 had its marker at 19.
                markers.append(MarkerChange{line.location - delta, markerLength, marker.size()});
                lineDelta = marker.size() - markerLength;
                break;
            }
        }
        // At the end of the loop, delta is the total growth of the range, which shifts every
        // position after it.
        delta += lineDelta;
        start = line.end() + lineDelta;
    }

    // The selection keeps its characters; inside a marker it moves after the new one.
    auto map = [&](qsizetype position) {
        if (position < range.location)
            return position;
        if (position > range.end())
            return position + delta;
        qsizetype relative = position - range.location;
        qsizetype shift = 0;
        // Markers are in text order. A position inside an old marker goes just after the new one,
        // and any other position adds the growth of the markers before it: an old marker at 5, 3
        // long, that becomes 4 long sends 6 to 9 and 10 to 11.
        for (const MarkerChange& marker : markers) {
            if (relative < marker.oldStart)
                break;
            if (relative < marker.oldStart + marker.oldLength)
                return range.location + marker.oldStart + shift + marker.newLength;
            shift += marker.newLength - marker.oldLength;
        }
        return position + shift;
    };
    // The selection is mapped before the replacement, because the replacement itself would move
    // it.
    const Range selection = m_textView->selectedRange();
    const qsizetype start = map(selection.location);
    const Range after(start, map(selection.end()) - start);
    InputEditing::replaceCharacters(*m_textView, range, text);
    m_textView->setSelectedRange(after);
}

// --- The text view's own list behaviour -------------------------------------------------------------------------

void RTFTextInputProcessor::renumberListAt(qsizetype index)
{
    // An index outside the text, including its end, does nothing.
    if (index < 0 || index >= m_textStorage->length())
        return;
    const QList<TextList> lists = textListsAtIndex(*m_textStorage, index);
    if (lists.isEmpty())
        return;
    const Range listRange = rangeOfTextList(*m_textStorage, lists.first(), index);
    if (!listRange.isNotFound())
        relistParagraphs(listRange, [](const QList<TextList>& current, Range) { return current; });
}

bool RTFTextInputProcessor::continueListOnNewline()
{
    const Range selection = m_textView->selectedRange();
    // Empty text is left to the view.
    if (m_textStorage->length() == 0)
        return false;
    const Range paragraph = m_textStorage->paragraphRangeForRange(selection);
    // The selection must lie within a single non-empty paragraph.
    if (paragraph.length == 0 || m_textStorage->paragraphRangeForRange(Range(selection.end(), 0)) != paragraph)
        return false;
    const QList<TextList> lists = textListsAtIndex(*m_textStorage, paragraph.location);
    // The marker is looked for on the paragraph's first line only.
    const Range line = m_textStorage->lineRangeForRange(Range(paragraph.location, 0));
    const qsizetype markerLength = m_attributesProcessor->hasListMarker(m_textStorage->substring(line));
    // Outside a list, on a line without a marker, or with the selection starting inside the
    // marker, Return is left to the view.
    if (lists.isEmpty() || markerLength == 0 || selection.location < paragraph.location + markerLength)
        return false;

    const qsizetype contentEnd = m_textStorage->paragraphContentsEnd(paragraph.location);
    // The paragraph's contents end right after the marker, so the item holds nothing.
    if (selection.length == 0 && contentEnd == paragraph.location + markerLength) {
        // Return on an empty item ends the list there.
        const qsizetype after = paragraph.end();
        // An empty range at the paragraph's start puts the caret at that start.
        const qsizetype caret = removeListForRange(Range(paragraph.location, 0));
        m_textView->setSelectedRange(Range(caret, 0));
        // With the marker gone, the next paragraph starts markerLength before the old paragraph
        // end, and the list found there is renumbered.
        renumberListAt(after - markerLength);
        leaveListInTypingAttributes(*m_textView);
        return true;
    }

    // The new item joins the innermost list and is numbered one past the current item.
    const TextList& list = lists.last();
    const QString marker = markerText(list, itemNumberInTextList(*m_textStorage, list, paragraph.location) + 1);
    // The new line takes the current item's paragraph style, so it stays in the same lists.
    TextAttributes attributes = m_textView->typingAttributes();
    attributes.insert(TextAttribute::ParagraphStyle,
                      m_textStorage->attributeAtIndex(TextAttribute::ParagraphStyle, paragraph.location));
    // Any selected text is replaced, together with the caret, by the line feed and the new marker.
    InputEditing::replaceCharacters(*m_textView, selection,
                                    AttributedString(QLatin1Char('\n') + marker, attributes));
    // The list is found from the character just before the selection after the edit and
    // renumbered, so the items after the new one count on.
    renumberListAt(m_textView->selectedRange().location - 1);
    return true;
}

bool RTFTextInputProcessor::leaveListOnDeleteBackward()
{
    const Range selection = m_textView->selectedRange();
    // Only a caret past the start of the text can leave a list.
    if (selection.length > 0 || selection.location == 0)
        return false;
    const Range paragraph = m_textStorage->paragraphRangeForRange(Range(selection.location, 0));
    if (paragraph.length == 0 || textListsAtIndex(*m_textStorage, paragraph.location).isEmpty())
        return false;
    const Range line = m_textStorage->lineRangeForRange(Range(paragraph.location, 0));
    const qsizetype markerLength = m_attributesProcessor->hasListMarker(m_textStorage->substring(line));
    // The caret must stand right after the marker on the paragraph's first line.
    if (markerLength == 0 || selection.location != paragraph.location + markerLength)
        return false;
    // This is computed before the edit: once the marker is gone, the next paragraph begins
    // markerLength before the old end.
    const qsizetype after = paragraph.end() - markerLength;
    const qsizetype caret = removeListForRange(Range(paragraph.location, 0));
    m_textView->setSelectedRange(Range(caret, 0));
    // renumberListAt ignores an index at the end of the text, so the last item needs no check of
    // its own.
    renumberListAt(after);
    leaveListInTypingAttributes(*m_textView);
    return true;
}
