#pragma once
// The document base the application's document builds on: a file URL and type, the file's
// modification date and what it held when last read or written, an edited state that follows
// the undo stack's saved point, saving through atomic writes, autosaving in place, reverting,
// the window controllers, and following other writers of the file (QFileSystemWatcher) as its
// file presenter.

#include "app/document/DocumentFile.h"
#include "app/document/DocumentWindowControlling.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class SaveOperation { Save = 0, SaveAs = 1, SaveTo = 2, Autosave = 3, AutosaveInPlace = 4 };

enum class DocumentChange { Done = 0, Undone = 1, Cleared = 2, Redone = 5, ReadOtherContents = 16, Autosaved = 4 };

class Document : public QObject {
    Q_OBJECT

public:
    using SaveCompletion = std::function<void(const platform::Error& error)>;

    Document();
    ~Document() override;

    QUrl fileURL() const { return m_fileURL; }
    virtual void setFileURL(const QUrl& url);
    // Whether the file's path was a link to another file when the document took it: only then
    // are its saves written through the link.
    bool fileIsLink() const { return m_fileIsLink; }
    QString fileType() const { return m_fileType; }
    virtual void setFileType(const QString& type) { m_fileType = type; }
    // The file's modification date when the document last read or wrote it.
    QDateTime fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const QDateTime& date) { m_fileModificationDate = date; }
    // The file's name, or "Untitled" (numbered from the second untitled document on).
    virtual QString displayName() const;
    void setUntitledNumber(int number) { m_untitledNumber = number; }

    QUndoStack* undoManager() { return &m_undoStack; }
    // Whether the undo stack is running an undo or a redo right now.
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    void setUndoing(bool on) { m_undoing = on; }
    void setRedoing(bool on) { m_redoing = on; }
    // Empties the undo stack without counting it as undoing the changes.
    void clearUndoStack();

    // --- Edited state -------------------------------------------------------------------------
    // Changes recorded on the undo stack are followed by it: the state saved last is the stack's
    // clean point, so undoing back to it clears the edited state and a save starts a new undo
    // step. Done, Undone and Redone count changes made outside the stack; Cleared, Autosaved
    // and ReadOtherContents mark the current state as the saved one.
    virtual void updateChangeCount(DocumentChange change);
    bool isDocumentEdited() const;
    // Autosaves are in place, so anything edited is not yet autosaved.
    bool hasUnautosavedChanges() const { return isDocumentEdited(); }
    // What the file held when the document last read or wrote it.
    const FileSignature& fileSignature() const { return m_fileSignature; }
    void setFileSignature(const FileSignature& signature) { m_fileSignature = signature; }

    // --- Reading and writing ----------------------------------------------------------------
    virtual bool readFromURL(const QUrl& url, const QString& type, platform::Error* error) = 0;
    // The bytes of the file to write.
    virtual std::optional<QByteArray> fileWrapperOfType(const QString& type, platform::Error* error) = 0;
    // Writes the bytes atomically to the URL, keeping the file's permissions and the extended
    // attributes of other programs.
    virtual bool writeToURL(const QUrl& url, const QString& type, SaveOperation operation, platform::Error* error);
    // Writes, then takes the new URL and type (save, save-as) and clears the change count
    // (save, save-as, autosave in place); a save-to changes nothing of the document.
    virtual bool saveToURL(const QUrl& url, const QString& type, SaveOperation operation, platform::Error* error);
    virtual void saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                           const SaveCompletion& completion);
    // Saves to the document's own file; untitled documents need saveToURL with a place.
    bool saveDocument(platform::Error* error);
    // The same through saveToURL's completion form.
    void saveDocument(const SaveCompletion& completion);
    // An autosave in place of a document with a file and unautosaved changes; true when there
    // was nothing to do, it succeeded or it was held back.
    virtual bool autosaveDocument(platform::Error* error);
    // What the autosave timer runs: autosaveDocument, with a failure reported. A document may
    // make and write the bytes on a worker thread instead (startBackgroundSave).
    virtual void autosaveInBackground();
    // Whether a save is writing the file on a worker thread now.
    bool isSavingInBackground() const { return m_backgroundSave != nullptr; }
    // Waits for the save under way on a worker thread, if any, and takes in what it did; saves
    // asked for meanwhile start and end too. Every other save, reading the file again, closing,
    // taking another file and holding the autosave do so first: the file has one writer at a
    // time, and the later save wins. Whoever must not hold the event loop that long waits for
    // backgroundSaveDidEnd instead.
    void finishBackgroundSave();
    // The main thread's CPU time, in milliseconds, that taking in the ends of saves written on a
    // worker thread has cost so far, the completions they run included: what those saves held
    // the window for, apart from whatever else its event loop ran while they were written.
    double saveEndsCpuMs() const { return m_saveEndsCpuMs; }
    // The time the main thread spent in those same ends, computing or waiting (for the worker's
    // write to end, for the disk, for a lock), less whatever a busy machine kept it waiting for a
    // processor: how long they held the window. A question a completion puts to the user counts
    // for as long as it is up.
    double saveEndsHeldMs() const { return m_saveEndsHeldMs; }
    bool isAutosaveScheduled() const { return m_autosaveTimer.isActive(); }
    static bool autosavesInPlace() { return true; }
    // How long after a change an autosave runs.
    int autosaveDelayMilliseconds() const { return m_autosaveDelay; }
    void setAutosaveDelayMilliseconds(int milliseconds) { m_autosaveDelay = milliseconds; }
    // While held (a question whose answer may be "don't save" is up) no autosave runs; on
    // release an edited document is autosaved after the usual delay.
    void setAutosaveHeld(bool held);
    bool isAutosaveHeld() const { return m_autosaveHeld; }

    // --- Revert -----------------------------------------------------------------------------
    virtual bool revertToContentsOfURL(const QUrl& url, const QString& type, platform::Error* error);

    // --- Windows -------------------------------------------------------------------------------
    virtual void makeWindowControllers() {}
    void addWindowController(std::unique_ptr<DocumentWindowControlling> controller);
    DocumentWindowControlling* windowController() const;
    // How the windows come up: the first one taking the keyboard, or beside the window the
    // writer went on typing in while the document was read, which keeps it.
    enum class Showing { TakingKeys, BesideWriter };
    virtual void showWindows(Showing showing = Showing::TakingKeys);
    virtual void close();
    bool isClosed() const { return m_closed; }

    // --- Other writers of the file --------------------------------------------------------------
    // Told (on the main thread) when the file changed on disk.
    virtual void presentedItemDidChange() {}
    // Runs another in-process writer of the file while change notices are ignored; the writer
    // calls the reacquirer it is given when it is done.
    using Reacquirer = std::function<void()>;
    virtual void relinquishPresentedItemToWriter(const std::function<void(const Reacquirer&)>& writer);

