#include "export/QuilloMarkdownExportController.h"

#include "export/QuilloClipboardExport.h"
#include "export/QuilloFileExport.h"
#include "export/QuilloPDFFileExport.h"
#include "export/QuilloPrintExport.h"
#include "export/QuilloRTFFileExport.h"
#include "export/QuilloWordFileExport.h"
#include "platform/Localization.h"

#include <algorithm>

// Routes every Markdown export through one shared controller: each entry point makes a fresh
// export object and hands it to execute, which either refuses it or observes its finish and
// failure notifications, fills in window, title and content and starts it. Running exports are
// kept in a list with their observer tokens and window, and the first finish or failure removes
// the entry, schedules the export for deletion and reposts the result with the controller as
// object and the window in the user info.
QuilloMarkdownExportController& QuilloMarkdownExportController::sharedExportController()
{
    // Created on first use and kept until the program ends.
    static QuilloMarkdownExportController controller;
    return controller;
}

QuilloMarkdownExportController::~QuilloMarkdownExportController()
{
    // Exports still running lose their observers here but are not deleted.
    for (const Running& r : m_running) {
        platform::NotificationCenter::defaultCenter().removeObserver(r.finishToken);
        platform::NotificationCenter::defaultCenter().removeObserver(r.failToken);
    }
}

void QuilloMarkdownExportController::exportHTMLFileWithData(const QuilloMarkdownExportData& data)
{
    // Exports that write a file or print need a title; the clipboard copies below pass false, so a
    // null title does not refuse them.
    execute(new QuilloHTMLFileExport, data, true);
}

void QuilloMarkdownExportController::exportPDFFileWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloPDFFileExport, data, true);
}

void QuilloMarkdownExportController::exportRTFFileWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloRTFFileExport, data, true);
}

void QuilloMarkdownExportController::exportRTFDFileWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloRTFDFileExport, data, true);
}

void QuilloMarkdownExportController::exportWordFileWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloWordFileExport, data, true);
}

void QuilloMarkdownExportController::exportDOCXFileWithData(const QuilloMarkdownExportData& data)
{
    // The Word export made with the docx extension and no parent.
    execute(new QuilloWordFileExport(nullptr, QStringLiteral("docx")), data, true);
}

void QuilloMarkdownExportController::exportOpenDocumentFileWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloOpenDocumentFileExport, data, true);
}

void QuilloMarkdownExportController::exportLaTeXFileWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloLaTeXFileExport, data, true);
}

void QuilloMarkdownExportController::copyHTMLToClipboardWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloHTMLClipboardExport, data, false);
}

void QuilloMarkdownExportController::copyRTFToClipboardWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloRTFClipboardExport, data, false);
}

void QuilloMarkdownExportController::printHTMLWithData(const QuilloMarkdownExportData& data)
{
    execute(new QuilloPrintExport, data, true);
}

std::vector<QuilloExport*> QuilloMarkdownExportController::currentExportOperations() const
{
    std::vector<QuilloExport*> exports;
    for (const Running& r : m_running)
        exports.push_back(r.exportObject);
    return exports;
}

void QuilloMarkdownExportController::execute(QuilloExport* exportObject, const QuilloMarkdownExportData& data,
                                             bool needsTitle)
{
    // An empty but non-null title passes; only a missing window, empty content or, where needed, a
    // null title refuses the export.
    if (!data.window() || data.content().isEmpty() || (needsTitle && data.title().isNull())) {
        refuse(exportObject, data.window());
        return;
    }
    // Observers go on before the export starts, so a notification it posts from within
    // exportDocument is still relayed.
    observe(exportObject, data.window());
    exportObject->setOutputWindow(data.window());
    exportObject->setOutputTitle(data.title());
    exportObject->setOutputContent(data.content());
    // Only clipboard exports get the document's folder as the base for their resources.
    if (auto* clipboardExport = qobject_cast<QuilloClipboardExport*>(exportObject))
        clipboardExport->setBaseResourcesURL(documentFolderURLOfWindow(data.window()));
    executeExport(exportObject);
}

// Running and relaying

