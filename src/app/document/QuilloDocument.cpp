#include "app/document/QuilloDocument.h"

#include "app/document/DocumentHost.h"
#include "app/document/OpeningProgress.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/GuardedRegex.h"
#include "editor/view/TextView.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#include "platform/Progress.h"
#include "regex/RegexFacadeAdditions.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUndoCommand>

using platform::Range;

// Undoing a conversion converts back: the command holds the values to go back to and the
// values it converted to.
class DocumentConversionCommand : public QUndoCommand {
public:
    DocumentConversionCommand(QuilloDocument& document, QString previousType, QVariantMap previous, QVariantMap next)
        : m_document(document), m_previousType(std::move(previousType)), m_previous(std::move(previous)),
          m_next(std::move(next))
    {
        setText(platform::localized("Convert Document"));
    }

    void undo() override
    {
        m_document.setUndoing(true);
        m_document.setFileType(m_previousType);
        m_document.applyConversion(m_previous, true);
        m_document.setUndoing(false);
    }

    void redo() override
    {
        // The first redo is the push: the conversion itself has run already.
        if (m_first) {
            m_first = false;
            return;
        }
        m_document.setRedoing(true);
        m_document.applyConversion(m_next, true);
        m_document.setRedoing(false);
    }

private:
    QuilloDocument& m_document;
    QString m_previousType;
    QVariantMap m_previous;
    QVariantMap m_next;
    bool m_first = true;
};

// Counts every edit of the text as a change of the document, whether or not it reached the
// undo stack.
class QuilloDocument::TextEditCount : public TextStorageObserver {
public:
    explicit TextEditCount(QuilloDocument& document) : m_document(document)
    {
        m_document.m_textStorage->addObserver(this);
    }
    ~TextEditCount() override { m_document.m_textStorage->removeObserver(this); }
    void textStorageEdited(TextStorage&, int editMask, Range, qsizetype, Range) override
    {
        // Attributes are written with rich text only.
        if ((editMask & TextStorageEditedCharacters) || m_document.isRichTextDocument()) {
            m_document.noteChange();
            ++m_document.m_textEdits;
        }
    }

private:
    QuilloDocument& m_document;
};

QuilloDocument::QuilloDocument(DocumentHost* host)
    : m_host(host), m_textStorage(std::make_unique<TextStorage>()), m_textCounters(std::make_unique<TextCounters>()),
      m_textEditCount(std::make_unique<TextEditCount>(*this))
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &QuilloDocument::lookWhenStill);
    m_settleTimer.setSingleShot(true);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        // The version stands only once the file holds it: not while a look is due or under way,
        // waits for a save (the writer's answer to a question about it, say), or found a newer
        // one that the writer has still to answer.
        if (isRefreshScheduled() || m_readingAgain || m_refreshAfterSave || m_outsideChange != OutsideChange::None
            || fileLooksChanged()) {
            m_settleTimer.start();
            return;
        }
        endProvisional();
    });
    setup();
}

QuilloDocument::~QuilloDocument()
{
    removeWindowControllers();
    if (m_textStorage)
        m_textStorage->setTextCounters(nullptr);
}

bool QuilloDocument::initWithType(const QString&, platform::Error*)
{
    setup();
    return true;
}

void QuilloDocument::setup()
{
    const DocumentFormat format = QuilloUserDefaults::standardUserDefaults().defaultDocumentFormat();
    setFileType(fileTypeForDocumentFormat(format));
    setDocumentFormat(format);
    updateTextCounters();
    m_transient = m_host && m_host->isTransientDocument(this);
}

void QuilloDocument::setDocumentFormat(DocumentFormat format)
{
    if (format == m_documentFormat)
        return;
    m_documentFormat = format;
    if (DocumentWindowControlling* controller = windowController())
        controller->didChangeDocumentFormat();
}

void QuilloDocument::updateTextCounters()
{
    if (m_textCounters->isReady())
        return;
    m_textCounters->setAttributedString(&m_textStorage->text());
    m_textStorage->setTextCounters(m_textCounters.get());
    m_textCounters->updateCounters();
}

