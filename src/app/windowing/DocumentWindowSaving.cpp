// The window's side of saving, reverting and closing: the questions put to the user when a save
// meets a change by another program, characters the encoding can't hold or a failure; Revert to
// Saved; the close request; and the strip that tells of the file's state.

#include "app/document/PlainTextEncoding.h"
#include "app/document/QuilloDocument.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/find/TextFinder.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"
#include "platform/Localization.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

namespace {

struct Choice {
    QString title;
    QMessageBox::ButtonRole role;
    // The standard button it stands for, if any, so that helpers that look buttons up by their
    // standard kind (accessibility, tests) find it.
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
};

// A modal question: Return answers the default choice and Escape the cancelling one, as desktop
// dialogs do. Answers the index of the choice taken.
int ask(QWidget* window, const QString& text, const QString& informative, const std::vector<Choice>& choices,
        int defaultChoice, int cancelChoice)
{
    QMessageBox box(QMessageBox::Warning, platform::localized("Quillo"), text, QMessageBox::NoButton, window);
    box.setInformativeText(informative);
    std::vector<QPushButton*> buttons;
    for (const Choice& choice : choices) {
        QPushButton* button = choice.standard != QMessageBox::NoButton ? box.addButton(choice.standard)
                                                                       : box.addButton(choice.title, choice.role);
        button->setText(choice.title);
        buttons.push_back(button);
    }
    box.setDefaultButton(buttons.at(size_t(defaultChoice)));
    box.setEscapeButton(buttons.at(size_t(cancelChoice)));
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return int(i);
    return cancelChoice;
}

// A question with one way on and Cancel; true when the user takes the way on. Return answers the
// way on, unless it destroys something: then it answers Cancel.
bool askToGoOn(QWidget* window, const QString& text, const QString& informative, const QString& goOn,
               QMessageBox::ButtonRole goOnRole)
{
    const int defaultChoice = goOnRole == QMessageBox::DestructiveRole ? 1 : 0;
    return ask(window, text, informative,
               {{goOn, goOnRole}, {platform::localized("Cancel"), QMessageBox::RejectRole, QMessageBox::Cancel}},
               defaultChoice, 1)
        == 0;
}

bool isOutsideChangeError(const platform::Error& error)
{
    return error.domain == QuilloDocument::ErrorDomain && error.code == QuilloDocument::ChangedOnDiskError;
}

bool isEncodingError(const platform::Error& error)
{
    return error.domain == platform::CocoaErrorDomain && error.code == 517;
}

bool isNotTextError(const platform::Error& error)
{
    return error.domain == QuilloDocument::ErrorDomain && error.code == QuilloDocument::NotTextFileError;
}

} // namespace

bool DocumentWindowController::hasChangesToReview() const
{
    if (!m_document.isDocumentEdited())
        return false;
    return !m_document.fileURL().isEmpty() || m_document.textStorage()->length() > 0;
}

void DocumentWindowController::windowShouldCloseDocument()
{
    // A second request while the first is answered (the window goes on taking clicks and keys
    // while a save for it is written) adds nothing.
    if (m_closing || m_answeringCloseRequest)
        return;
    // The document may delete this controller before the answer returns.
    m_answeringCloseRequest = true;
    QPointer<DocumentWindowController> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_answeringCloseRequest = false;
    });
    // A save under way ends first: what it wrote is not asked about.
    if (!waitForSaves() || !self)
        return;
    if (hasChangesToReview() && !askToSaveChanges())
        return;
    if (!self)
        return;
    m_document.documentShouldClose(true);
}

bool DocumentWindowController::askToSaveChanges()
{
    makeKeyAndOrderFront();
    // "Don't Save" must find the file as it was: no autosave writes the edits while the user
    // makes up their mind.
    QPointer<QuilloDocument> document(&m_document);
    QPointer<DocumentWindowController> self(this);
    document->setAutosaveHeld(true);
    const auto release = qScopeGuard([document] {
        if (document)
            document->setAutosaveHeld(false);
    });
    for (;;) {
        const int answer =
            ask(m_window,
                platform::localized("Do you want to save the changes made to the document \u201c%1\u201d?")
                    .arg(m_document.displayName()),
                platform::localized("Your changes will be lost if you don\u2019t save them."),
                {{platform::localized("Save"), QMessageBox::AcceptRole, QMessageBox::Save},
                 {platform::localized("Don\u2019t Save"), QMessageBox::DestructiveRole, QMessageBox::Discard},
                 {platform::localized("Cancel"), QMessageBox::RejectRole, QMessageBox::Cancel}},
                0, 2);
        if (answer != 0)
            return answer == 1;
        if (!saveDocumentAndWait() || !self)
            return false;
        // Typed into while a long text was written: what was typed is asked about too.
        if (!hasChangesToReview())
            return true;
    }
}

