#include "export/QuilloMarkdownExportController.h"

#include "export/QuilloClipboardExport.h"
#include "export/QuilloFileExport.h"
#include "export/QuilloPDFFileExport.h"
#include "export/QuilloPrintExport.h"
#include "export/QuilloRTFFileExport.h"
#include "export/QuilloWordFileExport.h"
#include "platform/Localization.h"

#include <algorithm>

QuilloMarkdownExportController& QuilloMarkdownExportController::sharedExportController()
{
    static QuilloMarkdownExportController controller;
    return controller;
}

QuilloMarkdownExportController::~QuilloMarkdownExportController()
{
    for (const Running& r : m_running) {
        platform::NotificationCenter::defaultCenter().removeObserver(r.finishToken);
        platform::NotificationCenter::defaultCenter().removeObserver(r.failToken);
    }
}

void QuilloMarkdownExportController::exportHTMLFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloHTMLFileExport, data);
}

void QuilloMarkdownExportController::exportPDFFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloPDFFileExport, data);
}

void QuilloMarkdownExportController::exportRTFFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloRTFFileExport, data);
}

void QuilloMarkdownExportController::exportRTFDFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloRTFDFileExport, data);
}

void QuilloMarkdownExportController::exportWordFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloWordFileExport, data);
}

void QuilloMarkdownExportController::exportDOCXFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloWordFileExport(nullptr, QStringLiteral("docx")), data);
}

void QuilloMarkdownExportController::exportOpenDocumentFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloOpenDocumentFileExport, data);
}

void QuilloMarkdownExportController::exportLaTeXFileWithData(const QuilloMarkdownExportData& data)
{
    executeFileExport(new QuilloLaTeXFileExport, data);
}

void QuilloMarkdownExportController::copyHTMLToClipboardWithData(const QuilloMarkdownExportData& data)
{
    executeClipboardExport(new QuilloHTMLClipboardExport, data);
}

void QuilloMarkdownExportController::copyRTFToClipboardWithData(const QuilloMarkdownExportData& data)
{
    executeClipboardExport(new QuilloRTFClipboardExport, data);
}

void QuilloMarkdownExportController::printHTMLWithData(const QuilloMarkdownExportData& data)
{
    executePrintExport(new QuilloPrintExport, data);
}

std::vector<QuilloExport*> QuilloMarkdownExportController::currentExportOperations() const
{
    std::vector<QuilloExport*> exports;
    for (const Running& r : m_running)
        exports.push_back(r.exportObject);
    return exports;
}

// File path

void QuilloMarkdownExportController::executeFileExport(QuilloFileExport* fileExport, const QuilloMarkdownExportData& data)
{
    if (!isValidFileExportData(data)) {
        refuse(fileExport, data.window());
        return;
    }
    observe(fileExport, data.window(), ExportNotification::FileExportDidFinish, ExportNotification::FileExportDidFail);
    setupFileExport(fileExport, data);
    executeExport(fileExport);
}

bool QuilloMarkdownExportController::isValidFileExportData(const QuilloMarkdownExportData& data)
{
    return data.window() && !data.title().isNull() && !data.content().isEmpty();
}

void QuilloMarkdownExportController::setupFileExport(QuilloFileExport* fileExport, const QuilloMarkdownExportData& data)
{
    fileExport->setOutputWindow(data.window());
    fileExport->setOutputTitle(data.title());
    fileExport->setOutputContent(data.content());
}

// Clipboard path

void QuilloMarkdownExportController::executeClipboardExport(QuilloClipboardExport* clipboardExport,
                                                            const QuilloMarkdownExportData& data)
{
    if (!isValidClipboardExportData(data)) {
        refuse(clipboardExport, data.window());
        return;
    }
    observe(clipboardExport, data.window(), ExportNotification::ClipboardExportDidFinish, ExportNotification::ClipboardExportDidFail);
    setupClipboardExport(clipboardExport, data);
    executeExport(clipboardExport);
}

bool QuilloMarkdownExportController::isValidClipboardExportData(const QuilloMarkdownExportData& data)
{
    return data.window() && !data.content().isEmpty();
}

void QuilloMarkdownExportController::setupClipboardExport(QuilloClipboardExport* clipboardExport,
                                                          const QuilloMarkdownExportData& data)
{
    clipboardExport->setOutputContent(data.content());
    if (auto* rtfExport = qobject_cast<QuilloRTFClipboardExport*>(clipboardExport))
        rtfExport->setBaseResourcesURL(documentFolderURLOfWindow(data.window()));
}

