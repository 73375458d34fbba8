// The document's dealings with the world outside the editor: other writers of its file,
// outside-editor clients, and the selection kept in the file's extended attribute.

#include "app/document/QuilloDocument.h"

#include "app/document/DocumentHost.h"
#include "app/document/OpeningProgress.h"
#include "app/document/SelectedRangeAttribute.h"
#include "editor/find/TextFinder.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextChangeMap.h"
#include "editor/text/TextChangeMerge.h"
#include "editor/view/TextView.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"

#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

using platform::Range;

namespace {
// Notices come in bursts (a writer truncates, writes, renames), and a writer may pause between
// its writes: a look follows once the file has stood still this long after the last of them.
constexpr qint64 kStillMilliseconds = 500;
// A file written to more often than that (a log) is looked at as it stands this long after the
// first notice, so that a window following it shows it grow.
constexpr qint64 kLongestWaitMilliseconds = 3000;
// A text taken in stays provisional until its file has stood still this long: a writer that
// writes a file in parts may pause between them longer than a look waits.
constexpr int kSettledMilliseconds = 3000;
// A file that is there but can't be read is looked at again this often, this many times.
constexpr int kUnreadableRetryMilliseconds = 500;
constexpr int kUnreadableRetries = 10;

// The selection on the same characters of another program's text. A reading on a worker compared
// the texts already; a small file read on the event loop is compared here. The comparison goes to
// the storage with the text about to be put in place, so that whatever else holds a place in the
// text (an input method's composition) follows its characters through the same one.
std::shared_ptr<const TextChangeMap> followOutsideChange(Range& selection, TextStorage& ours,
                                                         const DocumentContents& contents)
{
    const AttributedString& theirs = *contents.text;
    std::shared_ptr<const TextChangeMap> changes = contents.changes;
    if (!changes || changes->lengthBefore() != ours.length() || changes->lengthAfter() != theirs.length())
        changes = std::make_shared<const TextChangeMap>(ours.view(Range(0, ours.length())),
                                                        theirs.view(Range(0, theirs.length())));
    ours.offerWholeTextChanges(changes);
    selection = changes->selection(selection);
    return changes;
}

// The characters of a text read, kept apart from it (made on the reading's worker when it was
// asked to), or copied here from a short one.
QString charactersRead(const DocumentContents& contents)
{
    return contents.characters ? *contents.characters : contents.text->string();
}

// Whether comparing our text with the file's could hold the event loop for more than a few
// milliseconds. The comparison costs by the characters and the lines of both texts: the file's
// characters are at most its bytes, and its lines are taken to be as many for their length as
// ours are; ours are counted until the cost is known to be too much.
bool comparisonWantsWorker(const TextStorage& ours, qint64 fileBytes)
{
    // Characters, and characters' worth for each line.
    constexpr qint64 fewMilliseconds = 256 * 1024;
    constexpr qint64 lineWeight = 8;
    const qint64 characters = ours.length() + fileBytes;
    if (characters > fewMilliseconds)
        return true;
    qint64 lines = 0;
    for (qsizetype at = 0; at < ours.length(); at = ours.indexOfParagraphEnd(at, ours.length()) + 1) {
        ++lines;
        const qint64 theirLines = lines * fileBytes / std::max<qsizetype>(1, ours.length());
        if (characters + lineWeight * (lines + theirLines) > fewMilliseconds)
            return true;
    }
    return false;
}
} // namespace

// --- Other writers ---------------------------------------------------------------------------------

void QuilloDocument::presentedItemDidChange()
{
    if (m_relinquishToWriter)
        return;
    // Notices may come from any thread; a burst of them leads to one refresh.
    QPointer<QuilloDocument> self(this);
    platform::Dispatch::mainAsync([self] {
        if (!self)
            return;
        self->m_unreadableRetries = 0;
        // The file is still being written: the text taken last stays provisional.
        if (self->m_provisional)
            self->m_settleTimer.start(kSettledMilliseconds);
        self->waitForFileToHoldStill();
    });
}

void QuilloDocument::waitForFileToHoldStill()
{
    m_stillStamp = FileStamp::ofFile(fileURL().toLocalFile());
    m_stillSince.start();
    if (!m_waitingSince.isValid())
        m_waitingSince.start();
    m_refreshTimer.start(int(std::clamp<qint64>(kLongestWaitMilliseconds - m_waitingSince.elapsed(), 0, kStillMilliseconds)));
}

bool QuilloDocument::isLookOverdue() const
{
    return m_waitingSince.isValid() && m_waitingSince.elapsed() >= kLongestWaitMilliseconds;
}

