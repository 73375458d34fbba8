/*
 * Implements attributed text as characters in a TextBuffer plus attribute runs in an AttributeRuns
 * of the same length, which the editing methods keep in step. Each path that replaces characters
 * calls willReplaceCharacters before touching either member and didReplaceCharacters after both
 * have changed. A subclass therefore sees the old text first and the new length second.
 * Attribute-only edits call didChangeAttributes once the runs have changed. Queries read the runs
 * and either clip them or widen them over equal neighbours, and snapshots and kept copies hand the
 * characters to TextBuffer's own snapshot and copy.
 */
#include "editor/text/AttributedString.h"

using platform::Range;

AttributedString::AttributedString(const QString& string, const TextAttributes& attributes)
    : m_text(string)
{
    // The runs start empty, so inserting the string's length at 0 with the given attributes covers
    // every character with them.
    m_runs.replace(Range(0, 0), string.size(), &attributes);
}

AttributedString::Snapshot AttributedString::snapshot(bool withAttributes, TextBuffer::SnapshotUse use) const
{
    Snapshot snapshot;
    snapshot.m_text = m_text.snapshot(use);
    // Without attributes the optional stays empty, and the snapshot's attributedString() then
    // carries empty attributes over the whole text.
    if (withAttributes)
        snapshot.m_runs = m_runs;
    return snapshot;
}

AttributedString AttributedString::keptCopy() const
{
    AttributedString copy;
    // Only the characters go through keptCopy; the runs are assigned as they stand.
    copy.m_text = m_text.keptCopy();
    copy.m_runs = m_runs;
    return copy;
}

AttributedString AttributedString::Snapshot::attributedString(bool* takenBack) const
{
    bool lost = false;
    // The constructor gives every character empty attributes; the snapshot's runs, when it has
    // them, replace those below.
    AttributedString text(m_text.toString(&lost));
    if (takenBack)
        *takenBack = lost;
    // A taken-back snapshot yields an empty text even when runs were kept, so runs never cover
    // characters that are not there.
    if (lost)
        return {};
    // The runs were taken together with the characters, so their lengths match.
    if (m_runs)
        text.m_runs = *m_runs;
    return text;
}

TextAttributes AttributedString::attributesAtIndex(qsizetype index, Range* effectiveRange) const
{
    return m_runs.attributesAt(index, effectiveRange);
}

TextAttributes AttributedString::attributesAtIndex(qsizetype index, Range* longestEffectiveRange,
                                                   Range rangeLimit) const
{
    Range range;
    // Here the longest range is only the run holding the index, clipped to the limit: a run [5,20)
    // with limit [0,10) gives [5,10).
    const TextAttributes& attributes = m_runs.attributesAt(index, &range);
    if (longestEffectiveRange)
        *longestEffectiveRange = range.intersection(rangeLimit);
    return attributes;
}

QVariant AttributedString::attributeAtIndex(const QString& name, qsizetype index, Range* effectiveRange) const
{
    Range range;
    const TextAttributes& attributes = m_runs.attributesAt(index, &range);
    if (effectiveRange)
        *effectiveRange = range;
    return attributes.value(name);
}

QVariant AttributedString::attributeAtIndex(const QString& name, qsizetype index, Range* longestEffectiveRange,
                                            Range rangeLimit) const
{
    // The value comes from the plain overload; the widening below starts from the run that holds
    // the index.
    const QVariant value = attributeAtIndex(name, index);
    if (!longestEffectiveRange)
        return value;
    Range run = m_runs.runRangeAt(index);
    qsizetype start = run.location;
    qsizetype end = run.end();
    // Widen over neighbouring runs that carry the same value, within the limit.
    while (start > rangeLimit.location) {
        Range before;
        const TextAttributes& attributes = m_runs.attributesAt(start - 1, &before);
        if (!(attributes.value(name) == value))
            break;
        // Continues from the start of the equal run. For example, with "color" red over runs [0,4)
        // and [4,8) and blue over [8,12), index 5 widens left from 4 to 0.
        start = before.location;
    }
    // Moving right, a run can reach past the limit, which is why the result is intersected with
    // it; in the example above, the blue run at 8 stops the widening, so the result is [0,8).
    while (end < rangeLimit.end() && end < length()) {
        Range after;
        const TextAttributes& attributes = m_runs.attributesAt(end, &after);
        if (!(attributes.value(name) == value))
            break;
        end = after.end();
    }
    *longestEffectiveRange = Range(start, end - start).intersection(rangeLimit);
    return value;
}

