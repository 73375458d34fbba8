/*
 * Application-wide document controller built on the base DocumentController. It screens files
 * before they open, reads large files through OpeningProgress, and pours a freshly read file into
 * the lone untouched untitled document instead of opening another window. Completions given to the
 * asynchronous open are wrapped so the outside-editor parameters of the triggering Apple event
 * reach the opened document. New-document menu items choose the user's default format or its
 * opposite by tag. Entering and leaving full screen walks every document window when the custom
 * animation is on, keeps the in-full-screen flag in user defaults and recomputes presentation
 * options after a delay.
 */
#include "app/document/TextDocumentController.h"

#include "app/document/OpeningProgress.h"
#include "app/document/QuilloDocument.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/view/TextView.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/MenuItem.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

// Suffix after the last dot of the local path, without the dot; empty when the URL is not a local
// file or the name has no dot.
QString extensionOf(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).suffix();
}

} // namespace

TextDocumentController::TextDocumentController() = default;
TextDocumentController::~TextDocumentController() = default;

TextDocumentController& TextDocumentController::sharedDocumentController()
{
    // Allocated on the first call and never deleted, so the reference stays valid for the rest of
    // the process, including during exit.
    static TextDocumentController* shared = new TextDocumentController();
    return *shared;
}

platform::Error TextDocumentController::unsupportedURLError()
{
    // A fixed error that both opening paths hand back unchanged when isOpenable refuses a file.
    return platform::Error(platform::CocoaErrorDomain, 262);
}

// --- Opening ------------------------------------------------------------------------------------------

bool TextDocumentController::isOpenable(const QUrl& url)
{
    // Word 2003 XML shares its extension with every other XML file; only its contents tell.
    return !QuilloDocumentFormats::isUnsupportedFileExtension(extensionOf(url))
           || typeForContentsOfURL(url) == kUTTypeWordML;
}

// Asynchronous open. It refuses unopenable files, defers to the base for an already-open document
// and turns away a path that is still loading. Otherwise it reads the contents, asks about
// non-text bytes, and either fills the transient document or makes a new one. Each early return
// calls the completion if one is given.
void TextDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                           const OpenCompletion& completion)
{
    if (!isOpenable(url)) {
        if (completion)
            completion(nullptr, false, unsupportedURLError());
        return;
    }
    // The event that caused this open, if any: its outside-editor parameters go to the document.
    const std::optional<AppleEvent> event = currentAppleEvent() ? std::optional<AppleEvent>(*currentAppleEvent())
                                                                : std::nullopt;
    // noted points into the local copy and is valid only during this call; the lambda captures the
    // copy itself, so it outlives an asynchronous completion.
    const AppleEvent* noted = event ? &*event : nullptr;
    // The wrapper gives any document that arrives through the base open or finishOpening the
    // event's parameters before the caller's completion sees it.
    const OpenCompletion opened = [event, completion](QuilloDocument* document, bool alreadyOpen,
                                                      const platform::Error& error) {
        if (document)
            document->storeODBEventParametersForAppleEvent(event ? &*event : nullptr);
        if (completion)
            completion(document, alreadyOpen, error);
    };
    // An already-open document goes through the base open; the wrapper still stores the new
    // event's parameters on it.
    if (documentForURL(url)) {
        DocumentController::openDocumentWithContentsOfURL(url, display, opened);
        return;
    }
    // A file that is being read already (asked for again while it loads) opens once, when that
    // reading ends.
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    // Absolute paths make two spellings of one file match. A repeated request completes with no
    // document and no error.
    if (m_filesBeingRead.contains(path)) {
        if (completion)
            completion(nullptr, false, {});
        return;
    }
    const QString type = typeForContentsOfURL(url);
    DocumentContents contents;
    // A large file is read while every window goes on taking keys: a writer who went on typing
    // meanwhile keeps the keyboard where it is when the document's window comes up.
    const quint64 inputBefore = TextView::writerInputCount();
    // readContents keeps events flowing while a large file loads, so a re-entrant open for the
    // same path can arrive during it; the path is marked only for that span.
    m_filesBeingRead.insert(path);
    const bool read = readContents(url, type, &contents);
    m_filesBeingRead.remove(path);
    // The opening window of a large file stays up until the document's window is there.
    const std::unique_ptr<OpeningProgressWindow> opening = std::move(m_openingWindow);
    // Moved into a local, the reading window is destroyed when this call returns on any path, so
    // it stays up through the steps below. For non-text contents it is hidden before the not-text
    // question is asked; for a small file there is none.
    if (opening && isNotText(contents))
        opening->hide();
    // Called off by the user, or not text and not wanted as text: nothing opens, nothing to report.
    if (!read || (isNotText(contents) && !confirmOpeningNotText(url))) {
        // A cancelled read or a refused non-text file completes with no document and an empty
        // error, so the caller reports nothing.
        if (completion)
            completion(nullptr, false, {});
        return;
    }

    // Taken only now that the file is read: while a large file loads the untitled document can
    // still be typed in, and then it is no longer one to replace.
    QuilloDocument* transient = nullptr;
    {
        // Finding the transient document and clearing its flag happen under m_transientLock as one
        // step. The flag is cleared even when the read below fails.
        QMutexLocker lock(&m_transientLock);
        transient = _transientDocument();
        if (transient)
            transient->setTransient(false);
    }
    if (transient) {
        platform::Error error;
        // On success the transient document takes the file's contents in place. The undo stack and
        // change count are reset so the loaded file does not show as edited, and the event
        // parameters go on through noted rather than the wrapper.
        if (transient->readFromContents(url, type, contents, &error)) {
            // A Word file leaves the document untitled rich text, so that it is never written over.
            if (!QuilloDocument::isWordType(type))
                transient->setFileURL(url);
            transient->clearUndoStack();
            transient->updateChangeCount(DocumentChange::Cleared);
            transient->storeODBEventParametersForAppleEvent(noted);
            if (DocumentWindowControlling* controller = transient->windowController())
                controller->synchronizeWindowTitleWithDocumentName();
            // noteNewRecentDocument skips outside-editor documents. The completion reports
            // alreadyOpen false.
            noteNewRecentDocument(transient);
            if (completion)
                completion(transient, false, {});
            return;
        }
        // The former transient document stays open as an ordinary empty untitled one.
        transient->textStorage()->setAttributedString(AttributedString());
    }
    // If the writer typed anywhere during the read, the new window opens beside them instead of
    // taking keys. For example, a count of 40 before reading and 43 now gives BesideWriter.
    const Document::Showing showing = TextView::writerInputCount() == inputBefore ? Document::Showing::TakingKeys
                                                                                  : Document::Showing::BesideWriter;
    platform::Error error;
    // Made from the contents already read, so the file is not read again; finishOpening gets the
    // wrapped completion and any error from making it.
    QuilloDocument* document = makeDocumentWithContents(url, type, contents, &error);
    finishOpening(document, display, error, opened, showing);
}