void QuilloDocument::lookWhenStill()
{
    if (!canLookAtFile()) {
        emit fileLookDidEnd();
        return;
    }
    if (!isLookOverdue()) {
        if (!m_stillSince.isValid() || FileStamp::ofFile(fileURL().toLocalFile()) != m_stillStamp) {
            waitForFileToHoldStill();
            return;
        }
        const qint64 left = kStillMilliseconds - m_stillSince.elapsed();
        if (left > 0) {
            const qint64 longest = m_waitingSince.isValid() ? kLongestWaitMilliseconds - m_waitingSince.elapsed() : left;
            m_refreshTimer.start(int(std::clamp<qint64>(longest, 0, left)));
            return;
        }
    }
    manuallyRefreshDocumentFromDisk();
}

void QuilloDocument::relinquishPresentedItemToWriter(const std::function<void(const Reacquirer&)>& writer)
{
    m_refreshTimer.stop();
    m_relinquishToWriter = true;
    QPointer<QuilloDocument> self(this);
    Document::relinquishPresentedItemToWriter([self, writer](const Reacquirer& reacquirer) {
        if (!writer)
            return;
        writer([self, reacquirer] {
            if (self)
                self->m_relinquishToWriter = false;
            if (reacquirer)
                reacquirer();
        });
    });
}

void QuilloDocument::setOutsideChange(OutsideChange change)
{
    if (change == OutsideChange::None) {
        m_outsideChangeDeclined = false;
        m_keepingMine = false;
    } else {
        // A save waiting for the version meets the change now, and puts it to the writer.
        releaseSavesAfterVersion();
    }
    // A file that went away keeps the document edited until it is written again or comes back;
    // so does the writer's answer to another program's change that could not be saved.
    setUnrecordedChange(change == OutsideChange::Missing || (change == OutsideChange::Changed && m_keepingMine));
    if (m_outsideChange == change)
        return;
    m_outsideChange = change;
    if (DocumentWindowControlling* controller = windowController())
        controller->documentOutsideChangeDidChange();
}

void QuilloDocument::manuallyRefreshDocumentFromDisk()
{
    // A look now makes a pending one needless.
    m_refreshTimer.stop();
    if (!canLookAtFile()) {
        emit fileLookDidEnd();
        return;
    }
    const bool overdue = isLookOverdue();
    m_waitingSince.invalidate();
    // The file is being read already: one more look follows that reading.
    if (m_readingAgain || m_digestingFile) {
        m_refreshAfterReading = true;
        return;
    }
    const QString path = fileURL().toLocalFile();
    // What is read is put in place only if the file still stands so then.
    const FileStamp seen = FileStamp::ofFile(path);
    if (QFileInfo(path).size() < OpeningProgress::largeFileSize) {
        refreshFromDisk(FileSignature::ofFile(path), seen, overdue);
        return;
    }
    // A large file is read whole and digested off the main thread; a save meanwhile makes what
    // was seen stale, and the file is looked at again.
    m_digestingFile = true;
    const FileSignature before = fileSignature();
    QPointer<QuilloDocument> self(this);
    platform::Dispatch::globalAsync([self, path, before, seen, overdue] {
        const FileSignature disk = FileSignature::ofFile(path);
        platform::Dispatch::mainAsync([self, disk, before, seen, overdue] {
            if (!self)
                return;
            self->m_digestingFile = false;
            const FileSignature& now = self->fileSignature();
            if (!now.sameContentAs(before) || now.modified != before.modified)
                self->m_refreshAfterReading = true;
            else
                self->refreshFromDisk(disk, seen, overdue);
            if (self && self->m_refreshAfterReading && !self->isClosed()) {
                self->m_refreshAfterReading = false;
                self->m_refreshTimer.start(0);
            }
        });
    });
}

bool QuilloDocument::canLookAtFile()
{
    if (isClosed() || m_relinquishToWriter || fileURL().isEmpty())
        return false;
    // The file may hold our own save's text already: the look follows once it is taken in. A save
    // the writer asked for in the window is their answer to what is on disk, whatever it still
    // asks them (the question about another program's change, a save panel): the look waits for
    // its end, and no reading puts another text in place under it. One that waits for the
    // provisional version waits for this very look.
    if (isSavingInBackground() || isWritersSaveUnderWay()) {
        m_refreshAfterSave = true;
        return false;
    }
    return !waitsForReplaceAll();
}

bool QuilloDocument::waitsForReplaceAll()
{
    // Taken in now, another program's text would land under the Replace All as one change of the
    // whole text, and the command would come to nothing without a word.
    const TextView* view = textView();
    TextFinder* finder = view ? view->textFinder() : nullptr;
    if (!finder || !finder->isReplacingAll())
        return false;
    if (!m_lookAfterReplaceAll)
        m_lookAfterReplaceAll = connect(finder, &TextFinder::replaceAllEnded, this, [this] {
            disconnect(m_lookAfterReplaceAll);
            if (!isClosed() && !m_refreshTimer.isActive())
                m_refreshTimer.start(0);
        });
    return true;
}

void QuilloDocument::windowSavesDidEnd()
{
    if (m_refreshAfterSave && !isSavingInBackground()) {
        m_refreshAfterSave = false;
        if (!isClosed() && !m_refreshTimer.isActive())
            m_refreshTimer.start(0);
    }
}

