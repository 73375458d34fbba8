#pragma once
// Whether a position of Markdown text lies inside code, where asterisks and underscores are the
// code's own characters and no emphasis marks: a fenced block (between its fences of three or
// more backticks; one that is not closed yet runs to the end of the text), an indented block (a
// tab or four spaces, after a blank line and not under a list item), or a code span closed on
// the position's own line. The text is read only as far as the answer needs; callers ask only
// when the answer changes what they do.

#include <QtGlobal>

class AttributedString;

bool isInsideMarkdownCode(const AttributedString& text, qsizetype position);
