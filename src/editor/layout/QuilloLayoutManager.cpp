/*
 * Lays out and draws a text storage's text as a column of blocks, each a paragraph or a piece of a
 * long one cut at the maximum block length. A block carries an estimated height until
 * layoutParagraph measures it with QTextLayout; layouts are held by block id and dropped least
 * recently used first, while measured heights stay. Lookups by character or y walk from a cursor
 * that remembers the last block found with its start and top, so every height change must keep
 * that cursor right. As the storage's observer it re-splits only the blocks around each edit and
 * keeps temporary attributes in runs as long as the text.
 */
#include "editor/layout/QuilloLayoutManager.h"

#include "editor/fonts/FontManager.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using platform::Range;

namespace {

// Left and Right carry AlignAbsolute so Qt does not mirror them in right-to-left text; Natural
// falls back to plain AlignLeft, which Qt mirrors.
Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    case TextAlignment::Natural: break;
    }
    return Qt::AlignLeft;
}

} // namespace

QuilloLayoutManager::QuilloLayoutManager() : m_typesetter(std::make_unique<QuilloTypesetter>()) {}

QuilloLayoutManager::~QuilloLayoutManager()
{
    if (m_storage)
        m_storage->removeObserver(this);
}

// The old storage is left before the pointer changes; temporary attributes start as one run as
// long as the new text, and every block and layout is made anew.
void QuilloLayoutManager::setTextStorage(TextStorage* storage)
{
    if (m_storage)
        m_storage->removeObserver(this);
    m_storage = storage;
    if (m_storage)
        m_storage->addObserver(this);
    m_temporaryAttributes = AttributeRuns();
    if (m_storage)
        m_temporaryAttributes.replace(Range(0, 0), m_storage->length());
    rebuildParagraphs();
    notifyInvalidated();
}

void QuilloLayoutManager::setTypesetter(std::unique_ptr<QuilloTypesetter> typesetter)
{
    // A null typesetter falls back to the default one; every layout is dropped since line metrics
    // come from the typesetter.
    m_typesetter = typesetter ? std::move(typesetter) : std::make_unique<QuilloTypesetter>();
    invalidateAllLayout();
}

void QuilloLayoutManager::setContainerWidth(double width)
{
    // An unchanged width keeps every layout; any change drops them all, while blocks keep their
    // heights until laid out again.
    if (width == m_containerWidth)
        return;
    m_containerWidth = width;
    invalidateAllLayout();
}

void QuilloLayoutManager::setMaximumBlockLength(qsizetype length)
{
    // Never below 16 characters; a new length re-splits the whole text.
    length = std::max<qsizetype>(16, length);
    if (length == m_maximumBlockLength)
        return;
    m_maximumBlockLength = length;
    rebuildParagraphs();
    notifyInvalidated();
}

// --- Temporary attributes -------------------------------------------------------------------

TextAttributes QuilloLayoutManager::temporaryAttributesAtCharacterIndex(qsizetype index, Range* effectiveRange) const
{
    return m_temporaryAttributes.attributesAt(index, effectiveRange);
}

void QuilloLayoutManager::setTemporaryAttributes(const TextAttributes& attributes, Range range)
{
    // Temporary attributes are kept apart from the stored ones; a change to them drops no layout
    // and only notifies the client.
    m_temporaryAttributes.setAttributes(range, attributes);
    notifyInvalidated();
}

void QuilloLayoutManager::addTemporaryAttribute(const QString& name, const QVariant& value, Range range)
{
    m_temporaryAttributes.modify(range, [&](TextAttributes& attributes) { attributes.insert(name, value); });
    notifyInvalidated();
}

void QuilloLayoutManager::addTemporaryAttributes(const TextAttributes& added, Range range)
{
    m_temporaryAttributes.modify(range, [&](TextAttributes& attributes) {
        for (auto it = added.constBegin(); it != added.constEnd(); ++it)
            attributes.insert(it.key(), it.value());
    });
    notifyInvalidated();
}

void QuilloLayoutManager::removeTemporaryAttribute(const QString& name, Range range)
{
    m_temporaryAttributes.modify(range, [&](TextAttributes& attributes) { attributes.remove(name); });
    notifyInvalidated();
}

// --- Paragraph bookkeeping ------------------------------------------------------------------

template <class Back, class On>
QuilloLayoutManager::Located QuilloLayoutManager::walkCursor(Back back, On on) const
{
    // Starts from the block found last: the cursor's start and top are the sums of the lengths and
    // heights of the blocks before it, which must stay true whenever a block changes.
    qsizetype k = m_cursorIndex;
    qsizetype start = m_cursorStart;
    double top = m_cursorTop;
    // back walks to earlier blocks, then on walks to later ones; each caller's predicates stop at
    // the first and last block.
    while (back(k, start, top)) {
        --k;
        start -= m_blocks[k].length;
        top -= m_blocks[k].height;
    }
    while (on(k, start, top)) {
        start += m_blocks[k].length;
        top += m_blocks[k].height;
        ++k;
    }
    // The block found becomes the cursor, so the next lookup near it takes few steps.
    m_cursorIndex = k;
    m_cursorStart = start;
    m_cursorTop = top;
    return Located{k, start, top};
}

QuilloLayoutManager::Located QuilloLayoutManager::locateParagraph(qsizetype blockIndex) const
{
    // The wanted index is clamped into the block list, so any index finds a block.
    const qsizetype wanted = qBound<qsizetype>(0, blockIndex, m_blocks.size() - 1);
    return walkCursor([wanted](qsizetype k, qsizetype, double) { return k > wanted; },
                      [wanted](qsizetype k, qsizetype, double) { return k < wanted; });
}

QuilloLayoutManager::Located QuilloLayoutManager::locateByCharacter(qsizetype character) const
{
    const qsizetype last = m_blocks.size() - 1;
    // A character inside a block finds it; one at a block's end finds the next block, which starts
    // there, and empty blocks are passed over unless last. Example: with blocks of 10 and 5
    // characters, character 10 finds the second at start 10, and characters past the end stay in
    // the last.
    return walkCursor([character](qsizetype k, qsizetype start, double) { return k > 0 && character < start; },
                      [this, character, last](qsizetype k, qsizetype start, double) {
                          return k < last && character >= start + m_blocks[k].length;
                      });
}

QuilloLayoutManager::Located QuilloLayoutManager::locateByY(double y) const
{
    const qsizetype last = m_blocks.size() - 1;
    // The same walk by height: a y at a block's bottom belongs to the block below.
    return walkCursor([y](qsizetype k, qsizetype, double top) { return k > 0 && y < top; },
                      [this, y, last](qsizetype k, qsizetype, double top) {
                          return k < last && y >= top + m_blocks[k].height;
                      });
}