void QuilloDocument::refreshFromDisk(const FileSignature& disk, const FileStamp& seen, bool overdue)
{
    const auto ended = qScopeGuard([this] { emit fileLookDidEnd(); });
    if (!canLookAtFile())
        return;
    const QUrl url = fileURL();
    switch (disk.state) {
    case FileSignature::State::Unknown:
    case FileSignature::State::Unreadable:
        if (m_unreadableRetries++ < kUnreadableRetries)
            m_refreshTimer.start(kUnreadableRetryMilliseconds);
        return;
    case FileSignature::State::Missing:
        setOutsideChange(OutsideChange::Missing);
        return;
    case FileSignature::State::Present:
        break;
    }
    m_unreadableRetries = 0;
    if (disk.sameContentAs(fileSignature())) {
        // Back as the document left it (touched, or rewritten with the same text).
        setFileModificationDate(disk.modified);
        setOutsideChange(OutsideChange::None);
        return;
    }
    // Another program's text. A file that came back no longer keeps the document edited by
    // itself, so the user's own edits decide, and an answer of theirs that could not be saved.
    // Edits typed on a version that is still provisional are carried onto this one.
    setUnrecordedChange(m_keepingMine);
    const bool carrying = isDocumentEdited() && carriesEdits() && !m_outsideChangeDeclined && !m_keepingMine;
    if ((isDocumentEdited() && !carrying) || m_outsideChangeDeclined) {
        setOutsideChange(OutsideChange::Changed);
        return;
    }
    // Emptied or cut short, the file may be caught between a writer's truncation and the rest of
    // its text: the writer chooses, and a later look takes it in once it is whole again.
    if (isCutShort(disk)) {
        setOutsideChange(OutsideChange::Changed);
        return;
    }
    DocumentContents contents;
    if (textView()) {
        contents.replacing = m_textStorage->snapshot(false);
        contents.keepsCharacters = isPlainTextDocument();
    }
    if (carrying)
        contents.base = m_provisional->version;
    switch (readFileAgain(url, fileType(), ReadingFor::OutsideChange, &contents)) {
    case ReadingAgain::Read:
        break;
    case ReadingAgain::Cancelled:
        // Left for later, as when the user has edits.
        m_outsideChangeDeclined = true;
        setOutsideChange(OutsideChange::Changed);
        return;
    case ReadingAgain::DocumentChanged:
        // Typed on a provisional version meanwhile: carried at the next look, once the writer
        // pauses long enough for the file to be read.
        if (carrying && !waitsForReplaceAll()) {
            m_refreshTimer.start(int(kStillMilliseconds));
            return;
        }
        if (!waitsForReplaceAll())
            setOutsideChange(OutsideChange::Changed);
        return;
    case ReadingAgain::Saved:
        // The writer saved while the file was read: what they saved is their answer, and the file
        // is looked at again once that save is in (canLookAtFile waits for it).
        if (!m_refreshTimer.isActive())
            m_refreshTimer.start(0);
        return;
    case ReadingAgain::Closed:
    case ReadingAgain::Busy:
        return;
    }
    // The file moved on while it was read: what was read may be a moment of a writer's work. It
    // is looked at again once it has held still, unless it has been waited for long enough: what
    // was read then stands for the file, provisionally.
    if (!overdue && FileStamp::ofFile(url.toLocalFile()) != seen) {
        OpeningProgress::close(m_readingWindow);
        waitForFileToHoldStill();
        return;
    }
    if (carrying) {
        // Edits that meet what the other program changed are the writer's to sort out.
        const Carrying carried = carryEditsOnto(contents, false, nullptr);
        setOutsideChange(carried == Carrying::Carried ? OutsideChange::None : OutsideChange::Changed);
        return;
    }
    // A file that can't be read as text leaves the document's text alone; the user can try
    // taking it later, and is told why it fails then.
    const bool taken = textView() ? putOutsideTextInPlace(contents, nullptr)
                                  : revertToContents(url, fileType(), contents, ReadingFor::OutsideChange, nullptr);
    setOutsideChange(taken ? OutsideChange::None : OutsideChange::Changed);
}

bool QuilloDocument::carriesEdits() const
{
    // Plain text is its characters alone; carried into rich text, the other program's text
    // would lose its formatting.
    return m_provisional && textView() && isPlainTextDocument();
}

