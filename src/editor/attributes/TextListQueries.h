#pragma once
// Questions about the text lists that paragraphs belong to: where a list runs in a text, and
// which item number a paragraph has in it. A paragraph belongs to the lists of the paragraph
// style at its first character; its innermost list is the last of them.

#include "editor/text/AttributedString.h"

// The paragraphs around the index that all belong to the list; not found when the paragraph
// holding the index does not.
platform::Range rangeOfTextList(const AttributedString& text, const TextList& list, qsizetype index);
// The item number of the paragraph holding the index: the list's starting number plus the
// paragraphs of the list before it whose innermost list is this one. 0 when the paragraph is
// not in the list.
qint64 itemNumberInTextList(const AttributedString& text, const TextList& list, qsizetype index);
// The text lists of the paragraph style at an index (none past the end of the text).
QList<TextList> textListsAtIndex(const AttributedString& text, qsizetype index);
