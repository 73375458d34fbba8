/*
 * Answers list questions by walking paragraph ranges. The range of a list grows outward, one
 * paragraph at a time, from the paragraph holding the index, for as long as each paragraph still
 * carries the list. The item number counts paragraphs from that range's start.
 */
#include "editor/attributes/TextListQueries.h"

using platform::Range;

QList<TextList> textListsAtIndex(const AttributedString& text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return {};
    return TextAttributeValues::paragraphStyle(text.attributesAtIndex(index)).textLists;
}

namespace {

bool paragraphHasList(const AttributedString& text, qsizetype paragraphStart, const TextList& list)
{
    return textListsAtIndex(text, paragraphStart).contains(list);
}

} // namespace

Range rangeOfTextList(const AttributedString& text, const TextList& list, qsizetype index)
{
    if (text.isEmpty())
        return Range(Range::notFound, 0);
    // Clamping lets an index at or past the end stand for the last paragraph: for a length of 10,
    // an index of 10 becomes 9.
    index = qBound<qsizetype>(0, index, text.length() - 1);
    const Range paragraph = text.paragraphRangeForRange(Range(index, 0));
    if (!paragraphHasList(text, paragraph.location, list))
        return Range(Range::notFound, 0);
    qsizetype start = paragraph.location;
    // Each step reads the paragraph just before the current start, so the loop stops at the run's
    // first paragraph or at the text's start.
    while (start > 0) {
        const Range previous = text.paragraphRangeForRange(Range(start - 1, 0));
        if (!paragraphHasList(text, previous.location, list))
            break;
        start = previous.location;
    }
    qsizetype end = paragraph.end();
    while (end < text.length() && paragraphHasList(text, end, list))
        end = text.paragraphRangeForRange(Range(end, 0)).end();
    return Range(start, end - start);
}

qint64 itemNumberInTextList(const AttributedString& text, const TextList& list, qsizetype index)
{
    const Range listRange = rangeOfTextList(text, list, index);
    if (listRange.isNotFound())
        return 0;
    // The same clamped paragraph that rangeOfTextList started from, so target lies inside
    // listRange.
    const qsizetype target = text.paragraphRangeForRange(Range(qBound<qsizetype>(0, index, text.length() - 1), 0)).location;
    qint64 number = list.startingItemNumber;
    for (qsizetype start = listRange.location; start < target;) {
        const QList<TextList> lists = textListsAtIndex(text, start);
        // Paragraphs of a list nested inside this one also carry it, but not last, so they leave
        // the number unchanged.
        if (!lists.isEmpty() && lists.last() == list)
            ++number;
        start = text.paragraphRangeForRange(Range(start, 0)).end();
    }
    return number;
}
