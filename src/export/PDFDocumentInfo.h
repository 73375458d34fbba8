#pragma once
// The title and author a PDF names in its document information. The web engine's PDFs name
// at most the page title; these are set afterwards by an incremental update: the original
// bytes stay as they are, and a new information dictionary with its cross-reference section
// follows them, as PDF editors append their changes.

#include <QByteArray>
#include <QString>

namespace PDFDocumentInfo {

struct Info {
    QString title;
    QString author;
};

// The PDF with the title and author set (empty values are left out). A PDF whose
// cross-references this cannot follow (streams, damage) is answered unchanged.
QByteArray withInfo(const QByteArray& pdf, const Info& info);

// The title and author of an exported Markdown document: its "Title" and "Author" metadata,
// else the title given (the document's file name) and no author.
Info forMarkdown(const QString& markdownSource, const QString& fallbackTitle);

} // namespace PDFDocumentInfo
