#pragma once
// The title and author a PDF names in its document information. The web engine's PDFs name
// at most the page title; these are set afterwards by an incremental update: the original
// bytes stay as they are, and a new information dictionary with its cross-reference section
// follows them, as PDF editors append their changes. qpdf reads the original's structure; it
// writes whole files only, so the update itself is written here.

#include <QByteArray>
#include <QString>

namespace PDFDocumentInfo {

struct Info {
    QString title;
    QString author;
};

// The PDF with the title and author set (empty values are left out) and its file identifiers
// carried on. A PDF that cannot be read without repair, or that is encrypted, is answered
// unchanged.
QByteArray withInfo(const QByteArray& pdf, const Info& info);

// The title and author of an exported Markdown document: its "Title" and "Author" metadata,
// else the title given (the document's file name) and no author.
Info forMarkdown(const QString& markdownSource, const QString& fallbackTitle);

} // namespace PDFDocumentInfo
