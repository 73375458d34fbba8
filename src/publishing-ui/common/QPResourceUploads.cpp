#include "publishing-ui/common/QPResourceUploads.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "publishing-ui/common/PublishingAlerts.h"
#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/QPPublishingService.h"
#include "publishing/QPResourceDetector.h"

#include "app/sandbox/SecurityRestrictionsWindowController.h"
#include "platform/Localization.h"
#include "platform/RegularFile.h"
#include "platform/ThreadClock.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

QPResourceUploads::QPResourceUploads(std::shared_ptr<QuilloDocumentProxy> proxy,
                                     std::shared_ptr<QPPublishingService> service, AddressOfResult addressOfResult,
                                     ActivityHandler activity, QObject* parent)
    : QObject(parent), m_proxy(std::move(proxy)), m_service(std::move(service)),
      m_addressOfResult(std::move(addressOfResult)), m_activity(std::move(activity))
{
    if (m_proxy)
        m_resources = m_proxy->resources().value_or(QList<QPResourceResult>());
    m_needsChoice = QList<bool>(m_resources.size(), true);
    m_facts = QList<QPResourceFacts>(m_resources.size());
    // A batch of rows a turn, while the list is on show: rows made all at once, or while the list
    // waits to be shown, are shown all at once, which holds the event loop as long as they are many.
    m_rowBuilder.setSingleShot(true);
    m_rowBuilder.setInterval(0);
    connect(&m_rowBuilder, &QTimer::timeout, this, &QPResourceUploads::buildRows);
    inspect();
}

void QPResourceUploads::inspect()
{
    if (m_inspection) {
        m_inspection->disconnect(this);
        m_inspection->deleteLater();
    }
    m_factsKnown = 0;
    // Without files there is nothing to look at, nor to wait for.
    m_inspected = m_resources.isEmpty();
    if (m_inspected)
        return;
    QList<QUrl> files;
    files.reserve(m_resources.size());
    for (const QPResourceResult& resource : std::as_const(m_resources))
        files.append(resource.absoluteURL());
    m_inspection = new QPResourceInspection(files, documentURL(), this);
    connect(m_inspection, &QPResourceInspection::factsArrived, this, &QPResourceUploads::takeFacts);
    connect(m_inspection, &QPResourceInspection::finished, this, &QPResourceUploads::noteInspected);
}

void QPResourceUploads::takeFacts(qsizetype first, const QList<QPResourceFacts>& facts)
{
    // Whether a file is in the document's folder was judged against the folder the document was
    // in: one saved elsewhere meanwhile has its files looked at again.
    if (!m_inspection || m_inspection->documentURL() != documentURL()) {
        inspect();
        return;
    }
    for (qsizetype k = 0; k < facts.size() && first + k < m_resources.size(); ++k) {
        const qsizetype i = first + k;
        m_facts[i] = facts.at(k);
        m_needsChoice[i] = !facts.at(k).pictureInDocumentFolder;
        m_factsKnown = std::max(m_factsKnown, i + 1);
        // A row on show already (the files looked at again) takes the new facts at once.
        if (i < m_rows.size())
            fillRow(i);
    }
    if (m_factsKnown > m_rows.size() && !m_rowBuilder.isActive())
        m_rowBuilder.start();
}

void QPResourceUploads::buildRows()
{
    if (!m_rowList)
        return;
    // Shown later, the list asks again (eventFilter).
    if (!m_rowList->isVisible() && !m_rowsWanted)
        return;
    // As many rows a turn as a few milliseconds of the main thread's own time make (a count of
    // rows would take longer on a busy machine, whose memory is slower), and at least one.
    const qint64 end = platform::threadCpuNanoseconds() + rowsBudgetNs;
    for (bool first = true; m_rows.size() < m_factsKnown && (first || platform::threadCpuNanoseconds() < end); first = false)
        fillRow(addRow(m_rows.size()));
    if (m_factsKnown > m_rows.size())
        m_rowBuilder.start();
    else
        noteInspected();
}

void QPResourceUploads::noteInspected()
{
    const bool done = m_inspection && m_inspection->isFinished() && m_factsKnown == m_resources.size()
                      && (!m_rowList || m_rows.size() == m_resources.size());
    if (!done || m_inspected)
        return;
    m_inspected = true;
    emit inspected();
}

