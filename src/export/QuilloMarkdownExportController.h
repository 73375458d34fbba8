#pragma once
// The one dispatcher of Markdown exports and printouts: it checks the data, makes the export
// object for the operation, keeps it alive while it runs and turns its one finish or failure
// notification into an application-wide notification, with the controller as object and the
// window the export was started from in the user info (WindowKey), so that only that window
// reacts.

#include "export/QuilloMarkdownExportData.h"

#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QuilloExport;
class QuilloFileExport;
class QuilloClipboardExport;
class QuilloPrintExport;

namespace ExportNotification {
inline const QString MarkdownExportDidFinish = QStringLiteral("QuilloMarkdownExportDidFinishNotification");
inline const QString MarkdownExportDidFail = QStringLiteral("QuilloMarkdownExportDidFailNotification");
// User-info key of both: the export data's window, as a QObject*.
inline const QString WindowKey = QStringLiteral("QuilloExportWindow");
} // namespace ExportNotification

class QuilloMarkdownExportController {
public:
    static QuilloMarkdownExportController& sharedExportController();

    QuilloMarkdownExportController() = default;
    QuilloMarkdownExportController(const QuilloMarkdownExportController&) = delete;
    QuilloMarkdownExportController& operator=(const QuilloMarkdownExportController&) = delete;
    ~QuilloMarkdownExportController();

    void exportHTMLFileWithData(const QuilloMarkdownExportData& data);
    void exportPDFFileWithData(const QuilloMarkdownExportData& data);
    void exportRTFFileWithData(const QuilloMarkdownExportData& data);
    void exportRTFDFileWithData(const QuilloMarkdownExportData& data);
    // Word: .doc with a checkbox for .docx, or .docx with a checkbox for .doc.
    void exportWordFileWithData(const QuilloMarkdownExportData& data);
    void exportDOCXFileWithData(const QuilloMarkdownExportData& data);
    void exportOpenDocumentFileWithData(const QuilloMarkdownExportData& data);
    void exportLaTeXFileWithData(const QuilloMarkdownExportData& data);
    void copyHTMLToClipboardWithData(const QuilloMarkdownExportData& data);
    void copyRTFToClipboardWithData(const QuilloMarkdownExportData& data);
    void printHTMLWithData(const QuilloMarkdownExportData& data);

    // The exports currently running, in the order they started.
    std::vector<QuilloExport*> currentExportOperations() const;

    // Refuses the export when the data lacks what it needs (a window and content, and a title for
    // exports that write a file or print), else observes, sets it up and runs it.
    void execute(QuilloExport* exportObject, const QuilloMarkdownExportData& data, bool needsTitle);

    void executeExport(QuilloExport* exportObject);
    void notifyExportDidFinish(QuilloExport* exportObject, const QWidget* window);
    void notifyExportDidFailMessage(QuilloExport* exportObject, const QWidget* window,
                                    const std::optional<QString>& message, const std::optional<platform::Error>& error);

private:
    struct Running {
        QuilloExport* exportObject;
        platform::NotificationCenter::Token finishToken;
        platform::NotificationCenter::Token failToken;
        QPointer<QWidget> window;
    };
    void observe(QuilloExport* exportObject, QWidget* window);
    void exportDidFinish(QuilloExport* exportObject);
    void exportDidFail(QuilloExport* exportObject, const QVariantMap& userInfo);
    // Forgets the export; answers the window it was started from.
    QPointer<QWidget> stopObserving(QuilloExport* exportObject);
    void refuse(QuilloExport* exportObject, QWidget* window);

    std::vector<Running> m_running;
};
