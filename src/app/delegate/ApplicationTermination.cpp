// Quitting without losing text: the review of every document window before the application
// ends, for the Quit item, a session logout and the termination signals alike.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentWindowController.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSessionManager>

bool QuilloApplicationDelegate::reviewDocumentsBeforeQuitting()
{
    // A second request while the first one's questions are up adds nothing.
    if (m_reviewingDocuments)
        return false;
    m_reviewingDocuments = true;
    const auto done = qScopeGuard([this] { m_reviewingDocuments = false; });

    QList<QPointer<DocumentWindowController>> windows;
    for (DocumentWindowController* controller : documentWindowControllers())
        windows << controller;
    // Titled documents are saved in place, as the autosave would; only what stands in the way
    // (a change by another program, an encoding, a failure) is asked.
    for (const QPointer<DocumentWindowController>& window : windows) {
        if (window && !window->quilloDocument().fileURL().isEmpty() && window->quilloDocument().isDocumentEdited()
            && !window->saveDocument())
            return false;
    }
    // Then each edited untitled document in turn.
    for (const QPointer<DocumentWindowController>& window : windows) {
        if (window && window->quilloDocument().fileURL().isEmpty() && window->hasChangesToReview()
            && !window->askToSaveChanges())
            return false;
    }
    return true;
}

bool QuilloApplicationDelegate::terminate()
{
    if (!reviewDocumentsBeforeQuitting())
        return false;
    // Every document agreed: they close without asking again.
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    while (!documents.documents().empty())
        documents.documents().front()->documentShouldClose(true);
    emit terminationApproved();
    return true;
}

void QuilloApplicationDelegate::followSessionManager()
{
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (manager.allowsInteraction()) {
            const bool agreed = terminate();
            manager.release();
            if (!agreed)
                manager.cancel();
            return;
        }
        // No questions may be asked: what the autosave would write is written.
        for (QuilloDocument* document : TextDocumentController::sharedDocumentController().documents()) {
            if (!document->fileURL().isEmpty() && document->isDocumentEdited())
                document->autosaveDocument(nullptr);
        }
    });
}