Range QuilloLayoutManager::paragraphRangeAtIndex(qsizetype index) const
{
    if (!m_storage)
        return Range(0, 0);
    // The index is clamped into the text, its length included.
    const Located at = locateByCharacter(qBound<qsizetype>(0, index, m_storage->length()));
    qsizetype first = at.index;
    qsizetype start = at.start;
    // Walks back to the block for which opensParagraph holds, taking its start.
    while (!opensParagraph(first)) {
        --first;
        start -= m_blocks[first].length;
    }
    qsizetype end = at.start;
    // Then forward through cut blocks, since a cut block's paragraph goes on in the next. Example:
    // blocks of 1000, 1000 and 500 characters with the first two cut give index 1500 the whole
    // 2500-character range.
    for (qsizetype k = at.index; k < m_blocks.size(); ++k) {
        end += m_blocks[k].length;
        if (!m_blocks[k].cut)
            break;
    }
    return Range(start, end - start);
}

Range QuilloLayoutManager::blockRangeAtIndex(qsizetype index) const
{
    if (!m_storage)
        return Range(0, 0);
    const Located at = locateByCharacter(qBound<qsizetype>(0, index, m_storage->length()));
    return Range(at.start, m_blocks[at.index].length);
}

std::vector<QuilloLayoutManager::Block> QuilloLayoutManager::splitParagraphs(qsizetype from, qsizetype to,
                                                                             const Estimate& e)
{
    // Blocks for the characters from..to of the storage, each with a new id and an estimated
    // height.
    std::vector<Block> blocks = splitTextBlocks(*m_storage, from, to, m_maximumBlockLength);
    prepareBlocks(blocks, e);
    return blocks;
}

double QuilloLayoutManager::prepareBlocks(std::vector<Block>& blocks, const Estimate& e)
{
    double total = 0;
    for (Block& block : blocks) {
        // Ids only increase, so a layout held under an old block's id never answers for a new
        // block.
        block.id = m_nextBlockId++;
        block.height = estimatedHeight(block, e);
        total += block.height;
    }
    return total;
}

QuilloLayoutManager::Estimate QuilloLayoutManager::estimate() const
{
    // One line per container width of average characters, at the current font's line height.
    const QFont font = substituteFontForFont(defaultFont());
    const QFontMetricsF metrics(font);
    Estimate e;
    // The line height is the font's line spacing times the shared line height multiple, rounded in
    // single precision.
    e.lineHeight =
        double(std::round(float(FontManager::sharedFontManager().lineHeightMultiple() * metrics.lineSpacing())));
    // The usable width is at least 1 and the average character at least 0.01 wide, so the quotient
    // stays finite: 590 units of 7-unit characters make about 84 characters a line.
    const double width = std::max(1.0, m_containerWidth - 2 * lineFragmentPadding());
    e.charactersPerLine = width / std::max(0.01, metrics.averageCharWidth());
    return e;
}

double QuilloLayoutManager::estimatedHeight(const Block& block, const Estimate& e) const
{
    // At least one line, so an empty block still gets a line's height: 200 characters at 84 a line
    // make 3 lines.
    const double lines = std::max(1.0, std::ceil(double(block.contentLength) / e.charactersPerLine));
    return lines * e.lineHeight;
}

void QuilloLayoutManager::rebuildParagraphs()
{
    // Everything derived from the old blocks goes, the cursor included, so its sums start again at
    // block 0.
    m_blocks.clear();
    m_laidOut.clear();
    m_heldCharacters = 0;
    m_cursorIndex = 0;
    m_cursorStart = 0;
    m_cursorTop = 0;
    m_totalHeight = 0;
    if (!m_storage) {
        // Without storage one empty block stays, so lookups always find a block.
        m_blocks.append(Block{});
        return;
    }
    // A text read on a worker thread comes split already: the event loop then only names the
    // blocks and estimates their heights, instead of reading every character again.
    std::vector<Block> blocks = m_storage->takeTextBlocks(m_maximumBlockLength);
    // When the storage had nothing split already, the whole text is split here.
    if (blocks.empty())
        blocks = splitTextBlocks(*m_storage, 0, m_storage->length(), m_maximumBlockLength);
    m_totalHeight = prepareBlocks(blocks, estimate());
    m_blocks.assign(std::move(blocks));
}

void QuilloLayoutManager::setParagraphHeight(qsizetype blockIndex, double height)
{
    // The total and the cursor's top follow the new height; a block at or after the cursor leaves
    // the cursor's top alone, since that top sums only earlier blocks.
    Block& block = m_blocks[blockIndex];
    const double delta = height - block.height;
    if (delta == 0)
        return;
    block.height = height;
    m_totalHeight += delta;
    if (blockIndex < m_cursorIndex)
        m_cursorTop += delta;
}

QuilloLayoutManager::LaidOut* QuilloLayoutManager::laidOut(const Block& block)
{
    const auto it = m_laidOut.find(block.id);
    return it == m_laidOut.end() ? nullptr : &it->second;
}

const QuilloLayoutManager::LaidOut* QuilloLayoutManager::laidOut(const Block& block) const
{
    const auto it = m_laidOut.find(block.id);
    return it == m_laidOut.end() ? nullptr : &it->second;
}

void QuilloLayoutManager::forgetLayout(const Block& block)
{
    const auto it = m_laidOut.find(block.id);
    if (it == m_laidOut.end())
        return;
    // m_heldCharacters stays the sum of the characters of the layouts held.
    m_heldCharacters -= it->second.characters;
    m_laidOut.erase(it);
}

void QuilloLayoutManager::invalidateParagraphs(qsizetype first, qsizetype last)
{
    // An inclusive range of block indices; indices past the end are ignored.
    for (qsizetype k = first; k <= last && k < m_blocks.size(); ++k)
        forgetLayout(m_blocks[k]);
}

void QuilloLayoutManager::invalidateLayoutForCharacterRange(Range range)
{
    if (!m_storage)
        return;
    // From the block holding the range's start through the one holding its end, which at a block
    // boundary is the next block.
    const qsizetype first = locateByCharacter(range.location).index;
    const qsizetype last = locateByCharacter(range.end()).index;
    invalidateParagraphs(first, last);
    notifyInvalidated();
}

void QuilloLayoutManager::invalidateAllLayout()
{
    // Layouts go but block heights stay, so nothing moves until blocks are laid out again.
    m_laidOut.clear();
    m_heldCharacters = 0;
    notifyInvalidated();
}

void QuilloLayoutManager::notifyInvalidated()
{
    if (m_client)
        m_client->layoutManagerDidInvalidateLayout(*this);
}

