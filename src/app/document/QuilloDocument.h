#pragma once
// The application's document: the text of one file in a text storage with live counters, its
// format (rich text or plain text edited as Markdown), reading and writing in the right encoding
// and type, conversion between the formats with undo, autosave in place and a display name
// taken from the text; and its dealings with the world outside: other writers of its file,
// outside-editor clients, the selection kept in the file's extended attribute, printing and
// the menu of the documents beside it.

#include "app/document/AppleEvent.h"
#include "app/document/AttributedStringFile.h"
#include "app/document/Document.h"
#include "app/document/DocumentContents.h"
#include "editor/document/DocumentFormat.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <QVariantMap>

#include <memory>

namespace platform {
class Progress;
}

class DocumentHost;
class DocumentPrintOperation;
class OpeningProgressWindow;
class QMenu;
class QPrinter;
class TextView;

// The Word types: a document read as one of them becomes an untitled rich-text document.
inline const QString kUTTypeWordDoc = QStringLiteral("com.microsoft.word.doc");
inline const QString kUTTypeWordDocx = QStringLiteral("org.openxmlformats.wordprocessingml.document");
inline const QString kUTTypeWordML = QStringLiteral("com.microsoft.word.wordml");
inline const QString kUTTypeMarkdown = QStringLiteral("net.daringfireball.markdown");

// What the save panel is given.
struct SavePanelSettings {
    QStringList allowedFileTypes;  // extensions
    bool allowsOtherFileTypes = false;
    QString nameFieldStringValue;
};

// The document's print settings.
struct PrintInfo {
    enum class Pagination { Automatic, Fit, Clip };
    QSizeF paperSize{612, 792};
    QMarginsF margins{72, 72, 72, 72};
    Pagination horizontalPagination = Pagination::Fit;
    Pagination verticalPagination = Pagination::Automatic;
    bool horizontallyCentered = false;
    bool verticallyCentered = false;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QVariantMap dictionary;  // further settings
};

class QuilloDocument : public Document, public QuilloDocumentFormats {
    Q_OBJECT

public:
    // The host is the controller that made the document; a document without one is never
    // transient, makes no windows and sends outside editors nothing.
    explicit QuilloDocument(DocumentHost* host = nullptr);
    ~QuilloDocument() override;

    // A new untitled document: set up again, so it takes the default format whatever was asked.
    bool initWithType(const QString& type, platform::Error* error);
    void setup();

    // --- Format and text ----------------------------------------------------------------------
    DocumentFormat documentFormat() const { return m_documentFormat; }
    // A different value is stored and the window controller told; an equal one does nothing.
    void setDocumentFormat(DocumentFormat format);
    bool isRichTextDocument() const { return m_documentFormat == DocumentFormatRichText; }
    bool isPlainTextDocument() const { return m_documentFormat == DocumentFormatPlainText; }
    bool isMarkdownDocument() const { return isPlainTextDocument(); }
    // The encoding plain text is written in, and whether it starts with a byte-order mark: as
    // the file was read, UTF-8 without a mark for new documents.
    StringEncoding encoding() const { return m_encoding; }
    void setEncoding(StringEncoding encoding) { m_encoding = encoding; }
    bool byteOrderMark() const { return m_byteOrderMark; }
    void setByteOrderMark(bool on) { m_byteOrderMark = on; }
    // A file whose bytes are not text (zero bytes that no encoding tried reads as text), shown
    // as text all the same. It is never written over in place until the user agrees: autosaves
    // hold back, and a save answers NotTextFileError.
    bool isNotText() const { return m_notText; }
    // The user agreed to have the file written as the text shown.
    void allowSavingAsText() { m_notText = false; }
    TextStorage* textStorage() const { return m_textStorage.get(); }
    TextCounters* textCounters() const { return m_textCounters.get(); }
    bool transient() const { return m_transient; }
    void setTransient(bool transient) { m_transient = transient; }
    // Transient and without a sheet on any of its windows.
    bool isTransientAndCanBeReplaced() const;
    bool isAutosaving() const { return m_isAutosaving; }
    SaveOperation currentSaveOperation() const { return m_currentSaveOperation; }
    void updateTextCounters();

