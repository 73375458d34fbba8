#include "editor/text/TextBlocks.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using platform::Range;

namespace {

// Where a block that starts at `start` and may not reach past `limit` ends.
qsizetype cutPosition(const AttributedString& text, qsizetype start, qsizetype limit, qsizetype maximumBlockLength)
{
    // After the last blank in the block's second half: the cut then falls where a line may
    // break anyway, and the blank hangs at the end of the block's last line.
    for (qsizetype i = limit; i > start + maximumBlockLength / 2; --i) {
        const QChar before = text.characterAt(i - 1);
        if ((before == u' ' || before == u'\t') && isTextBlockCutBoundary(text, i))
            return i;
    }
    // No blank: the last character boundary.
    for (qsizetype i = limit; i > start + maximumBlockLength / 2; --i)
        if (isTextBlockCutBoundary(text, i))
            return i;
    // Not even that (a base with thousands of marks): anywhere but inside a surrogate pair.
    if (text.characterAt(limit).isLowSurrogate() && text.characterAt(limit - 1).isHighSurrogate())
        return limit - 1;
    return limit;
}

} // namespace

bool isTextBlockCutBoundary(const AttributedString& text, qsizetype index)
{
    const qsizetype length = text.length();
    if (index <= 0 || index >= length)
        return true;
    if (text.characterAt(index).isLowSurrogate() && text.characterAt(index - 1).isHighSurrogate())
        return false;
    // A grapheme boundary, judged on the characters around the index.
    constexpr qsizetype around = 32;
    const qsizetype from = std::max<qsizetype>(0, index - around);
    const QString window = text.substring(Range(from, std::min(length, index + around) - from));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window);
    graphemes.setPosition(index - from);
    return graphemes.isAtBoundary();
}

std::vector<TextBlock> splitTextBlocks(const AttributedString& text, qsizetype from, qsizetype to,
                                       qsizetype maximumBlockLength)
{
    std::vector<TextBlock> out;
    const qsizetype length = text.length();
    qsizetype start = from;
    qsizetype i = from;
    auto add = [&](qsizetype end, qsizetype contentEnd, bool cut) {
        TextBlock block;
        block.length = end - start;
        block.contentLength = contentEnd - start;
        block.cut = cut;
        out.push_back(block);
        start = end;
        i = end;
    };
    while (i < to) {
        // The next paragraph end within what one block may hold (a million-character line is
        // many blocks), found many characters at a time.
        const qsizetype limit = std::min(to, start + maximumBlockLength + 1);
        const qsizetype found = text.indexOfParagraphEnd(i, limit);
        if (found < limit) {
            qsizetype end = found + 1;
            if (text.characterAt(found) == u'\r' && end < length && text.characterAt(end) == u'\n')
                ++end;
            add(end, found, false);
        } else if (start + maximumBlockLength < to) {
            const qsizetype cut = cutPosition(text, start, start + maximumBlockLength, maximumBlockLength);
            add(cut, cut, true);
        } else {
            i = to;
        }
    }
    // The rest: a block without a line ending. At the end of the text it ends the last
    // paragraph (and may be empty); elsewhere the paragraph goes on after it.
    if (start < to || to == length)
        add(to, to, to < length);
    return out;
}

TextBlockSplit TextBlockSplit::ofText(const AttributedString& text, qsizetype maximumBlockLength)
{
    TextBlockSplit split;
    split.maximumBlockLength = maximumBlockLength;
    split.textLength = text.length();
    split.blocks = splitTextBlocks(text, 0, text.length(), maximumBlockLength);
    return split;
}

void TextBlockSplit::followEdits(const AttributedString& text, const std::vector<TextBlockEdit>& edits)
{
    if (edits.empty() || blocks.empty())
        return;
    const size_t count = blocks.size();
    // The block that holds a position of the text before the edits (at its end, the last block),
    // found by walking from the last one asked for: the edits come in order.
    size_t index = 0;
    qsizetype indexStart = 0;
    const auto seek = [&](qsizetype position) {
        while (index > 0 && position < indexStart) {
            --index;
            indexStart -= blocks[index].length;
        }
        while (index + 1 < count && position >= indexStart + blocks[index].length) {
            indexStart += blocks[index].length;
            ++index;
        }
    };
    // Each edit's region, in whole paragraphs of the text before the edits: from the one that
    // holds the character before the edit (a "\r" there may meet a "\n" the edit brings) to the
    // one that holds the character after it; regions that overlap are one.
    struct Region {
        size_t first;
        size_t end;
        qsizetype start;  // in the text before the edits
        qsizetype stop;
        qsizetype moved;  // by the regions before it
        qsizetype change;
    };
    std::vector<Region> regions;
    qsizetype moved = 0;
    for (const TextBlockEdit& edit : edits) {
        const qsizetype start = edit.range.location - moved;
        const qsizetype end = start + edit.range.length - edit.changeInLength;
        moved += edit.changeInLength;
        seek(std::max<qsizetype>(0, start - 1));
        size_t first = index;
        qsizetype regionStart = indexStart;
        while (first > 0 && blocks[first - 1].cut) {
            --first;
            regionStart -= blocks[first].length;
        }
        seek(end);
        size_t last = index;
        qsizetype regionStop = indexStart + blocks[last].length;
        while (last + 1 < count && (blocks[last].cut || blocks[last + 1].length == 0)) {
            ++last;
            regionStop += blocks[last].length;
        }
        if (!regions.empty() && first < regions.back().end) {
            Region& previous = regions.back();
            previous.end = std::max(previous.end, last + 1);
            previous.stop = std::max(previous.stop, regionStop);
            previous.change += edit.changeInLength;
        } else {
            const qsizetype before = regions.empty() ? 0 : regions.back().moved + regions.back().change;
            regions.push_back({first, last + 1, regionStart, regionStop, before, edit.changeInLength});
        }
    }
    std::vector<std::vector<TextBlock>> splits;
    splits.reserve(regions.size());
    size_t resized = 0;
    for (const Region& region : regions) {
        const qsizetype from = region.start + region.moved;
        splits.push_back(splitTextBlocks(text, from, region.stop + region.moved + region.change, maximumBlockLength));
        resized += splits.back().size() != region.end - region.first ? 1 : 0;
    }
    if (resized <= 8) {
        // A few regions whose count of blocks changed (typing in a paragraph changes none):
        // the blocks are replaced where they stand, from the last region back.
        for (size_t r = regions.size(); r-- > 0;) {
            const Region& region = regions[r];
            const std::vector<TextBlock>& split = splits[r];
            const size_t common = std::min(split.size(), region.end - region.first);
            std::copy(split.begin(), split.begin() + qsizetype(common), blocks.begin() + qsizetype(region.first));
            if (split.size() > common)
                blocks.insert(blocks.begin() + qsizetype(region.first + common), split.begin() + qsizetype(common), split.end());
            else
                blocks.erase(blocks.begin() + qsizetype(region.first + common), blocks.begin() + qsizetype(region.end));
        }
    } else {
        std::vector<TextBlock> out;
        out.reserve(count + 16);
        size_t next = 0;
        for (size_t r = 0; r < regions.size(); ++r) {
            out.insert(out.end(), blocks.begin() + qsizetype(next), blocks.begin() + qsizetype(regions[r].first));
            out.insert(out.end(), splits[r].begin(), splits[r].end());
            next = regions[r].end;
        }
        out.insert(out.end(), blocks.begin() + qsizetype(next), blocks.end());
        blocks = std::move(out);
    }
    textLength = text.length();
}