void QuilloLayoutManager::textStorageEdited(TextStorage& storage, int editMask, Range newRange,
                                            qsizetype changeInLength, Range)
{
    // Edits of any other storage are ignored.
    if (&storage != m_storage)
        return;
    // newRange is the edited range after the edit; taking off the change gives its extent before:
    // replacing 3 characters with 10 at 100 gives newRange (100, 10), change 7, and oldRange (100,
    // 3).
    const Range oldRange(newRange.location, newRange.length - changeInLength);
    // An edit of the whole text (a file read, reverted or changed by another program) has nothing
    // to keep: the blocks are made anew rather than looked up one by one.
    const bool wholeText = newRange.location == 0 && newRange.length == storage.length();
    // The whole-text path also needs the old range to have covered the whole previous text, which
    // the temporary runs, kept as long as the text, tell.
    if ((editMask & TextStorageEditedCharacters) && wholeText && oldRange.length == m_temporaryAttributes.length()) {
        // The storage may take the old blocks, with the block length and text length they were
        // split for, before rebuildParagraphs replaces them.
        if (storage.keepsDisplacedBlocks()) {
            auto displaced = std::make_shared<TextBlockSplit>();
            displaced->maximumBlockLength = m_maximumBlockLength;
            displaced->textLength = oldRange.length;
            displaced->blocks = m_blocks.take();
            storage.setDisplacedBlocks(std::move(displaced));
        }
        m_temporaryAttributes.replace(oldRange, newRange.length);
        rebuildParagraphs();
    } else if (editMask & TextStorageEditedCharacters) {
        // The pass's edits one by one: a pass that replaced pieces far apart touches the blocks
        // around each piece, not those between them.
        std::vector<TextStorageEditedRange> single;
        // A pass that recorded no edited ranges is handled as the one edit the arguments describe.
        const std::vector<TextStorageEditedRange>* edits = &storage.editedRanges();
        if (edits->empty()) {
            single.push_back({newRange, changeInLength});
            edits = &single;
        }
        // Each edit's old extent in the temporary runs is replaced by its new length, in order.
        for (const TextStorageEditedRange& edit : *edits)
            m_temporaryAttributes.replace(Range(edit.range.location, edit.range.length - edit.changeInLength),
                                          edit.range.length);
        splitEditedBlocks(*edits);
    } else if ((editMask & TextStorageEditedAttributes) && wholeText) {
        // Attributes changed over the whole text: every layout goes, while blocks and heights
        // stay.
        m_laidOut.clear();
        m_heldCharacters = 0;
    } else if (editMask & TextStorageEditedAttributes) {
        // Attributes changed in part: only the blocks around the range lose their layouts.
        const qsizetype first = locateByCharacter(newRange.location).index;
        const qsizetype last = locateByCharacter(newRange.end()).index;
        invalidateParagraphs(first, last);
    }
    // The client hears of the edit before the invalidation notice.
    if (m_client)
        m_client->layoutManagerTextStorageEdited(*this, editMask, newRange, changeInLength);
    notifyInvalidated();
}

void QuilloLayoutManager::splitEditedBlocks(const std::vector<TextStorageEditedRange>& edits)
{
    // The edits are taken in text order. While one is handled, the blocks before it stand for
    // the text after the pass, and those after it for the text before the pass, moved by what
    // the edits handled so far changed: the blocks at a position p of the text after the pass
    // that lies before the edits still to come are found at p less their changes. The text read
    // to split a region is the text after the pass, so a region takes in every edit that comes
    // near enough to change what the splitting reads.
    constexpr qsizetype nearEnough = 64;
    // One estimate serves every region of the pass.
    const Estimate e = estimate();
    const qsizetype count = qsizetype(edits.size());
    qsizetype next = 0;
    while (next < count) {
        // The edits joined into this region, their old end in the blocks' positions, and what
        // they changed the length by.
        qsizetype change = 0;
        qsizetype oldEnd = 0;
        // takeIn joins the next edit to the region: its start in the blocks' positions is its
        // location less the changes already joined, and oldEnd adds its old length. Example:
        // replacing 3 characters at 100 with 10, then deleting 2 at 200, gives oldEnd 103 and
        // change 7, then a start of 193, oldEnd 195 and change 5.
        auto takeIn = [&] {
            const TextStorageEditedRange& edit = edits[size_t(next++)];
            oldEnd = edit.range.location - change + edit.range.length - edit.changeInLength;
            change += edit.changeInLength;
        };
        // The first edit's location already matches the blocks' positions, since regions handled
        // before it were replaced with blocks of the new text.
        const qsizetype location = edits[size_t(next)].range.location;
        takeIn();

        // The blocks from the one before the edit to the one holding its end are split anew:
        // the edit may join or split them (a "\r" meeting a "\n" joins two).
        const Located first = locateByCharacter(location > 0 ? location - 1 : 0);
        const qsizetype regionStart = first.start;
        qsizetype lastIndex = -1;
        qsizetype oldRegionEnd = 0;
        std::vector<Block> replacement;
        for (;;) {
            // Each pass extends the region to the block holding the latest old end; oldRegionEnd
            // is that block's end in the blocks' positions.
            const Located last = locateByCharacter(oldEnd);
            if (last.index > lastIndex) {
                lastIndex = last.index;
                oldRegionEnd = last.start + m_blocks[last.index].length;
            }
            // A region that reaches the end of the text takes in the empty last line after a
            // final line ending too: splitting it anew makes that line again.
            while (lastIndex + 1 < m_blocks.size() && m_blocks[lastIndex + 1].length == 0)
                ++lastIndex;
            // A next edit starting within 64 characters of the region's end is joined, and the
            // region grows to cover it: two edits 30 characters apart are split together once.
            if (next < count && edits[size_t(next)].range.location - change <= oldRegionEnd + nearEnough) {
                takeIn();
                continue;
            }
            // The region's new text runs from its start to its old end plus the change of the
            // edits joined.
            replacement = splitParagraphs(regionStart, oldRegionEnd + change, e);
            // A region whose new text ends inside a paragraph takes in the next block too: when
            // the line ending that ended it went away, when the cut it ended at no longer falls
            // between two character sequences, or when what is left before the cut fits into one
            // block with the next. The edit never reaches the region's last character, so a cut
            // there otherwise still stands.
            auto regionEndHolds = [&] {
                // The end holds when the new text ends its paragraph there, or when the region
                // already reached the last block.
                if (replacement.empty() || !replacement.back().cut || lastIndex + 1 >= m_blocks.size())
                    return true;
                // An old last block that ended its paragraph, now followed by a cut, means the
                // line ending went away.
                if (!m_blocks[lastIndex].cut)
                    return false;
                return isCutBoundary(oldRegionEnd + change)
                       && replacement.back().length + m_blocks[lastIndex + 1].length > m_maximumBlockLength;
            };
            if (regionEndHolds())
                break;
            // Otherwise one more block joins the region and it is split again.
            ++lastIndex;
            oldRegionEnd += m_blocks[lastIndex].length;
        }
        // Old heights are summed before the blocks go, so the total changes by exactly the
        // difference.
        double oldHeight = 0;
        for (qsizetype k = first.index; k <= lastIndex; ++k)
            oldHeight += m_blocks[k].height;
        // Layouts are forgotten while the old ids are still in the blocks, keeping the held
        // character count right.
        invalidateParagraphs(first.index, lastIndex);
        m_blocks.erase(first.index, lastIndex - first.index + 1);
        double newHeight = 0;
        for (qsizetype i = 0; i < qsizetype(replacement.size()); ++i) {
            newHeight += replacement[i].height;
            m_blocks.insert(first.index + i, replacement[i]);
        }
        m_totalHeight += newHeight - oldHeight;
        // The cursor moves to the region's first block, whose start and top are unchanged, since
        // its old index may lie among the blocks just replaced.
        m_cursorIndex = first.index;
        m_cursorStart = first.start;
        m_cursorTop = first.top;
    }
}

// --- Laying out -----------------------------------------------------------------------------

