#pragma once
// The forms rich text takes when it leaves Quillo: RTF bytes with the pictures embedded, an
// RTFD package (RTF beside the picture files it names) and plain text.

#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace RichTextData {

inline const QString rtfMimeType = QStringLiteral("text/rtf");
inline const QString applicationRTFMimeType = QStringLiteral("application/rtf");

enum class DocumentType { RTF, RTFD };

// RTFD when the text holds any picture, else RTF.
DocumentType documentType(const AttributedString& text);
bool hasAttachments(const AttributedString& text);

// RTF of the text with each picture embedded as PNG or JPEG data (\pict), the form word
// processors and the clipboard read.
QByteArray rtf(const AttributedString& text);
// The characters without the picture placeholders.
QString plainText(const AttributedString& text);

// Writes an RTFD package (a folder with "TXT.rtf" and the pictures) at the path, replacing
// what is there only once the new package is complete. Nothing on success.
std::optional<platform::Error> writeRTFDPackage(const AttributedString& text, const QString& path);

} // namespace RichTextData