void QuilloMarkdownExportController::executeExport(QuilloExport* exportObject)
{
    // An export run here without execute gets an entry with no observers or window, so
    // currentExportOperations lists it; an export already observed is not added twice.
    if (std::none_of(m_running.begin(), m_running.end(),
                     [exportObject](const Running& r) { return r.exportObject == exportObject; }))
        m_running.push_back({exportObject, 0, 0, nullptr});
    exportObject->exportDocument();
}

void QuilloMarkdownExportController::refuse(QuilloExport* exportObject, QWidget* window)
{
    notifyExportDidFailMessage(exportObject, window, platform::localized("The Markdown content is invalid."),
                               std::nullopt);
    // The refused export never ran and was never observed, so it is deleted at once.
    delete exportObject;
}

void QuilloMarkdownExportController::observe(QuilloExport* exportObject, QWidget* window)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* object = exportObject->notificationObject();
    // Both observers are filtered by the export's notification object, so posts from other exports
    // reach their own handlers.
    const auto finishToken = center.addObserver(exportObject->didFinishNotification(), object,
                                                [this, exportObject](const platform::Notification&) {
                                                    exportDidFinish(exportObject);
                                                });
    const auto failToken = center.addObserver(exportObject->didFailNotification(), object,
                                              [this, exportObject](const platform::Notification& n) {
                                                  exportDidFail(exportObject, n.userInfo);
                                              });
    m_running.push_back({exportObject, finishToken, failToken, window});
}

QPointer<QWidget> QuilloMarkdownExportController::stopObserving(QuilloExport* exportObject)
{
    auto it = std::find_if(m_running.begin(), m_running.end(),
                           [exportObject](const Running& r) { return r.exportObject == exportObject; });
    // An unknown export, e.g. one already stopped, gives a null window and is neither removed nor
    // deleted again.
    if (it == m_running.end())
        return nullptr;
    const QPointer<QWidget> window = it->window;
    // Removing both observers means a later finish or failure from the same export is no longer
    // relayed.
    platform::NotificationCenter::defaultCenter().removeObserver(it->finishToken);
    platform::NotificationCenter::defaultCenter().removeObserver(it->failToken);
    m_running.erase(it);
    // The export may still be inside the call that posted; it goes away on the next turn.
    exportObject->deleteLater();
    return window;
}

void QuilloMarkdownExportController::exportDidFinish(QuilloExport* exportObject)
{
    // The window is held by a QPointer, so a window closed meanwhile is posted as null.
    const QPointer<QWidget> window = stopObserving(exportObject);
    notifyExportDidFinish(exportObject, window);
}

void QuilloMarkdownExportController::exportDidFail(QuilloExport* exportObject, const QVariantMap& userInfo)
{
    std::optional<QString> message;
    std::optional<platform::Error> error;
    // Message and error are taken only when present; a cancelled save panel posts neither, and the
    // relay then carries neither.
    if (userInfo.contains(platform::LocalizedDescriptionKey))
        message = userInfo.value(platform::LocalizedDescriptionKey).toString();
    if (userInfo.contains(platform::UnderlyingErrorKey))
        error = userInfo.value(platform::UnderlyingErrorKey).value<platform::Error>();
    const QPointer<QWidget> window = stopObserving(exportObject);
    notifyExportDidFailMessage(exportObject, window, message, error);
}

void QuilloMarkdownExportController::notifyExportDidFinish(QuilloExport*, const QWidget* window)
{
    // The const is cast away because the user info stores the window as a non-const QWidget
    // pointer.
    const QVariantMap info{{ExportNotification::WindowKey, QVariant::fromValue(const_cast<QWidget*>(window))}};
    platform::NotificationCenter::defaultCenter().post(ExportNotification::MarkdownExportDidFinish, this, info);
}

void QuilloMarkdownExportController::notifyExportDidFailMessage(QuilloExport*, const QWidget* window,
                                                                const std::optional<QString>& message,
                                                                const std::optional<platform::Error>& error)
{
    QVariantMap info{{ExportNotification::WindowKey, QVariant::fromValue(const_cast<QWidget*>(window))}};
    // Keys are added only for values present, so a listener sees a cancel as a failure without
    // message or error.
    if (message)
        info.insert(platform::LocalizedDescriptionKey, *message);
    if (error)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*error));
    platform::NotificationCenter::defaultCenter().post(ExportNotification::MarkdownExportDidFail, this, info);
}
