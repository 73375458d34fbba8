#pragma once
// Writes attributed text as RTF that RTFDocumentReader, word processors and the clipboard read
// back: a font and a colour table, text lists in a list table (each item's marker, kept in
// the text, written as its list text), paragraph styles, character formatting and links as
// HYPERLINK fields. Characters outside ASCII are written as Windows-1252 bytes where they
// have one and as \u escapes otherwise.

#include "editor/rtf/RTFDocumentInfo.h"
#include "editor/text/AttributedString.h"

#include <QByteArray>

class RTFDocumentWriter {
public:
    static QByteArray write(const AttributedString& text, const RTFDocumentInfo& info = {});
    static QByteArray write(const AttributedString& text, platform::Range range, const RTFDocumentInfo& info = {});
};