void DocumentWindowController::saveDocument(const SaveDone& done)
{
    if (m_document.fileURL().isEmpty()) {
        saveWithPanel(SaveOperation::Save, done);
        return;
    }
    performSave([this](const Document::SaveCompletion& completion) { m_document.saveDocument(completion); }, done);
}

void DocumentWindowController::saveDocumentAs(const SaveDone& done)
{
    saveWithPanel(SaveOperation::SaveAs, done);
}

bool DocumentWindowController::saveDocumentAndWait()
{
    auto saved = std::make_shared<bool>(false);
    saveDocument([saved](bool outcome) { *saved = outcome; });
    return waitForSaves() && *saved;
}

bool DocumentWindowController::waitForSaves()
{
    QPointer<DocumentWindowController> self(this);
    QPointer<QuilloDocument> document(&m_document);
    auto closed = [&] { return !self || !document || document->isClosed(); };
    while (!closed() && (m_savesUnderWay > 0 || document->isSavingInBackground())) {
        QEventLoop loop;
        connect(this, &DocumentWindowController::savesDidEnd, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        connect(document, &Document::backgroundSaveDidEnd, &loop, &QEventLoop::quit);
        connect(document, &Document::documentDidClose, &loop, &QEventLoop::quit);
        connect(document, &QObject::destroyed, &loop, &QEventLoop::quit);
        // An application told to end runs no loop any more: what is written is let finish as
        // the document goes.
        if (loop.exec() < 0)
            return false;
    }
    return !closed();
}

void DocumentWindowController::saveWithPanel(SaveOperation operation, const SaveDone& done)
{
    // The panel is part of the save from the moment it opens, whatever its answer: a look at the
    // file waits for it, so the text the writer had is the one saved.
    ++m_savesUnderWay;
    QPointer<DocumentWindowController> self(this);
    const auto panelClosed = qScopeGuard([self] {
        if (self)
            self->saveDidEnd();
    });
    const QUrl url = m_document.chooseSaveURL(operation);
    if (url.isEmpty() || !self) {
        if (done)
            done(false);
        return;
    }
    performSave(
        [this, url, operation](const Document::SaveCompletion& completion) {
            m_document.saveToURL(url, m_document.saveTypeForOperation(operation), operation, completion);
        },
        done);
}

void DocumentWindowController::saveDidEnd()
{
    if (--m_savesUnderWay == 0) {
        emit savesDidEnd();
        m_document.windowSavesDidEnd();
    }
}

void DocumentWindowController::performSave(const SaveStep& save, const SaveDone& done)
{
    ++m_savesUnderWay;
    QPointer<DocumentWindowController> self(this);
    const SaveDone finish = [self, done](bool saved) {
        if (done)
            done(saved);
        if (self)
            self->saveDidEnd();
    };
    save([self, save, finish](const platform::Error& error) {
        if (!self) {
            finish(false);
            return;
        }
        self->saveStepDidEnd(error, save, finish);
    });
}

void DocumentWindowController::saveStepDidEnd(const platform::Error& error, const SaveStep& save, const SaveDone& done)
{
    synchronizeWindowTitleWithDocumentName();
    if (!error.isValid()) {
        done(true);
        return;
    }
    // The window went while a long text was written: nothing is left to ask in.
    if (m_closing || m_document.isClosed()) {
        done(false);
        return;
    }
    if (isOutsideChangeError(error)) {
        answerOutsideChange(done);
        return;
    }
    if (isNotTextError(error)) {
        makeKeyAndOrderFront();
        if (!askToGoOn(m_window,
                       platform::localized("\u201c%1\u201d isn\u2019t a text file.").arg(m_document.displayName()),
                       platform::localized("Saving writes the text shown here over it, and the bytes that "
                                           "aren\u2019t text are changed for good. Save it anyway?"),
                       platform::localized("Save Anyway"), QMessageBox::DestructiveRole)) {
            done(false);
            return;
        }
        m_document.allowSavingAsText();
        performSave(save, done);
        return;
    }
    if (isEncodingError(error) && m_document.isPlainTextDocument()) {
        // Never a lost character: the text goes out whole in UTF-8, or not at all.
        if (!askToGoOn(m_window,
                       platform::localized("The document \u201c%1\u201d can\u2019t be saved in its text "
                                           "encoding, %2.")
                           .arg(m_document.displayName(), StringEncodings::displayName(m_document.encoding())),
                       platform::localized("Some of its characters don\u2019t exist in that encoding. Save it "
                                           "as UTF-8, which holds every character?"),
                       platform::localized("Save as UTF-8"), QMessageBox::AcceptRole)) {
            done(false);
            return;
        }
        m_document.setEncoding(StringEncodings::UTF8);
        m_document.setByteOrderMark(false);
        performSave(save, done);
        return;
    }
    showSaveError(error);
    done(false);
}

void DocumentWindowController::answerOutsideChange(const SaveDone& done)
{
    makeKeyAndOrderFront();
    const int answer = ask(
        m_window,
        platform::localized("The file \u201c%1\u201d was changed by another program.").arg(m_document.displayName()),
        platform::localized("Your edits in this window aren\u2019t saved yet. Keep yours and save over the other "
                            "program\u2019s text, take the other program\u2019s text, or save yours as a new file."),
        {{platform::localized("Keep Mine"), QMessageBox::DestructiveRole},
         {platform::localized("Take Theirs"), QMessageBox::ActionRole},
         {platform::localized("Save As\u2026"), QMessageBox::AcceptRole},
         {platform::localized("Cancel"), QMessageBox::RejectRole, QMessageBox::Cancel}},
        2, 3);
    switch (answer) {
    case 0:
        performSave([this](const Document::SaveCompletion& completion) { m_document.saveOverOutsideChange(completion); },
                    done);
        return;
    case 1:
        done(takeOutsideChange());
        return;
    case 2:
        saveDocumentAs(done);
        return;
    default:
        done(false);
        return;
    }
}

bool DocumentWindowController::takeOutsideChange()
{
    // A Replace All given before is put in place first: the other program's text is then taken
    // over it, one undo step after it, and nothing of it lands on their text afterwards.
    if (TextView* view = textView()) {
        QPointer<QuilloDocument> document(&m_document);
        QPointer<DocumentWindowController> self(this);
        view->textFinder()->waitForReplaceAll();
        if (!document || !self || document->isClosed())
            return false;
    }
    platform::Error error;
    const bool taken = m_document.takeOutsideChange(&error);
    synchronizeWindowTitleWithDocumentName();
    if (!taken && error.isValid()) {
        QMessageBox box(QMessageBox::Warning, platform::localized("Quillo"),
                        platform::localized("The other program\u2019s text could not be read."), QMessageBox::Ok, m_window);
        box.setInformativeText(error.localizedDescription());
        box.exec();
    }
    return taken;
}

bool DocumentWindowController::canRevertDocumentToSaved() const
{
    return !m_document.fileURL().isEmpty() && m_document.isDocumentEdited() && !m_document.isReadingFileAgain();
}

bool DocumentWindowController::revertDocumentToSaved()
{
    if (m_document.fileURL().isEmpty())
        return false;
    makeKeyAndOrderFront();
    // The saved text must still be there when the user answers: no autosave writes the edits over
    // it while the question is up. The reading itself holds the autosave on its own. A save under
    // way ends first, while the windows go on answering.
    QPointer<QuilloDocument> document(&m_document);
    QPointer<DocumentWindowController> self(this);
    if (!waitForSaves() || !self)
        return false;
    document->setAutosaveHeld(true);
    const auto release = qScopeGuard([document] {
        if (document)
            document->setAutosaveHeld(false);
    });
    const bool revert = askToGoOn(m_window,
                                  platform::localized("Do you want to revert to the most recently saved version of "
                                                      "the document \u201c%1\u201d?")
                                      .arg(m_document.displayName()),
                                  platform::localized("Your current changes will be lost."),
                                  platform::localized("Revert"), QMessageBox::DestructiveRole);
    // The document may have gone while the question was up (a quit, another program's move).
    if (!revert || !document || !self || document->isClosed())
        return false;
    // A Replace All given before the revert is put in place first: the revert then takes the
    // saved text over it, and nothing of it lands on the saved text afterwards.
    if (TextView* view = textView()) {
        view->textFinder()->waitForReplaceAll();
        if (!document || !self || document->isClosed())
            return false;
    }
    platform::Error error;
    const bool reverted = document->revertDocumentToSaved(&error);
    if (!self)
        return reverted;
    synchronizeWindowTitleWithDocumentName();
    // A window that left full screen for the revert goes back when the revert failed or was called
    // off; after a revert it goes back with the notice of the new text.
    if (!reverted && m_restoreFullScreenAfterVersionBrowser) {
        m_restoreFullScreenAfterVersionBrowser = false;
        toggleWindowMode();
    }
    if (!reverted && error.isValid()) {
        QMessageBox box(QMessageBox::Warning, platform::localized("Quillo"),
                        platform::localized("The document \u201c%1\u201d could not be reverted.").arg(m_document.displayName()),
                        QMessageBox::Ok, m_window);
        box.setInformativeText(error.localizedDescription() + QLatin1Char(' ')
                               + platform::localized("Your text stays in this window as it was."));
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
    }
    return reverted;
}

void DocumentWindowController::showSaveError(const platform::Error& error)
{
    if (!error.isValid())
        return;  // cancelled
    QMessageBox box(QMessageBox::Warning, platform::localized("Quillo"), error.localizedDescription(), QMessageBox::Ok,
                    m_window);
    box.setInformativeText(platform::localized("Your text stays in this window until it can be saved."));
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void DocumentWindowController::editedStateDidChange()
{
    if (!m_window)
        return;
    m_window->setWindowModified(m_document.isDocumentEdited());
    // A notice about a failed autosave holds until the text is saved.
    if (m_noticeBar && !m_document.isDocumentEdited()
        && m_document.outsideChange() == QuilloDocument::OutsideChange::None)
        m_noticeBar->dismiss();
    // Another program's change tells whether the writer has edits of their own, which they can
    // come to have (or undo) while it is shown.
    if (m_document.outsideChange() == QuilloDocument::OutsideChange::Changed
        && m_document.isDocumentEdited() != m_outsideChangeToldOfEdits)
        documentOutsideChangeDidChange();
}

void DocumentWindowController::documentOutsideChangeDidChange()
{
    if (!m_noticeBar)
        return;
    const QString name = m_document.displayName();
    switch (m_document.outsideChange()) {
    case QuilloDocument::OutsideChange::None:
        m_noticeBar->dismiss();
        break;
    case QuilloDocument::OutsideChange::Changed:
        // Without edits the other program's text was not read in: the user called its reading
        // off, or it was caught emptied or cut short.
        m_outsideChangeToldOfEdits = m_document.isDocumentEdited();
        m_noticeBar->present(
            (m_document.isDocumentEdited()
                 ? platform::localized("\u201c%1\u201d was changed by another program while you have edits that "
                                       "aren\u2019t saved. Nothing is saved over it until you choose.")
                 : platform::localized("\u201c%1\u201d was changed by another program, and its new text wasn\u2019t "
                                       "read in. Nothing is saved over it until you choose."))
                .arg(name),
            {{platform::localized("Save As\u2026"), [this] { saveDocumentAs(); }},
             {platform::localized("Keep Mine"), [this] {
                  performSave([this](const Document::SaveCompletion& completion) {
                      m_document.saveOverOutsideChange(completion);
                  }, {});
              }},
             {platform::localized("Take Theirs"), [this] { takeOutsideChange(); }}});
        break;
    case QuilloDocument::OutsideChange::Missing:
        m_noticeBar->present(platform::localized("\u201c%1\u201d was moved or deleted. Saving writes it again.").arg(name),
                             {{platform::localized("Save"), [this] { saveDocument(); }},
                              {platform::localized("Save As\u2026"), [this] { saveDocumentAs(); }}});
        break;
    }
    synchronizeWindowTitleWithDocumentName();
    layoutContent();
}

void DocumentWindowController::documentAutosaveDidFail(const platform::Error& error)
{
    if (!m_noticeBar)
        return;
    std::vector<DocumentNoticeBar::Action> actions;
    if (isEncodingError(error) && m_document.isPlainTextDocument()) {
        actions.push_back({platform::localized("Save as UTF-8"), [this] {
                               m_document.setEncoding(StringEncodings::UTF8);
                               m_document.setByteOrderMark(false);
                               saveDocument();
                           }});
    }
    actions.push_back({platform::localized("Save As\u2026"), [this] { saveDocumentAs(); }});
    m_noticeBar->present(platform::localized("\u201c%1\u201d could not be autosaved. %2")
                             .arg(m_document.displayName(), error.localizedDescription()),
                         actions);
    layoutContent();
}