    static QString fileTypeForDocumentType(TextDocumentType type);
    static TextDocumentType documentTypeForFileType(const QString& fileType);
    static bool isWordType(const QString& type);
    // The Word types LibreOffice converts (Word 97, Word 2003 XML): seconds at any size, and
    // nothing to tell of how far it got.
    static bool isConvertedType(const QString& type);
    // Whether a file of the size and type is read on a worker thread with its progress shown
    // (OpeningProgress): a large one, or one LibreOffice converts.
    static bool readsOnWorker(qint64 size, const QString& type);

    // --- Conversion ---------------------------------------------------------------------------
    void convertDocumentToRichText();
    void convertDocumentToPlainText();
    // "format" (1 or 2) and optionally "url"; registers its own undo.
    void convertDocumentWithValues(const QVariantMap& values);

    QString suggestedDisplayName() const;
    // The same with the name the current text gives itself found already (nameInText over it).
    QString suggestedDisplayName(const QString& nameInText) const;
    // The name a text gives itself: its "Title:" line, else (Markdown) its first heading, else
    // its first words; empty for none. A pass over the whole text, on any thread.
    static QString nameInText(const QString& text, bool markdown);
    // The name the save panel starts with, without the extension it adds.
    QString proposedSaveName() const;
    // The file the text is in, or else the Word file it was read from; save panels open beside it.
    QUrl sourceFileURL() const { return fileURL().isEmpty() ? m_wordFileURL : fileURL(); }
    static QIcon documentIconForURL(const QUrl& url);

    // --- Windows --------------------------------------------------------------------------------
    void makeWindowControllers() override;
    void showWindows(Showing showing = Showing::TakingKeys) override;
    TextView* textView() const;