void QPResourceUploads::whenInspected(std::function<void()> then)
{
    if (m_inspected) {
        then();
        return;
    }
    // Someone waits: the rows are made even if the list is not on show.
    m_rowsWanted = true;
    if (!m_rowBuilder.isActive())
        m_rowBuilder.start();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QPResourceUploads::inspected, this, [then, connection] {
        disconnect(*connection);
        then();
    });
}

bool QPResourceUploads::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_rowList) {
        if (event->type() == QEvent::Resize && watched->isWidgetType() && watched->parent() == m_rowList) {
            const int width = static_cast<QWidget*>(watched)->width();
            for (QObject* child : watched->children())
                if (auto* row = qobject_cast<QPMediaEntryView*>(child))
                    row->resize(width, row->height());
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Show && m_factsKnown > m_rows.size() && !m_rowBuilder.isActive())
        m_rowBuilder.start();
    // The blocks take the list's width, which the scroll area gives it, and their rows the block's.
    if (event->type() == QEvent::Resize) {
        for (QObject* child : m_rowList->children())
            if (auto* block = qobject_cast<QWidget*>(child))
                block->resize(m_rowList->width(), block->height());
    }
    return QObject::eventFilter(watched, event);
}

void QPResourceUploads::fillRow(qsizetype i)
{
    QPMediaEntryView* row = m_rows.at(i);
    row->setResource(m_resources.at(i).link(), m_resources.at(i).absoluteURL(), m_needsChoice.at(i));
    row->setFacts(m_facts.at(i));
}

QUrl QPResourceUploads::documentURL() const
{
    return m_proxy ? m_proxy->fileURL() : QUrl();
}

bool QPResourceUploads::needsChoice(int row) const
{
    return m_needsChoice.value(row, true);
}

bool QPResourceUploads::isUploaded(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row)->isUploaded();
}

QString QPResourceUploads::shownName(int row) const
{
    if (row < 0 || row >= m_resources.size())
        return {};
    return QPMediaEntryView::shownName(m_resources.at(row).link(), m_resources.at(row).absoluteURL(), needsChoice(row));
}

QPResourceUploads::~QPResourceUploads() = default;

