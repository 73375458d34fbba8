#pragma once
// Operations on attributed text that the editor adds to the text model: word counts and word
// ranges, the document's line ending, rendered widths with leading tabs, and attribute and
// font-trait changes over a range. Each takes the text as its first argument; the changing
// ones run inside one editing pass of it.

#include "editor/text/AttributedString.h"

#include <QFont>

// Words in the range: stretches between successive word boundaries (capped at the range's
// end) that hold at least one letter, mark or digit.
quint64 wordCountForRange(const AttributedString& text, platform::Range range);
// The same, given the words of another range of the same text that shares the range's start or
// its end (a selection being extended): only the stretch from where the two differ back to a
// position that fixes a word boundary is counted again. Any other pair is counted in full.
quint64 wordCountForRange(const AttributedString& text, platform::Range range, platform::Range known,
                          quint64 knownWords);
// The same, given the words of the whole text: only what lies outside the range (and the edges
// up to a position that fixes a word boundary) is counted, which is cheap when the range holds
// most of the text (everything selected).
quint64 wordCountForRangeFromWhole(const AttributedString& text, platform::Range range, quint64 wholeTextWords);
// From the word boundary at or before the range's start to the one at or after its end; the
// range itself for an empty text.
platform::Range wordRangeForCharRange(const AttributedString& text, platform::Range range);
// Whether the first line of the text ends with "\r\n" (NO for an empty text).
bool hasWindowsCompatibleLineEndings(const AttributedString& text);
// "\r\n" for a text with Windows line endings, else "\n".
QString lineEndingString(const AttributedString& text);
// The spaces and tabs that start the line at lineStart, read in place: a line can be millions
// of characters long.
QString leadingBlanksOfLine(const AttributedString& text, qsizetype lineStart);
// The rendered width in whole points of the range's text with the advance of its leading tabs.
qint64 widthOfStringInRange(const AttributedString& text, platform::Range range);

// Removes stroke colour and width, underline colour, strikethrough colour and style, tool tip
// and, unless they are kept, attachments from the range.
void removeUnusedAttributesInRange(AttributedString& text, platform::Range range, bool keepAttachments = false);
// Sets each attribute of the set over the range, or removes it where its value is the null
// marker (nullAttributeValue()) or invalid.
void setOrRemoveAttributes(AttributedString& text, const TextAttributes& attributes, platform::Range range);
// Gives every font run the new font, through the font manager's conversion for runs that have
// a font (keeping their size preset, and their style when preserveStyles).
void setFont(AttributedString& text, const QFont& font, platform::Range range, bool preserveStyles);
// Adds (removes) the bold (2) and italic (1) traits of the mask to (from) every font run that
// lacks (has) them. Runs without a font are left alone.
void addFontTrait(AttributedString& text, quint32 traitMask, platform::Range range);
void removeFontTrait(AttributedString& text, quint32 traitMask, platform::Range range);
