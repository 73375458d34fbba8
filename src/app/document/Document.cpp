#include "app/document/Document.h"

#include "platform/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

Document::Document()
{
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &Document::undoIndexChanged);
    m_autosaveTimer.setSingleShot(true);
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveDocument(nullptr); });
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
    m_undoStack.disconnect(this);
    m_watcher.disconnect(this);
}

void Document::setFileURL(const QUrl& url)
{
    if (m_fileURL == url)
        return;
    m_fileURL = url;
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
    m_clearingUndo = true;
    m_undoStack.clear();
    m_clearingUndo = false;
    m_lastUndoIndex = m_undoStack.index();
}

void Document::undoIndexChanged(int index)
{
    if (m_clearingUndo)
        return;
    const int last = m_lastUndoIndex;
    m_lastUndoIndex = index;
    if (index > last)
        updateChangeCount(DocumentChange::Done);
    else if (index < last)
        updateChangeCount(DocumentChange::Undone);
}

void Document::updateChangeCount(DocumentChange change)
{
    switch (change) {
    case DocumentChange::Done:
    case DocumentChange::Redone:
        ++m_changeCount;
        break;
    case DocumentChange::Undone:
        --m_changeCount;
        break;
    case DocumentChange::Cleared:
    case DocumentChange::ReadOtherContents:
        m_changeCount = 0;
        m_autosavedChangeCount = 0;
        break;
    case DocumentChange::Autosaved:
        m_autosavedChangeCount = m_changeCount;
        break;
    }
    if (hasUnautosavedChanges() && !m_fileURL.isEmpty() && autosavesInPlace())
        m_autosaveTimer.start(m_autosaveDelay);
    emit changeCountDidChange();
}

bool Document::writeToURL(const QUrl& url, const QString& type, SaveOperation, platform::Error* error)
{
    std::optional<QByteArray> bytes = fileWrapperOfType(type, error);
    if (!bytes)
        return false;
    const QString path = url.toLocalFile();
    QSaveFile file(path);
    auto fail = [&](qint64 code) {
        if (error)
            *error = platform::Error(platform::CocoaErrorDomain, code,
                                     {{platform::LocalizedDescriptionKey,
                                       QStringLiteral("The document \u201c%1\u201d could not be saved: %2")
                                           .arg(QFileInfo(path).fileName(), file.errorString())},
                                      {platform::FilePathErrorKey, path}});
        return false;
    };
    if (!url.isLocalFile() || !file.open(QIODevice::WriteOnly))
        return fail(file.error() == QFileDevice::PermissionsError ? 513 : 512);
    if (file.write(*bytes) != bytes->size())
        return fail(512);
    if (!file.commit())
        return fail(file.error() == QFileDevice::PermissionsError ? 513 : 512);
    return true;
}

bool Document::saveToURL(const QUrl& url, const QString& type, SaveOperation operation, platform::Error* error)
{
    if (!writeToURL(url, type, operation, error))
        return false;
    switch (operation) {
    case SaveOperation::Save:
    case SaveOperation::SaveAs:
        setFileType(type);
        setFileURL(url);
        updateChangeCount(DocumentChange::Cleared);
        break;
    case SaveOperation::AutosaveInPlace:
        updateChangeCount(DocumentChange::Cleared);
        break;
    case SaveOperation::Autosave:
        updateChangeCount(DocumentChange::Autosaved);
        break;
    case SaveOperation::SaveTo:
        break;
    }
    if (operation != SaveOperation::SaveTo && operation != SaveOperation::Autosave) {
        m_fileModificationDate = modificationDateOfFile(url);
        watchFile();
    }
    return true;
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
    m_fileModificationDate = modificationDateOfFile(url);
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

void Document::showWindows()
{
    for (const auto& controller : m_windowControllers)
        controller->showWindow();
}

void Document::close()
{
    if (m_closed)
        return;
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