QWidget* QPResourceUploads::makeResourcesView(QWidget* parent, int width)
{
    if (m_resources.isEmpty())
        return nullptr;
    auto* view = new QWidget(parent);
    auto* caption = new QLabel(platform::localized("Local images"), view);
    PublishingTextStyles::setBoldFont(caption, 13);
    caption->setGeometry(0, 0, width, 19);
    auto* scroll = new QScrollArea(view);
    // The list has the height of all its rows from the start, and its blocks of rows stand where
    // they will stay (addRow): a block that comes moves nothing, where a layout over the blocks
    // would place every one of them again at each batch.
    auto* list = new QWidget();
    list->setFixedHeight(int(m_resources.size()) * QPMediaEntryView::rowHeight);
    m_rowList = list;
    list->installEventFilter(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int shown = int(std::min<qsizetype>(m_resources.size(), maximumShownRows));
    const int listHeight = shown * QPMediaEntryView::rowHeight + 2 * scroll->frameWidth();
    scroll->setGeometry(0, 21, width, listHeight);
    view->resize(width, 21 + listHeight);
    m_resourcesView = view;
    return view;
}

qsizetype QPResourceUploads::addRow(qsizetype index)
{
    // The rows stand in blocks: Qt paints a widget after looking at each sibling above it, so
    // thousands of rows side by side (a long document's pictures) cost the square of their number
    // whenever the list is painted. Each row is placed by hand: a layout in the block would place
    // every row of it again for each row that comes.
    if (index % rowsPerBlock == 0 || !m_rowBlock) {
        m_rowBlock = new QWidget(m_rowList);
        const qsizetype rows = std::min(rowsPerBlock, m_resources.size() - index);
        m_rowBlock->setGeometry(0, int(index) * QPMediaEntryView::rowHeight, m_rowList->width(),
                                int(rows) * QPMediaEntryView::rowHeight);
        m_rowBlock->installEventFilter(this);
        m_rowBlock->show();
    }
    auto* row = new QPMediaEntryView(m_rowBlock);
    row->setGeometry(0, int(index % rowsPerBlock) * QPMediaEntryView::rowHeight, m_rowBlock->width(),
                     QPMediaEntryView::rowHeight);
    row->show();
    m_rows.append(row);
    connect(row->actionButton(), &QPushButton::clicked, this, [this, row] { uploadResourceAction(int(m_rows.indexOf(row))); });
    return index;
}

bool QPResourceUploads::isResourceAccessibleAtURL(const QUrl& url)
{
    // There is no sandbox here: a file the user can read is used as it is.
    return url.isLocalFile() && platform::RegularFile::open(url.toLocalFile()).isOpen();
}

bool QPResourceUploads::isResourceUnreadableForPermissions(const QUrl& url)
{
    return url.isLocalFile()
           && platform::RegularFile::open(url.toLocalFile()).refusal() == platform::RegularFile::Refusal::NoPermission;
}

QPResourceUploads::OpenedFile QPResourceUploads::openResource(const QUrl& url)
{
    // Links are followed: what counts is where the opened file really is.
    return std::make_shared<platform::RegularFile>(url.isLocalFile() ? platform::RegularFile::open(url.toLocalFile())
                                                                     : platform::RegularFile());
}

QString QPResourceUploads::questionName(int row, const platform::RegularFile& file) const
{
    const QUrl url = m_resources.at(row).absoluteURL();
    if (!url.isLocalFile())
        return shownName(row);
    // The file the link leads to, not the link: the one that would go.
    if (file.isOpen()) {
        const QString real = file.realPath();
        return real.isEmpty() ? url.toLocalFile() : real;
    }
    // Not opened (the user may not read it, or it is no regular file): where its links lead, as
    // far as they lead anywhere.
    const QString resolved = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return resolved.isEmpty() ? url.toLocalFile() : resolved;
}

void QPResourceUploads::uploadResourceAction(int row)
{
    if (row < 0 || row >= m_rows.size() || m_choiceQuestion)
        return;
    m_rows.at(row)->setUploading();
    // Judged again at the press, since the file may have changed since the list was made, and on
    // the file opened now: that open file is what goes, so nothing put in its place later (a link
    // to another file) goes without the question.
    const QUrl url = m_resources.at(row).absoluteURL();
    const OpenedFile file = openResource(url);
    if (QPResourceDetector::isOpenPictureInDocumentFolder(*file, url, documentURL())) {
        sendOpenedFile(row, file);
        return;
    }
    askAboutFile(row, file);
}

void QPResourceUploads::askAboutFile(int row, const OpenedFile& file)
{
    const QString path = questionName(row, *file);
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"),
                                platform::localized("Upload \u201c%1\u201d to the account?").arg(path),
                                QMessageBox::NoButton, m_rows.at(row)->window());
    // The question names the file that would go: as it is written, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(platform::localized(
        "It is not a picture in the document\u2019s folder, and a document\u2019s links may have been written by "
        "someone else. Once uploaded, the file can be read by anyone who has its address."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* upload = box->addButton(platform::localized("Upload"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // The file stays here unless the user picks Upload itself.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_choiceQuestion = box;
    QPointer<QPResourceUploads> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, upload, row, file, path] {
        if (!self)
            return;
        if (box->clickedButton() == upload) {
            // The file the question named, still open: what the user confirmed is what is read.
            if (file->isOpen())
                self->sendOpenedFile(row, file);
            else
                self->startUpload(row, path);
            return;
        }
        if (QPMediaEntryView* view = self->m_rows.value(row))
            view->setReady();
        emit self->uploadDidFinish(row, false);
    });
    box->open();
}