    // --- Reading, writing, saving ---------------------------------------------------------------
    QStringList writableTypes() const;
    QStringList writableTypesForSaveOperation(SaveOperation operation) const;
    QString fileNameExtensionForType(const QString& type, SaveOperation operation) const;
    bool readFromURL(const QUrl& url, const QString& type, platform::Error* error) override;
    // readFromURL in two halves. The first touches no document and runs on any thread; the
    // progress, when given, has the bytes read and then the characters counted added to it, and
    // its cancel stops the reading. The second takes what was read, on the main thread.
    static DocumentContents contentsOfURL(const QUrl& url, DocumentFormat format, platform::Progress* progress = nullptr);
    bool readFromContents(const QUrl& url, const QString& type, const DocumentContents& contents, platform::Error* error);
    // The format a document has once it read the file as the type, to give contentsOfURL.
    static DocumentFormat formatOfFile(const QUrl& url, const QString& type);
    std::optional<QByteArray> fileWrapperOfType(const QString& type, platform::Error* error) override;
    bool saveToURL(const QUrl& url, const QString& type, SaveOperation operation, platform::Error* error) override;
    // The save the user asks for (Save, Save As, Keep Mine), its outcome given to the completion.
    // A long text is saved as the autosave saves it: taken at once, then encoded, checked against
    // the file on disk, written whole and digested on a worker thread while every window goes on
    // answering. The file then holds the text as it was when the save was asked, what is typed
    // meanwhile stays unsaved, and a save asked for while another is under way follows it. The
    // completion runs from the event loop once the outcome is taken in, and for a short text
    // (or any other kind of save) before this returns.
    // A save over the document's own file asked for while the window holds a provisional version
    // (see manuallyRefreshDocumentFromDisk) that the file still holds waits: another program may
    // be pausing between its writes. It goes on once the version has settled, or once a newer one
    // has been taken in (the writer's edits carried onto it) or put to the writer; then it saves
    // what the window holds, and its completion runs. Closed meanwhile, it fails unwritten.
    void saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                   const SaveCompletion& completion) override;
    bool autosaveDocument(platform::Error* error) override;
    // The autosave the timer runs: the text is taken at once (without copying its characters),
    // and the bytes are made and written on a worker thread while the writer goes on typing.
    // What a save in place does first (a look whether another program wrote the file) is done
    // there too; the outcome is taken in as the same save would take it, and a failure shown.
    // Neither autosave writes while the window holds a provisional version: the timer's runs
    // again once the saves that wait for the version go on.
    void autosaveInBackground() override;
    // Records the operation, then runs the panel: the chooser returns the place picked, or an
    // empty URL when the user cancelled. Without a chooser, a file dialog asks.
    using SavePanelChooser = std::function<QUrl(const SavePanelSettings&)>;
    bool runModalSavePanelForSaveOperation(SaveOperation operation, const SavePanelChooser& chooser,
                                           platform::Error* error);
    // The panel alone: records the operation and answers the place picked (empty: cancelled).
    QUrl chooseSaveURL(SaveOperation operation, const SavePanelChooser& chooser = {});
    // The folder the panel opens in.
    QString proposedSaveFolder() const;
    // The type a save of this kind writes: the document's format's.
    QString saveTypeForOperation(SaveOperation operation) const;
    bool prepareSavePanel(SavePanelSettings& panel) const;
    void updateChangeCount(DocumentChange change) override;
    void setFileURL(const QUrl& url) override;
    void updatePreferredPlainTextFileExtensionForSaveOperation(SaveOperation operation, const QUrl& url);
    static bool canAsynchronouslyWriteToURL() { return true; }
    static bool canConcurrentlyReadDocumentsOfType(const QString&) { return true; }

    // --- Other writers ----------------------------------------------------------------------------
    // How the file stands against what the document last read or wrote: the same, changed by
    // another program while the document has edits of its own, or gone (deleted or moved).
    enum class OutsideChange { None, Changed, Missing };
    OutsideChange outsideChange() const { return m_outsideChange; }
    // The error a save in place answers with when the file changed on disk: the user chooses.
    static inline const QString ErrorDomain = QStringLiteral("QuilloDocumentErrorDomain");
    static constexpr qint64 ChangedOnDiskError = 1;
    static constexpr qint64 NotTextFileError = 2;

    void presentedItemDidChange() override;
    void relinquishPresentedItemToWriter(const std::function<void(const Reacquirer&)>& writer) override;
    // Compares the file with what the document last read or wrote: a document without edits
    // takes the file's text at once, keeping its selection, as one undo step (the text it had is
    // a step away); one with edits is marked Changed and its window told. A file that emptied or
    // shrank to half or less of what the document knew is never taken in unasked: the document
    // is marked Changed and keeps its text, and a later look takes the file in once it is whole
    // again. A file that is gone leaves the document edited. A large file is read and digested
    // on a worker thread, and the outcome follows once that is done. A notice leads to a look
    // only once the file has held still (the same size, time and identity) for half a second,
    // and what was read is put in place only if the file still stands as it did when the look
    // began; otherwise the look waits for it to hold still again. A file that never holds still
    // that long (a log written to every moment) is looked at as it stands after a few seconds.
    // A Replace All on its way is the writer's edit: the look waits for it to land, and then
    // finds the document edited.
    // In plain text, a text taken in is provisional while its file goes on changing: until the
    // file has held it for a few seconds, with no newer version waiting to be looked at or
    // answered. What the writer types on it is carried onto the next version the file comes to
    // hold (one undo step; the document stays edited) rather than asked about, unless it meets
    // what that version changed (overlaps or touches it, as diff3 judges: TextChangeMerge). Keep
    // Mine then saves the writer's text from before the provisional versions with their typing
    // carried onto it, and Take Theirs the file's text with it, each side's words once and whole
    // either way: neither saves a version caught half-written, and neither does a save or an
    // autosave asked for meanwhile (saveToURL).
    void manuallyRefreshDocumentFromDisk();
    // Whether another look at the file is due (after a notice, or to retry an unreadable file),
    // or under way.
    bool isRefreshScheduled() const { return m_refreshTimer.isActive() || m_digestingFile; }
    // Whether the text taken in last from another program is still provisional (see above).
    bool hasProvisionalVersion() const { return m_provisional.has_value(); }
    // The user's answers to a change on disk: save over it, or take the file's text (one undo
    // step, so the user's own text is still a step away). A save over it, or a save as, asked
    // while the file differs from what the document knew, that fails keeps the writer's answer:
    // the text stays, the document stays Changed and edited (closing asks), and no look takes
    // the file's text in until the writer saves or takes it.
    bool saveOverOutsideChange(platform::Error* error);
    void saveOverOutsideChange(const SaveCompletion& completion);
    // The saves the writer asked for in the window have all ended: a look at the file that
    // waited for them follows.
    void windowSavesDidEnd();
    bool takeOutsideChange(platform::Error* error);
    // A large file, or a Word file, is read again on a worker thread (OpeningProgress) while a
    // reading window shows how far it got. Meanwhile no autosave runs and notices of further
    // changes wait for the reading to end. A revert's reading window is modal to the document's
    // window, which takes no input meanwhile; while another program's change is read the writer
    // goes on typing. Called off (Cancel, the document closing, the application quitting) or met
    // by a change of the document meanwhile, the reading leaves the document exactly as it was: a
    // revert then answers false with no error, and another program's change stays Changed, to be
    // taken later. Another program's text keeps the selection on the same characters.
    bool revertToContentsOfURL(const QUrl& url, const QString& type, platform::Error* error) override;
    bool revertDocumentToSaved(platform::Error* error);
    bool relinquishToWriter() const { return m_relinquishToWriter; }
    // Whether the document's file is being read again right now (a revert, another program's change).
    bool isReadingFileAgain() const { return m_readingAgain; }

    // --- Outside editors ----------------------------------------------------------------------------
    void storeODBEventParametersForAppleEvent(const AppleEvent* event);
    static const AppleEventDescriptor* ODBOpenAppleEventDescriptorForAppleEvent(const AppleEvent& event);
    static std::optional<QVariantMap> extractParametersFromODBEvent(const AppleEvent& event);
    void reportODBEventForType(FourCharCode eventID);
    bool isODBDocument() const { return m_isODBDocument; }
    void setIsODBDocument(bool on) { m_isODBDocument = on; }
    std::optional<QVariantMap> odbParameters() const { return m_odbParameters; }
    void setOdbParameters(const std::optional<QVariantMap>& parameters) { m_odbParameters = parameters; }
    void close() override;

    // --- The selection attribute -------------------------------------------------------------------
    void setSelectedRangeExtendedAttribute();
    platform::Range getSelectedRangeExtendedAttribute() const;
    // The answer to the window's close request: the attribute is written first, whatever it is.
    void documentShouldClose(bool shouldClose);

    // --- Printing ---------------------------------------------------------------------------------------
    PrintInfo printInfo();
    std::unique_ptr<DocumentPrintOperation> printOperationWithSettings(const QVariantMap& settings,
                                                                      platform::Error* error);
    // With a printer given, prints to it without a panel; otherwise asks with the print panel.
    bool printDocument(QPrinter* printer = nullptr, platform::Error* error = nullptr);
    // Saves as PDF at the path, or asks for one with a save panel when it is empty.
    bool printToPDF(const QString& path = {}, platform::Error* error = nullptr);

    // --- Folder menu and other accessors ---------------------------------------------------------------
    std::unique_ptr<QMenu> currentDirectoryDocumentsMenu() const;
    // Cloud documents have no counterpart here: never.
    bool isUbiquitousDocument() const { return false; }

