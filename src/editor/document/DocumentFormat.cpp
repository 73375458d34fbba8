/*
 * Keeps fixed extension lists for Markdown, plain text (which takes in the Markdown ones) and rich
 * text, and checks membership in them case-sensitively. documentFormatForURL instead uses the
 * suffixes the system MIME database registers for RTF, compared without case, so its answer need
 * not match these lists.
 */
#include "editor/document/DocumentFormat.h"

#include <QFileInfo>
#include <QMimeDatabase>

QStringList QuilloDocumentFormats::markdownExtensions()
{
    return {QStringLiteral("md"),    QStringLiteral("mmd"),    QStringLiteral("mkdn"),     QStringLiteral("mdown"),
            QStringLiteral("markd"), QStringLiteral("markdn"), QStringLiteral("markdown"), QStringLiteral("fountain")};
}

QStringList QuilloDocumentFormats::plainTextExtensions()
{
    QStringList list{QStringLiteral("txt"), QStringLiteral("text")};
    list += markdownExtensions();
    return list;
}

QStringList QuilloDocumentFormats::rtfExtensions()
{
    return {QStringLiteral("rtf"), QStringLiteral("doc"), QStringLiteral("docx")};
}

bool QuilloDocumentFormats::isValidPlainTextExtension(const QString& extension)
{
    return plainTextExtensions().contains(extension, Qt::CaseSensitive);
}

bool QuilloDocumentFormats::isValidMarkdownExtension(const QString& extension)
{
    return markdownExtensions().contains(extension, Qt::CaseSensitive);
}

bool QuilloDocumentFormats::isValidRichTextExtension(const QString& extension)
{
    return rtfExtensions().contains(extension, Qt::CaseSensitive);
}

bool QuilloDocumentFormats::isUnsupportedFileExtension(const QString& extension)
{
    return !isValidPlainTextExtension(extension) && !isValidMarkdownExtension(extension)
           && !isValidRichTextExtension(extension);
}

QString QuilloDocumentFormats::fileTypeForDocumentFormat(DocumentFormat format)
{
    // Any value other than 1, unknown ones included, gives the plain-text type.
    return format == DocumentFormatRichText ? kUTTypeRTF : kUTTypePlainText;
}

DocumentFormat QuilloDocumentFormats::documentFormatForURL(const QUrl& url)
{
    if (url.isEmpty())
        return DocumentFormatPlainText;
    // suffix() takes what follows the last dot of the file name, so "notes.tar.rtf" gives "rtf"
    // and a name with no dot gives an empty suffix.
    const QString extension = QFileInfo(url.path()).suffix();
    if (extension.isEmpty())
        return DocumentFormatPlainText;
    // The system's MIME database stands in for the workspace's type registry: an extension is
    // valid for RTF when it is one of the suffixes registered for text/rtf (compared like file
    // systems do, without case).
    static const QStringList rtfSuffixes = [] {
        // Evaluated once, on the first call that gets this far, then kept; an empty registration
        // falls back to "rtf" alone.
        const QStringList registered = QMimeDatabase().mimeTypeForName(QStringLiteral("text/rtf")).suffixes();
        return registered.isEmpty() ? QStringList{QStringLiteral("rtf")} : registered;
    }();
    // For example, "Notes.RTF" is rich text here, while isValidRichTextExtension rejects "RTF".
    return rtfSuffixes.contains(extension, Qt::CaseInsensitive) ? DocumentFormatRichText : DocumentFormatPlainText;
}