// Print path

void QuilloMarkdownExportController::executePrintExport(QuilloPrintExport* printExport, const QuilloMarkdownExportData& data)
{
    if (!isValidPrintExportData(data)) {
        refuse(printExport, data.window());
        return;
    }
    observe(printExport, data.window(), ExportNotification::PrintExportDidFinish, ExportNotification::PrintExportDidFail);
    setupPrintExport(printExport, data);
    executeExport(printExport);
}

bool QuilloMarkdownExportController::isValidPrintExportData(const QuilloMarkdownExportData& data)
{
    return isValidFileExportData(data);
}

void QuilloMarkdownExportController::setupPrintExport(QuilloPrintExport* printExport, const QuilloMarkdownExportData& data)
{
    printExport->setOutputWindow(data.window());
    printExport->setOutputTitle(data.title());
    printExport->setOutputContent(data.content());
}

// Running and relaying

void QuilloMarkdownExportController::executeExport(QuilloExport* exportObject)
{
    if (std::none_of(m_running.begin(), m_running.end(),
                     [exportObject](const Running& r) { return r.exportObject == exportObject; }))
        m_running.push_back({exportObject, 0, 0, nullptr});
    exportObject->exportDocument();
}

void QuilloMarkdownExportController::refuse(QuilloExport* exportObject, QWidget* window)
{
    notifyExportDidFailMessage(exportObject, window, platform::localized("The Markdown content is invalid."),
                               std::nullopt);
    delete exportObject;
}

void QuilloMarkdownExportController::observe(QuilloExport* exportObject, QWidget* window, const QString& finishName,
                                             const QString& failName)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* object = exportObject->notificationObject();
    const auto finishToken = center.addObserver(finishName, object, [this, exportObject](const platform::Notification&) {
        exportDidFinish(exportObject);
    });
    const auto failToken = center.addObserver(failName, object, [this, exportObject](const platform::Notification& n) {
        exportDidFail(exportObject, n.userInfo);
    });
    m_running.push_back({exportObject, finishToken, failToken, window});
}

QPointer<QWidget> QuilloMarkdownExportController::stopObserving(QuilloExport* exportObject)
{
    auto it = std::find_if(m_running.begin(), m_running.end(),
                           [exportObject](const Running& r) { return r.exportObject == exportObject; });
    if (it == m_running.end())
        return nullptr;
    const QPointer<QWidget> window = it->window;
    platform::NotificationCenter::defaultCenter().removeObserver(it->finishToken);
    platform::NotificationCenter::defaultCenter().removeObserver(it->failToken);
    m_running.erase(it);
    // The export may still be inside the call that posted; it goes away on the next turn.
    exportObject->deleteLater();
    return window;
}

void QuilloMarkdownExportController::exportDidFinish(QuilloExport* exportObject)
{
    const QPointer<QWidget> window = stopObserving(exportObject);
    notifyExportDidFinish(exportObject, window);
}

void QuilloMarkdownExportController::exportDidFail(QuilloExport* exportObject, const QVariantMap& userInfo)
{
    std::optional<QString> message;
    std::optional<platform::Error> error;
    if (userInfo.contains(platform::LocalizedDescriptionKey))
        message = userInfo.value(platform::LocalizedDescriptionKey).toString();
    if (userInfo.contains(platform::UnderlyingErrorKey))
        error = userInfo.value(platform::UnderlyingErrorKey).value<platform::Error>();
    const QPointer<QWidget> window = stopObserving(exportObject);
    notifyExportDidFailMessage(exportObject, window, message, error);
}

void QuilloMarkdownExportController::notifyExportDidFinish(QuilloExport*, const QWidget* window)
{
    const QVariantMap info{{ExportNotification::WindowKey, QVariant::fromValue(const_cast<QWidget*>(window))}};
    platform::NotificationCenter::defaultCenter().post(ExportNotification::MarkdownExportDidFinish, this, info);
}

void QuilloMarkdownExportController::notifyExportDidFailMessage(QuilloExport*, const QWidget* window,
                                                                const std::optional<QString>& message,
                                                                const std::optional<platform::Error>& error)
{
    QVariantMap info{{ExportNotification::WindowKey, QVariant::fromValue(const_cast<QWidget*>(window))}};
    if (message)
        info.insert(platform::LocalizedDescriptionKey, *message);
    if (error)
        info.insert(platform::UnderlyingErrorKey, QVariant::fromValue(*error));
    platform::NotificationCenter::defaultCenter().post(ExportNotification::MarkdownExportDidFail, this, info);
}