QuilloLayoutManager::LaidOut& QuilloLayoutManager::layoutParagraph(const Located& where)
{
    const Block& p = m_blocks[where.index];
    // A held layout is returned with its use time refreshed, and the block's height is left as
    // measured.
    if (LaidOut* held = laidOut(p)) {
        held->lastUse = ++m_useClock;
        return *held;
    }
    LaidOut laid;
    // Only a block that opens its paragraph gets the first-line indent and the space before.
    const bool opens = opensParagraph(where.index);
    const AttributedString& text = *m_storage;
    const Range content(where.start, p.contentLength);
    // The attributes of the block's first character give the paragraph style; an empty block at
    // the end of the text uses an empty set.
    const TextAttributes first = where.start < text.length() ? text.attributesAtIndex(where.start) : TextAttributes();
    const ParagraphStyle style = TextAttributeValues::paragraphStyle(first);
    const QFont baseFont = substituteFontForFont(defaultFont());

    const double padding = lineFragmentPadding();
    // A tail indent of zero or less is an inset from the right edge; a positive one is the line's
    // right end measured from the left.
    const double rightInset = style.tailIndent <= 0 ? -style.tailIndent : 0;
    // Pictures are narrowed to fit the line that gives them least room: the column less padding
    // and inset, less the larger head indent.
    const double widestLine = (style.tailIndent > 0 ? style.tailIndent : m_containerWidth - 2 * padding - rightInset)
                              - std::max(style.firstLineHeadIndent, style.headIndent);
    laid.pictures = inlinePicturesInRange(text, content, FontManager::sharedFontManager().scaleFactor(), widestLine);
    QString characters = text.substring(content);
    // Each picture's character becomes the layout character, which draws nothing; the picture's
    // width is given to it as letter spacing below.
    for (const InlinePicture& picture : laid.pictures)
        characters[picture.index] = QChar(inlinePictureLayoutCharacter);

    auto layout = std::make_unique<QTextLayout>(characters, baseFont);
    QList<QTextLayout::FormatRange> formats;
    // Font runs become format ranges counted from the block's start; runs without a font keep the
    // base font.
    text.enumerateAttribute(TextAttribute::Font, content, [&](const QVariant& value, Range run, bool&) {
        if (!value.isValid())
            return;
        QTextLayout::FormatRange range;
        range.start = int(run.location - where.start);
        range.length = int(run.length);
        range.format.setFont(substituteFontForFont(value.value<QFont>()), QTextCharFormat::FontPropertiesAll);
        formats.append(range);
    });
    // Later ranges are merged over the fonts: raised and lowered text, and the room pictures take.
    text.enumerateAttribute(TextAttribute::Superscript, content, [&](const QVariant& value, Range run, bool&) {
        // A positive value raises the run, a negative one lowers it, and zero leaves it.
        if (value.toInt() == 0)
            return;
        QTextLayout::FormatRange range;
        range.start = int(run.location - where.start);
        range.length = int(run.length);
        range.format.setVerticalAlignment(value.toInt() > 0 ? QTextCharFormat::AlignSuperScript
                                                            : QTextCharFormat::AlignSubScript);
        formats.append(range);
    });
    // A picture character's letter spacing is the picture's width, which makes its room on the
    // line.
    for (const InlinePicture& picture : laid.pictures) {
        QTextLayout::FormatRange range;
        range.start = int(picture.index);
        range.length = 1;
        range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        range.format.setFontLetterSpacing(picture.size.width());
        formats.append(range);
    }
    // A tab after a word moves on to a stop at least a space away: one that the word ends a hair
    // before would join the word to the next (table cells read "RegionSales").
    const double tabGap = QFontMetricsF(baseFont).horizontalAdvance(QLatin1Char(' '));
    for (qsizetype i = 1; i < characters.size(); ++i) {
        const QChar before = characters.at(i - 1);
        // Only the character just before a tab, when it is not a space or a picture, gets a
        // space's width of letter spacing.
        if (characters.at(i) != u'\t' || before.isSpace() || before == QChar(inlinePictureLayoutCharacter))
            continue;
        QTextLayout::FormatRange range;
        range.start = int(i - 1);
        range.length = 1;
        range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        range.format.setFontLetterSpacing(tabGap);
        formats.append(range);
    }
    layout->setFormats(formats);

    QTextOption option(qtAlignment(style.alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (!style.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        // Right and centre alignments map to Qt's; any other alignment gives a left tab.
        for (const TextTab& tab : style.tabStops)
            tabs.append(QTextOption::Tab(tab.location, tab.alignment == TextAlignment::Right ? QTextOption::RightTab
                                                       : tab.alignment == TextAlignment::Center ? QTextOption::CenterTab
                                                                                                : QTextOption::LeftTab));
        option.setTabs(tabs);
    }
    // Without a default interval tabs fall every 28 units.
    option.setTabStopDistance(style.defaultTabInterval > 0 ? style.defaultTabInterval : 28.0);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    // A piece of a long paragraph: the paragraph's first line and the space before it belong to
    // its first block, the space after it to its last.
    double y = opens ? style.paragraphSpacingBefore : 0;
    layout->beginLayout();
    // Each line is given its width and measured by the typesetter; y runs down the block and ends
    // as its height.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        const bool firstLine = opens && line.lineNumber() == 0;
        const double indent = firstLine ? style.firstLineHeadIndent : style.headIndent;
        // A positive tail indent sets the line's right end directly.
        double width = m_containerWidth - 2 * padding - indent - rightInset;
        if (style.tailIndent > 0)
            width = style.tailIndent - indent;
        line.setLineWidth(std::max(1.0, width));
        // The last line is the one reaching the block's content end; its metrics range also takes
        // in the line ending, which p.length counts past contentLength.
        const bool lastLine = line.textStart() + line.textLength() >= p.contentLength;
        Range metricsRange(where.start + line.textStart(), line.textLength());
        if (lastLine)
            metricsRange.length = p.length - line.textStart();  // with the line ending
        QuilloTypesetter::LineMetrics metrics = m_typesetter->calculateLineFragment(*this, text, metricsRange);
        // A picture stands on the baseline; a tall one makes its line taller above it.
        for (const InlinePicture& picture : laid.pictures) {
            // A picture taller than the baseline offset lifts the baseline to its height and adds
            // the excess to the line: offset 14, height 18 and a picture 40 high give offset 40
            // and height 44.
            if (picture.index >= line.textStart() && picture.index < line.textStart() + line.textLength()
                && picture.size.height() > metrics.baselineOffset) {
                metrics.height += picture.size.height() - metrics.baselineOffset;
                metrics.baselineOffset = picture.size.height();
            }
        }
        // QTextLayout places a line by its top, so the top is set where the line's ascent puts the
        // baseline at y plus the typesetter's offset.
        line.setPosition(QPointF(padding + indent, y + metrics.baselineOffset - line.ascent()));
        laid.lines.push_back(Line{line.textStart(), line.textLength(), y, metrics.height, metrics.baselineOffset});
        // The next line starts where this line's box ends.
        y += metrics.height;
    }
    layout->endLayout();
    laid.layout = std::move(layout);
    // An empty block counts as one character, so it still weighs in the held-character limit.
    laid.characters = std::max<qsizetype>(1, p.length);
    laid.lastUse = ++m_useClock;
    ++m_layoutCount;
    m_heldCharacters += laid.characters;
    const bool continues = p.cut;
    const quint64 id = p.id;
    // The measured height replaces the estimate and moves every later block; the space after the
    // paragraph goes only to a block that is not cut.
    setParagraphHeight(where.index, y + (continues ? 0 : style.paragraphSpacing));
    return m_laidOut.insert_or_assign(id, std::move(laid)).first->second;
}

void QuilloLayoutManager::ensureLayoutForCharacterRange(Range range)
{
    if (!m_storage)
        return;
    const qsizetype first = locateByCharacter(range.location).index;
    const qsizetype last = locateByCharacter(range.end()).index;
    // Each block is found again before it is laid out, since laying out the block before it
    // changed the tops of those that follow.
    for (qsizetype k = first; k <= last; ++k)
        layoutParagraph(locateParagraph(k));
}

void QuilloLayoutManager::ensureLayoutForRect(const QRectF& rect)
{
    if (!m_storage)
        return;
    // Old layouts are dropped before laying out, so none of the blocks laid out for this rect is
    // dropped by this call.
    dropLeastRecentlyUsedLayouts();
    // Laying a block out changes its height, so walk by position, not by a fixed list.
    Located at = locateByY(std::max(0.0, rect.top()));
    while (true) {
        layoutParagraph(at);
        // Laying out may change this block's height but not its top; it is found again to read the
        // height just measured.
        at = locateParagraph(at.index);
        // Stops at the first block reaching the rect's bottom, or at the last block.
        if (at.top + m_blocks[at.index].height >= rect.bottom() || at.index + 1 >= m_blocks.size())
            break;
        at = locateParagraph(at.index + 1);
    }
}

// The height includes the estimates of blocks not laid out yet.
QRectF QuilloLayoutManager::usedRectForTextContainer() const { return QRectF(0, 0, m_containerWidth, m_totalHeight); }

void QuilloLayoutManager::dropLeastRecentlyUsedLayouts()
{
    // A layout with its glyph cache costs tens of bytes per character; paging through a large
    // text would otherwise keep every block it passed. The half used most recently stays, so
    // scrolling back a few pages finds its layouts again. Heights stay as measured: a block
    // laid out again gets the same height, and nothing moves.
    if (qsizetype(m_laidOut.size()) <= maximumHeldLayouts && m_heldCharacters <= maximumHeldCharacters)
        return;
    // The held layouts, sorted most recently used first.
    std::vector<std::pair<quint64, quint64>> byUse;  // last use, block id
    byUse.reserve(m_laidOut.size());
    for (const auto& [id, laid] : m_laidOut)
        byUse.emplace_back(laid.lastUse, id);
    std::sort(byUse.begin(), byUse.end(), std::greater<>());
    qsizetype kept = 0;
    qsizetype keptCharacters = 0;
    bool keeping = true;
    for (const auto& [use, id] : byUse) {
        const auto it = m_laidOut.find(id);
        // Kept while both the count and the characters stay within half their limits; once one
        // would be passed, every older layout is dropped too, even one small enough to fit.
        keeping = keeping && kept < maximumHeldLayouts / 2
                  && keptCharacters + it->second.characters <= maximumHeldCharacters / 2;
        if (keeping) {
            ++kept;
            keptCharacters += it->second.characters;
            continue;
        }
        m_heldCharacters -= it->second.characters;
        m_laidOut.erase(it);
    }
}

qsizetype QuilloLayoutManager::firstUnlaidCharacterIndex() const
{
    // The start of the first block without a layout, or the text's length when every block has
    // one.
    qsizetype start = 0;
    for (qsizetype k = 0; k < m_blocks.size(); ++k) {
        if (!laidOut(m_blocks[k]))
            return start;
        start += m_blocks[k].length;
    }
    return start;
}

Range QuilloLayoutManager::laidOutPartOfRange(Range range) const
{
    // Without storage nothing is laid out: an empty range at the start.
    if (!m_storage)
        return Range(range.location, 0);
    // Block by block from the range's start, while each is laid out; the first block without a
    // layout ends the part.
    Located at = locateByCharacter(range.location);
    qsizetype end = range.location;
    while (end < range.end()) {
        if (!laidOut(m_blocks[at.index]))
            break;
        end = at.start + m_blocks[at.index].length;
        if (at.index + 1 >= m_blocks.size())
            break;
        at = locateParagraph(at.index + 1);
    }
    // Only the range's own part is returned, empty when its first block has no layout.
    return Range(range.location, std::max<qsizetype>(0, std::min(end, range.end()) - range.location));
}

// --- Queries --------------------------------------------------------------------------------

const QuilloLayoutManager::Line& QuilloLayoutManager::lineAt(const LaidOut& laid, qsizetype localIndex)
{
    // Lines are in text order: the first whose end lies past the index.
    const auto it = std::upper_bound(laid.lines.begin(), laid.lines.end(), localIndex,
                                     [](qsizetype index, const Line& line) { return index < line.start + line.length; });
    // Example: with lines covering 0–40 and 40–80, index 40 finds the second line, and an index at
    // or past 80 falls back to the last.
    return it == laid.lines.end() ? laid.lines.back() : *it;
}

QRectF QuilloLayoutManager::lineFragmentRectForCharacterAtIndex(qsizetype index, Range* lineRange)
{
    if (!m_storage)
        return QRectF();
    const Located where = locateByCharacter(index);
    const LaidOut& laid = layoutParagraph(where);
    // Found again after laying out, with its start and top as they now stand.
    const Located at = locateParagraph(where.index);
    const Block& p = m_blocks[at.index];
    const Line& line = lineAt(laid, index - at.start);
    if (lineRange) {
        const bool last = &line == &laid.lines.back();
        *lineRange = Range(at.start + line.start, last ? p.length - line.start : line.length);
    }
    // The rectangle spans the whole container width and the line's box as the typesetter measured
    // it.
    return QRectF(0, at.top + line.top, m_containerWidth, line.height);
}

QRectF QuilloLayoutManager::lineFragmentUsedRectForCharacterAtIndex(qsizetype index, Range* lineRange)
{
    const QRectF rect = lineFragmentRectForCharacterAtIndex(index, lineRange);
    const Located at = locateByCharacter(index);
    const LaidOut& laid = layoutParagraph(at);
    const Line& line = lineAt(laid, index - at.start);
    // A held line's position in the vector is the QTextLine's number.
    const QTextLine textLine = laid.layout->lineAt(int(&line - laid.lines.data()));
    return QRectF(textLine.x(), rect.y(), textLine.naturalTextWidth() + lineFragmentPadding(), rect.height());
}

QRectF QuilloLayoutManager::insertionPointRect(qsizetype index)
{
    if (!m_storage)
        return QRectF();
    index = qBound<qsizetype>(0, index, m_storage->length());
    const Located where = locateByCharacter(index);
    const LaidOut& laid = layoutParagraph(where);
    const Located at = locateParagraph(where.index);
    const Block& p = m_blocks[at.index];
    // The caret never goes into the line ending: an index past the content stays at its end.
    const qsizetype local = std::min(index - at.start, p.contentLength);
    // At a soft line break the caret belongs to the start of the next line.
    const Line& line = lineAt(laid, local);
    const QTextLine textLine = laid.layout->lineAt(int(&line - laid.lines.data()));
    int cursor = int(local);
    // cursorToX gives x in the layout's coordinates, which include the padding and indent set on
    // the line.
    const double x = textLine.cursorToX(&cursor);
    return QRectF(x, at.top + line.top, 0, line.height);
}

template <class Visit, class WholeBlock>
void QuilloLayoutManager::forEachLineInRange(Range range, Visit visit, WholeBlock wholeBlock)
{
    const qsizetype firstIndex = locateByCharacter(range.location).index;
    // The last block is the one holding the range's last character; an empty range uses its start.
    const qsizetype lastIndex = locateByCharacter(std::max(range.location, range.end() - 1)).index;
    Located at = locateParagraph(firstIndex);
    while (true) {
        const Block& p = m_blocks[at.index];
        const bool atAnEnd = at.index == firstIndex || at.index == lastIndex;
        // Blocks at either end of the range are always laid out; those between are visited line by
        // line only when already laid out, else handed to wholeBlock with their estimated height.
        if (const LaidOut* laid = atAnEnd ? &layoutParagraph(at) : laidOut(p)) {
            at = locateParagraph(at.index);  // laying out may have moved what follows, never this
            for (qsizetype i = 0; i < qsizetype(laid->lines.size()); ++i) {
                const Line& line = laid->lines[i];
                const bool lastLine = i + 1 == qsizetype(laid->lines.size());
                const Range lineChars(at.start + line.start, lastLine ? p.length - line.start : line.length);
                // A line outside the range is skipped; an empty line counts when the range holds
                // its position.
                if (!lineChars.intersects(range) && !(lineChars.length == 0 && range.contains(lineChars.location)))
                    continue;
                visit(at, *laid, i, lineChars.intersection(range));
            }
        } else {
            // Wholly inside the range and not laid out: its lines are not needed one by one.
            wholeBlock(at);
        }
        // Stops after the block holding the range's end, or at the last block.
        if (at.index >= lastIndex || at.index + 1 >= m_blocks.size())
            break;
        at = locateParagraph(at.index + 1);
    }
}

QRectF QuilloLayoutManager::pieceRect(const Located& at, const LaidOut& laid, qsizetype lineIndex, Range piece,
                                      bool toEdge) const
{
    const Line& line = laid.lines[lineIndex];
    const QTextLine textLine = laid.layout->lineAt(int(lineIndex));
    int from = int(piece.location - at.start);
    // The piece is cut at the line's end, its line ending excluded.
    int to = int(std::min(piece.end(), at.start + line.start + line.length) - at.start);
    const double x0 = textLine.cursorToX(&from);
    // toEdge runs the rectangle to the column's right padding; min and abs keep its width positive
    // when x1 lies left of x0, as in right-to-left text.
    const double x1 = toEdge ? m_containerWidth - lineFragmentPadding() : textLine.cursorToX(&to);
    return QRectF(std::min(x0, x1), at.top + line.top, std::abs(x1 - x0), line.height);
}

QList<QRectF> QuilloLayoutManager::rectsForCharacterRange(Range range)
{
    QList<QRectF> rects;
    if (!m_storage)
        return rects;
    if (range.length == 0) {
        // An empty range gives the caret's rectangle.
        rects.append(insertionPointRect(range.location));
        return rects;
    }
    const double right = m_containerWidth - lineFragmentPadding();
    forEachLineInRange(
        range,
        [&](const Located& at, const LaidOut& laid, qsizetype lineIndex, Range piece) {
            // A line the range runs on past fills to the edge; the range's last line stops at its
            // last character.
            const Line& line = laid.lines[lineIndex];
            // A line whose end the range passes is filled to the column's edge.
            rects.append(pieceRect(at, laid, lineIndex, piece, range.end() > at.start + line.start + line.length));
        },
        [&](const Located& at) {
            // One rectangle for the run of whole blocks, joined to the one before it.
            const QRectF rect(lineFragmentPadding(), at.top, right - lineFragmentPadding(), m_blocks[at.index].height);
            // Only rectangles with the same left and right edges that touch are joined.
            if (!rects.isEmpty() && rects.last().left() == rect.left() && rects.last().right() == rect.right()
                && rects.last().bottom() == rect.top())
                rects.last().setBottom(rect.bottom());
            else
                rects.append(rect);
        });
    return rects;
}

QRectF QuilloLayoutManager::boundingRectForCharacterRange(Range range)
{
    QRectF bounds;
    // An empty range gives the caret's rectangle.
    if (range.length == 0)
        return insertionPointRect(range.location);
    // The first rectangle starts the bounds, so a null QRectF at the origin is never united into
    // them.
    auto add = [&bounds](const QRectF& rect) { bounds = bounds.isNull() ? rect : bounds.united(rect); };
    forEachLineInRange(
        range,
        [&](const Located& at, const LaidOut& laid, qsizetype lineIndex, Range piece) {
            add(pieceRect(at, laid, lineIndex, piece, false));
        },
        [&](const Located& at) {
            // A whole block adds the column's full text width at its estimated or measured height.
            add(QRectF(lineFragmentPadding(), at.top, m_containerWidth - 2 * lineFragmentPadding(),
                       m_blocks[at.index].height));
        });
    return bounds;
}

qsizetype QuilloLayoutManager::characterIndexForPoint(const QPointF& point, double* fraction)
{
    const qsizetype index = insertionIndexForPoint(point);
    // No fraction across a glyph is worked out: it is always 0.
    if (fraction)
        *fraction = 0;
    return index;
}

qsizetype QuilloLayoutManager::insertionIndexForPoint(const QPointF& point)
{
    if (!m_storage)
        return 0;
    Located at = locateByY(std::max(0.0, point.y()));
    const LaidOut& laid = layoutParagraph(at);
    at = locateParagraph(at.index);
    // A point below the last block gives the text's length.
    if (point.y() >= at.top + m_blocks[at.index].height && at.index + 1 == m_blocks.size())
        return m_storage->length();
    const Block& p = m_blocks[at.index];
    const double localY = point.y() - at.top;
    // The line is the first whose bottom lies below the point; a point below every line takes the
    // last.
    qsizetype lineIndex = qsizetype(laid.lines.size()) - 1;
    for (qsizetype i = 0; i < qsizetype(laid.lines.size()); ++i) {
        if (localY < laid.lines[i].top + laid.lines[i].height) {
            lineIndex = i;
            break;
        }
    }
    const QTextLine textLine = laid.layout->lineAt(int(lineIndex));
    qsizetype local = textLine.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    // The end of a wrapped line is the start of the next one, also where a long paragraph
    // goes on in the next block; keep the caret on this line.
    const Line& line = laid.lines[lineIndex];
    const bool wraps = lineIndex + 1 < qsizetype(laid.lines.size()) || p.cut;
    // Example: on a line covering 0–40 that wraps, also as a cut block's last line, an x past its
    // end gives 40, the next line's start; it becomes 39 to stay on this line.
    if (wraps && local >= line.start + line.length && line.length > 0)
        local = line.start + line.length - 1;
    // Never past the content into the line ending.
    return at.start + std::min(local, p.contentLength);
}

Range QuilloLayoutManager::characterRangeForRect(const QRectF& rect)
{
    if (!m_storage)
        return Range(0, 0);
    ensureLayoutForRect(rect);
    // The top-left and bottom-right corners give the first and last characters; the bottom is
    // taken half a unit up, so a rect ending on a line's top leaves that line out.
    const qsizetype start = insertionIndexForPoint(QPointF(0, std::max(0.0, rect.top())));
    const Range startLine = lineRangeAtIndex(start);
    const qsizetype endPoint = insertionIndexForPoint(QPointF(m_containerWidth, std::max(0.0, rect.bottom() - 0.5)));
    const Range endLine = lineRangeAtIndex(endPoint);
    // Whole lines from the start line through the end line, never a negative length.
    return Range(startLine.location, std::max(endLine.end(), startLine.location) - startLine.location);
}

QRectF QuilloLayoutManager::extraLineFragmentRect()
{
    if (!m_storage)
        return QRectF();
    const Located last = locateParagraph(m_blocks.size() - 1);
    // Only a text whose last block is empty, as after a final line ending, has an extra line.
    if (m_blocks[last.index].length != 0)
        return QRectF();
    layoutParagraph(last);
    const Located at = locateParagraph(last.index);
    return QRectF(0, at.top, m_containerWidth, m_blocks[at.index].height);
}

Range QuilloLayoutManager::lineRangeAtIndex(qsizetype index)
{
    // lineFragmentRectForCharacterAtIndex fills the range, laying the block out when needed.
    Range range;
    lineFragmentRectForCharacterAtIndex(index, &range);
    return range;
}

qsizetype QuilloLayoutManager::indexOnAdjacentLine(qsizetype index, double x, int direction)
{
    if (!m_storage)
        return 0;
    const QRectF caret = insertionPointRect(index);
    if (direction < 0) {
        // Moving up from the first line goes to the start of the text.
        if (caret.top() <= 0.5)
            return 0;
        // Half a unit above the caret's top falls in the line above, searched at the same x.
        return insertionIndexForPoint(QPointF(x, caret.top() - 0.5));
    }
    const double below = caret.bottom() + 0.5;
    // Moving down past the column's total height goes to the end of the text.
    if (below >= m_totalHeight)
        return m_storage->length();
    return insertionIndexForPoint(QPointF(x, below));
}

// --- Drawing --------------------------------------------------------------------------------

namespace {

// A line under the glyphs of a stretch at the font's underline position: straight for an
// underline, wavy for a misspelt word. Drawn here rather than by the glyph runs' own underline
// flag, which Qt draws from the run's origin instead of under its glyphs.
void drawUnderline(QPainter& painter, const QTextLayout& layout, int from, int length, const QPointF& origin,
                   const QColor& colour, bool wavy)
{
    // An empty stretch or an invalid colour draws nothing.
    if (length <= 0 || !colour.isValid())
        return;
    painter.save();
    // Antialiasing only for the wavy line; the straight one is a filled rectangle.
    painter.setRenderHint(QPainter::Antialiasing, wavy);
    for (const QGlyphRun& run : layout.glyphRuns(from, length)) {
        const QList<QPointF> positions = run.positions();
        if (positions.isEmpty())
            continue;
        const QRawFont font = run.rawFont();
        const QRectF bounds = run.boundingRect();
        const double thickness = std::max(1.0, font.lineThickness());
        // At least one unit thick and at least one unit below the baseline of the run's first
        // glyph; a wavy line sits one unit lower.
        const double y = origin.y() + positions.first().y() + std::max(1.0, font.underlinePosition()) + (wavy ? 1.0 : 0.0);
        const double left = origin.x() + bounds.left();
        const double right = origin.x() + bounds.right();
        if (!wavy) {
            painter.fillRect(QRectF(left, y, right - left, thickness), colour);
            continue;
        }
        painter.setPen(QPen(colour, 1.0));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path(QPointF(left, y));
        constexpr double step = 2.0;
        bool up = true;
        // The wave steps 2 units at a time, alternating 1.5 units above y and y itself, to just
        // past the run's right edge.
        for (double x = left + step; x <= right + 0.01; x += step, up = !up)
            path.lineTo(x, y + (up ? -1.5 : 0.0));
        painter.drawPath(path);
    }
    // The painter's earlier hints, pen and brush come back.
    painter.restore();
}

} // namespace

double QuilloLayoutManager::riseOf(const TextAttributes& attributes) const
{
    // A stored baseline offset scales with the shared scale factor.
    double rise = attributes.value(TextAttribute::BaselineOffset).toDouble() * FontManager::sharedFontManager().scaleFactor();
    if (const int script = attributes.value(TextAttribute::Superscript).toInt()) {
        const QFont font = substituteFontForFont(TextAttributeValues::hasFont(attributes) ? TextAttributeValues::font(attributes)
                                                                                         : defaultFont());
        const double ascent = QFontMetricsF(font).ascent();
        // Superscript rises by 40% of the font's ascent, subscript drops by 20%: an ascent of 10
        // gives +4 or −2.
        rise += script > 0 ? ascent * 0.4 : -ascent * 0.2;
    }
    return rise;
}

void QuilloLayoutManager::drawPictures(QPainter& painter, const Located& at, const LaidOut& laid,
                                       const QPointF& paragraphOrigin, const LayoutDrawContext& context)
{
    // Images are decoded in device pixels, so at a ratio of 2 a picture 100 wide is read 200 wide.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const InlinePicture& picture : laid.pictures) {
        const Line& line = lineAt(laid, picture.index);
        const QTextLine textLine = laid.layout->lineAt(int(&line - laid.lines.data()));
        // The picture's left is its character's x on the line, and its bottom stands on the line's
        // baseline.
        const QRectF box(paragraphOrigin.x() + textLine.cursorToX(int(picture.index)),
                         paragraphOrigin.y() + line.top + line.baselineOffset - picture.size.height(),
                         picture.size.width(), picture.size.height());
        const QImage image = m_pictureImages.image(picture.attachment, (picture.size * ratio).toSize());
        if (!image.isNull())
            painter.drawImage(box, image);
        // A selected picture is tinted with the selection's colour, which it would otherwise hide.
        if (context.selectionColor.isValid() && context.selectedRange.length > 0
            && context.selectedRange.intersection(Range(at.start + picture.index, 1)).length > 0) {
            // Half the selection colour's opacity lets the picture show through the tint.
            QColor tint = context.selectionColor;
            tint.setAlphaF(0.5);
            painter.fillRect(box, tint);
        }
    }
}