void AttributedString::enumerateAttributes(Range range, const AttributesBlock& block) const
{
    m_runs.enumerate(range, block);
}

void AttributedString::enumerateAttribute(const QString& name, Range range, const AttributeBlock& block) const
{
    // Collect first: the block may edit the text.
    struct Piece { QVariant value; Range range; };
    QList<Piece> pieces;
    // The lambda never sets stop, so the whole range is collected. Neighbours merge only when
    // their values compare equal and both have, or both lack, the attribute: red over [0,3) and
    // [3,5) (differing in font) becomes one piece [0,5).
    m_runs.enumerate(range, [&](const TextAttributes& attributes, Range piece, bool&) {
        const QVariant value = attributes.value(name);
        if (!pieces.isEmpty() && pieces.last().value == value && pieces.last().value.isValid() == value.isValid())
            pieces.last().range.length += piece.length;
        else
            pieces.append(Piece{value, piece});
    });
    // The caller's stop is honoured only here, once collection is complete, so the block can edit
    // the text without disturbing the enumeration.
    bool stop = false;
    for (const Piece& piece : pieces) {
        block(piece.value, piece.range, stop);
        if (stop)
            break;
    }
}

AttributedString AttributedString::attributedSubstring(Range range) const
{
    // The whole text shares its characters until either side is edited: the undo step of a
    // text replaced whole (another program's version taken in) keeps the old one without a copy.
    if (range.location == 0 && range.length == length())
        return *this;
    AttributedString out;
    // A part of the text gets its own buffer of just those characters, with the runs sliced to the
    // same range.
    out.m_text = TextBuffer(m_text.mid(range.location, range.length));
    out.m_runs = m_runs.slice(range);
    return out;
}

void AttributedString::replaceCharacters(Range range, const QString& string)
{
    Q_ASSERT(range.location >= 0 && range.end() <= length());
    // Hooks run before the buffer and the runs change and after both have changed, so a subclass
    // never sees the two with different lengths.
    willReplaceCharacters(range, string.size());
    m_text.replace(range.location, range.length, string);
    m_runs.replace(range, string.size());
    // Reported with withAttributes false because the new characters carry no attributes of their
    // own.
    didReplaceCharacters(range, string.size(), false);
}

void AttributedString::replaceCharacters(Range range, const AttributedString& string)
{
    // Inserting a text into itself would read characters while they change, so that case works
    // from a copy; otherwise the copy stays default-constructed and unused.
    const AttributedString copy = &string == this ? string : AttributedString();
    const AttributedString& source = &string == this ? copy : string;
    // The whole source is passed as a view plus its runs, which meets the check that the runs are
    // not this text's own.
    replaceCharacters(range, source.m_text.view(0, source.length()), source.m_runs);
}

void AttributedString::replaceCharacters(Range range, QStringView characters, const AttributeRuns& runs)
{
    Q_ASSERT(range.location >= 0 && range.end() <= length());
    // The runs must cover exactly the new characters and must not be this text's runs, which the
    // replacement below changes.
    Q_ASSERT(runs.length() == characters.size() && &runs != &m_runs);
    willReplaceCharacters(range, characters.size());
    m_text.replace(range.location, range.length, characters);
    m_runs.replace(range, runs);
    didReplaceCharacters(range, characters.size(), true);
}

void AttributedString::replaceCharacters(Range range, QStringView characters, const TextAttributes& attributes)
{
    Q_ASSERT(range.location >= 0 && range.end() <= length());
    willReplaceCharacters(range, characters.size());
    m_text.replace(range.location, range.length, characters);
    m_runs.replace(range, characters.size(), &attributes);
    didReplaceCharacters(range, characters.size(), true);
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range)
{
    Q_ASSERT(range.location >= 0 && range.end() <= length());
    // Character hooks are not called; only the changed range is reported, after the runs hold the
    // new attributes.
    m_runs.setAttributes(range, attributes);
    didChangeAttributes(range);
}

void AttributedString::modifyAttributes(Range range, const std::function<void(TextAttributes&)>& change)
{
    Q_ASSERT(range.location >= 0 && range.end() <= length());
    m_runs.modify(range, change);
    didChangeAttributes(range);
}

