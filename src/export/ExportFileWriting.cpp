/*
 * Writes export output to disk through QSaveFile, so a failed write leaves any existing file as it
 * was. A printed PDF gets its document info before going through that same write. Every failure
 * becomes one error value carrying the reason and the path.
 */
#include "export/ExportFileWriting.h"

#include "export/ExportWebPage.h"
#include "platform/Localization.h"

#include <QPointer>
#include <QSaveFile>

platform::Error fileWriteError(const QString& path, const QString& reason)
{
    // The code is 512 in the Cocoa domain; the description is the localized sentence followed by
    // the reason.
    return platform::Error(platform::CocoaErrorDomain, 512,
                           {{platform::LocalizedDescriptionKey,
                             platform::localized("The file could not be saved.") + QLatin1Char(' ') + reason},
                            {platform::LocalizedFailureReasonKey, reason},
                            {platform::FilePathErrorKey, path}});
}

std::optional<platform::Error> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fileWriteError(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Discards the temporary file so the target is untouched; the reason was read before
        // cancelling.
        file.cancelWriting();
        return fileWriteError(path, reason);
    }
    if (!file.commit())
        return fileWriteError(path, file.errorString());
    return std::nullopt;
}

void printPageToPDFFile(ExportWebPage& page, const QString& path, const PDFDocumentInfo::Info& info,
                        const QPageLayout& layout, const QPageRanges& ranges, QObject* guard,
                        std::function<void(std::optional<platform::Error>)> done)
{
    QPointer<QObject> alive(guard);
    page.printToPDF(
        [alive, path, info, done = std::move(done)](const QByteArray& pdf) {
            // The guard was destroyed while printing ran, so done is dropped and never called.
            if (!alive)
                return;
            // An empty result is how printToPDF reports a renderer that has ended or could not
            // print.
            if (pdf.isEmpty())
                done(fileWriteError(path, platform::localized("The page could not be printed to PDF.")));
            else
                done(writeFileAtomically(path, PDFDocumentInfo::withInfo(pdf, info)));
        },
        layout, ranges);
}
