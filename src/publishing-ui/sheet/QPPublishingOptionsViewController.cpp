/*
 * Base of the post-options steps of the publish sheet. A subclass builds its widgets in buildView,
 * which loadView runs only once, and finishes the layout with addBottomButtons. Publish first
 * checks the local files the text links to, then runs the subclass's publishConfirmed. The check
 * learns the file names from the document proxy, from a cached list, or by scanning the article on
 * a background thread, then asks the user in a message box that lists what Upload sends and what
 * stays behind. The answer leads to publishing, to uploading first, or back to an enabled Publish
 * button. m_localFilesLeftOut holds the names the user let go for the publish that follows.
 */
#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

#include "publishing-ui/common/BoundedScrolling.h"
#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/QPResourceDetector.h"

#include "platform/Dispatch.h"
#include "platform/Localization.h"

#include <QGridLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

QPPublishingOptionsViewController::QPPublishingOptionsViewController(QWidget* parent) : QWidget(parent) {}

void QPPublishingOptionsViewController::loadView()
{
    // A second call is a no-op, so buildView never adds its widgets twice.
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    buildView();
}

void QPPublishingOptionsViewController::addBottomButtons(int y, int width)
{
    // The label is chosen from canGoBack when the buttons are built.
    m_cancelButton = new QPushButton(canGoBack() ? platform::localized("Back") : platform::localized("Cancel"), this);
    m_publishButton = new QPushButton(platform::localized("Publish"), this);
    m_publishButton->setDefault(true);
    // The view's height is the content's y plus the bottom bar, and both buttons sit 40 pixels
    // above the bottom edge.
    const int height = y + bottomBarHeight;
    m_cancelButton->setGeometry(20, height - 40, 100, 28);
    m_publishButton->setGeometry(width - 120, height - 40, 100, 28);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(); });
    connect(m_publishButton, &QPushButton::clicked, this, [this] { publishAction(); });
    resize(width, height);
}

void QPPublishingOptionsViewController::publishAction()
{
    // Publish stays disabled during the check, so a second click cannot start a second question.
    // Only the cancelled path enables it again.
    if (m_publishButton)
        m_publishButton->setEnabled(false);
    // Each callback may run after the view is gone, for example after a background scan or a
    // message box, so each one checks the guarded pointer first.
    QPointer<QPPublishingOptionsViewController> self(this);
    confirmLocalFilesThen([self] { if (self) self->publishConfirmed(); },
                          [self] {
                              if (self && self->m_publishButton)
                                  self->m_publishButton->setEnabled(true);
                          });
}

void QPPublishingOptionsViewController::cancelAction()
{
    if (delegate())
        delegate()->publishingOptionsViewControllerDidCancel(this);
}

namespace {

// The names of the local files the text links to, each a look at its file.
QStringList namesOfLocalFiles(const std::optional<QList<QPResourceResult>>& resources, const QUrl& document)
{
    QStringList names;
    // No result gives an empty list.
    for (const QPResourceResult& resource : resources.value_or(QList<QPResourceResult>())) {
        // needsChoice is true for each resource that is not a picture in the document's folder,
        // and it is passed on to shownName.
        const bool needsChoice = !QPResourceDetector::isPictureInDocumentFolder(resource.absoluteURL(), document);
        names.append(QPMediaEntryView::shownName(resource.link(), resource.absoluteURL(), needsChoice));
    }
    return names;
}

} // namespace

QStringList QPPublishingOptionsViewController::localFilesNotUploaded() const
{
    if (wantsDocumentProxy())
        return namesOfLocalFiles(m_proxy ? m_proxy->resources() : std::nullopt, m_proxy ? m_proxy->fileURL() : QUrl());
    if (m_localFileNames)
        return *m_localFileNames;
    // Otherwise the article is scanned on the calling thread.
    return namesOfLocalFiles(QPResourceDetector::detectLocalResources(m_articleContent, m_articleFileURL),
                             m_articleFileURL);
}

