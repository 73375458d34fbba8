#pragma once
// Reads Word (.docx) files into attributed text: paragraphs with their alignment, indents,
// spacing, line heights, tab stops and numbering (list markers written into the text, as the
// editor keeps them), runs with fonts, sizes, bold, italic, underline, strikethrough, colours,
// highlight and super- and subscript, paragraph and character styles, and hyperlinks.
//
// The file is untrusted: the zip layer bounds entry sizes and compression ratios, part names
// are resolved inside the archive only, XML with a document type declaration is refused, and
// element nesting is bounded.

#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QByteArray>

#include <optional>

class DOCXDocumentReader {
public:
    static constexpr int maximumElementDepth = 256;

    // The text, or nothing with *error set (Cocoa error domain, code 259: corrupt file).
    static std::optional<AttributedString> read(const QByteArray& data, platform::Error* error = nullptr);
};