QuilloDocument::Carrying QuilloDocument::carryEditsOnto(const DocumentContents& contents, bool evenOverlapping,
                                                       platform::Error* error)
{
    // The reading window stays up until the text stands in place.
    const auto done = qScopeGuard([this] { OpeningProgress::close(m_readingWindow); });
    if (!contents.text) {
        if (error)
            *error = contents.error;
        return Carrying::Failed;
    }
    TextView* view = textView();
    if (!view || !m_provisional)
        return Carrying::Failed;
    // How the other program changed the version the writer typed on, and how the writer did: a
    // reading on a worker compared them there.
    const QString& version = m_provisional->version;
    const AttributedString& theirs = *contents.text;
    std::shared_ptr<const TextChangeMap> changes = contents.baseChanges;
    if (!changes || changes->lengthBefore() != version.length() || changes->lengthAfter() != theirs.length())
        changes = std::make_shared<const TextChangeMap>(version, theirs.view(Range(0, theirs.length())));
    std::shared_ptr<const TextChangeMap> edits = contents.baseEdits;
    if (!edits || edits->lengthBefore() != version.length() || edits->lengthAfter() != m_textStorage->length())
        edits = std::make_shared<const TextChangeMap>(version, m_textStorage->view(Range(0, m_textStorage->length())));
    const TextChangeMerge merge = TextChangeMerge::carry(changes->pieces(), theirs, edits->pieces(), *m_textStorage);
    if (merge.conflicts && !evenOverlapping)
        return Carrying::Overlapping;
    // The other program's changes go into the writer's text in one undo step, so that the caret,
    // a composition and whatever else holds a place follow their characters.
    const TextView::ViewPlace shown = view->viewPlace();
    if (!merge.ranges.isEmpty())
        view->replaceCharactersInRanges(merge.ranges, merge.replacements);
    takeFileAttributes(contents);
    // The window holds the file's text only when the writer's edits came to nothing.
    if (edits->pieces().empty())
        updateChangeCount(DocumentChange::Cleared);
    else
        forgetSavedState();
    setOutsideChange(OutsideChange::None);
    if (DocumentWindowControlling* controller = windowController())
        controller->setRevertedDocumentContent(true);
    // The screen shows what it showed, as when a whole text is taken in.
    view->scrollToPlace(shown.caret ? view->selectedRange().end() : merge.position(shown.index), shown.offset);
    holdProvisional(nullptr, changes->pieces(), charactersRead(contents));
    return Carrying::Carried;
}

void QuilloDocument::restoreWritersText()
{
    // Whether or not the writer typed on it, a version the file held while another program wrote
    // it is not what they keep.
    TextView* view = textView();
    if (!carriesEdits() || !view)
        return;
    const ProvisionalVersion provisional = std::move(*m_provisional);
    endProvisional();
    // The writer's edits on the version, carried onto their own text from before it.
    const TextChangeMap edits(provisional.version, m_textStorage->view(Range(0, m_textStorage->length())));
    const TextChangeMerge merge = TextChangeMerge::carry(TextChangeMerge::inverted(provisional.changes),
                                                         provisional.before, edits.pieces(), *m_textStorage);
    if (!merge.ranges.isEmpty())
        view->replaceCharactersInRanges(merge.ranges, merge.replacements);
}

void QuilloDocument::holdProvisional(const AttributedString* before, const std::vector<TextChangeMap::Piece>& changes,
                                     const QString& version)
{
    if (!isPlainTextDocument())
        return;
    if (m_provisional) {
        m_provisional->changes = TextChangeMerge::composed(m_provisional->changes, changes);
        m_provisional->version = version;
        // The file held still for this newer version, and the writer's edits are on it.
        releaseSavesAfterVersion();
    } else if (before) {
        m_provisional = ProvisionalVersion{*before, changes, version};
    }
    if (m_provisional)
        m_settleTimer.start(kSettledMilliseconds);
}

void QuilloDocument::endProvisional()
{
    if (!m_provisional)
        return;
    m_provisional.reset();
    m_settleTimer.stop();
    releaseSavesAfterVersion();
    emit provisionalVersionDidEnd();
}

bool QuilloDocument::waitsForVersion(SaveOperation operation, const QUrl& url) const
{
    // A file that moved on from the version is looked at by the save itself, which asks; Keep
    // Mine is the writer's answer and goes on.
    return m_provisional && operation == SaveOperation::Save && !m_savingOverOutsideChange
           && m_outsideChange == OutsideChange::None && !fileURL().isEmpty() && url == fileURL()
           && !fileLooksChanged();
}

void QuilloDocument::releaseSavesAfterVersion()
{
    if (m_autosaveAfterVersion) {
        m_autosaveAfterVersion = false;
        editedStateDidChange();
    }
    if (m_savesAfterVersion.empty())
        return;
    std::vector<SaveAfterVersion> saves;
    saves.swap(m_savesAfterVersion);
    // From the event loop: whatever released them (a look, the settling, the writer's answer)
    // ends first.
    platform::Dispatch::mainAsync(this, [this, saves = std::move(saves)] {
        for (const SaveAfterVersion& save : saves) {
            if (!isClosed())
                saveNow(save.url, save.type, save.operation, save.completion);
            else if (save.completion)
                save.completion(unwrittenAtClose());
        }
    });
}

platform::Error QuilloDocument::unwrittenAtClose() const
{
    return platform::Error::withDescription(platform::CocoaErrorDomain, 3072,
                                            QStringLiteral("\u201c%1\u201d was closed before it could be saved.")
                                                .arg(displayName()));
}