void QPPublishingOptionsViewController::whenLocalFilesAreKnown(std::function<void()> then)
{
    // There is nothing to wait for with a proxy or with cached names, so then runs at once.
    if (wantsDocumentProxy() || m_localFileNames) {
        then();
        return;
    }
    // The text and the document's file were handed over when the sheet opened and stay as they
    // were: the files its links name are looked at once, away from the event loop.
    auto resources = QPResourceDetector::detectLocalResources(m_articleContent, m_articleFileURL);
    // No result from the scan caches an empty list and shows no activity.
    if (!resources) {
        m_localFileNames = QStringList();
        then();
        return;
    }
    showLookingAtLocalFiles(true);
    QPointer<QPPublishingOptionsViewController> self(this);
    const QUrl document = m_articleFileURL;
    // The names are worked out away from the main thread. The cache is written only on the main
    // thread, through mainAsync.
    platform::Dispatch::globalAsync([self, resources = std::move(resources), document, then] {
        const QStringList names = namesOfLocalFiles(resources, document);
        platform::Dispatch::mainAsync([self, names, then] {
            // If the view is gone, the result is dropped and then never runs.
            if (!self)
                return;
            self->m_localFileNames = names;
            self->showLookingAtLocalFiles(false);
            then();
        });
    });
}

void QPPublishingOptionsViewController::showLookingAtLocalFiles(bool looking)
{
    if (!delegate())
        return;
    if (looking)
        delegate()->publishingOptionsViewControllerShouldDisplayActivity(this, platform::localized("Looking at local files…"),
                                                                        true);
    else
        delegate()->publishingOptionsViewControllerShouldDisplayActivity(this, std::nullopt, false);
}

void QPPublishingOptionsViewController::confirmLocalFilesThen(std::function<void()> publish,
                                                              std::function<void()> cancelled)
{
    // Cleared at the start of every publish, so an earlier answer never carries into this one.
    m_localFilesLeftOut.clear();
    QPointer<QPPublishingOptionsViewController> self(this);
    whenLocalFilesAreKnown([self, publish, cancelled] {
        if (self)
            self->askAboutLocalFilesThen(publish, cancelled);
    });
}

QListWidget* QPPublishingOptionsViewController::localFilesList(const QStringList& sent, const QStringList& kept,
                                                               const QStringList& missing)
{
    auto* list = new QListWidget();
    // Every row as tall as the first: the list lays out only what it shows, however many names.
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideMiddle);
    const auto addGroup = [list](const QString& heading, const QStringList& names) {
        // An empty group adds nothing, not even its heading. Headings are bold and, like the
        // names, can be neither selected nor focused.
        if (names.isEmpty())
            return;
        if (!heading.isEmpty()) {
            auto* item = new QListWidgetItem(heading, list);
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setFlags(Qt::ItemIsEnabled);
        }
        for (const QString& name : names) {
            auto* item = new QListWidgetItem(name, list);
            item->setToolTip(name);
            item->setFlags(Qt::ItemIsEnabled);
        }
    };
    // Headings appear only when both groups have names. Example: three files sent and none kept
    // give one list with no heading. Missing names never get a heading.
    const bool grouped = !sent.isEmpty() && !kept.isEmpty();
    addGroup(grouped ? platform::localized("Sent by Upload:") : QString(), sent);
    addGroup(grouped ? platform::localized("Not sent from here:") : QString(), kept);
    addGroup(QString(), missing);
    // A few rows on show, the rest scroll: the question stays on the screen, its buttons with it.
    const int rowHeight = std::max(list->sizeHintForRow(0), list->fontMetrics().height());
    // The total is computed as qint64, so a large count times the row height cannot overflow int.
    list->setFixedHeight(BoundedScrolling::height(list, qint64(list->count()) * rowHeight, rowHeight));
    list->setMinimumWidth(360);
    return list;
}