signals:
    // A look at the file after a notice (or a save that it waited for) has ended: what it found
    // is in place, or it waits for a save of the window to end.
    void fileLookDidEnd();
    // The text taken in last from another program is provisional no more (hasProvisionalVersion).
    void provisionalVersionDidEnd();

protected:
    bool event(QEvent* event) override;

private:
    friend class DocumentConversionCommand;

    // suggestedDisplayName, with the text's own name found already or (null) looked for now.
    QString suggestedDisplayNameWith(const QString* foundInText) const;

    enum class ReadingAgain { Read, Cancelled, DocumentChanged, Saved, Closed, Busy };
    enum class ReadingFor { Revert, OutsideChange };
    // Reads the document's own file for its text to be replaced; on the worker, with the reading
    // window up (and the document window blocked, for a revert), when OpeningProgress says so. Read: the contents
    // (a failed read included), with the reading window kept up in m_readingWindow until the
    // text stands in place. Otherwise nothing was read and the document is as it was: Cancelled
    // by the user or a quit, DocumentChanged (edited meanwhile, or for another program's change
    // a Replace All given meanwhile and still on its way), Saved (a save of the document's own
    // file was asked for meanwhile: it may still be writing), Closed meanwhile, or Busy with
    // another reading.
    ReadingAgain readFileAgain(const QUrl& url, const QString& type, ReadingFor purpose, DocumentContents* contents);
    // Whether the file may be looked at now: not while the document is closed, has no file or
    // has handed it to another writer, nor while our own save writes it or a Replace All the
    // writer gave is still on its way (the look follows either).
    bool canLookAtFile();
    // A Replace All given in the document's view is not in place yet: it is the writer's edit
    // under way, and a look at the file follows its landing.
    bool waitsForReplaceAll();
    // What the refresh timer runs: a look once the file has held still since the last notice.
    void lookWhenStill();
    // Notes the file as it stands now, to be looked at once it has held still from here on.
    void waitForFileToHoldStill();
    // Whether the file has been waited for to hold still for the longest a look waits.
    bool isLookOverdue() const;
    // A look at the file as it stands on disk (seen: as it stood when the look began): the rest
    // of manuallyRefreshDocumentFromDisk. An overdue look puts what it read in place even when
    // the file moved on meanwhile.
    void refreshFromDisk(const FileSignature& disk, const FileStamp& seen, bool overdue);
    // Whether the file emptied or shrank to half or less of what the document last read or wrote.
    bool isCutShort(const FileSignature& disk) const;
    // The file's encoding, byte order mark and signature, from a version of it read in place of
    // the window's text.
    void takeFileAttributes(const DocumentContents& contents);
    // Another program's text read in place of the window's, as one undo step; false, with the
    // error, when it could not be read. The text is provisional from then on.
    bool putOutsideTextInPlace(const DocumentContents& contents, platform::Error* error);
    // Whether what the writer types on the text is carried onto the file's next version.
    bool carriesEdits() const;
    // The writer's edits on the provisional version carried onto the file's newer one (read as
    // contents, compared with that version): one undo step, the document edited when any edit
    // is left. Edits that meet what the newer version changed are carried only when
    // `evenOverlapping`; otherwise nothing changes and the answer is Overlapping.
    enum class Carrying { Carried, Overlapping, Failed };
    Carrying carryEditsOnto(const DocumentContents& contents, bool evenOverlapping, platform::Error* error);
    // The writer's text from before the provisional versions in place of the window's, with their
    // edits on those versions carried onto it (one undo step): what Keep Mine saves.
    void restoreWritersText();
    // The provisional version is the last one taken in: from the writer's text (before) through
    // the pieces that changed, to the characters of the version now in place.
    void holdProvisional(const AttributedString* before, const std::vector<TextChangeMap::Piece>& changes,
                         const QString& version);
    void endProvisional();
    // Whether a save of this kind to this place waits for the provisional version (saveToURL).
    bool waitsForVersion(SaveOperation operation, const QUrl& url) const;
    // The saves and the autosave that waited for the provisional version go on, from the event loop.
    void releaseSavesAfterVersion();
    // What a save that waited gets when the document closed first.
    platform::Error unwrittenAtClose() const;
    // The save itself, once it waits no more.
    void saveNow(const QUrl& url, const QString& type, SaveOperation operation, const SaveCompletion& asked);
    // Whether a save the writer asked for in the window is under way, beside those waiting for
    // the provisional version: their answer to what is on disk.
    bool isWritersSaveUnderWay() const;
    // A save the writer asked for ended with the error: when it was their answer to another
    // program's change (answering: asked over it, or while it was known), or the file differs
    // from what the document knew when it failed, their answer stands (keepWritersAnswer).
    void writersSaveDidFail(bool answering, const platform::Error& error);
    // The writer's answer stands: the document stays Changed and edited, and nothing is taken in.
    void keepWritersAnswer();
    // Whether the file's size or time is not what the document last read or wrote.
    bool fileLooksChanged() const;
    // The revert's second half: the text read in place of the document's, the undo stack cleared.
    bool revertToContents(const QUrl& url, const QString& type, const DocumentContents& contents, ReadingFor purpose,
                          platform::Error* error);

    void applyConversion(const QVariantMap& values, bool undoingOrRedoing);
    void editedStateDidChange() override;
    void autosaveDidFail(const platform::Error& error) override;
    void setOutsideChange(OutsideChange change);
    // Before a save in place, with the file as it is on disk: true when it is as the document
    // left it (or gone, for a user's save); otherwise the document is marked Changed and the
    // error says so.
    bool fileIsAsLastSeen(SaveOperation operation, const FileSignature& disk, platform::Error* error);
    // How the file on disk stands against what the document last read or wrote (known).
    static OutsideChange changeOnDisk(const FileSignature& disk, const FileSignature& known);
    void afterSave(SaveOperation operation, const QUrl& url);
    // What the file is written with: the type of the document's own file, its encoding and mark.
    TextDocumentAttributes writingAttributes() const;
    // What a save on a worker thread judges before it writes: whether it looks at the file first
    // (a save in place), writes a file that went away back (the user's own save; an autosave
    // never does), and holds back for a file that is not text.
    struct SaveChecks {
        bool looks = false;
        bool writesOverMissing = false;
        bool notText = false;
    };
    // A save on a worker thread: what it writes, where and how, and the work itself.
    struct SaveJob;
    static BackgroundSaveResult writeOnWorker(SaveJob job);
    // Its outcome taken in on the main thread, as the same save on the main thread leaves the
    // document (generation: the text's when the save took it); why nothing was written, or no
    // error.
    platform::Error backgroundSaveDidEnd(const QUrl& url, const QString& type, SaveOperation operation,
                                         quint64 generation, const SaveChecks& checks,
                                         const BackgroundSaveResult& result);
    platform::Error notTextError() const;

    DocumentHost* m_host = nullptr;
    std::unique_ptr<TextStorage> m_textStorage;
    std::unique_ptr<TextCounters> m_textCounters;
    DocumentFormat m_documentFormat = DocumentFormatPlainText;
    StringEncoding m_encoding = StringEncodings::UTF8;
    bool m_byteOrderMark = false;
    bool m_notText = false;
    bool m_transient = false;
    bool m_isAutosaving = false;
    SaveOperation m_currentSaveOperation = SaveOperation::Save;
    std::optional<QVariantMap> m_odbParameters;
    bool m_isODBDocument = false;
    bool m_relinquishToWriter = false;
    QTimer m_refreshTimer;
    OutsideChange m_outsideChange = OutsideChange::None;
    bool m_savingOverOutsideChange = false;
    int m_unreadableRetries = 0;
    PrintInfo m_printInfo;
    // The Word file the text was read from; the document itself stays untitled.
    QUrl m_wordFileURL;
    // Reading the file again: the window while it stays up, whether a deletion waits for the
    // reading to return, whether a notice came meanwhile.
    bool m_readingAgain = false;
    std::unique_ptr<OpeningProgressWindow> m_readingWindow;
    bool m_deleteAfterReading = false;
    bool m_refreshAfterReading = false;
    // A look at the file waits for the save in the background to end: the file may hold our own
    // new text already while the document does not know it yet.
    bool m_refreshAfterSave = false;
    // Moves whenever a save of the text to the document's own file is asked for, before it
    // writes: a save started while the file is read again is the writer's answer, even while it
    // is still being written.
    quint64 m_savesAsked = 0;
    void noteSaveAsked(SaveOperation operation);
    // Every edit of the text counts as a change (see changeGeneration).
    class TextEditCount;
    std::unique_ptr<TextEditCount> m_textEditCount;
    // Moves with every edit of what the file holds (the characters; the attributes too in rich
    // text), whatever made it, and with nothing else: saves leave it where it is.
    quint64 m_textEdits = 0;
    // A large file is being digested on a worker for a look at it.
    bool m_digestingFile = false;
    // The user called off taking in another program's change: it stays Changed, and later
    // notices don't bring it in on their own, until the user takes it or saves over it.
    bool m_outsideChangeDeclined = false;
    // The file as the last notice or look saw it, and since when it has stood so; since when a
    // look has been waited for.
    FileStamp m_stillStamp;
    QElapsedTimer m_stillSince;
    QElapsedTimer m_waitingSince;
    // The text taken in last from another program while its file may still be changing: the
    // writer's text before the first such version, the pieces that changed it into the version
    // in place, and that version's characters (kept apart from the storage's).
    struct ProvisionalVersion {
        AttributedString before;
        std::vector<TextChangeMap::Piece> changes;
        QString version;
    };
    std::optional<ProvisionalVersion> m_provisional;
    QTimer m_settleTimer;
    // Saves over the file, and an autosave, waiting for the provisional version (saveToURL).
    struct SaveAfterVersion {
        QUrl url;
        QString type;
        SaveOperation operation;
        SaveCompletion completion;
    };
    std::vector<SaveAfterVersion> m_savesAfterVersion;
    bool m_autosaveAfterVersion = false;
    // The writer answered another program's change with their own text (Keep Mine, Save As) and
    // that save failed: the document stays Changed and edited until they save or take the file.
    bool m_keepingMine = false;
    // A look at the file waits for the Replace All on its way to land.
    QMetaObject::Connection m_lookAfterReplaceAll;
};