bool QuilloDocument::isTransientAndCanBeReplaced() const
{
    if (!m_transient)
        return false;
    DocumentWindowControlling* controller = windowController();
    return !controller || !controller->hasAttachedSheet();
}

QString QuilloDocument::fileTypeForDocumentType(TextDocumentType type)
{
    return type == TextDocumentType::RTF ? kUTTypeRTF : kUTTypePlainText;
}

TextDocumentType QuilloDocument::documentTypeForFileType(const QString& fileType)
{
    return fileType == kUTTypeRTF ? TextDocumentType::RTF : TextDocumentType::PlainText;
}

bool QuilloDocument::isWordType(const QString& type)
{
    return type == kUTTypeWordDoc || type == kUTTypeWordDocx || type == kUTTypeWordML;
}

// --- Windows --------------------------------------------------------------------------------------

void QuilloDocument::makeWindowControllers()
{
    if (m_host)
        addWindowController(m_host->windowControllerForDocument(*this));
}

void QuilloDocument::showWindows(Showing showing)
{
    if (m_host && m_host->isFullScreenModeActive()) {
        if (DocumentWindowControlling* window = windowController())
            window->makeFullScreenWindow();
        m_host->documentDidEnterFullScreenMode();
        return;
    }
    if (m_host)
        m_host->documentDidEnterFramedWindowMode();
    Document::showWindows(showing);
}

TextView* QuilloDocument::textView() const
{
    DocumentWindowControlling* controller = windowController();
    return controller ? controller->textView() : nullptr;
}

// --- Reading ----------------------------------------------------------------------------------------

bool QuilloDocument::isConvertedType(const QString& type)
{
    return type == kUTTypeWordDoc || type == kUTTypeWordML;
}

bool QuilloDocument::readsOnWorker(qint64 size, const QString& type)
{
    return size >= OpeningProgress::largeFileSize || isConvertedType(type);
}

DocumentFormat QuilloDocument::formatOfFile(const QUrl& url, const QString& type)
{
    return isWordType(type) ? DocumentFormatRichText : documentFormatForURL(url);
}

DocumentContents QuilloDocument::contentsOfURL(const QUrl& url, DocumentFormat format, platform::Progress* progress)
{
    return DocumentContents::read(url, format, progress);
}

bool QuilloDocument::readFromURL(const QUrl& url, const QString& type, platform::Error* error)
{
    const DocumentFormat format = url.isEmpty() && !isWordType(type) ? m_documentFormat : formatOfFile(url, type);
    return readFromContents(url, type, contentsOfURL(url, format), error);
}

bool QuilloDocument::readFromContents(const QUrl& url, const QString& type, const DocumentContents& contents,
                                      platform::Error* error)
{
    m_textCounters->setIsReady(false);
    const bool word = isWordType(type);
    m_wordFileURL = word ? url : QUrl();
    if (word) {
        // The Word file is never written over: the document becomes untitled rich text.
        Document::setFileURL(QUrl());
        setDocumentFormat(DocumentFormatRichText);
    } else if (!url.isEmpty()) {
        setDocumentFormat(documentFormatForURL(url));
    }

    const bool success = contents.text.has_value();
    m_textStorage->beginEditing();
    m_textStorage->setAttributedString(AttributedString());
    if (success) {
        m_textStorage->setAttributedString(*contents.text, contents.blocks);
        setFileType(word ? kUTTypeRTF : fileTypeForDocumentType(contents.attributes.documentType));
    }
    m_textStorage->endEditing();
    if (success && contents.wordCount) {
        // Counted already, where the text was read.
        m_textCounters->setAttributedString(&m_textStorage->text());
        m_textStorage->setTextCounters(m_textCounters.get());
        m_textCounters->takeWordCount(*contents.wordCount);
    } else {
        updateTextCounters();
    }
    if (!success) {
        if (error)
            *error = contents.error;
        return false;
    }
    // Plain text is written back as it was read: in its encoding, with its byte-order mark.
    const TextDocumentAttributes& attributes = contents.attributes;
    const bool plain = attributes.documentType == TextDocumentType::PlainText;
    m_encoding = plain ? attributes.characterEncoding : StringEncodings::UTF8;
    m_byteOrderMark = plain && attributes.byteOrderMark;
    m_notText = plain && attributes.notText;
    if (!word) {
        setFileSignature(contents.signature);
        setFileModificationDate(contents.signature.modified);
    }
    return true;
}