void QPPublishingOptionsViewController::askAboutLocalFilesThen(std::function<void()> publish,
                                                               std::function<void()> cancelled)
{
    const QStringList names = localFilesNotUploaded();
    // With no local files the question is skipped and publishing starts at once.
    if (names.isEmpty()) {
        publish();
        return;
    }
    // Every file is named: what Upload sends, and apart from it what stays here.
    const QStringList sent = canUploadLocalFiles() ? localFilesSentByUpload() : QStringList();
    // A document may name thousands of files: each is looked up, not searched for.
    const QSet<QString> sentNames(sent.cbegin(), sent.cend());
    QStringList kept;
    // kept keeps the order of names.
    for (const QString& name : names)
        if (!sentNames.contains(name))
            kept.append(name);
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"),
                                names.size() == 1
                                    ? platform::localized("A local picture or file of the document is not uploaded.")
                                    : platform::localized("%1 local pictures or files of the document are not uploaded.")
                                          .arg(names.size()),
                                QMessageBox::NoButton, this);
    QString details;
    QListWidget* list = nullptr;
    // When nothing is sent and uploading is not possible, all names go into one plain list.
    // Otherwise the list is split into sent and kept. When uploading is possible but sends
    // nothing, only the kept text and list appear.
    if (sent.isEmpty() && !canUploadLocalFiles()) {
        details = platform::localized("Readers of the post would find them missing.");
        list = localFilesList({}, {}, names);
    } else {
        if (!sent.isEmpty())
            details = sent.size() == 1
                          ? platform::localized("Upload sends the picture from the document\u2019s folder.")
                          : platform::localized("Upload sends the %1 pictures from the document\u2019s folder.").arg(sent.size());
        if (!kept.isEmpty()) {
            if (!details.isEmpty())
                details += QLatin1Char(' ');
            details += (kept.size() == 1 ? platform::localized("One is not a picture in the document\u2019s folder")
                                         : platform::localized("%1 are not pictures in the document\u2019s folder")
                                               .arg(kept.size()))
                       + platform::localized(", so they are not sent from here; readers of the post would find them "
                                             "missing. To send one, use its own Upload\u2026 button in the list.");
        }
        list = localFilesList(sent, kept, {});
    }
    box->setInformativeText(details);
    // The box deletes itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The Upload button appears only when Upload would send something, and then it is the default.
    // Otherwise Cancel is the default, and Escape always acts as Cancel.
    QPushButton* upload = !sent.isEmpty() ? box->addButton(platform::localized("Upload"), QMessageBox::AcceptRole)
                                          : nullptr;
    QPushButton* anyway = box->addButton(platform::localized("Publish Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(upload ? upload : cancel);
    box->setEscapeButton(cancel);
    // The names go in a list under the texts, above the buttons. The message box lays itself out
    // again whenever a text is set: the list goes in once every text is.
    list->setParent(box);
    // When the box's layout is a grid, the item in column 0 of its last row is moved down one row.
    // The list takes its place in the last column. If that cell is empty, the list goes into a new
    // row at the end.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int buttonsRow = grid->rowCount() - 1;
        QLayoutItem* buttons = grid->itemAtPosition(buttonsRow, 0);
        if (buttons) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            // The position is read before the item is removed, so the buttons keep their column
            // and spans.
            grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rowSpan, &columnSpan);
            grid->removeItem(buttons);
            grid->addWidget(list, buttonsRow, grid->columnCount() - 1);
            grid->addItem(buttons, buttonsRow + 1, column, rowSpan, columnSpan);
        } else {
            grid->addWidget(list, grid->rowCount(), grid->columnCount() - 1);
        }
    }
    m_localFilesQuestion = box;
    QPointer<QPPublishingOptionsViewController> self(this);
    // One handler decides the outcome from the button that closed the box.
    connect(box, &QMessageBox::finished, this, [self, box, upload, anyway, names, publish, cancelled] {
        if (!self)
            return;
        QAbstractButton* clicked = box->clickedButton();
        if (upload && clicked == upload) {
            // After uploading, if everything went up, the files still not uploaded are recorded as
            // left out and publishing goes ahead. If anything failed, cancelled runs and the user
            // can try Publish again.
            self->uploadLocalFiles([self, publish, cancelled](bool allUploaded) {
                if (!self)
                    return;
                // What did not go up was told by its row; the user decides again.
                if (allUploaded) {
                    // The files that stayed here, named in the question, are missing from the post.
                    self->m_localFilesLeftOut = self->localFilesNotUploaded();
                    publish();
                } else {
                    cancelled();
                }
            });
        } else if (clicked == anyway) {
            // Publish Anyway leaves out every file that was named.
            self->m_localFilesLeftOut = names;
            publish();
        } else {
            // Cancel, Escape, or closing the box all lead to cancelled.
            cancelled();
        }
    });
    // open() returns at once, and the answer arrives through finished.
    box->open();
}
