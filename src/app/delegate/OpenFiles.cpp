// Files named from outside the application (the command line at launch, a later launch that
// hands its files over, the Open panel) open by the same rules: through the document
// controller, each failure told to the user in a window of its own.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/AppleEvent.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

QStringList QuilloApplicationDelegate::openFiles(const QStringList& paths, const QString& workingDirectory)
{
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    const quint64 inputBefore = TextView::writerInputCount();
    QStringList failures;
    QuilloDocument* last = nullptr;
    for (const QString& path : paths) {
        const QString absolute = QDir(workingDirectory).absoluteFilePath(path);
        platform::Error error;
        if (QuilloDocument* document = documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(absolute), true, &error))
            last = document;
        else if (!error.domain.isEmpty())
            failures << QFileInfo(absolute).fileName() + QStringLiteral(": ") + error.localizedDescription();
    }
    // The last file opened comes to the front, also when it was open already; unless the writer
    // went on typing while a large one was read, and keeps the keyboard where it is.
    if (last && TextView::writerInputCount() == inputBefore)
        if (auto* controller = dynamic_cast<DocumentWindowController*>(last->windowController())) {
            controller->documentWindow()->raise();
            controller->documentWindow()->activateWindow();
        }
    return failures;
}

void QuilloApplicationDelegate::presentOpenFailures(const QStringList& failures)
{
    // Told without waiting for the user, so that the files after a failure still open. The
    // message stands on a document window, so that no window shown later covers it (at launch
    // no window is active yet).
    QWidget* parent = QApplication::activeWindow();
    if (!parent)
        if (QuilloDocument* current = TextDocumentController::sharedDocumentController().currentDocument())
            if (auto* controller = dynamic_cast<DocumentWindowController*>(current->windowController()))
                parent = controller->documentWindow();
    for (const QString& failure : failures) {
        auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("The document could not be opened."),
                                    failure, QMessageBox::Ok, parent);
        // The message holds a file's name, which is shown as it is written, never read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

QuilloDocument* QuilloApplicationDelegate::openLaunchDocument(platform::Error* error)
{
    // Made as the answer to the application's opening, so that it is the untouched untitled
    // document the first file opened takes the place of, also when a later launch hands it over.
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    AppleEvent launch;
    launch.eventClass = AppleEventCodes::CoreEventClass;
    launch.eventID = AppleEventCodes::OpenApplication;
    documents.setCurrentAppleEvent(&launch);
    QuilloDocument* document = documents.openUntitledDocumentAndDisplay(true, error);
    documents.setCurrentAppleEvent(nullptr);
    return document;
}

QStringList QuilloApplicationDelegate::openLaunchRequest(const SingleInstance::Request& request)
{
    // A launch without files asks for a new document, as the first launch would have made.
    if (request.arguments.isEmpty()) {
        platform::Error error;
        if (!TextDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(true, &error))
            return {error.localizedDescription()};
        return {};
    }
    const QStringList failures = openFiles(request.arguments, request.workingDirectory);
    presentOpenFailures(failures);
    return failures;
}