// --- Writing and saving -------------------------------------------------------------------------------

namespace {

// The bytes of the file; a failure without a reason of its own is the general write error.
std::optional<QByteArray> fileBytes(const AttributedString& text, const TextDocumentAttributes& attributes,
                                    platform::Error* error)
{
    std::optional<QByteArray> data = AttributedStringFile::data(text, attributes, error);
    if (!data && error && !error->isValid())
        *error = platform::Error::withDescription(platform::CocoaErrorDomain, 512,
                                                  QStringLiteral("The document could not be written."));
    return data;
}

} // namespace

TextDocumentAttributes QuilloDocument::writingAttributes() const
{
    // The type written is the document's own, whatever was asked.
    TextDocumentAttributes attributes;
    attributes.documentType = documentTypeForFileType(fileType());
    attributes.characterEncoding = m_encoding;
    attributes.byteOrderMark = m_byteOrderMark;
    return attributes;
}

std::optional<QByteArray> QuilloDocument::fileWrapperOfType(const QString&, platform::Error* error)
{
    return fileBytes(*m_textStorage, writingAttributes(), error);
}

QStringList QuilloDocument::writableTypes() const
{
    const DocumentFormat format = QuilloUserDefaults::standardUserDefaults().defaultDocumentFormat();
    const QString first = fileTypeForDocumentFormat(format);
    return {first, first == kUTTypeRTF ? kUTTypePlainText : kUTTypeRTF};
}

QStringList QuilloDocument::writableTypesForSaveOperation(SaveOperation) const
{
    QStringList types = writableTypes();
    types.removeAll(isRichTextDocument() ? kUTTypePlainText : kUTTypeRTF);
    return types;
}

QString QuilloDocument::fileNameExtensionForType(const QString& type, SaveOperation) const
{
    if (isMarkdownDocument()) {
        const QString current = QFileInfo(fileURL().toLocalFile()).suffix();
        if (!fileURL().isEmpty() && !current.isEmpty())
            return current;
        return QuilloUserDefaults::standardUserDefaults().preferredPlainTextFileExtension();
    }
    return type == kUTTypeRTF ? QStringLiteral("rtf") : QStringLiteral("txt");
}

void QuilloDocument::noteSaveAsked(SaveOperation operation)
{
    // A copy written elsewhere leaves the document's file, and its answer, as they were.
    if (operation != SaveOperation::SaveTo && operation != SaveOperation::Autosave)
        ++m_savesAsked;
}

bool QuilloDocument::saveToURL(const QUrl& url, const QString& type, SaveOperation operation, platform::Error* error)
{
    noteSaveAsked(operation);
    finishBackgroundSave();
    // A save in place first looks whether another program wrote the file meanwhile.
    const bool inPlace = (operation == SaveOperation::Save || operation == SaveOperation::AutosaveInPlace)
                         && !fileURL().isEmpty() && url == fileURL();
    if (inPlace && !m_savingOverOutsideChange
        && !fileIsAsLastSeen(operation, FileSignature::ofFile(fileURL().toLocalFile()), error))
        return false;
    if (inPlace && m_notText) {
        // Not text: the file's bytes stay as they are until the user says otherwise.
        if (operation == SaveOperation::AutosaveInPlace)
            return true;
        if (error)
            *error = notTextError();
        return false;
    }
    if (!Document::saveToURL(url, type, operation, error))
        return false;
    if (operation != SaveOperation::SaveTo && operation != SaveOperation::Autosave)
        setOutsideChange(OutsideChange::None);
    afterSave(operation, url);
    return true;
}