bool QuilloDocument::isWritersSaveUnderWay() const
{
    const DocumentWindowControlling* controller = windowController();
    return controller && controller->savesUnderWay() > qsizetype(m_savesAfterVersion.size());
}

bool QuilloDocument::isCutShort(const FileSignature& disk) const
{
    const FileSignature& known = fileSignature();
    return known.isKnown() && known.size > 0 && disk.size * 2 <= known.size;
}

QuilloDocument::OutsideChange QuilloDocument::changeOnDisk(const FileSignature& disk, const FileSignature& known)
{
    switch (disk.state) {
    case FileSignature::State::Present:
        return disk.sameContentAs(known) ? OutsideChange::None : OutsideChange::Changed;
    case FileSignature::State::Missing:
        return OutsideChange::Missing;
    case FileSignature::State::Unknown:
    case FileSignature::State::Unreadable:
        break;
    }
    return disk.sameSizeAndTimeAs(known) ? OutsideChange::None : OutsideChange::Changed;
}

bool QuilloDocument::fileIsAsLastSeen(SaveOperation operation, const FileSignature& disk, platform::Error* error)
{
    switch (changeOnDisk(disk, fileSignature())) {
    case OutsideChange::None:
        return true;
    case OutsideChange::Missing:
        // The user's save writes a file that went away back; an autosave never brings back a
        // file the user may have deleted on purpose.
        setOutsideChange(OutsideChange::Missing);
        if (operation == SaveOperation::Save)
            return true;
        if (error)
            *error = platform::Error::withDescription(
                ErrorDomain, ChangedOnDiskError,
                QStringLiteral("The file “%1” was moved or deleted.").arg(displayName()));
        return false;
    case OutsideChange::Changed:
        break;
    }
    setOutsideChange(OutsideChange::Changed);
    if (error)
        *error = platform::Error::withDescription(
            ErrorDomain, ChangedOnDiskError,
            QStringLiteral("The file “%1” was changed by another program.").arg(displayName()));
    return false;
}

bool QuilloDocument::saveOverOutsideChange(platform::Error* error)
{
    restoreWritersText();
    m_savingOverOutsideChange = true;
    platform::Error failure;
    const bool saved = saveDocument(&failure);
    m_savingOverOutsideChange = false;
    if (!saved)
        writersSaveDidFail(true, failure);
    if (error)
        *error = failure;
    return saved;
}

void QuilloDocument::writersSaveDidFail(bool answering, const platform::Error& error)
{
    // The change on disk itself is no failure: it is put to the writer.
    if (!error.isValid() || isClosed() || (error.domain == ErrorDomain && error.code == ChangedOnDiskError))
        return;
    if (answering || fileLooksChanged())
        keepWritersAnswer();
}

void QuilloDocument::keepWritersAnswer()
{
    m_keepingMine = true;
    setOutsideChange(OutsideChange::Changed);
}

bool QuilloDocument::fileLooksChanged() const
{
    const QFileInfo file(fileURL().toLocalFile());
    const FileSignature& known = fileSignature();
    // A file that went away is a state of its own, and one never read is nobody's change.
    if (fileURL().isEmpty() || !file.exists() || !known.isKnown())
        return false;
    return file.size() != known.size || file.lastModified() != known.modified;
}

void QuilloDocument::saveOverOutsideChange(const SaveCompletion& completion)
{
    restoreWritersText();
    // The save takes what it judges by when it is asked, even when it writes later.
    m_savingOverOutsideChange = true;
    saveDocument(completion);
    m_savingOverOutsideChange = false;
}

bool QuilloDocument::takeOutsideChange(platform::Error* error)
{
    const QUrl url = fileURL();
    if (url.isEmpty())
        return false;
    if (!textView())
        return revertToContentsOfURL(url, fileType(), error);
    // Edits typed on a provisional version come along onto the file's text.
    const bool carrying = isDocumentEdited() && carriesEdits();
    DocumentContents contents;
    contents.replacing = m_textStorage->snapshot(false);
    contents.keepsCharacters = isPlainTextDocument();
    if (carrying)
        contents.base = m_provisional->version;
    if (readFileAgain(url, fileType(), ReadingFor::OutsideChange, &contents) != ReadingAgain::Read)
        return false;  // still Changed, to be taken later
    if (carrying)
        return carryEditsOnto(contents, true, error) == Carrying::Carried;
    return putOutsideTextInPlace(contents, error);
}

void QuilloDocument::takeFileAttributes(const DocumentContents& contents)
{
    const TextDocumentAttributes& attributes = contents.attributes;
    if (attributes.documentType == TextDocumentType::PlainText) {
        m_encoding = attributes.characterEncoding;
        m_byteOrderMark = attributes.byteOrderMark;
    }
    m_notText = attributes.documentType == TextDocumentType::PlainText && attributes.notText;
    setFileSignature(contents.signature);
    setFileModificationDate(contents.signature.modified);
}