// True only for plain-text contents that the reader flagged as not text; rich documents never
// count.
bool TextDocumentController::isNotText(const DocumentContents& contents)
{
    return contents.text && contents.attributes.documentType == TextDocumentType::PlainText
           && contents.attributes.notText;
}

bool TextDocumentController::readContents(const QUrl& url, const QString& type, DocumentContents* contents)
{
    // A file's size is had without opening it, so a pipe named like a document holds nothing
    // here; it is refused by the reading itself.
    const qint64 size = QFileInfo(url.toLocalFile()).size();
    // Files too small to need a worker go straight to the base reader. Otherwise OpeningProgress
    // reads on a worker and may leave its window in m_openingWindow for the open to take over.
    if (!QuilloDocument::readsOnWorker(size, type))
        return DocumentController::readContents(url, type, contents);
    OpeningProgress::Presentation presentation;
    // Converted types get an indeterminate progress presentation rather than one measured against
    // the file size.
    presentation.indeterminate = QuilloDocument::isConvertedType(type);
    return OpeningProgress::read(url, QuilloDocument::formatOfFile(url, type), size, contents, &m_openingWindow,
                                 presentation);
}

// Synchronous form. An already-open document is made key and given the current event's parameters.
// Otherwise the asynchronous open runs, and the result is whatever its completion received by the
// time the call returns, or nullptr if it has not run yet.
QuilloDocument* TextDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool, platform::Error* error)
{
    if (QuilloDocument* open = documentForURL(url)) {
        makeDocumentKey(open);
        open->storeODBEventParametersForAppleEvent(currentAppleEvent());
        return open;
    }
    QuilloDocument* result = nullptr;
    // This form always displays the document.
    openDocumentWithContentsOfURL(url, true, [&](QuilloDocument* document, bool, const platform::Error& e) {
        result = document;
        if (error)
            *error = e;
    });
    return result;
}

