#include "app/document/Document.h"

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/ThreadClock.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSemaphore>
#include <QThreadPool>

namespace {

// Saves run on threads of their own: one never waits behind other work of the shared pool
// (renders, readings, network operations), so neither does whoever waits for it. The pool waits
// for a save still running when the program ends.
QThreadPool& savingThreads()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

// Adds the main thread's CPU time and the time it held from its making to its end to the
// document's counts of its saves' ends; one within another (a save taken in from a completion)
// is counted once.
class Document::SaveEndClock {
public:
    explicit SaveEndClock(Document* document)
        : m_document(document), m_cpuStart(platform::threadCpuMilliseconds()),
          m_heldStart(platform::threadHeldMilliseconds())
    {
        if (m_document)
            ++m_document->m_saveEndsCounting;
    }
    ~SaveEndClock()
    {
        if (m_document && --m_document->m_saveEndsCounting == 0) {
            m_document->m_saveEndsCpuMs += platform::threadCpuMilliseconds() - m_cpuStart;
            m_document->m_saveEndsHeldMs += platform::threadHeldMilliseconds() - m_heldStart;
        }
    }
    SaveEndClock(const SaveEndClock&) = delete;
    SaveEndClock& operator=(const SaveEndClock&) = delete;

private:
    // A completion may close the document and see it deleted.
    QPointer<Document> m_document;
    double m_cpuStart;
    double m_heldStart;
};

// A save running on a worker thread: its result, written there before `finished` is released.
struct Document::BackgroundSave {
    QSemaphore finished;
    BackgroundSaveResult result;
    BackgroundSaveDone done;
};

Document::Document()
{
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &Document::undoIndexChanged);
    m_autosaveTimer.setSingleShot(true);
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveInBackground(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &Document::fileChangedOnDisk);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
        // A writer that replaces the file (write aside, rename over) removes the watched one:
        // the folder's change is the notice then, and the new file is watched again.
        const QString path = m_fileURL.toLocalFile();
        if (!path.isEmpty() && !m_watcher.files().contains(path) && QFileInfo::exists(path))
            fileChangedOnDisk(path);
    });
}

Document::~Document()
{
    // The undo stack outlives the timers declared after it, and clearing it on destruction
    // announces an index change: that notice must not reach this half-destroyed document (it
    // would start the freed autosave timer).
    m_closed = true;
    m_autosaveTimer.stop();
    m_undoStack.disconnect(this);
    m_watcher.disconnect(this);
    // A save still writing is let finish; nothing is left to take its result in.
    if (m_backgroundSave)
        m_backgroundSave->finished.acquire();
}

void Document::setFileURL(const QUrl& url)
{
    if (m_fileURL == url)
        return;
    finishBackgroundSave();
    m_fileURL = url;
    m_fileIsLink = url.isLocalFile() && QFileInfo(url.toLocalFile()).isSymLink();
    watchFile();
}

QString Document::displayName() const
{
    if (!m_fileURL.isEmpty())
        return QFileInfo(m_fileURL.toLocalFile()).fileName();
    const QString untitled = platform::localized("Untitled");
    return m_untitledNumber > 1 ? untitled + QLatin1Char(' ') + QString::number(m_untitledNumber) : untitled;
}

void Document::clearUndoStack()
{
    // Emptying the stack loses its saved point, never the edited state.
    const bool edited = isDocumentEdited();
    m_clearingUndo = true;
    m_undoStack.clear();
    m_clearingUndo = false;
    m_lastUndoIndex = m_undoStack.index();
    if (edited && !isDocumentEdited())
        m_changesOutsideUndo = 1;
}

bool Document::isDocumentEdited() const
{
    return !m_undoStack.isClean() || m_changesOutsideUndo != 0 || m_unrecordedChange;
}

void Document::undoIndexChanged(int index)
{
    if (m_clearingUndo)
        return;
    const int last = m_lastUndoIndex;
    m_lastUndoIndex = index;
    // The stack itself knows whether the saved state is reached; the change is reported so that
    // subclasses see every edit, typing merged into the last step included.
    m_followingUndoStack = true;
    updateChangeCount(index < last ? DocumentChange::Undone : DocumentChange::Done);
    m_followingUndoStack = false;
}