void QuilloLayoutManager::drawText(QPainter& painter, const QRectF& containerRect, const QPointF& origin,
                                   const LayoutDrawContext& context)
{
    if (!m_storage)
        return;
    // The blocks in the rect are laid out first, which may change heights; the first block is
    // found only after.
    ensureLayoutForRect(containerRect);
    Located at = locateByY(std::max(0.0, containerRect.top()));
    painter.setPen(context.textColor);
    while (true) {
        const Block& p = m_blocks[at.index];
        if (const LaidOut* laidPointer = laidOut(p)) {
            const LaidOut& laid = *laidPointer;
            const QTextLayout& layout = *laid.layout;
            // Only the lines in the drawn area are drawn: a block may be many screens high.
            qsizetype from = 0;
            qsizetype to = p.contentLength;
            for (const Line& line : laid.lines) {
                // from ends after the last line wholly above the rect; to stops at the first line
                // wholly below it.
                if (at.top + line.top + line.height <= containerRect.top())
                    from = line.start + line.length;
                else if (at.top + line.top >= containerRect.bottom()) {
                    to = line.start;
                    break;
                }
            }
            from = std::min(from, to);
            // content covers only the lines drawn, so attributes are read for them alone.
            const Range content(at.start + from, to - from);
            const QPointF paragraphOrigin = origin + QPointF(0, at.top);
            // Colours are drawn glyph run by glyph run rather than as QTextLayout selections:
            // selections that meet at a space hide each other's colours in Qt's drawing.
            struct Stretch {
                Range range;
                QColor foreground;
                bool underline = false;
                QColor underlineColor;
                bool misspelled = false;
                double rise = 0;
                bool sameLook(const Stretch& other) const
                {
                    return foreground == other.foreground && underline == other.underline
                           && underlineColor == other.underlineColor && misspelled == other.misspelled
                           && rise == other.rise;
                }
            };
            QList<Stretch> stretches;
            QList<std::pair<Range, QColor>> backgrounds;
            // Each stored run is split again by the temporary runs, and each piece becomes a
            // stretch.
            m_storage->enumerateAttributes(content, [&](const TextAttributes& stored, Range run, bool&) {
                if (const QVariant bg = stored.value(TextAttribute::BackgroundColor); bg.isValid())
                    backgrounds.append({run, bg.value<QColor>()});
                // An underline of rich text is stored; the drawing attributes may still draw over it.
                const QVariant storedUnderline = stored.value(TextAttribute::UnderlineStyle);
                const double rise = riseOf(stored);
                m_temporaryAttributes.enumerate(run, [&](const TextAttributes& temporary, Range piece, bool&) {
                    TextAttributes base = temporary;
                    // A stored underline counts unless the temporary attributes set an underline
                    // style of their own.
                    if (storedUnderline.toInt() != 0 && !base.contains(TextAttribute::UnderlineStyle))
                        base.insert(TextAttribute::UnderlineStyle, storedUnderline);
                    const TextAttributes drawing =
                        m_client ? m_client->temporaryAttributesForDrawing(piece.location, base) : base;
                    if (const QVariant bg = drawing.value(TextAttribute::BackgroundColor); bg.isValid())
                        backgrounds.append({piece, bg.value<QColor>()});
                    // A stretch starts in the text colour with no underline and takes its stored
                    // run's rise.
                    Stretch stretch{piece, context.textColor, false, {}, false, rise};
                    if (const QVariant fg = drawing.value(TextAttribute::ForegroundColor); fg.isValid())
                        stretch.foreground = fg.value<QColor>();
                    if (drawing.value(TextAttribute::UnderlineStyle).toInt() != 0) {
                        stretch.underline = true;
                        if (const QVariant uc = drawing.value(TextAttribute::UnderlineColor); uc.isValid())
                            stretch.underlineColor = uc.value<QColor>();
                    }
                    stretch.misspelled = drawing.value(TextAttribute::SpellingState).toInt() != 0;
                    // Adjacent pieces of the same look merge into one stretch, so glyph runs are
                    // drawn in fewer, longer pieces.
                    if (!stretches.isEmpty() && stretches.last().range.end() == piece.location
                        && stretches.last().sameLook(stretch))
                        stretches.last().range.length += piece.length;
                    else
                        stretches.append(stretch);
                });
            });
            // Backgrounds come first, under the selection and the glyphs.
            for (const auto& [range, colour] : backgrounds)
                for (const QRectF& rect : rectsForCharacterRange(range))
                    painter.fillRect(rect.translated(origin), colour);
            // The selection fills whole line boxes (the line-height rule's, not the font's), and
            // to the container's edge where it runs on past a line.
            if (context.selectionColor.isValid() && context.selectedRange.length > 0) {
                const Range selected = context.selectedRange.intersection(Range(at.start, p.length));
                if (selected.length > 0) {
                    for (const QRectF& rect : rectsForCharacterRange(selected))
                        painter.fillRect(rect.translated(origin), context.selectionColor);
                    // Found again after the rectangles, whose computing may lay blocks out.
                    at = locateParagraph(at.index);
                }
            }
            const Range marked =
                context.markedRange.isNotFound() ? Range(0, 0) : context.markedRange.intersection(content);
            auto drawRuns = [&](Range range, const QColor& colour, bool underline, double rise) {
                if (range.length <= 0)
                    return;
                painter.setPen(colour);
                // A positive rise moves the glyphs up, since y grows downwards.
                const QPointF runOrigin = paragraphOrigin - QPointF(0, rise);
                for (const QGlyphRun& run : layout.glyphRuns(int(range.location - at.start), int(range.length)))
                    painter.drawGlyphRun(runOrigin, run);
                if (underline)
                    drawUnderline(painter, layout, int(range.location - at.start), int(range.length), runOrigin,
                                  colour, false);
            };
            for (const Stretch& stretch : stretches) {
                // Glyphs are drawn without an underline here; the underline follows in the
                // stretch's underline colour or its foreground, then the wavy line for misspelt
                // words.
                drawRuns(stretch.range, stretch.foreground, false, stretch.rise);
                const QPointF runOrigin = paragraphOrigin - QPointF(0, stretch.rise);
                if (stretch.underline)
                    drawUnderline(painter, layout, int(stretch.range.location - at.start), int(stretch.range.length),
                                  runOrigin,
                                  stretch.underlineColor.isValid() ? stretch.underlineColor : stretch.foreground, false);
                if (stretch.misspelled)
                    drawUnderline(painter, layout, int(stretch.range.location - at.start), int(stretch.range.length),
                                  runOrigin, context.spellingColor, true);
            }
            // Pictures go over the glyphs, and marked text last, on top.
            drawPictures(painter, at, laid, paragraphOrigin, context);
            // Marked text from an input method is underlined in the text colour.
            drawRuns(marked, context.textColor, true, 0);
            painter.setPen(context.textColor);
        }
        // Stops once a block reaches the rect's bottom, or at the last block.
        if (at.top + p.height >= containerRect.bottom() || at.index + 1 >= m_blocks.size())
            break;
        at = locateParagraph(at.index + 1);
        // The next block is laid out and found again, since its measured height may differ from
        // the estimate.
        layoutParagraph(at);
        at = locateParagraph(at.index);
    }
}
