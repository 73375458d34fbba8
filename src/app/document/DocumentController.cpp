/*
 * Keeps the open documents in two lists: one that owns them and one of plain pointers in
 * front-to-back order, with each added document at the front. Opening a URL first looks for a
 * document already open on the same absolute path and brings it forward; otherwise it guesses a
 * type from the file, reads the contents, builds a document from them and adds it. The open then
 * finishes with window controllers, the caller's completion and the recent list. A document's
 * close signal takes it out of both lists and deletes it later.
 */
#include "app/document/DocumentController.h"

#include "app/document/QuilloDocument.h"
#include "editor/rtf/DOCDocumentReader.h"
#include "platform/Dispatch.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

#include <algorithm>

DocumentController::DocumentController() : m_sender(std::make_unique<RecordingAppleEventSender>()) {}

DocumentController::~DocumentController()
{
    // The order is emptied first so that a close signal sent while the owned documents are
    // destroyed finds nothing in removeDocument and leaves the owning vector alone while it is
    // being cleared.
    m_order.clear();
    m_documents.clear();
}

QuilloDocument* DocumentController::documentForURL(const QUrl& url) const
{
    // Both sides are made absolute, so "a.txt" and "/home/x/a.txt" match when the working folder
    // is /home/x; untitled documents, with an empty URL, never match.
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    for (QuilloDocument* document : m_order) {
        if (!document->fileURL().isEmpty() && QFileInfo(document->fileURL().toLocalFile()).absoluteFilePath() == path)
            return document;
    }
    return nullptr;
}

QuilloDocument* DocumentController::currentDocument() const
{
    return m_order.empty() ? nullptr : m_order.front();
}

void DocumentController::documentBecameFront(QuilloDocument* document)
{
    // A document not in the list is left out; the others keep their relative order.
    const auto it = std::find(m_order.begin(), m_order.end(), document);
    if (it == m_order.end())
        return;
    m_order.erase(it);
    m_order.insert(m_order.begin(), document);
}

QString DocumentController::typeForContentsOfURL(const QUrl& url)
{
    // Lowercased, so "Report.DOCX" is a Word docx file.
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (extension == QLatin1String("rtf"))
        return kUTTypeRTF;
    if (extension == QLatin1String("doc"))
        return kUTTypeWordDoc;
    if (extension == QLatin1String("docx"))
        return kUTTypeWordDocx;
    if (extension == QLatin1String("xml")) {
        // Only Word's own XML is a Word file; other XML is plain text. Its head is read only
        // from a regular file, so a pipe named like one cannot hold the caller.
        platform::RegularFile file = platform::RegularFile::open(url.toLocalFile());
        // At most 64 KiB are read; an XML file without Word's head falls through to the Markdown
        // check and then to plain text.
        const std::optional<QByteArray> head = file.readHead(64 * 1024);
        if (head && DOCDocumentReader::looksLikeWord2003XML(*head))
            return kUTTypeWordML;
    }
    if (QuilloDocumentFormats::isValidMarkdownExtension(extension))
        return kUTTypeMarkdown;
    return kUTTypePlainText;
}

QuilloDocument* DocumentController::makeUntitledDocumentOfType(const QString& type, platform::Error* error)
{
    auto document = std::make_unique<QuilloDocument>(documentHost());
    if (!document->initWithType(type, error))
        return nullptr;
    // The number is taken only after the type is set up, so a failed init uses none; numbers only
    // grow and are never given back.
    document->setUntitledNumber(++m_untitledCount);
    QuilloDocument* made = document.get();
    addDocument(std::move(document));
    return made;
}

bool DocumentController::readContents(const QUrl& url, const QString& type, DocumentContents* contents)
{
    *contents = QuilloDocument::contentsOfURL(url, QuilloDocument::formatOfFile(url, type));
    return true;
}

QuilloDocument* DocumentController::makeDocumentWithContentsOfURL(const QUrl& url, const QString& type,
                                                                  platform::Error* error)
{
    DocumentContents contents;
    if (!readContents(url, type, &contents))
        return nullptr;
    return makeDocumentWithContents(url, type, contents, error);
}

