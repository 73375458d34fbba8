#pragma once
// The blocks a text is laid out in: its paragraphs (split at "\n", "\r", "\r\n", U+0085 and
// U+2029), and a paragraph longer than the longest block cut into pieces, after a blank or else
// at a character boundary. They follow from the characters alone, so a text read on a worker
// thread comes with its blocks, and the layout that shows it takes them instead of reading
// millions of characters again on the event loop.

#include "editor/text/AttributedString.h"

#include <vector>

struct TextBlock {
    qsizetype length = 0;         // line ending included
    qsizetype contentLength = 0;  // without it
    // The layout's own: its height (exact when laid out, else estimated) and the name of its
    // layout. Splitting leaves them at zero.
    double height = 0;
    quint64 id = 0;
    bool cut = false;             // the paragraph goes on in the next block
};

// The longest block laid out whole, unless a layout asks for another.
inline constexpr qsizetype defaultMaximumTextBlockLength = 8192;

// Splits [from, to) of the text into blocks of at most maximumBlockLength characters; the text
// after `to` is the next block's. Reads the text alone, on any thread.
std::vector<TextBlock> splitTextBlocks(const AttributedString& text, qsizetype from, qsizetype to,
                                       qsizetype maximumBlockLength);

// Whether a paragraph may be cut before this index: between two characters that no character
// sequence (surrogate pair, base with marks, joined emoji) holds together.
bool isTextBlockCutBoundary(const AttributedString& text, qsizetype index);

// One edit of a text: where its new characters stand in the text after it, and what it changed
// the length by.
struct TextBlockEdit {
    platform::Range range;
    qsizetype changeInLength = 0;
};

// The blocks of a whole text, split where the text was read, with what they were split for.
struct TextBlockSplit {
    qsizetype maximumBlockLength = 0;
    qsizetype textLength = 0;
    std::vector<TextBlock> blocks;

    static TextBlockSplit ofText(const AttributedString& text,
                                 qsizetype maximumBlockLength = defaultMaximumTextBlockLength);
    // Follows edits made to the text since it was split (in text order and apart, in the
    // coordinates of the text after them, which is given): the paragraphs they touch are split
    // again and the others kept, so the blocks are those a fresh split of the text would make.
    void followEdits(const AttributedString& text, const std::vector<TextBlockEdit>& edits);
};
