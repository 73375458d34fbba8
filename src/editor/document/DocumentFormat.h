#pragma once
// The document format (1 rich text, 2 plain text edited as Markdown) and the file-name
// extensions that decide which files Quillo opens and how. The document class inherits these
// class operations; the settings store and the document controller use them before any
// document exists.

#include <QString>
#include <QStringList>
#include <QUrl>

using DocumentFormat = qint64;

inline constexpr DocumentFormat DocumentFormatRichText = 1;
inline constexpr DocumentFormat DocumentFormatPlainText = 2;

// Type identifiers of the two formats.
inline const QString kUTTypeRTF = QStringLiteral("public.rtf");
inline const QString kUTTypePlainText = QStringLiteral("public.plain-text");

class QuilloDocumentFormats {
public:
    static QStringList markdownExtensions();
    static QStringList plainTextExtensions();
    static QStringList rtfExtensions();

    // Exact, case-sensitive membership in the lists above.
    static bool isValidPlainTextExtension(const QString& extension);
    static bool isValidMarkdownExtension(const QString& extension);
    static bool isValidRichTextExtension(const QString& extension);
    static bool isUnsupportedFileExtension(const QString& extension);

    static QString fileTypeForDocumentFormat(DocumentFormat format);
    // 2 for no URL; 1 when the URL's extension is one the system registers for RTF, else 2.
    static DocumentFormat documentFormatForURL(const QUrl& url);

    static bool isRichTextFormat(DocumentFormat format) { return format == DocumentFormatRichText; }
    static bool isPlainTextFormat(DocumentFormat format) { return format == DocumentFormatPlainText; }
};
