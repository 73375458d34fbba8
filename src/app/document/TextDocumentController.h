#pragma once
// The application's one document controller. Over the base it refuses files of unsupported
// extensions, reuses an untouched untitled document (the transient one) for the first file
// opened, hands outside-editor parameters to the documents they opened, makes new documents of
// either format, drives the custom full-screen mode across the document windows, keeps
// outside-editor documents out of the recent list and stores the list of open documents.

#include "app/document/DocumentController.h"
#include "app/document/DocumentHost.h"
#include "app/document/OpeningProgress.h"
#include "editor/document/DocumentFormat.h"

#include <QMutex>
#include <QSet>

class QAction;

// The application's presentation options (bits as the desktop defines them).
enum PresentationOptions : quint32 {
    PresentationDefault = 0,
    PresentationAutoHideDock = 1,
    PresentationAutoHideMenuBar = 4,
};

class TextDocumentController : public DocumentController, public DocumentHost {
    Q_OBJECT

public:
    TextDocumentController();
    ~TextDocumentController() override;

    // The shared controller, made on first use and kept for the life of the process.
    static TextDocumentController& sharedDocumentController();

    // --- Opening and making -----------------------------------------------------------------
    void openDocumentWithContentsOfURL(const QUrl& url, bool display, const OpenCompletion& completion) override;
    QuilloDocument* openDocumentWithContentsOfURL(const QUrl& url, bool display, platform::Error* error) override;
    QuilloDocument* makeDocumentWithContentsOfURL(const QUrl& url, const QString& type, platform::Error* error) override;
    // The read error for an unsupported extension: Cocoa domain, code 262, no user info.
    static platform::Error unsupportedURLError();
    // Whether the file has a supported extension, or is a Word file under another one.
    static bool isOpenable(const QUrl& url);
    // Asks before a file whose bytes are not text is shown: true to open it all the same.
    bool confirmOpeningNotText(const QUrl& url) const;
    // From this size on (and for a Word file LibreOffice converts, at any size) a file is read
    // on a worker thread with its progress shown (OpeningProgress).
    static constexpr qint64 largeFileSize = OpeningProgress::largeFileSize;

    // --- New documents -------------------------------------------------------------------------
    // By the sender's tag: above 1 the format of documentFormatForNewDocumentMenuItemWithTag,
    // otherwise a plain untitled document.
    QuilloDocument* newDocument(qint64 tag);
    QuilloDocument* newDocumentWithFormat(DocumentFormat format);
    std::optional<QString> titleForNewDocumentMenuItemWithTag(qint64 tag) const;
    DocumentFormat documentFormatForNewDocumentMenuItemWithTag(qint64 tag) const;
    // For a new-document item, sets its title; then whether it is enabled.
    bool validateMenuItem(QAction* item) const;

    // --- The transient document ------------------------------------------------------------------
    bool isTransientDocument(const QuilloDocument* document) const override;
    QuilloDocument* _transientDocument() const;

    // --- The document list -------------------------------------------------------------------------
    void addDocument(std::unique_ptr<QuilloDocument> document) override;
    void removeDocument(QuilloDocument* document) override;
    QuilloDocument* currentDocument() const override;
    void noteNewRecentDocument(QuilloDocument* document) override;
    static int autosavingDelay() { return 0; }
    void saveOpenedDocumentURLs();
    void restoreOpenedDocuments();

    // --- Full screen --------------------------------------------------------------------------------
    bool shouldRestoreFullScreenMode() const { return m_shouldRestoreFullScreenMode; }
    void setShouldRestoreFullScreenMode(bool on) { m_shouldRestoreFullScreenMode = on; }
    bool isFullScreenModeActive() const override;
    void toggleFullScreenMode();
    void enterFullScreenMode();
    void exitFullScreenMode();
    void documentDidEnterFullScreenMode() override;
    void documentDidEnterFramedWindowMode() override;
    void updatePresentationOptions();
    void _delayedUpdatePresentationOptions();
    void hideAllDocuments();
    void makeDocumentKey(QuilloDocument* document);
    void updateWindowMode();
    quint32 presentationOptions() const { return m_presentationOptions; }
    // Whether the application is the active one; the application delegate keeps it current.
    bool isApplicationActive() const { return m_applicationActive; }
    void setApplicationActive(bool active) { m_applicationActive = active; }

    // --- What documents ask of it ---------------------------------------------------------------
    std::unique_ptr<DocumentWindowControlling> windowControllerForDocument(QuilloDocument& document) const override;
    void sendAppleEvent(const AppleEvent& event) override;

protected:
    DocumentHost* documentHost() override { return this; }
    bool readContents(const QUrl& url, const QString& type, DocumentContents* contents) override;

private:
    static bool isNotText(const DocumentContents& contents);

    mutable QMutex m_transientLock;
    // The files being read for an open right now (absolute paths).
    QSet<QString> m_filesBeingRead;
    // The window that showed the last large file's reading, until its open is done.
    std::unique_ptr<OpeningProgressWindow> m_openingWindow;
    bool m_shouldRestoreFullScreenMode = false;
    bool m_applicationActive = true;
    quint32 m_presentationOptions = PresentationDefault;
};