void QuilloDocument::afterSave(SaveOperation operation, const QUrl& url)
{
    // The file holds the writer's text now, whatever another program was writing.
    if (operation != SaveOperation::SaveTo && operation != SaveOperation::Autosave)
        endProvisional();
    updatePreferredPlainTextFileExtensionForSaveOperation(operation, url);
    if ((operation == SaveOperation::SaveAs || operation == SaveOperation::SaveTo
         || (operation == SaveOperation::Save && !m_isAutosaving)) && url.isLocalFile())
        QuilloUserDefaults::standardUserDefaults().setLastSaveFolder(QFileInfo(url.toLocalFile()).absolutePath());
    if (m_isODBDocument && !m_isAutosaving && m_odbParameters) {
        const QString saved = url.toString();
        if (saved != m_odbParameters->value(QStringLiteral("remotePath")).toString())
            m_odbParameters->insert(QStringLiteral("newPath"), saved);
        reportODBEventForType(AppleEventCodes::FileModified);
    }
}

platform::Error QuilloDocument::notTextError() const
{
    return platform::Error::withDescription(
        ErrorDomain, NotTextFileError,
        platform::localized("\u201c%1\u201d is not a text file; saving it as text would change it.").arg(displayName()));
}

namespace {

// From this length of text on, a save the user asks for is written on a worker thread. Below it
// the whole save takes well under a tenth of a second, as the reading of such a file does.
constexpr qsizetype kLongTextLength = OpeningProgress::largeFileSize;

} // namespace

// What a save on a worker thread writes, where and how; it holds nothing of the document.
struct QuilloDocument::SaveJob {
    AttributedString::Snapshot text;
    TextDocumentAttributes attributes;
    QString path;
    bool throughLink = true;
    SaveChecks checks;
    // What the document last read or wrote, which the file is looked at against.
    FileSignature known;
};

Document::BackgroundSaveResult QuilloDocument::writeOnWorker(SaveJob job)
{
    BackgroundSaveResult result;
    std::optional<QByteArray> bytes;
    if (!job.checks.notText) {
        // The text is copied out first and the snapshot let go: until then an edit far from the
        // last ones would copy the whole buffer. The copy goes once encoded.
        const AttributedString whole = job.text.attributedString();
        job.text = {};
        bytes = fileBytes(whole, job.attributes, &result.error);
    }
    job.text = {};
    if (job.checks.looks) {
        // The look comes last, right before the write, as the save on the main thread makes it.
        result.disk = FileSignature::ofFile(job.path);
        const OutsideChange change = changeOnDisk(result.disk, job.known);
        if (change == OutsideChange::Changed || (change == OutsideChange::Missing && !job.checks.writesOverMissing)) {
            result.error = {};
            return result;  // nothing written; the main thread takes in what was seen
        }
    }
    if (job.checks.notText || !bytes || !DocumentFile::write(job.path, *bytes, &result.error, job.throughLink))
        return result;
    result.signature = FileSignature::ofBytes(*bytes, job.path);
    result.written = true;
    return result;
}

platform::Error QuilloDocument::backgroundSaveDidEnd(const QUrl& url, const QString& type, SaveOperation operation,
                                                     quint64 generation, const SaveChecks& checks,
                                                     const BackgroundSaveResult& result)
{
    platform::Error error;
    if (result.written) {
        // Edits made meanwhile are not in the file: the document stays edited, for the next save.
        didWriteToURL(url, type, operation, result.signature, changeGeneration() != generation);
        setOutsideChange(OutsideChange::None);
        afterSave(operation, url);
    } else {
        // Judged in the order the save on the main thread judges: the file as it was seen first.
        error = result.error;
        platform::Error seen;
        if (checks.looks && !fileIsAsLastSeen(operation, result.disk, &seen))
            error = seen;
        else if (!error.isValid() && checks.notText)
            error = notTextError();
        if (!error.isValid())
            error = platform::Error::withDescription(platform::CocoaErrorDomain, 512,
                                                     QStringLiteral("The document could not be written."));
    }
    if (m_refreshAfterSave) {
        m_refreshAfterSave = false;
        if (!isClosed() && !m_refreshTimer.isActive())
            m_refreshTimer.start(0);
    }
    return error;
}

