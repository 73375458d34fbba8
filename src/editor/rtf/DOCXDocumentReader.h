#pragma once
// Reads Word (.docx) files into attributed text: paragraphs with their alignment, indents,
// spacing, line heights, tab stops and numbering (list markers written into the text, as the
// editor keeps them), runs with fonts, sizes, bold, italic, underline, strikethrough, colours,
// highlight and super- and subscript, paragraph and character styles, and hyperlinks.
//
// What the text system has no form for is laid out in the text: a table row is one paragraph
// with its cells separated by tabs at the table's column positions; footnotes and endnotes are
// numbered by their marks, which stay in the text, and follow the text under a rule; the first
// section's page header and footer open and close the text, each marked as such. Pictures
// stored in the file become attachments; linked ones are never fetched.
//
// The file is untrusted: the zip layer bounds entry sizes and compression ratios, part names
// are resolved inside the archive only, XML with a document type declaration is refused, and
// element nesting is bounded. A picture larger than its bound is passed over, and so is every
// note after its first reference.

#include "editor/rtf/DOCXMarkup.h"
#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QByteArray>

#include <optional>

class DOCXDocumentReader {
public:
    static constexpr int maximumElementDepth = DOCXMarkup::maximumElementDepth;

    // The text, or nothing with *error set (Cocoa error domain, code 259: corrupt file).
    static std::optional<AttributedString> read(const QByteArray& data, platform::Error* error = nullptr);
};