void Document::updateChangeCount(DocumentChange change)
{
    ++m_changeGeneration;
    switch (change) {
    case DocumentChange::Done:
    case DocumentChange::Redone:
        if (!m_followingUndoStack)
            ++m_changesOutsideUndo;
        break;
    case DocumentChange::Undone:
        if (!m_followingUndoStack)
            --m_changesOutsideUndo;
        break;
    case DocumentChange::Cleared:
    case DocumentChange::ReadOtherContents:
    case DocumentChange::Autosaved:
        markSaved();
        break;
    }
    editedStateDidChange();
}

void Document::markSaved()
{
    // The stack's clean point also stops typing from merging into the step before the save.
    m_undoStack.setClean();
    m_changesOutsideUndo = 0;
    m_unrecordedChange = false;
}

void Document::setUnrecordedChange(bool on)
{
    if (m_unrecordedChange == on)
        return;
    m_unrecordedChange = on;
    editedStateDidChange();
}

void Document::forgetSavedState()
{
    m_undoStack.resetClean();
    editedStateDidChange();
}

void Document::editedStateDidChange()
{
    // An edited document with a file is autosaved within the delay of its first unsaved change:
    // later changes don't push the autosave further away.
    if (isDocumentEdited() && !m_fileURL.isEmpty() && autosavesInPlace() && !m_closed && !m_autosaveHeld) {
        if (!m_autosaveTimer.isActive())
            m_autosaveTimer.start(m_autosaveDelay);
    } else {
        m_autosaveTimer.stop();
    }
    emit changeCountDidChange();
}

void Document::setAutosaveHeld(bool held)
{
    if (m_autosaveHeld == held)
        return;
    // Held: the file stays as it is from now on, so an autosave under way ends first.
    if (held)
        finishBackgroundSave();
    m_autosaveHeld = held;
    editedStateDidChange();
}

bool Document::writeToURL(const QUrl& url, const QString& type, SaveOperation, platform::Error* error)
{
    if (!url.isLocalFile()) {
        if (error)
            *error = platform::Error::withDescription(platform::CocoaErrorDomain, 518,
                                                      QStringLiteral("Only files on this computer can be saved."));
        return false;
    }
    std::optional<QByteArray> bytes = fileWrapperOfType(type, error);
    if (!bytes)
        return false;
    const QString path = url.toLocalFile();
    // A link another program put in place of the document's own file is never written through.
    if (!DocumentFile::write(path, *bytes, error, url != m_fileURL || m_fileIsLink))
        return false;
    m_lastWrittenSignature = FileSignature::ofBytes(*bytes, path);
    return true;
}

bool Document::saveToURL(const QUrl& url, const QString& type, SaveOperation operation, platform::Error* error)
{
    finishBackgroundSave();
    if (!writeToURL(url, type, operation, error))
        return false;
    didWriteToURL(url, type, operation, m_lastWrittenSignature);
    return true;
}

void Document::didWriteToURL(const QUrl& url, const QString& type, SaveOperation operation,
                             const FileSignature& written, bool changedSince)
{
    if (operation == SaveOperation::SaveTo || operation == SaveOperation::Autosave)
        return;  // a copy elsewhere: the document's own file and state stay
    if (operation != SaveOperation::AutosaveInPlace) {
        setFileType(type);
        setFileURL(url);
    }
    m_fileSignature = written;
    m_fileModificationDate = m_fileSignature.modified;
    if (changedSince) {
        // The file holds a text between the one the stack's saved point had and the one shown:
        // neither that point nor any other is the saved state now, and the document is edited.
        m_undoStack.resetClean();
        editedStateDidChange();
    } else {
        updateChangeCount(DocumentChange::Cleared);
    }
    watchFile();
}

void Document::autosaveInBackground()
{
    platform::Error error;
    if (!autosaveDocument(&error))
        autosaveDidFail(error);
}

void Document::startBackgroundSave(BackgroundSaveWork work, BackgroundSaveDone done)
{
    finishBackgroundSave();
    auto save = std::make_shared<BackgroundSave>();
    save->done = std::move(done);
    m_backgroundSave = save;
    QPointer<Document> self(this);
    savingThreads().start([save, work = std::move(work), self]() mutable {
        save->result = work();
        // What the work held (a snapshot of the text) goes now, not when the task is deleted.
        work = nullptr;
        save->finished.release();
        platform::Dispatch::mainAsync([save, self] {
            if (self && self->m_backgroundSave == save)
                self->takeInBackgroundSave();
        });
    });
}