void QuilloDocument::saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                               const SaveCompletion& asked)
{
    // Written now, the version might be a part of another program's text, and what that program
    // writes next would go to the file this save replaces.
    if (waitsForVersion(operation, url)) {
        m_savesAfterVersion.push_back({url, type, operation, asked});
        return;
    }
    saveNow(url, type, operation, asked);
}

void QuilloDocument::saveNow(const QUrl& url, const QString& type, SaveOperation operation, const SaveCompletion& asked)
{
    noteSaveAsked(operation);
    const bool usersOwn = operation == SaveOperation::Save || operation == SaveOperation::SaveAs;
    SaveCompletion completion = asked;
    if (usersOwn) {
        // Keep Mine, or a save as while another program's change is known, is the writer's answer
        // to it, whenever the save ends.
        const bool answering = m_savingOverOutsideChange || m_outsideChange == OutsideChange::Changed;
        QPointer<QuilloDocument> self(this);
        completion = [self, answering, asked](const platform::Error& error) {
            if (self)
                self->writersSaveDidFail(answering, error);
            if (asked)
                asked(error);
        };
    }
    if (!usersOwn || !url.isLocalFile() || m_textStorage->length() < kLongTextLength) {
        Document::saveToURL(url, type, operation, completion);
        return;
    }
    // Taken now: the file gets the text as it is when the save is asked, whenever it is written.
    const bool inPlace = operation == SaveOperation::Save && !fileURL().isEmpty() && url == fileURL();
    SaveJob job;
    job.attributes = writingAttributes();
    job.text = m_textStorage->snapshot(job.attributes.documentType != TextDocumentType::PlainText);
    job.checks.looks = inPlace && !m_savingOverOutsideChange;
    job.checks.writesOverMissing = true;
    job.checks.notText = inPlace && m_notText;
    const quint64 generation = changeGeneration();
    whenNoBackgroundSave([this, job, url, type, operation, inPlace, generation, completion]() mutable {
        // The file as the saves before this one left it; in place, the document's own file, which
        // a save as asked for before this one may have moved.
        const QUrl target = inPlace ? fileURL() : url;
        const QString targetType = inPlace ? fileType() : type;
        job.path = target.toLocalFile();
        job.throughLink = target != fileURL() || fileIsLink();
        job.known = fileSignature();
        const SaveChecks checks = job.checks;
        startBackgroundSave([job = std::move(job)]() mutable { return writeOnWorker(std::move(job)); },
                            [this, target, targetType, operation, generation, checks,
                             completion](const BackgroundSaveResult& result) {
                                completeBackgroundSave(completion, backgroundSaveDidEnd(target, targetType, operation,
                                                                                        generation, checks, result));
                            });
    });
}

bool QuilloDocument::autosaveDocument(platform::Error* error)
{
    finishBackgroundSave();
    // Held back while the user has a change on disk to answer, or a file that went away, and
    // while another program may still be writing the version in the window.
    if (m_outsideChange != OutsideChange::None || m_provisional)
        return true;
    m_isAutosaving = true;
    const bool result = Document::autosaveDocument(error);
    m_isAutosaving = false;
    return result;
}