bool QuilloDocument::putOutsideTextInPlace(const DocumentContents& contents, platform::Error* error)
{
    // The reading window stays up until the text stands in place.
    const auto done = qScopeGuard([this] { OpeningProgress::close(m_readingWindow); });
    if (!contents.text) {
        if (error)
            *error = contents.error;
        return false;
    }
    TextView* view = textView();
    if (!view)
        return false;
    const AttributedString& theirs = *contents.text;
    // One undo step over the whole text: the user's own text stays a step away.
    Range selection = view->selectedRange();
    const TextView::ViewPlace shown = view->viewPlace();
    const std::shared_ptr<const TextChangeMap> changes = followOutsideChange(selection, *m_textStorage, contents);
    // The writer's text before the first of the versions that may still be provisional; held
    // apart from the storage, as the undo step holds it.
    std::optional<AttributedString> before;
    if (!m_provisional && isPlainTextDocument())
        before = m_textStorage->keptCopy();
    // Taken as an opening takes a text: its characters shared rather than copied, laid out in the
    // blocks it was split into where it was read, and counted there; the undo step keeps the old
    // text without a copy too.
    view->replaceWholeText(theirs, contents.blocks, contents.wordCount, selection);
    takeFileAttributes(contents);
    updateChangeCount(DocumentChange::Cleared);
    setOutsideChange(OutsideChange::None);
    if (DocumentWindowControlling* controller = windowController())
        controller->setRevertedDocumentContent(true);
    view->setSelectedRange(selection);
    // The screen shows what it showed, on the same characters, however the lines above moved.
    view->scrollToPlace(shown.caret ? selection.end() : changes->position(shown.index, TextChangeMap::Edge::Start),
                        shown.offset);
    if (isPlainTextDocument())
        holdProvisional(before ? &*before : nullptr, changes->pieces(), charactersRead(contents));
    return true;
}

bool QuilloDocument::revertToContentsOfURL(const QUrl& url, const QString& type, platform::Error* error)
{
    DocumentContents contents;
    if (readFileAgain(url, type, ReadingFor::Revert, &contents) != ReadingAgain::Read)
        return false;  // called off: nothing changed
    return revertToContents(url, type, contents, ReadingFor::Revert, error);
}

bool QuilloDocument::revertToContents(const QUrl& url, const QString& type, const DocumentContents& contents,
                                      ReadingFor purpose, platform::Error* error)
{
    // The reading window stays up until the text stands in place.
    const auto done = qScopeGuard([this] { OpeningProgress::close(m_readingWindow); });
    TextView* view = textView();
    Range selection = view ? view->selectedRange() : Range(Range::notFound, 0);
    // Another program's change keeps the writer on the same characters, so the next key lands
    // where they were typing; a revert keeps the selection where it fits.
    if (purpose == ReadingFor::OutsideChange && view && contents.text)
        followOutsideChange(selection, *m_textStorage, contents);
    if (purpose == ReadingFor::Revert)
        endProvisional();
    // A file that could not be read leaves the text as it is: a failed revert loses nothing.
    bool success = false;
    if (contents.text) {
        success = readFromContents(url, type, contents, error);
        if (success)
            updateChangeCount(DocumentChange::Cleared);
    } else if (error) {
        *error = contents.error;
    }
    if (DocumentWindowControlling* controller = windowController())
        controller->setRevertedDocumentContent(success);
    clearUndoStack();
    if (success && view && !selection.isNotFound() && m_textStorage->length() >= selection.end())
        view->setSelectedRange(selection);
    return success;
}

