#pragma once
// Writing export results to disk: whole files replaced atomically, a page printed to a PDF file,
// and the error value that tells the user why a write failed.

#include "export/PDFDocumentInfo.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QPageLayout>
#include <QPageRanges>
#include <QString>

#include <functional>
#include <optional>

class ExportWebPage;

// Writes the bytes to the path through a temporary file renamed into place; nothing on
// success, else a file-system error naming the path.
std::optional<platform::Error> writeFileAtomically(const QString& path, const QByteArray& bytes);

// A file-system error (Cocoa domain, 512: could not write) with the reason and the path.
platform::Error fileWriteError(const QString& path, const QString& reason);

// Prints the page to a PDF file at the path, with the title and author set. `done` gets nothing
// on success, else the error of the print (a page whose renderer ended cannot be printed) or of
// the write; it is not called once `guard` is gone.
void printPageToPDFFile(ExportWebPage& page, const QString& path, const PDFDocumentInfo::Info& info,
                        const QPageLayout& layout, const QPageRanges& ranges, QObject* guard,
                        std::function<void(std::optional<platform::Error>)> done);