void QPResourceUploads::startUpload(int row, const QString& confirmed)
{
    const QUrl url = m_resources.at(row).absoluteURL();
    QPointer<QPResourceUploads> self(this);
    // Only a file the user may not read is a matter for the access window; anything else that
    // cannot be read (gone, a pipe, a folder) is refused by the upload with its own message.
    if (!isResourceUnreadableForPermissions(url)) {
        uploadConfirmedFile(row, confirmed);
        return;
    }
    // The window lists every file of the document, so that one visit covers them all.
    m_windowController = SecurityRestrictionsWindowController::securityRestrictionsWindowController();
    QList<QUrl> urls;
    for (const QPResourceResult& resource : std::as_const(m_resources))
        urls.append(resource.absoluteURL());
    m_windowController->setUrls(urls);
    m_windowController->presentWithCompletionHandler([self, row, confirmed](bool continueLoading) {
        if (!self)
            return;
        if (self->m_windowController)
            self->m_windowController.release()->deleteLater();
        if (continueLoading)
            self->uploadConfirmedFile(row, confirmed);
        else
            self->finishUpload(row, false, {}, {});
    });
}

void QPResourceUploads::uploadConfirmedFile(int row, const QString& confirmed)
{
    // The file could not be opened when the user was asked: it is opened now, and judged again.
    // It goes when it is the file the question named (or a picture of the folder); anything else
    // that took the name meanwhile is asked about by its own name.
    const QUrl url = m_resources.at(row).absoluteURL();
    const OpenedFile file = openResource(url);
    if (file->isOpen()) {
        const QString real = file->realPath();
        if ((!real.isEmpty() && real == confirmed)
            || QPResourceDetector::isOpenPictureInDocumentFolder(*file, url, documentURL()))
            sendOpenedFile(row, file);
        else
            askAboutFile(row, file);
        return;
    }
    // A file that is still not readable after the access window stays, without a word.
    if (file->refusal() == platform::RegularFile::Refusal::NoPermission) {
        finishUpload(row, false, {}, {});
        return;
    }
    // Gone, a pipe, a folder: the service refuses the missing data with its own message.
    sendOpenedFile(row, file);
}

void QPResourceUploads::sendOpenedFile(int row, const OpenedFile& file)
{
    const QUrl url = m_resources.at(row).absoluteURL();
    if (!url.isLocalFile() || !m_service) {
        finishUpload(row, false, {}, {});
        return;
    }
    if (m_activity)
        m_activity(platform::localized("Uploading file…"));
    QPointer<QPResourceUploads> self(this);
    // Read from the open file, never again by its name: the link's own file name names the upload.
    m_service->uploadOpenFile(*file, url.toLocalFile(),
                              [self, row](bool success, const platform::Error& error, const QVariant& result) {
                                  if (self)
                                      self->finishUpload(row, success, error, result);
                                  if (self && self->m_activity)
                                      self->m_activity(std::nullopt);
                              });
}

void QPResourceUploads::finishUpload(int row, bool success, const platform::Error& error, const QVariant& result)
{
    QPMediaEntryView* view = m_rows.value(row);
    if (!success) {
        if (error.isValid())
            PublishingAlerts::presentError(error, view ? view->window() : nullptr);
        if (view)
            view->setReady();
        emit uploadDidFinish(row, false);
        return;
    }
    const QString address = m_addressOfResult ? m_addressOfResult(result) : QString();
    if (address.isEmpty() || !m_proxy) {
        emit uploadDidFinish(row, false);
        return;
    }
    // The text may have changed since the list was made (read again from disk after another
    // program wrote the file, other uploads): the link is looked for where it stands now.
    const QPResourceResult now = linksNow(m_resources.at(row).absoluteURL());
    if (now.numberOfRanges() == 0) {
        // Nothing else is the link's place: the document stays as it is.
        PublishingAlerts::showLinkGoneAlert(shownName(row), address, view ? view->window() : nullptr);
    } else {
        QPResourceResult places = now;
        for (quint64 i = 0; i < places.numberOfRanges(); ++i) {
            const platform::Range range = places.rangeAtIndex(qsizetype(i));
            m_proxy->replaceCharactersInRange(range, address);
            places.adjustRangesAfterLocation(quint64(range.location), qint64(address.size()) - range.length);
        }
    }
    // The file is on the account either way, and no link of the document names it here any more.
    if (view)
        view->setUploaded();
    emit uploadDidFinish(row, true);
}

QPResourceResult QPResourceUploads::linksNow(const QUrl& file) const
{
    for (const QPResourceResult& resource : m_proxy->resources().value_or(QList<QPResourceResult>()))
        if (resource.absoluteURL() == file)
            return resource;
    return {};
}