QuilloDocument::ReadingAgain QuilloDocument::readFileAgain(const QUrl& url, const QString& type, ReadingFor purpose,
                                                           DocumentContents* contents)
{
    if (m_readingAgain)
        return ReadingAgain::Busy;
    // The file is read as our own last save left it.
    finishBackgroundSave();
    const DocumentFormat format = formatOfFile(url, type);
    const qint64 size = QFileInfo(url.toLocalFile()).size();
    const bool comparesOnWorker = contents->replacing && comparisonWantsWorker(*m_textStorage, size);
    if (!QuilloDocument::readsOnWorker(size, type) && !comparesOnWorker) {
        *contents = contentsOfURL(url, format);
        return ReadingAgain::Read;
    }

    // While the file is read no autosave writes it and a notice of a further change waits. A
    // revert takes the window's input meanwhile (the reading window is modal to it). Another
    // program's change does not: the writer goes on typing, and any change or save of the
    // document meanwhile wins over what was read. Closing the document calls the reading off;
    // its deletion waits until the reading has returned to its callers.
    m_readingAgain = true;
    const bool autosaveHeld = isAutosaveHeld();
    setAutosaveHeld(true);
    const FileSignature signatureBefore = fileSignature();
    const quint64 editsBefore = m_textEdits;
    const quint64 savesBefore = m_savesAsked;
    // Take Theirs answers the question of a save under way: that save is no answer to this reading.
    const auto windowSaving = [this] { return isWritersSaveUnderWay(); };
    const bool savingBefore = windowSaving();
    DocumentWindowControlling* controller = windowController();
    const bool revert = purpose == ReadingFor::Revert;
    OpeningProgress::Presentation presentation;
    presentation.documentWindow = controller ? controller->window() : nullptr;
    presentation.blocksDocumentWindow = revert;
    presentation.indeterminate = QuilloDocument::isConvertedType(type);
    presentation.title = revert ? platform::localized("Reverting \u201c%1\u201d") : platform::localized("Reading \u201c%1\u201d");
    presentation.message =
        revert ? platform::localized("Reverting \u201c%1\u201d to its saved text (%2)\u2026")
               : platform::localized("Taking in another program\u2019s change to \u201c%1\u201d (%2)\u2026");
    QMetaObject::Connection closing;
    QMetaObject::Connection typing;
    presentation.whileUp = [this, &closing, &typing, revert, editsBefore](OpeningProgressWindow& window) {
        closing = connect(this, &Document::documentDidClose, &window, &QDialog::reject);
        // What is read will not be taken once the writer has typed: the reading stops there.
        if (!revert)
            typing = connect(this, &Document::changeCountDidChange, &window, [this, &window, editsBefore] {
                if (m_textEdits != editsBefore)
                    window.reject();
            });
    };
    const bool read = OpeningProgress::read(url, format, size, contents, &m_readingWindow, presentation);
    disconnect(closing);
    disconnect(typing);
    // Any key, paste, undo or other change of the text meanwhile, whatever made it, and a Replace
    // All given meanwhile that is still on its way; a save is no edit (it is judged below).
    const TextFinder* finder = textView() ? textView()->textFinder() : nullptr;
    const bool edited = m_textEdits != editsBefore || (!revert && finder && finder->isReplacingAll());
    m_readingAgain = false;

    // A save asked for meanwhile counts from the moment it was asked, not only once it has been
    // written and taken in: a long one is still writing the writer's text when the reading ends.
    const FileSignature& signatureAfter = fileSignature();
    const bool saved = !signatureAfter.sameContentAs(signatureBefore) || signatureAfter.modified != signatureBefore.modified
                       || m_savesAsked != savesBefore || isSavingInBackground() || (windowSaving() && !savingBefore);
    ReadingAgain result = ReadingAgain::Read;
    if (isClosed())
        result = ReadingAgain::Closed;
    else if (edited)
        result = ReadingAgain::DocumentChanged;
    else if (saved)
        result = ReadingAgain::Saved;
    else if (!read)
        result = ReadingAgain::Cancelled;
    if (result != ReadingAgain::Read)
        OpeningProgress::close(m_readingWindow);
    if (!isClosed()) {
        setAutosaveHeld(autosaveHeld);
        if (m_refreshAfterReading && !m_refreshTimer.isActive())
            m_refreshTimer.start(0);
    }
    m_refreshAfterReading = false;
    if (m_deleteAfterReading) {
        // Now at the level of the callers, so the deletion waits until they have returned.
        m_deleteAfterReading = false;
        deleteLater();
    }
    return result;
}

bool QuilloDocument::event(QEvent* event)
{
    // Closed while it reads its file again: the reading's callers are still on the stack, so the
    // deletion waits for the reading to return.
    if (event->type() == QEvent::DeferredDelete && m_readingAgain) {
        m_deleteAfterReading = true;
        return true;
    }
    return Document::event(event);
}

bool QuilloDocument::revertDocumentToSaved(platform::Error* error)
{
    if (QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation() && m_host
        && m_host->isFullScreenModeActive()) {
        if (DocumentWindowControlling* window = windowController()) {
            window->setRestoreFullScreenAfterVersionBrowser(true);
            window->toggleWindowMode();
        }
    }
    if (fileURL().isEmpty())
        return false;
    return revertToContentsOfURL(fileURL(), fileType(), error);
}

// --- Outside editors ----------------------------------------------------------------------------------------

const AppleEventDescriptor* QuilloDocument::ODBOpenAppleEventDescriptorForAppleEvent(const AppleEvent& event)
{
    if (const AppleEventDescriptor* sender = event.parameter(AppleEventCodes::FileSender))
        return sender;
    if (const AppleEventDescriptor* properties = event.parameter(AppleEventCodes::PropertyData)) {
        const auto it = properties->record.constFind(AppleEventCodes::FileSender);
        if (it != properties->record.constEnd())
            return &*it;
    }
    return nullptr;
}

