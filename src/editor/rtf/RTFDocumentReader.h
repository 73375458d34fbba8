#pragma once
// Reads RTF into attributed text: fonts, sizes, bold, italic, underline, strikethrough,
// foreground and background colours, super- and subscript, links (HYPERLINK fields), paragraph
// alignment, indents, spacing, line heights, tab stops and text lists (the list marker stays in
// the text, as the editor keeps it), and PNG and JPEG pictures, which become attachments. Bytes
// of legacy code pages are decoded through ICU.
//
// The bytes are untrusted: parsing is iterative, group nesting is bounded, numbers are clamped
// and malformed input never ends the program; a picture past the attachment size bound is
// passed over; input that is not RTF, or nests deeper than the bound, is refused with a
// corrupt-file error.

#include "editor/rtf/RTFDocumentInfo.h"
#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

class RTFDocumentReader {
public:
    // Deeper nesting than this is refused (real documents stay far below it).
    static constexpr int maximumGroupDepth = 512;

    // The text, or nothing with *error set (Cocoa error domain, code 259: corrupt file).
    static std::optional<AttributedString> read(const QByteArray& data, platform::Error* error = nullptr,
                                                RTFDocumentInfo* info = nullptr);
    // Whether the bytes start like RTF ("{\rtf", after optional white space).
    static bool looksLikeRTF(const QByteArray& data);
    // The link target of a field instruction: HYPERLINK "target" with an optional \l "anchor";
    // an empty URL for other fields.
    static QUrl linkOfFieldInstruction(const QString& instruction);
};