void QuilloDocument::autosaveInBackground()
{
    // The one under way looks again when it ends. Held back as autosaveDocument and a save in
    // place hold back: a change on disk to answer, a file that went away, a file that is not text.
    if (isSavingInBackground() || isClosed() || isAutosaveHeld() || fileURL().isEmpty() || !hasUnautosavedChanges()
        || m_outsideChange != OutsideChange::None || m_notText)
        return;
    if (m_provisional) {
        m_autosaveAfterVersion = true;
        return;
    }
    const QUrl url = fileURL();
    if (!url.isLocalFile()) {
        Document::autosaveInBackground();  // which says why it cannot be saved
        return;
    }
    SaveJob job;
    job.attributes = writingAttributes();
    // Plain text is written from its characters alone; rich text takes its attributes along.
    job.text = m_textStorage->snapshot(job.attributes.documentType != TextDocumentType::PlainText);
    job.path = url.toLocalFile();
    job.throughLink = fileIsLink();
    job.checks.looks = true;
    job.known = fileSignature();
    const SaveChecks checks = job.checks;
    const QString type = fileType();
    const quint64 generation = changeGeneration();
    noteSaveAsked(SaveOperation::AutosaveInPlace);
    m_isAutosaving = true;
    startBackgroundSave([job = std::move(job)]() mutable { return writeOnWorker(std::move(job)); },
                        [this, url, type, generation, checks](const BackgroundSaveResult& result) {
                            const auto done = qScopeGuard([this] { m_isAutosaving = false; });
                            const platform::Error error = backgroundSaveDidEnd(
                                url, type, SaveOperation::AutosaveInPlace, generation, checks, result);
                            if (error.isValid())
                                autosaveDidFail(error);
                        });
}

