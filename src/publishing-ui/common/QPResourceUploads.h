#pragma once
// The local files of the document in the WordPress and Medium post options: one row each (at
// most three on show, the rest scroll), each uploaded to the account on request. An upload that
// succeeds puts the file's new address in place of every occurrence of its link in the document
// as it stands when the upload ends (the text may have been read again from disk meanwhile), as
// one undoable edit each; when no link names the file any more, nothing is replaced and the user
// is told. Files the user may not read go through the file-access window first.
//
// A document may come from someone else, and its links choose which files they name. Only a
// picture in the document's own folder goes up at a press of its row's button or of Upload in
// the question before posting; any other file (another kind, one outside that folder, one behind
// a hidden folder) is shown by its whole path and goes only when the user confirms that very
// file in a question whose default keeps it here.
//
// A press of Upload opens the file once, judges that open file (where it really is, what its
// first bytes are), asks about it when it needs the user's word, naming the file its links lead
// to, and sends the bytes read from that same descriptor: whoever may write in the document's
// folder cannot put a link to another file in a picture's place between the look and the read.
//
// The links are read when the list is made (the sheet has the proxy find them on a pool thread
// first, so that this takes what it found); the files they name are looked at on a pool thread
// (QPResourceInspection), and each file's row comes once its file has been looked at, so that the
// sheet opens at once however many pictures the document has. Until then a file counts as one
// that needs the user's word. Facts judged against a document that has moved since are dropped,
// and the files are looked at again.

#include "publishing/QPResourceInspection.h"
#include "publishing/QPResourceResult.h"

#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {
class RegularFile;
}

class QPMediaEntryView;
class QPPublishingService;
class QLabel;
class QMessageBox;
class QScrollArea;
class QWidget;
class QuilloDocumentProxy;
class SecurityRestrictionsWindowController;

class QPResourceUploads : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumShownRows = 3;

    // What the account's upload result says the file's new address is; empty when it says none.
    using AddressOfResult = std::function<QString(const QVariant& result)>;
    // The activity line of the sheet: a text (with the spinner) or nothing.
    using ActivityHandler = std::function<void(const std::optional<QString>& text)>;

    QPResourceUploads(std::shared_ptr<QuilloDocumentProxy> proxy, std::shared_ptr<QPPublishingService> service,
                      AddressOfResult addressOfResult, ActivityHandler activity, QObject* parent = nullptr);
    ~QPResourceUploads() override;

    // The document's files, read once (their ranges as they were then); empty when it links to none.
    const QList<QPResourceResult>& resources() const { return m_resources; }
    bool isEmpty() const { return m_resources.isEmpty(); }

    // The list with its caption, sized for up to three rows, as a child of the parent; its rows
    // come as the files are looked at.
    QWidget* makeResourcesView(QWidget* parent, int width);
    QWidget* resourcesView() const { return m_resourcesView; }
    // The rows so far, in the order of resources().
    QList<QPMediaEntryView*> rows() const { return m_rows; }
    // Every file has been looked at, and every row is in the list.
    bool isInspected() const { return m_inspected; }
    // Runs then once it is (the rows are then made even while the list is not on show).
    void whenInspected(std::function<void()> then);
    // Whether the file's row says it is on the account.
    bool isUploaded(int row) const;

    // Whether the row's file is sent only after the user confirms it (judged when the file was
    // looked at, true until then; an upload judges again).
    bool needsChoice(int row) const;
    // The row's file as the user is told of it: its link, or its whole path when it needs a choice.
    QString shownName(int row) const;

    // The row's Upload button: a file that needs the user's word asks for it first.
    void uploadResourceAction(int row);
    // The question about one file that is not a picture in the document's folder, while it is up.
    QMessageBox* choiceQuestion() const { return m_choiceQuestion; }
    // True for a regular file the user can read.
    static bool isResourceAccessibleAtURL(const QUrl& url);
    // True for a file that is there but that the user may not read: what the access window is for.
    static bool isResourceUnreadableForPermissions(const QUrl& url);

    // The file-access window while it asks (tests answer it).
    SecurityRestrictionsWindowController* windowController() const { return m_windowController.get(); }

signals:
    // A row's upload has ended; uploaded tells whether its file is now on the blog.
    void uploadDidFinish(int row, bool uploaded);
    // Every file has been looked at (once).
    void inspected();

private:
    QUrl documentURL() const;
    // The main thread's CPU time that making rows may take in one turn of the event loop.
    static constexpr qint64 rowsBudgetNs = 6'000'000;
    static constexpr qsizetype rowsPerBlock = 64;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void inspect();
    void takeFacts(qsizetype first, const QList<QPResourceFacts>& facts);
    void buildRows();
    void noteInspected();
    qsizetype addRow(qsizetype index);
    void fillRow(qsizetype index);
    // The file a press opened: what is judged, asked about and read is that one open file.
    using OpenedFile = std::shared_ptr<platform::RegularFile>;
    static OpenedFile openResource(const QUrl& url);
    // The path the question names: where the file really is (its links followed).
    QString questionName(int row, const platform::RegularFile& file) const;
    void askAboutFile(int row, const OpenedFile& file);
    // After the user confirmed a file that could not be opened at the press (the access window
    // first when the permissions keep it from the user); confirmed is the path the question named.
    void startUpload(int row, const QString& confirmed);
    void uploadConfirmedFile(int row, const QString& confirmed);
    void sendOpenedFile(int row, const OpenedFile& file);
    void finishUpload(int row, bool success, const platform::Error& error, const QVariant& result);
    // Every place where the document's current text links to the file; no ranges when none does.
    QPResourceResult linksNow(const QUrl& file) const;

    std::shared_ptr<QuilloDocumentProxy> m_proxy;
    std::shared_ptr<QPPublishingService> m_service;
    AddressOfResult m_addressOfResult;
    ActivityHandler m_activity;
    QList<QPResourceResult> m_resources;
    QList<QPMediaEntryView*> m_rows;
    QList<bool> m_needsChoice;
    // What was found of each file, good for the first m_factsKnown.
    QList<QPResourceFacts> m_facts;
    qsizetype m_factsKnown = 0;
    QPointer<QPResourceInspection> m_inspection;
    bool m_inspected = false;
    QTimer m_rowBuilder;
    bool m_rowsWanted = false;
    QPointer<QWidget> m_resourcesView;
    // The list's rows stand in blocks (see makeResourcesView); the last one, filling.
    QPointer<QWidget> m_rowList;
    QWidget* m_rowBlock = nullptr;
    QPointer<QMessageBox> m_choiceQuestion;
    std::unique_ptr<SecurityRestrictionsWindowController> m_windowController;
};
