// Quitting without losing text: the review of every document window before the application
// ends, for the Quit item, a session logout and the termination signals alike.

#include "app/delegate/QuilloApplicationDelegate.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>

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
    // Saves under way end first: what they wrote no longer needs saving. Every window goes on
    // answering while they, and the saves below, write long texts.
    for (const QPointer<DocumentWindowController>& window : windows) {
        if (window)
            window->waitForSaves();
    }
    // Titled documents are saved in place, as the autosave would; only what stands in the way
    // (a change by another program, an encoding, a failure) is asked. One typed into while
    // another was written is saved again, so that nothing typed before they close is left out.
    const auto saveTitledDocuments = [&windows] {
        for (bool saved = true; saved;) {
            saved = false;
            for (const QPointer<DocumentWindowController>& window : windows) {
                if (!window || window->quilloDocument().fileURL().isEmpty() || !window->quilloDocument().isDocumentEdited())
                    continue;
                if (!window->saveDocumentAndWait())
                    return false;
                saved = true;
            }
        }
        return true;
    };
    if (!saveTitledDocuments())
        return false;
    // Then each edited untitled document in turn.
    for (const QPointer<DocumentWindowController>& window : windows) {
        if (window && window->quilloDocument().fileURL().isEmpty() && window->hasChangesToReview()
            && !window->askToSaveChanges())
            return false;
    }
    return saveTitledDocuments();
}

bool QuilloApplicationDelegate::terminate()
{
    // The review's own questions are up, or a review waits for a cancelled question's loop to
    // end: this request is the same quit.
    if (m_reviewingDocuments || m_reviewPending)
        return false;
    // A signal or a logout may come while another question is up (a close question, a file
    // dialog). The code waiting on that question must not find its documents gone, so the
    // question is answered Cancel, and the review runs once its loop has ended.
    if (QApplication::activeModalWidget()) {
        cancelActiveQuestion();
        reviewOnceQuestionsEnd(QThread::currentThread()->loopLevel());
        return false;
    }
    if (!reviewDocumentsBeforeQuitting())
        return false;
    // Every document agreed: they close without asking again.
    TextDocumentController& documents = TextDocumentController::sharedDocumentController();
    while (!documents.documents().empty())
        documents.documents().front()->documentShouldClose(true);
    emit terminationApproved();
    return true;
}

void QuilloApplicationDelegate::cancelActiveQuestion()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}

void QuilloApplicationDelegate::reviewOnceQuestionsEnd(int questionLoopLevel, int attempt)
{
    m_reviewPending = true;
    QTimer::singleShot(attempt == 0 ? 0 : 20, this, [this, questionLoopLevel, attempt] {
        m_reviewPending = false;
        // The review waits until the cancelled question's loop has ended. A sheet runs no loop
        // of its own: once no question is up for a few looks, nothing waits on one.
        const bool questionUp = QApplication::activeModalWidget() != nullptr;
        if (!questionUp && (QThread::currentThread()->loopLevel() < questionLoopLevel || attempt >= 5)) {
            terminate();
            return;
        }
        // A question that followed the cancelled one (a failure shown on the way out) is
        // cancelled too. Within bounds: a question that refuses to go leaves the application
        // running rather than ending under it.
        cancelActiveQuestion();
        if (attempt < 250)
            reviewOnceQuestionsEnd(questionLoopLevel, attempt + 1);
    });
}

void QuilloApplicationDelegate::followModalWindows()
{
    // Quit is an item of each document window's menus, whose keys Qt takes only while that window
    // is the active one. A sheet, a question or a setup in front of it is a window of its own, and
    // there Ctrl+Q did nothing: this action goes along with every such window as it takes the focus.
    // Quitting from there cancels the question first, as any quit does.
    m_quitInModalWindows = new QAction(this);
    m_quitInModalWindows->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(m_quitInModalWindows, &QAction::triggered, this, [this] { terminate(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (!window || window->modality() == Qt::NonModal)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window && !widget->actions().contains(m_quitInModalWindows)) {
                widget->addAction(m_quitInModalWindows);
                break;
            }
        }
    });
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
        saveWithoutQuestions();
    });
}

void QuilloApplicationDelegate::saveWithoutQuestions(int longestWaitMilliseconds)
{
    QList<QPointer<QuilloDocument>> documents;
    for (QuilloDocument* document : TextDocumentController::sharedDocumentController().documents())
        documents << document;
    const QDeadlineTimer deadline(longestWaitMilliseconds);
    for (const QPointer<QuilloDocument>& document : documents) {
        // The autosave holds back while the version in the window may be a part of the file:
        // the words typed on it are written once it has settled, or has been carried onto the
        // whole text.
        if (document && document->hasProvisionalVersion()) {
            QEventLoop settled;
            connect(document, &QuilloDocument::provisionalVersionDidEnd, &settled, &QEventLoop::quit);
            connect(document, &QObject::destroyed, &settled, &QEventLoop::quit);
            QTimer::singleShot(int(std::max<qint64>(0, deadline.remainingTime())), &settled, &QEventLoop::quit);
            if (document->hasProvisionalVersion())
                settled.exec();
        }
        if (document && !document->fileURL().isEmpty() && document->isDocumentEdited())
            document->autosaveDocument(nullptr);
    }
}