QUrl QuilloDocument::chooseSaveURL(SaveOperation operation, const SavePanelChooser& chooser)
{
    m_currentSaveOperation = operation;
    SavePanelSettings panel;
    prepareSavePanel(panel);
    if (chooser)
        return chooser(panel);
    QStringList filters;
    if (!panel.allowedFileTypes.isEmpty())
        filters << platform::localized("Documents") + QStringLiteral(" (*.")
                       + panel.allowedFileTypes.join(QStringLiteral(" *.")) + QLatin1Char(')');
    if (panel.allowsOtherFileTypes || filters.isEmpty())
        filters << platform::localized("All Files") + QStringLiteral(" (*)");
    DocumentWindowControlling* controller = windowController();
    const QString folder = proposedSaveFolder();
    const QString name = panel.nameFieldStringValue + QLatin1Char('.') + fileNameExtensionForType(fileType(), operation);
    const QString path = QFileDialog::getSaveFileName(controller ? controller->window() : nullptr,
                                                      platform::localized(operation == SaveOperation::SaveAs ? "Save As"
                                                                                                            : "Save"),
                                                      folder.isEmpty() ? name : QDir(folder).filePath(name),
                                                      filters.join(QStringLiteral(";;")));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString QuilloDocument::proposedSaveFolder() const
{
    // Beside the file the document came from; for a new one, where the user saved last, else
    // the Documents folder, else home. Never the folder the program happened to start in.
    const QUrl beside = sourceFileURL();
    if (beside.isLocalFile())
        return QFileInfo(beside.toLocalFile()).absolutePath();
    const QString last = QuilloUserDefaults::standardUserDefaults().lastSaveFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

bool QuilloDocument::runModalSavePanelForSaveOperation(SaveOperation operation, const SavePanelChooser& chooser,
                                                       platform::Error* error)
{
    const QUrl url = chooseSaveURL(operation, chooser);
    if (url.isEmpty())
        return false;  // cancelled
    return saveToURL(url, saveTypeForOperation(operation), operation, error);
}

QString QuilloDocument::saveTypeForOperation(SaveOperation operation) const
{
    const QStringList types = writableTypesForSaveOperation(operation);
    return types.isEmpty() ? fileType() : types.first();
}

bool QuilloDocument::prepareSavePanel(SavePanelSettings& panel) const
{
    if (isPlainTextDocument() && (fileURL().isEmpty() || m_currentSaveOperation == SaveOperation::SaveAs)) {
        QStringList extensions = plainTextExtensions();
        const QString preferred = QuilloUserDefaults::standardUserDefaults().preferredPlainTextFileExtension();
        extensions.removeAll(preferred);
        extensions.prepend(preferred);
        panel.allowedFileTypes = extensions;
        panel.allowsOtherFileTypes = true;
    }
    panel.nameFieldStringValue = proposedSaveName();
    return true;
}

QString QuilloDocument::proposedSaveName() const
{
    // A document that has a file is known by that file's name: Save As starts from it (the
    // panel adds the extension again), so a copy or a move keeps the name the user gave. Only a
    // document without a file takes its name from its text.
    if (!fileURL().isEmpty()) {
        QString name = QFileInfo(fileURL().toLocalFile()).fileName();
        const QString extension = QLatin1Char('.') + fileNameExtensionForType(fileType(), m_currentSaveOperation);
        if (name.endsWith(extension) && name.size() > extension.size())
            name.chop(extension.size());
        if (!name.trimmed().isEmpty())
            return name;
    }
    return suggestedDisplayName();
}

void QuilloDocument::updateChangeCount(DocumentChange change)
{
    m_transient = false;
    Document::updateChangeCount(change);
}

void QuilloDocument::editedStateDidChange()
{
    Document::editedStateDidChange();
    // Undone back to the saved text while the file holds another program's: nothing of the
    // user's is left to keep, so the file's text comes in (unless the user called its reading off).
    if (m_outsideChange == OutsideChange::Changed && !isDocumentEdited() && !m_outsideChangeDeclined
        && !m_readingAgain && !m_refreshTimer.isActive())
        m_refreshTimer.start(0);
}

void QuilloDocument::autosaveDidFail(const platform::Error& error)
{
    if (error.domain == ErrorDomain && error.code == ChangedOnDiskError)
        return;  // the window shows the change itself
    if (DocumentWindowControlling* controller = windowController())
        controller->documentAutosaveDidFail(error);
}

void QuilloDocument::setFileURL(const QUrl& url)
{
    Document::setFileURL(url);
    if (!url.isEmpty())
        setDocumentFormat(documentFormatForURL(url));
}

void QuilloDocument::updatePreferredPlainTextFileExtensionForSaveOperation(SaveOperation operation, const QUrl& url)
{
    if (m_isAutosaving || !isPlainTextDocument())
        return;
    if (operation != SaveOperation::SaveAs && operation != SaveOperation::SaveTo)
        return;
    const QString extension = QFileInfo(url.toLocalFile()).suffix();
    if (isValidPlainTextExtension(extension))
        QuilloUserDefaults::standardUserDefaults().setPreferredPlainTextFileExtension(extension);
}

// --- Conversion -------------------------------------------------------------------------------------------

void QuilloDocument::convertDocumentToRichText()
{
    convertDocumentWithValues({{QStringLiteral("format"), DocumentFormatRichText}});
}

void QuilloDocument::convertDocumentToPlainText()
{
    convertDocumentWithValues({{QStringLiteral("format"), DocumentFormatPlainText}});
}

void QuilloDocument::convertDocumentWithValues(const QVariantMap& values)
{
    // An autosave under way writes the file in the format it was started in.
    finishBackgroundSave();
    QVariantMap previous{{QStringLiteral("format"), m_documentFormat}};
    if (!fileURL().isEmpty())
        previous.insert(QStringLiteral("url"), fileURL());
    const QString previousType = fileType();
    // One undo step, whatever the editor view records while the text is marked as changing.
    undoManager()->beginMacro(platform::localized("Convert Document"));
    applyConversion(values, false);
    undoManager()->push(new DocumentConversionCommand(*this, previousType, previous, values));
    undoManager()->endMacro();
}

void QuilloDocument::applyConversion(const QVariantMap& values, bool undoingOrRedoing)
{
    const DocumentFormat format = values.value(QStringLiteral("format")).toLongLong();
    const QUrl url = values.value(QStringLiteral("url")).toUrl();
    setFileType(fileTypeForDocumentFormat(format));
    m_documentFormat = format;
    // Without a URL the converted document is untitled, so the old file is never written over
    // in the other format; a URL (on undo) brings the file back and derives the format from it.
    setFileURL(url);
    DocumentWindowControlling* controller = windowController();
    if (controller)
        controller->synchronizeWindowTitleWithDocumentName();
    if (undoingOrRedoing) {
        if (controller)
            controller->didChangeDocumentFormat();
        return;
    }
    TextView* view = textView();
    const qsizetype start = view ? view->selectedRange().location : 0;
    if (view)
        view->shouldChangeTextInRange(Range(0, m_textStorage->length()), std::nullopt);
    if (controller)
        controller->didChangeDocumentFormat();
    if (view) {
        view->didChangeText();
        view->setSelectedRange(Range(std::min(start, m_textStorage->length()), 0));
    }
}

// --- Display name and icons ---------------------------------------------------------------------------------

QString QuilloDocument::suggestedDisplayName() const
{
    return suggestedDisplayNameWith(nullptr);
}

QString QuilloDocument::suggestedDisplayName(const QString& nameInText) const
{
    return suggestedDisplayNameWith(&nameInText);
}

QString QuilloDocument::suggestedDisplayNameWith(const QString* foundInText) const
{
    // A Word file's text opens with its page header; the file's own name names it better, and
    // is what its user knows it by.
    if (fileURL().isEmpty() && sourceFileURL().isLocalFile()) {
        const QString name = QFileInfo(sourceFileURL().toLocalFile()).completeBaseName().trimmed();
        if (!name.isEmpty())
            return name;
    }
    QString name = foundInText ? *foundInText : nameInText(m_textStorage->string(), isMarkdownDocument());
    if (name.isEmpty())
        name = displayName();
    return name.trimmed();
}

QString QuilloDocument::nameInText(const QString& text, bool markdown)
{
    // A pattern that ICU gives up on names nothing; the next one is tried.
    auto capture = [&](const QString& pattern, qint64 group, RXRegexOptions options) -> QString {
        Range range;
        GuardedRegex::run(GuardedRegex::wholeTextTimeLimit, [&] {
            range = RegexFacadeAdditions::rangeOfRegex(text, pattern, options, RXWholeRange, group, nullptr);
        });
        if (range.isNotFound())
            return {};
        return text.mid(range.location, range.length);
    };
    static const QString threeWords = QStringLiteral(
        "(\\w+(\\W(?<!\\n))?\\w+(\\W(?<!\\n))?\\w+)|(\\w+(\\W(?<!\\n))?\\w+)|(\\w+\\W?\\n?|$)");
    static const QString threeWordsRich = QStringLiteral(
        "(\\w+(\\W(?<!\\n))?\\w+(\\W(?<!\\n))?\\w+)|(\\w+(\\W(?<!\\n))?\\w+)|(\\w+\\W?$)");
    QString name;
    if (markdown) {
        name = capture(QStringLiteral("Title:\\s*(.*)\\n?|$"), 1, RXCaseless).trimmed();
        if (name.isEmpty())
            name = capture(QStringLiteral("#+[ \t]*([^#\n]+)[ \t]*#*"), 1, RXNoOptions).trimmed();
        if (name.isEmpty())
            name = capture(threeWords, 0, RXNoOptions).trimmed();
    } else {
        name = capture(threeWordsRich, 0, RXNoOptions).trimmed();
    }
    return name;
}

QIcon QuilloDocument::documentIconForURL(const QUrl& url)
{
    const QString extension = QFileInfo(url.toLocalFile()).suffix();
    QString image;
    if (isValidRichTextExtension(extension))
        image = QStringLiteral("rtf");
    else if (isValidMarkdownExtension(extension))
        image = QStringLiteral("md");
    else if (isValidPlainTextExtension(extension))
        image = QStringLiteral("txt");
    if (!image.isEmpty()) {
        for (const char* type : {"icns", "png", "svg"}) {
            const QString path = platform::Bundle::main().pathForResource(image, QString::fromLatin1(type),
                                                                         QStringLiteral("images"));
            if (!path.isEmpty())
                return QIcon(path);
        }
    }
    return QFileIconProvider().icon(QFileInfo(url.toLocalFile()));
}