QuilloDocument* DocumentController::makeDocumentWithContents(const QUrl& url, const QString& type,
                                                             const DocumentContents& contents, platform::Error* error)
{
    auto document = std::make_unique<QuilloDocument>(documentHost());
    // On failure the new document is destroyed here, when the unique pointer goes out of scope.
    if (!document->readFromContents(url, type, contents, error))
        return nullptr;
    // A Word file leaves its document untitled.
    if (!QuilloDocument::isWordType(type))
        document->setFileURL(url);
    else
        document->setUntitledNumber(++m_untitledCount);
    // A freshly read document starts with no undo history and no unsaved changes.
    document->clearUndoStack();
    document->updateChangeCount(DocumentChange::Cleared);
    QuilloDocument* made = document.get();
    addDocument(std::move(document));
    return made;
}

QuilloDocument* DocumentController::openUntitledDocumentAndDisplay(bool display, platform::Error* error)
{
    QuilloDocument* document = makeUntitledDocumentOfType(kUTTypePlainText, error);
    if (!document)
        return nullptr;
    document->makeWindowControllers();
    if (display)
        document->showWindows();
    return document;
}

void DocumentController::openInNewDocument(const QUrl& url, bool display, const OpenCompletion& completion)
{
    if (QuilloDocument* open = documentForURL(url)) {
        if (display)
            open->showWindows();
        documentBecameFront(open);
        if (completion)
            completion(open, true, {});
        return;
    }
    platform::Error error;
    QuilloDocument* document = makeDocumentWithContentsOfURL(url, typeForContentsOfURL(url), &error);
    finishOpening(document, display, error, completion);
}

void DocumentController::finishOpening(QuilloDocument* document, bool display, const platform::Error& error,
                                       const OpenCompletion& completion, Document::Showing showing)
{
    if (document) {
        document->makeWindowControllers();
        if (display)
            document->showWindows(showing);
        // The document in front before stays there, the new one just behind it.
        if (display && showing == Document::Showing::BesideWriter && m_order.size() > 1 && m_order.front() == document)
            std::swap(m_order[0], m_order[1]);
    }
    if (completion)
        completion(document, false, error);
    // After the completion, which may have made it an outside editor's document.
    if (document)
        noteNewRecentDocument(document);
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, const OpenCompletion& completion)
{
    openInNewDocument(url, display, completion);
}

QuilloDocument* DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, platform::Error* error)
{
    QuilloDocument* result = nullptr;
    // The lambda captures locals by reference; the shown openInNewDocument and finishOpening call
    // the completion before returning, so the result is set in time. The already-open flag is
    // ignored.
    openInNewDocument(url, display, [&](QuilloDocument* document, bool, const platform::Error& e) {
        result = document;
        if (error)
            *error = e;
    });
    return result;
}

void DocumentController::addDocument(std::unique_ptr<QuilloDocument> document)
{
    if (!document)
        return;
    QuilloDocument* added = document.get();
    // A closed document leaves the list.
    connect(added, &Document::documentDidClose, this, [this, added] { removeDocument(added); });
    // The order gets the newest at the front, while the owning vector only keeps each document
    // alive.
    m_order.insert(m_order.begin(), added);
    m_documents.push_back(std::move(document));
}

void DocumentController::removeDocument(QuilloDocument* document)
{
    // A document not in the order has already been removed, so a second close signal does nothing.
    const auto inOrder = std::find(m_order.begin(), m_order.end(), document);
    if (inOrder == m_order.end())
        return;
    m_order.erase(inOrder);
    const auto owned = std::find_if(m_documents.begin(), m_documents.end(),
                                    [document](const auto& d) { return d.get() == document; });
    if (owned != m_documents.end()) {
        // Deleted later: the document may be in the middle of one of its own calls.
        owned->release()->deleteLater();
        m_documents.erase(owned);
    }
}

void DocumentController::noteNewRecentDocument(QuilloDocument* document)
{
    if (!document || document->fileURL().isEmpty())
        return;
    // Removing first and then prepending moves a reopened file to the top with no duplicate; past
    // 20 entries the oldest are dropped.
    m_recent.removeAll(document->fileURL());
    m_recent.prepend(document->fileURL());
    while (m_recent.size() > 20)
        m_recent.removeLast();
}

std::unique_ptr<DocumentWindowControlling> DocumentController::makeWindowController(QuilloDocument& document) const
{
    return m_windowFactory ? m_windowFactory(document) : nullptr;
}

void DocumentController::setCurrentAppleEvent(const AppleEvent* event)
{
    m_hasCurrentEvent = event != nullptr;
    // The event is copied, so the pointer from currentAppleEvent refers to the controller's own
    // copy and stays valid after the caller's event is gone.
    m_currentEvent = event ? *event : AppleEvent{};
}