void Document::whenNoBackgroundSave(std::function<void()> start)
{
    // While a save's outcome is being taken in, what it leaves (the file's new signature, its
    // URL) is not all in place yet: a save started then would judge the file by the old one.
    if (m_backgroundSave || m_takingInSave || !m_waitingSaves.empty()) {
        m_waitingSaves.push_back(std::move(start));
        return;
    }
    start();
}

void Document::completeBackgroundSave(const SaveCompletion& completion, const platform::Error& error)
{
    if (!completion)
        return;
    platform::Dispatch::mainAsync([self = QPointer<Document>(this), completion, error] {
        const SaveEndClock clock(self);
        completion(error);
    });
}

void Document::takeInBackgroundSave()
{
    const SaveEndClock clock(this);
    const std::shared_ptr<BackgroundSave> save = std::move(m_backgroundSave);
    m_backgroundSave.reset();
    save->finished.acquire();
    m_takingInSave = true;
    save->done(save->result);
    m_takingInSave = false;
    while (!m_backgroundSave && !m_waitingSaves.empty()) {
        const std::function<void()> start = std::move(m_waitingSaves.front());
        m_waitingSaves.pop_front();
        start();
    }
    emit backgroundSaveDidEnd();
}

void Document::finishBackgroundSave()
{
    // Called while a save's outcome is taken in (a save as takes its new URL), there is nothing
    // under way: the saves waiting start once that outcome stands.
    while (m_backgroundSave)
        takeInBackgroundSave();
}

void Document::saveToURL(const QUrl& url, const QString& type, SaveOperation operation, const SaveCompletion& completion)
{
    platform::Error error;
    saveToURL(url, type, operation, &error);
    if (completion)
        completion(error);
}

bool Document::saveDocument(platform::Error* error)
{
    if (m_fileURL.isEmpty()) {
        if (error)
            *error = platform::Error::withDescription(platform::CocoaErrorDomain, 4,
                                                      QStringLiteral("An untitled document needs a place to be saved."));
        return false;
    }
    return saveToURL(m_fileURL, m_fileType, SaveOperation::Save, error);
}

void Document::saveDocument(const SaveCompletion& completion)
{
    if (m_fileURL.isEmpty()) {
        platform::Error error;
        saveDocument(&error);
        if (completion)
            completion(error);
        return;
    }
    saveToURL(m_fileURL, m_fileType, SaveOperation::Save, completion);
}

bool Document::autosaveDocument(platform::Error* error)
{
    m_autosaveTimer.stop();
    if (m_closed || m_fileURL.isEmpty() || !hasUnautosavedChanges())
        return true;
    return saveToURL(m_fileURL, m_fileType, SaveOperation::AutosaveInPlace, error);
}

bool Document::revertToContentsOfURL(const QUrl& url, const QString& type, platform::Error* error)
{
    if (!readFromURL(url, type, error))
        return false;
    updateChangeCount(DocumentChange::Cleared);
    return true;
}

void Document::addWindowController(std::unique_ptr<DocumentWindowControlling> controller)
{
    if (controller)
        m_windowControllers.push_back(std::move(controller));
}

DocumentWindowControlling* Document::windowController() const
{
    return m_windowControllers.empty() ? nullptr : m_windowControllers.front().get();
}

void Document::showWindows(Showing showing)
{
    for (const auto& controller : m_windowControllers) {
        if (showing == Showing::BesideWriter)
            controller->showWindowBeside();
        else
            controller->showWindow();
    }
}

void Document::close()
{
    if (m_closed)
        return;
    finishBackgroundSave();
    m_closed = true;
    m_autosaveTimer.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    for (const auto& controller : m_windowControllers)
        controller->closeWindow();
    emit documentDidClose();
}

void Document::relinquishPresentedItemToWriter(const std::function<void(const Reacquirer&)>& writer)
{
    if (writer)
        writer([] {});
}

void Document::watchFile()
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (m_closed || !m_fileURL.isLocalFile())
        return;
    const QString path = m_fileURL.toLocalFile();
    if (QFileInfo::exists(path))
        m_watcher.addPath(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
}

void Document::fileChangedOnDisk(const QString& path)
{
    if (m_closed || path != m_fileURL.toLocalFile())
        return;
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
    presentedItemDidChange();
}

QDateTime Document::modificationDateOfFile(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    return info.exists() ? info.lastModified() : QDateTime();
}
