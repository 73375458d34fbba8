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
