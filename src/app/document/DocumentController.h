#pragma once
// The document controller base: the open documents in order (front-most first), opening a
// file into a new document (or bringing its open document forward), making untitled documents,
// the recent-documents list, and the file type a URL names.

#include "app/document/AppleEvent.h"
#include "app/document/Document.h"
#include "platform/Error.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QuilloDocument;
struct DocumentContents;
class DocumentHost;
class DocumentWindowControlling;

class DocumentController : public QObject {
    Q_OBJECT

public:
    using OpenCompletion = std::function<void(QuilloDocument* document, bool alreadyOpen, const platform::Error& error)>;
    using WindowControllerFactory = std::function<std::unique_ptr<DocumentWindowControlling>(QuilloDocument&)>;

    DocumentController();
    ~DocumentController() override;

    // The open documents, front-most first.
    const std::vector<QuilloDocument*>& documents() const { return m_order; }
    QuilloDocument* documentForURL(const QUrl& url) const;
    virtual QuilloDocument* currentDocument() const;
    // Moves a document to the front of the order (its window became key).
    void documentBecameFront(QuilloDocument* document);

    // The platform's type identifier for a file: by its extension.
    static QString typeForContentsOfURL(const QUrl& url);

    virtual QuilloDocument* makeUntitledDocumentOfType(const QString& type, platform::Error* error);
    virtual QuilloDocument* makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, platform::Error* error);
    // A new untitled document, added, with its windows made and shown.
    virtual QuilloDocument* openUntitledDocumentAndDisplay(bool display, platform::Error* error);
    virtual void openDocumentWithContentsOfURL(const QUrl& url, bool display, const OpenCompletion& completion);
    virtual QuilloDocument* openDocumentWithContentsOfURL(const QUrl& url, bool display, platform::Error* error);

    // Takes ownership of the document and puts it at the front.
    virtual void addDocument(std::unique_ptr<QuilloDocument> document);
    // Closes nothing: the document is taken out of the list and deleted later.
    virtual void removeDocument(QuilloDocument* document);

    virtual void noteNewRecentDocument(QuilloDocument* document);
    QList<QUrl> recentDocumentURLs() const { return m_recent; }
    void clearRecentDocuments() { m_recent.clear(); }

    // Windows for new documents; without a factory documents have none.
    void setWindowControllerFactory(WindowControllerFactory factory) { m_windowFactory = std::move(factory); }
    std::unique_ptr<DocumentWindowControlling> makeWindowController(QuilloDocument& document) const;

    // The outside-editor event being handled right now (none outside an open request), and
    // where replies to clients go.
    const AppleEvent* currentAppleEvent() const { return m_hasCurrentEvent ? &m_currentEvent : nullptr; }
    void setCurrentAppleEvent(const AppleEvent* event);
    AppleEventSender& appleEventSender() { return *m_sender; }
    void setAppleEventSender(std::unique_ptr<AppleEventSender> sender) { m_sender = std::move(sender); }

protected:
    // What the documents this controller makes are handed; none here.
    virtual DocumentHost* documentHost() { return nullptr; }
    void openInNewDocument(const QUrl& url, bool display, const OpenCompletion& completion);
    // Reads a file for a new document of the type: here, on the calling thread. False when the
    // reading was called off, which is no error.
    virtual bool readContents(const QUrl& url, const QString& type, DocumentContents* contents);
    // A new document holding what was read of the URL, added to the list; nothing when the
    // contents are a failed read (the error says why).
    QuilloDocument* makeDocumentWithContents(const QUrl& url, const QString& type, const DocumentContents& contents,
                                             platform::Error* error);
    // The rest of an open once the document is made (or failed): its windows, the completion,
    // the recent list. Shown beside the writer's window, the document's is not the front one.
    void finishOpening(QuilloDocument* document, bool display, const platform::Error& error,
                       const OpenCompletion& completion, Document::Showing showing = Document::Showing::TakingKeys);

private:
    std::vector<std::unique_ptr<QuilloDocument>> m_documents;
    std::vector<QuilloDocument*> m_order;
    QList<QUrl> m_recent;
    WindowControllerFactory m_windowFactory;
    AppleEvent m_currentEvent;
    bool m_hasCurrentEvent = false;
    std::unique_ptr<AppleEventSender> m_sender;
    int m_untitledCount = 0;
};