std::optional<QVariantMap> QuilloDocument::extractParametersFromODBEvent(const AppleEvent& event)
{
    if (!ODBOpenAppleEventDescriptorForAppleEvent(event))
        return std::nullopt;
    // The parameters sit on the event itself or in its property record.
    QMap<FourCharCode, AppleEventDescriptor> parameters = event.parameters;
    if (!event.parameter(AppleEventCodes::FileSender)) {
        const AppleEventDescriptor* properties = event.parameter(AppleEventCodes::PropertyData);
        for (auto it = properties->record.constBegin(); it != properties->record.constEnd(); ++it)
            parameters.insert(it.key(), it.value());
    }
    QVariantMap result;
    const auto sender = parameters.constFind(AppleEventCodes::FileSender);
    if (sender != parameters.constEnd()) {
        result.insert(QStringLiteral("remoteID"), quint32(sender->fourCharCodeValue()));
        const auto direct = event.parameters.constFind(AppleEventCodes::DirectObject);
        if (direct != event.parameters.constEnd()) {
            // The direct object as a file URL: a URL descriptor's text, or a path made into one.
            QString path;
            if (direct->type == AppleEventCodes::FileURL)
                path = QString::fromUtf8(direct->data);
            else if (!direct->data.isEmpty())
                path = QUrl::fromLocalFile(QString::fromUtf8(direct->data)).toString();
            if (!path.isEmpty())
                result.insert(QStringLiteral("remotePath"), path);
        }
    }
    const auto token = parameters.constFind(AppleEventCodes::SenderToken);
    if (token != parameters.constEnd()) {
        result.insert(QStringLiteral("remoteTokenDescType"), quint32(token->type));
        result.insert(QStringLiteral("remoteTokenData"), token->data);
    }
    return result;
}

void QuilloDocument::storeODBEventParametersForAppleEvent(const AppleEvent* event)
{
    if (!event) {
        m_isODBDocument = false;
        return;
    }
    if (ODBOpenAppleEventDescriptorForAppleEvent(*event)) {
        const std::optional<QVariantMap> parameters = extractParametersFromODBEvent(*event);
        m_odbParameters = parameters && !parameters->isEmpty() ? parameters : std::nullopt;
    }
    m_isODBDocument = m_odbParameters.has_value();
}

void QuilloDocument::reportODBEventForType(FourCharCode eventID)
{
    if (!m_odbParameters)
        return;
    const QVariantMap& parameters = *m_odbParameters;
    AppleEvent event;
    event.eventClass = AppleEventCodes::EditorSuite;
    event.eventID = eventID;
    event.target.type = AppleEventCodes::ApplicationSignature;
    event.target.data = AppleEventDescriptor::bytesOfCode(parameters.value(QStringLiteral("remoteID")).toUInt());
    event.transactionID = 0;
    if (parameters.contains(QStringLiteral("remoteTokenData"))) {
        AppleEventDescriptor token;
        token.type = parameters.value(QStringLiteral("remoteTokenDescType")).toUInt();
        token.data = parameters.value(QStringLiteral("remoteTokenData")).toByteArray();
        event.parameters.insert(AppleEventCodes::Token, token);
    }
    auto fileURL = [](const QString& text) {
        AppleEventDescriptor descriptor;
        descriptor.type = AppleEventCodes::FileURL;
        descriptor.data = text.toUtf8();
        return descriptor;
    };
    const QString remotePath = parameters.value(QStringLiteral("remotePath")).toString();
    const QString newPath = parameters.value(QStringLiteral("newPath")).toString();
    if (eventID == AppleEventCodes::FileModified) {
        if (parameters.contains(QStringLiteral("remotePath")))
            event.parameters.insert(AppleEventCodes::DirectObject, fileURL(remotePath));
        if (parameters.contains(QStringLiteral("newPath")))
            event.parameters.insert(AppleEventCodes::NewLocation, fileURL(newPath));
    } else {
        event.parameters.insert(AppleEventCodes::DirectObject,
                                fileURL(parameters.contains(QStringLiteral("newPath")) ? newPath : remotePath));
    }
    if (m_host)
        m_host->sendAppleEvent(event);
}

void QuilloDocument::close()
{
    if (isClosed())
        return;
    m_refreshTimer.stop();
    std::vector<SaveAfterVersion> unwritten;
    unwritten.swap(m_savesAfterVersion);
    endProvisional();
    Document::close();
    for (const SaveAfterVersion& save : unwritten)
        if (save.completion)
            save.completion(unwrittenAtClose());
    if (m_isODBDocument && m_odbParameters) {
        reportODBEventForType(AppleEventCodes::FileClosed);
        m_odbParameters.reset();
    }
}

// --- The selection attribute ---------------------------------------------------------------------------------

void QuilloDocument::setSelectedRangeExtendedAttribute()
{
    const QString path = fileURL().toLocalFile();
    TextView* view = textView();
    if (path.isEmpty() || !view)
        return;
    SelectedRangeAttribute::write(path, view->selectedRange());  // failures are ignored
}

Range QuilloDocument::getSelectedRangeExtendedAttribute() const
{
    const QString path = fileURL().toLocalFile();
    if (path.isEmpty())
        return Range(Range::notFound, 0);
    return SelectedRangeAttribute::read(path);
}

void QuilloDocument::documentShouldClose(bool shouldClose)
{
    // A save under way would put a new file without the attribute in place after it.
    finishBackgroundSave();
    setSelectedRangeExtendedAttribute();
    if (shouldClose)
        close();
}
