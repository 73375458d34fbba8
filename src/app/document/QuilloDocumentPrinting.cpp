// Printing a document, saving it as PDF, and the menu of the documents beside it.

#include "app/document/QuilloDocument.h"

#include "app/document/DocumentPrintOperation.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QPrinter>

namespace {

// What a printout is called: in a PDF's document information, and as the name the PDF save
// panel proposes. A saved document goes by its file's name as far as the first full stop, as
// the other Export items name it; an untitled one by the words it starts with.
QString printTitle(const QuilloDocument& document)
{
    const QString path = document.fileURL().toLocalFile();
    if (path.isEmpty())
        return document.suggestedDisplayName();
    const QString name = QFileInfo(path).fileName();
    // A name with no dot, or one that starts with a dot such as ".notes", is kept whole.
    // "Report.final.rtf" gives "Report", since the search stops at the first dot.
    const qsizetype stop = name.indexOf(QLatin1Char('.'));
    return stop > 0 ? name.left(stop) : name;
}

void nameTheOutput(QPrinter& printer, const QuilloDocument& document)
{
    printer.setDocName(printTitle(document));
    printer.setCreator(QStringLiteral("Quillo"));
}

} // namespace

// Each call writes these four fields back into the stored info, so changes made to them elsewhere
// do not last. Other fields, such as the dictionary, are kept from call to call.
PrintInfo QuilloDocument::printInfo()
{
    m_printInfo.margins = QMarginsF(72, 72, 72, 72);
    m_printInfo.horizontalPagination = PrintInfo::Pagination::Fit;
    m_printInfo.horizontallyCentered = false;
    m_printInfo.verticallyCentered = false;
    return m_printInfo;
}

std::unique_ptr<DocumentPrintOperation> QuilloDocument::printOperationWithSettings(const QVariantMap& settings,
                                                                                  platform::Error*)
{
    PrintInfo info = printInfo();
    // A key that is already in the dictionary is replaced by the caller's value. An empty map
    // leaves the defaults from printInfo() as they are.
    if (!settings.isEmpty()) {
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
            info.dictionary.insert(it.key(), it.value());
    }
    // The editor's whole text, with its attributes; the document's own when there is no editor.
    TextView* view = textView();
    // The editor's storage is used only when there is a view and it has a storage. Either way it
    // is printed by reference, so the operation sees the live text.
    const AttributedString& text = view && view->textStorage() ? static_cast<const AttributedString&>(*view->textStorage())
                                                               : static_cast<const AttributedString&>(*m_textStorage);
    auto operation = std::make_unique<DocumentPrintOperation>(text, info);
    operation->setShowsPrintPanel(true);
    operation->setShowsProgressPanel(true);
    operation->setPrintPanelOptions(DocumentPrintOperation::ShowsPaperSize | DocumentPrintOperation::ShowsOrientation);
    return operation;
}

bool QuilloDocument::printDocument(QPrinter* printer, platform::Error* error)
{
    DocumentWindowControlling* controller = windowController();
    // In preview mode the rendered preview is printed instead. Any printer passed in is ignored
    // and true is returned at once.
    if (controller && controller->isInPreview()) {
        controller->printMarkdownPreview();
        return true;
    }
    std::unique_ptr<DocumentPrintOperation> operation = printOperationWithSettings({}, error);
    if (!operation)
        return false;
    // A caller's printer is used as it is: no panel, no parent window, and it is not given a
    // document name or creator here.
    if (printer) {
        operation->setShowsPrintPanel(false);
        return operation->runOperation(*printer, nullptr, error);
    }
    // Without a printer, a fresh high-resolution one is named after the document. The panel is
    // then shown over the controller's window when there is one.
    QPrinter systemPrinter(QPrinter::HighResolution);
    nameTheOutput(systemPrinter, *this);
    return operation->runOperation(systemPrinter, controller ? controller->window() : nullptr, error);
}

bool QuilloDocument::printToPDF(const QString& path, platform::Error* error)
{
    QString target = path;
    // An empty path means the user is asked. The proposed "<title>.pdf" goes in the folder of the
    // saved source file, or stands alone for an untitled document.
    if (target.isEmpty()) {
        DocumentWindowControlling* controller = windowController();
        const QString saved = sourceFileURL().toLocalFile();
        const QString proposed = printTitle(*this) + QStringLiteral(".pdf");
        target = QFileDialog::getSaveFileName(controller ? controller->window() : nullptr,
                                              platform::localized("Export As PDF"),
                                              saved.isEmpty() ? proposed : QFileInfo(saved).dir().filePath(proposed),
                                              QStringLiteral("PDF (*.pdf)"));
        // Cancelling the panel returns false and sets no error.
        if (target.isEmpty())
            return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    nameTheOutput(printer, *this);
    std::unique_ptr<DocumentPrintOperation> operation = printOperationWithSettings({}, error);
    // The output file is already chosen, so the print panel is turned off and the PDF is written
    // straight away.
    operation->setShowsPrintPanel(false);
    return operation->runOperation(printer, nullptr, error);
}

std::unique_ptr<QMenu> QuilloDocument::currentDirectoryDocumentsMenu() const
{
    const QString path = fileURL().toLocalFile();
    // An untitled document has no folder to list, so no menu is made.
    if (fileURL().isEmpty() || path.isEmpty())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction* newDocument = menu->addAction(platform::localized("New Document"));
    platform::setActionName(newDocument, QStringLiteral("newDocument:"));

    const QDir folder = QFileInfo(path).absoluteDir();
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // A missing folder, or one whose only entry is presumably this document, gives a menu holding
    // just "New Document".
    if (!folder.exists() || entries.size() == 1)
        return menu;
    const QMimeDatabase mimes;
    DocumentWindowControlling* controller = windowController();
    bool added = false;
    for (const QFileInfo& entry : entries) {
        // Subfolders and this document's own file are left out. Paths are compared in absolute
        // form, so a relative file URL still matches.
        if (!entry.isFile() || entry.absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            continue;
        const QMimeType type = mimes.mimeTypeForFile(entry);
        // Plain text and RTF count along with any type derived from them, but Markdown only by its
        // exact name. The extension check after this can still drop a type that passes here.
        const bool textual = type.inherits(QStringLiteral("text/plain")) || type.inherits(QStringLiteral("text/rtf"))
                             || type.name() == QLatin1String("text/markdown");
        const QString extension = entry.suffix();
        if (!textual || isUnsupportedFileExtension(extension))
            continue;
        const QUrl url = QUrl::fromLocalFile(entry.absoluteFilePath());
        QAction* item = menu->addAction(entry.fileName());
        item->setData(url);
        platform::setActionName(item, QStringLiteral("newDocumentForPath:"));
        item->setIcon(QIcon(documentIconForURL(url).pixmap(16, 16)));
        // The file's URL is also kept in the item's data and action name. The direct connection is
        // made only when there is a window controller.
        if (controller)
            QObject::connect(item, &QAction::triggered, [controller, url] { controller->newDocumentForPath(url); });
        added = true;
    }
    // A disabled placeholder shows when no file qualified, so the menu is never just "New
    // Document" at this point.
    if (!added) {
        QAction* none = menu->addAction(platform::localized("No documents in current folder."));
        none->setEnabled(false);
    }
    // The separator sits between "New Document" and the file items or the placeholder.
    if (menu->actions().size() > 1)
        menu->insertSeparator(menu->actions().at(1));
    return menu;
}