void AttributedString::addAttribute(const QString& name, const QVariant& value, Range range)
{
    // insert overwrites any value the run already has under that name.
    modifyAttributes(range, [&](TextAttributes& attributes) { attributes.insert(name, value); });
}

void AttributedString::addAttributes(const TextAttributes& added, Range range)
{
    modifyAttributes(range, [&](TextAttributes& attributes) {
        // Each key of the added set overwrites the same key in every run of the range; keys that
        // are not in the set stay as they are.
        for (auto it = added.constBegin(); it != added.constEnd(); ++it)
            attributes.insert(it.key(), it.value());
    });
}

void AttributedString::removeAttribute(const QString& name, Range range)
{
    modifyAttributes(range, [&](TextAttributes& attributes) { attributes.remove(name); });
}

void AttributedString::insert(const AttributedString& string, qsizetype location)
{
    // An insertion is a replacement of the empty range at the location, so inserting a text into
    // itself goes through the copy above.
    replaceCharacters(Range(location, 0), string);
}

void AttributedString::append(const AttributedString& string)
{
    replaceCharacters(Range(length(), 0), string);
}

void AttributedString::deleteCharacters(Range range)
{
    // Deletion replaces the range with an empty plain string, so the hooks report a replacement
    // length of 0.
    replaceCharacters(range, QString());
}

void AttributedString::setAttributedString(const AttributedString& string)
{
    // The old whole range is taken before the buffer changes, because length() follows the new
    // text afterwards.
    const Range whole(0, length());
    const qsizetype newLength = string.length();
    willReplaceCharacters(whole, newLength);
    m_text = string.m_text;
    m_text.reserveGap();
    m_runs = string.m_runs;
    didReplaceCharacters(whole, newLength, true);
}

void AttributedString::setAttributedString(AttributedString&& string)
{
    const Range whole(0, length());
    // The new length is read before the move leaves the source's members in a moved-from state.
    const qsizetype newLength = string.length();
    willReplaceCharacters(whole, newLength);
    m_text = std::move(string.m_text);
    m_text.reserveGap();
    m_runs = std::move(string.m_runs);
    didReplaceCharacters(whole, newLength, true);
}

Range AttributedString::textRange(bool paragraphsOnly, Range range) const
{
    const qsizetype total = length();
    // The start is clamped to [0, length], so ranges outside the text still give a line.
    qsizetype start = qBound<qsizetype>(0, range.location, total);
    // Inside a "\r\n" pair the line is the one the pair ends.
    if (start > 0 && start < total && m_text.at(start) == u'\n' && m_text.at(start - 1) == u'\r')
        --start;
    // The line starts one past the last terminator before the start: in "ab\ncd" position 4 finds
    // the '\n' at 2, giving 3.
    start = m_text.lastIndexOfLineTerminator(0, start, paragraphsOnly) + 1;
    // The last character inside the range is used, so a range that ends just after a terminator
    // does not pull in the next line; an empty range uses its location.
    qsizetype end = range.length > 0 ? range.end() - 1 : range.location;
    end = qBound<qsizetype>(start, end, total);
    end = m_text.indexOfLineTerminator(end, total, paragraphsOnly);
    // The terminator belongs to the line, and "\r\n" counts as two characters: in "ab\r\ncd" a
    // range at 0 gives [0,4).
    if (end < total) {
        if (m_text.at(end) == u'\r' && end + 1 < total && m_text.at(end + 1) == u'\n')
            end += 2;
        else
            end += 1;
    }
    return Range(start, end - start);
}

Range AttributedString::lineRangeForRange(Range range) const { return textRange(false, range); }
Range AttributedString::paragraphRangeForRange(Range range) const { return textRange(true, range); }

qsizetype AttributedString::paragraphContentsEnd(qsizetype paragraphStart) const
{
    // The contents end at the first paragraph-ending character from the start, or at the length
    // when the last paragraph has none; U+2028 does not stop the search.
    return m_text.indexOfLineTerminator(paragraphStart, length(), true);
}

bool operator==(const AttributedString& a, const AttributedString& b)
{
    // Both the characters and the runs must compare equal, so the same characters with different
    // attributes make the texts unequal.
    return a.m_text == b.m_text && a.m_runs == b.m_runs;
}