signals:
    void documentDidClose();
    void changeCountDidChange();
    // A save on a worker thread has ended and what it did has been taken in; another one asked
    // for meanwhile may have started (isSavingInBackground).
    void backgroundSaveDidEnd();

protected:
    // What a save on a worker thread did: whether it wrote the file, and the signature of the
    // bytes written; else why not. The file as the save found it before writing, when it looked.
    struct BackgroundSaveResult {
        bool written = false;
        platform::Error error;
        FileSignature signature;
        FileSignature disk;
    };
    using BackgroundSaveWork = std::function<BackgroundSaveResult()>;
    using BackgroundSaveDone = std::function<void(const BackgroundSaveResult&)>;
    // Runs the work on a thread for saves; `done` takes its result in on the main thread, when
    // the work has ended or when finishBackgroundSave waits for it, and never once the document
    // is gone. The work must use nothing of the document: it gets what it needs as copies.
    void startBackgroundSave(BackgroundSaveWork work, BackgroundSaveDone done);
    // Runs `start` on the main thread once no save is under way on a worker thread: at once when
    // none is, else as soon as the one under way is taken in, in the order asked. A start that
    // begins a save of its own (startBackgroundSave) holds the next ones back until that save is
    // taken in too; finishBackgroundSave runs and waits for them all.
    void whenNoBackgroundSave(std::function<void()> start);
    // Gives the outcome of a save written on a worker thread to whoever asked for it, from the
    // event loop, never from within whoever waited for the save to end; its cost counts with
    // the save's end.
    void completeBackgroundSave(const SaveCompletion& completion, const platform::Error& error);
    // Moves with every change done, undone or redone, and with noteChange: a save that ran while
    // it moved wrote a text the document no longer has.
    quint64 changeGeneration() const { return m_changeGeneration; }
    void noteChange() { ++m_changeGeneration; }
    // The document's state once its file was written by the operation: the new URL and type
    // (save, save-as), what the file now holds, and the change count cleared (save, save-as,
    // autosave in place). Changed since the bytes were taken, it stays edited: then no state on
    // the undo stack is the one saved any more.
    void didWriteToURL(const QUrl& url, const QString& type, SaveOperation operation, const FileSignature& written,
                       bool changedSince = false);
    // Destroys the window controllers: a subclass does so before the text they show goes.
    void removeWindowControllers() { m_windowControllers.clear(); }
    void watchFile();
    static QDateTime modificationDateOfFile(const QUrl& url);
    // A change the undo stack cannot undo, such as the file going from under the document:
    // the document stays edited while it holds.
    void setUnrecordedChange(bool on);
    // The file now holds a text that no state on the undo stack has (another program's, with the
    // writer's edits carried onto it in the window): the document is edited until it is saved.
    void forgetSavedState();
    // Runs after every change of the edited state; keeps the autosave timer in step.
    virtual void editedStateDidChange();
    // An autosave the timer ran failed; nothing else reports it.
    virtual void autosaveDidFail(const platform::Error& error) {}

private:
    void undoIndexChanged(int index);
    // Takes in the save under way (waiting for its work to end), then starts what waited for it.
    void takeInBackgroundSave();
    class SaveEndClock;
    void fileChangedOnDisk(const QString& path);
    void markSaved();

    QUrl m_fileURL;
    bool m_fileIsLink = false;
    QString m_fileType;
    QDateTime m_fileModificationDate;
    int m_untitledNumber = 1;
    QUndoStack m_undoStack;
    int m_lastUndoIndex = 0;
    bool m_clearingUndo = false;
    bool m_followingUndoStack = false;
    bool m_undoing = false;
    bool m_redoing = false;
    qint64 m_changesOutsideUndo = 0;
    bool m_unrecordedChange = false;
    FileSignature m_fileSignature;
    FileSignature m_lastWrittenSignature;
    quint64 m_changeGeneration = 0;
    struct BackgroundSave;
    std::shared_ptr<BackgroundSave> m_backgroundSave;
    std::deque<std::function<void()>> m_waitingSaves;
    bool m_takingInSave = false;
    double m_saveEndsCpuMs = 0;
    double m_saveEndsHeldMs = 0;
    int m_saveEndsCounting = 0;
    int m_autosaveDelay = 5000;
    bool m_autosaveHeld = false;
    QTimer m_autosaveTimer;
    std::vector<std::unique_ptr<DocumentWindowControlling>> m_windowControllers;
    QFileSystemWatcher m_watcher;
    bool m_closed = false;
};
