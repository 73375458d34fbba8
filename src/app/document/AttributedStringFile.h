#pragma once
// Reading and writing whole files of attributed text, as the document does it: RTF, DOCX, DOC
// and Word 2003 XML (read only) and plain text in a detected or given encoding, with the
// document attributes that say what was read (its type, its encoding) and what is to be written.

#include "app/document/DocumentFile.h"
#include "app/document/PlainTextEncoding.h"
#include "editor/rtf/RTFDocumentInfo.h"
#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace platform {
class Progress;
}

enum class TextDocumentType { PlainText, RTF, DocFormat, OfficeOpenXML, WordML };

struct TextReadingOptions {
    QUrl baseURL;
    std::optional<StringEncoding> characterEncoding;  // plain text only
    // Whoever waits for the reading; its cancel stops a LibreOffice conversion (Word 97, Word
    // 2003 XML) at once.
    const platform::Progress* progress = nullptr;
};

struct TextDocumentAttributes {
    TextDocumentType documentType = TextDocumentType::PlainText;
    StringEncoding characterEncoding = StringEncodings::UTF8;
    bool byteOrderMark = false;  // plain text: the file begins with one, and is written so
    // Plain text whose bytes are not text: zero bytes where no UTF-16 or UTF-32 reading took them.
    bool notText = false;
    RTFDocumentInfo rtf;
};

namespace AttributedStringFile {

// Larger files are refused rather than read into memory whole.
inline constexpr qint64 maximumFileSize = 256LL * 1024 * 1024;

// The bytes of the document file at the URL: a regular file only, within the size cap, with the
// errors below. The progress, when given, has the bytes read added; a cancelled read answers nothing and
// leaves the error alone.
std::optional<QByteArray> readBytes(const QUrl& url, platform::Error* error, platform::Progress* progress = nullptr);

// The file's text. The kind is found from the bytes (RTF, zip, Word 97, Word 2003 XML) and the
// extension ("docx", "doc", "xml"); everything else is plain text. Errors are the Cocoa domain's read errors:
// 260 no such file, 257 no permission, 256 unreadable or too large, 259 not in its format,
// 261 undecodable text. The signature, when asked for, is that of the bytes the text came from.
std::optional<AttributedString> read(const QUrl& url, const TextReadingOptions& options,
                                     TextDocumentAttributes* attributes, platform::Error* error,
                                     FileSignature* signature = nullptr);
std::optional<AttributedString> read(const QByteArray& data, const QString& fileExtension,
                                     const TextReadingOptions& options, TextDocumentAttributes* attributes,
                                     platform::Error* error);

// The bytes of the text as the attributes' type: RTF, or plain text in their encoding. Other
// types cannot be written (Cocoa error 66062, unsupported type).
std::optional<QByteArray> data(const AttributedString& text, const TextDocumentAttributes& attributes,
                               platform::Error* error);

} // namespace AttributedStringFile