// Makes a document without the transient or progress handling. It screens the extension first and
// closes any leftover reading window. If the user declines a non-text file, the made document is
// closed again and nullptr is returned, with the error as the base left it.
QuilloDocument* TextDocumentController::makeDocumentWithContentsOfURL(const QUrl& url, const QString& type,
                                                                      platform::Error* error)
{
    if (!isOpenable(url)) {
        if (error)
            *error = unsupportedURLError();
        return nullptr;
    }
    QuilloDocument* document = DocumentController::makeDocumentWithContentsOfURL(url, type, error);
    // No window of its own is made here to take the reading window's place.
    OpeningProgress::close(m_openingWindow);
    if (document && document->isNotText() && !confirmOpeningNotText(url)) {
        // Not opened, and nothing to report: the user said so.
        document->close();
        return nullptr;
    }
    return document;
}

// Modal warning with Open Anyway and Cancel. Cancel is both the default and the escape button, so
// Return or Escape declines; the result is true only when Open Anyway was clicked.
bool TextDocumentController::confirmOpeningNotText(const QUrl& url) const
{
    QMessageBox box(QMessageBox::Warning, platform::localized("Quillo"),
                    platform::localized("\u201c%1\u201d doesn\u2019t look like a text file.")
                        .arg(QFileInfo(url.toLocalFile()).fileName()),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // a file's name, never markup
    box.setInformativeText(platform::localized(
        "It holds bytes that no text encoding reads. Shown as text it may look garbled, and it is not "
        "saved back unless you agree."));
    QPushButton* open = box.addButton(platform::localized("Open Anyway"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == open;
}

// --- New documents ------------------------------------------------------------------------------------

QuilloDocument* TextDocumentController::newDocument(qint64 tag)
{
    // A tag above 1 makes a document in the format that tag maps to; a tag of 1, 0 or less opens a
    // plain untitled document in whatever format that yields.
    if (tag > 1)
        return newDocumentWithFormat(documentFormatForNewDocumentMenuItemWithTag(tag));
    return openUntitledDocumentAndDisplay(true, nullptr);
}

QuilloDocument* TextDocumentController::newDocumentWithFormat(DocumentFormat format)
{
    // The untitled document is made first. File type and format are then switched together only
    // when its format differs from the one asked for.
    QuilloDocument* document = openUntitledDocumentAndDisplay(true, nullptr);
    if (document && document->documentFormat() != format) {
        document->setFileType(format == DocumentFormatRichText ? kUTTypeRTF : kUTTypePlainText);
        document->setDocumentFormat(format);
    }
    return document;
}

std::optional<QString> TextDocumentController::titleForNewDocumentMenuItemWithTag(qint64 tag) const
{
    const DocumentFormat defaultFormat = QuilloUserDefaults::standardUserDefaults().defaultDocumentFormat();
    // Titles exist only while the default is rich or plain text. Tag 1 names the default and tag 2
    // the other format; for example, a rich default gives tag 2 "Markdown (Plain Text)". Any other
    // tag gives nullopt.
    if (defaultFormat != DocumentFormatRichText && defaultFormat != DocumentFormatPlainText)
        return std::nullopt;
    DocumentFormat format = 0;
    if (tag == 1)
        format = defaultFormat;
    else if (tag == 2)
        format = defaultFormat == DocumentFormatRichText ? DocumentFormatPlainText : DocumentFormatRichText;
    else
        return std::nullopt;
    return format == DocumentFormatPlainText ? platform::localized("Markdown (Plain Text)")
                                             : platform::localized("Rich Text");
}

DocumentFormat TextDocumentController::documentFormatForNewDocumentMenuItemWithTag(qint64 tag) const
{
    const DocumentFormat defaultFormat = QuilloUserDefaults::standardUserDefaults().defaultDocumentFormat();
    // Tag 2 flips the default between rich and plain. Every other tag returns the default
    // unchanged, including the tags above 2 that newDocument passes here.
    if (tag == 2)
        return defaultFormat == DocumentFormatRichText ? DocumentFormatPlainText : DocumentFormatRichText;
    return defaultFormat;
}

bool TextDocumentController::validateMenuItem(QAction* item) const
{
    if (!item)
        return false;
    // Only the new-document action is retitled. When its tag has no title, its current text is run
    // through localization instead.
    if (platform::actionName(item) == QLatin1String("newDocument:")) {
        const std::optional<QString> title = titleForNewDocumentMenuItemWithTag(platform::tag(item));
        item->setText(title ? *title : platform::localized(item->text()));
    }
    return item->isEnabled();
}

// --- The transient document ------------------------------------------------------------------------------

bool TextDocumentController::isTransientDocument(const QuilloDocument*) const
{
    // The document argument plays no part. A document counts as transient only while at most one
    // document exists and the current Apple event is a core-class open-application or
    // reopen-application event.
    if (documents().size() > 1)
        return false;
    const AppleEvent* event = currentAppleEvent();
    return event && event->eventClass == AppleEventCodes::CoreEventClass
           && (event->eventID == AppleEventCodes::OpenApplication || event->eventID == AppleEventCodes::ReopenApplication);
}

std::unique_ptr<DocumentWindowControlling> TextDocumentController::windowControllerForDocument(QuilloDocument& document) const
{
    return makeWindowController(document);
}

void TextDocumentController::sendAppleEvent(const AppleEvent& event)
{
    appleEventSender().sendEvent(event);
}

QuilloDocument* TextDocumentController::_transientDocument() const
{
    // With zero or several documents there is none; a lone document qualifies only if it reports
    // itself transient and replaceable.
    if (documents().size() != 1)
        return nullptr;
    QuilloDocument* only = documents().front();
    return only->isTransientAndCanBeReplaced() ? only : nullptr;
}

// --- The document list -------------------------------------------------------------------------------------

void TextDocumentController::addDocument(std::unique_ptr<QuilloDocument> document)
{
    // Adding a second document ends the first one's transient status, so a later open can no
    // longer replace it.
    if (documents().size() == 1 && documents().front()->transient())
        documents().front()->setTransient(false);
    DocumentController::addDocument(std::move(document));
}

void TextDocumentController::removeDocument(QuilloDocument* document)
{
    DocumentController::removeDocument(document);
    // When the last document goes, options are recomputed, which sets them back to the default.
    if (documents().empty())
        updatePresentationOptions();
}

QuilloDocument* TextDocumentController::currentDocument() const
{
    return DocumentController::currentDocument();
}

void TextDocumentController::noteNewRecentDocument(QuilloDocument* document)
{
    // Outside-editor documents stay out of the recent list; a null document still goes to the
    // base.
    if (document && document->isODBDocument())
        return;
    DocumentController::noteNewRecentDocument(document);
}

void TextDocumentController::saveOpenedDocumentURLs()
{
    QVariantList urls;
    // Only documents that have a file and were not opened for an outside editor are remembered, as
    // fully encoded URL strings.
    for (QuilloDocument* document : documents()) {
        if (!document->fileURL().isEmpty() && !document->isODBDocument())
            urls.append(document->fileURL().toString(QUrl::FullyEncoded));
    }
    QuilloUserDefaults::standardUserDefaults().setOpenedDocumentURLs(urls);
}

void TextDocumentController::restoreOpenedDocuments()
{
    const QVariantList stored = QuilloUserDefaults::standardUserDefaults().openedDocumentURLs().toList();
    if (stored.isEmpty())
        return;
    // Only the first document that opens without error is made key.
    bool madeKey = false;
    for (const QVariant& value : stored) {
        const QUrl url(value.toString());
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
            continue;  // unreachable: skipped silently
        openDocumentWithContentsOfURL(url, true, [this, &madeKey](QuilloDocument* document, bool, const platform::Error& error) {
            if (document && !error.isValid() && !madeKey) {
                madeKey = true;
                makeDocumentKey(document);
            }
        });
    }
    // The stored list is cleared after one restore, whether or not any file opened.
    QuilloUserDefaults::standardUserDefaults().setOpenedDocumentURLs(QVariant());
}

// --- Full screen ----------------------------------------------------------------------------------------------

bool TextDocumentController::isFullScreenModeActive() const
{
    // Under the custom animation the stored flag decides. Otherwise the current window reports its
    // own full-screen state, and the answer is false with no current document.
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    if (defaults.useCustomFullScreenAnimation())
        return defaults.isFullScreenMode();
    QuilloDocument* current = currentDocument();
    DocumentWindowControlling* controller = current ? current->windowController() : nullptr;
    return controller && controller->isWindowInFullScreen();
}

void TextDocumentController::toggleFullScreenMode()
{
    // With no document there is nothing to toggle, but presentation options are still refreshed.
    if (!currentDocument()) {
        updatePresentationOptions();
        return;
    }
    if (isFullScreenModeActive())
        exitFullScreenMode();
    else
        enterFullScreenMode();
}

void TextDocumentController::enterFullScreenMode()
{
    if (isFullScreenModeActive()) {
        updatePresentationOptions();
        return;
    }
    QuilloDocument* current = currentDocument();
    // The current window goes full screen first. Under the system animation only that window
    // changes; the custom animation takes every other window along, keeps the current one key and
    // records the mode.
    if (current && current->windowController())
        current->windowController()->makeFullScreenWindow();
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    if (!defaults.useCustomFullScreenAnimation())
        return;
    for (QuilloDocument* document : documents()) {
        if (document != current && document->windowController())
            document->windowController()->makeFullScreenWindow();
    }
    if (documents().size() > 1)
        makeDocumentKey(current);
    defaults.setInFullScreenMode(true);
    // Options are recomputed 250 ms later, and then after the further 100 ms that
    // updatePresentationOptions adds.
    platform::Dispatch::after(250, this, [this] { updatePresentationOptions(); });
}

void TextDocumentController::exitFullScreenMode()
{
    if (!isFullScreenModeActive()) {
        updatePresentationOptions();
        return;
    }
    QuilloDocument* current = currentDocument();
    DocumentWindowControlling* currentWindow = current ? current->windowController() : nullptr;
    // Only windows on the active space are framed; the stored flag is cleared regardless.
    if (currentWindow && currentWindow->isWindowOnActiveSpace())
        currentWindow->makeFramedWindow();
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    if (!defaults.useCustomFullScreenAnimation())
        return;
    for (QuilloDocument* document : documents()) {
        DocumentWindowControlling* window = document->windowController();
        if (document != current && window && window->isWindowOnActiveSpace())
            window->makeFramedWindow();
    }
    if (documents().size() > 1)
        makeDocumentKey(current);
    defaults.setInFullScreenMode(false);
    updatePresentationOptions();
}

void TextDocumentController::documentDidEnterFullScreenMode()
{
    platform::Dispatch::after(250, this, [this] { updatePresentationOptions(); });
}

void TextDocumentController::documentDidEnterFramedWindowMode()
{
    // A window that leaves full screen on its own also clears the stored mode for every window.
    QuilloUserDefaults::standardUserDefaults().setInFullScreenMode(false);
    updatePresentationOptions();
}

void TextDocumentController::updatePresentationOptions()
{
    // Each call schedules its own deferred update 100 ms later; nothing merges repeated calls.
    platform::Dispatch::after(100, this, [this] { _delayedUpdatePresentationOptions(); });
}

void TextDocumentController::_delayedUpdatePresentationOptions()
{
    // Options change only under the custom animation, and are left alone while the current window
    // restores full screen after the version browser.
    if (!QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation())
        return;
    QuilloDocument* current = currentDocument();
    if (current && current->windowController() && current->windowController()->restoreFullScreenAfterVersionBrowser())
        return;
    if (documents().empty()) {
        m_presentationOptions = PresentationDefault;
        return;
    }
    // The first screen is the one with the menu bar.
    const QScreen* first = QGuiApplication::primaryScreen();
    // The first document window found on the primary screen decides: the dock and menu bar
    // auto-hide only while full screen is on and the application is active. If no window is on
    // that screen, the options keep their old value.
    for (QuilloDocument* document : documents()) {
        DocumentWindowControlling* controller = document->windowController();
        QWidget* window = controller ? controller->window() : nullptr;
        const QScreen* screen = window ? window->screen() : nullptr;
        if (!screen || screen != first)
            continue;
        m_presentationOptions = isFullScreenModeActive() && m_applicationActive
                                    ? (PresentationAutoHideDock | PresentationAutoHideMenuBar)
                                    : PresentationDefault;
        return;
    }
}

void TextDocumentController::hideAllDocuments()
{
    for (QuilloDocument* document : documents()) {
        // Windows are made fully transparent, not closed.
        if (DocumentWindowControlling* controller = document->windowController())
            controller->setWindowAlpha(0);
    }
}

void TextDocumentController::makeDocumentKey(QuilloDocument* document)
{
    if (!document)
        return;
    // documentBecameFront runs before the window is ordered front; a null document does nothing.
    documentBecameFront(document);
    if (DocumentWindowControlling* controller = document->windowController())
        controller->makeKeyAndOrderFront();
}

void TextDocumentController::updateWindowMode()
{
    // A pending full-screen restore waits until the application is active, and is used up once it
    // runs.
    if (m_shouldRestoreFullScreenMode && m_applicationActive) {
        m_shouldRestoreFullScreenMode = false;
        enterFullScreenMode();
    }
}
