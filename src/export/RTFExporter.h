#pragma once
// Exports a rich-text document to another format: HTML, RTF, OpenDocument text, Word 98 (.doc),
// Word 2007 (.docx) or RTFD. Pictures travel inside every single-file format. It asks for the file in a save panel on the window, converts and
// writes on a background thread, and tells its delegate on the main thread. It keeps its
// delegate alive; a running export keeps the exporter alive.

#include "editor/text/AttributedString.h"
#include "platform/Error.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class ExportSavePanel;
class QWidget;
class RTFExporter;

class RTFExportDelegate {
public:
    virtual ~RTFExportDelegate() = default;
    virtual void RTFExporterFinishedExport(RTFExporter& exporter) = 0;
    virtual void RTFExporterFailedExportWithError(RTFExporter& exporter, const platform::Error& error) = 0;
};

// Export types: bits of the set the document window's export commands share.
namespace RTFExportType {
constexpr qint64 HTML = 1;
constexpr qint64 RTF = 8;
constexpr qint64 OpenDocument = 32;
constexpr qint64 WordDOC = 64;
constexpr qint64 WordDOCX = 128;
constexpr qint64 RTFD = 256;
} // namespace RTFExportType

enum class RTFExportDocumentType { None, HTML, RTF, OpenDocument, WordDOC, WordDOCX, RTFD };

class RTFExporter : public QObject, public std::enable_shared_from_this<RTFExporter> {
    Q_OBJECT
public:
    static std::shared_ptr<RTFExporter> converterWithDelegate(std::shared_ptr<RTFExportDelegate> delegate);
    explicit RTFExporter(std::shared_ptr<RTFExportDelegate> delegate);
    ~RTFExporter() override;

    static qint64 supportedConversionTypes() { return 489; }
    static bool isTypeSupported(qint64 type) { return (type & supportedConversionTypes()) != 0; }
    static QString extensionForType(qint64 type);
    static RTFExportDocumentType documentTypeForExportType(qint64 type);

    // False at once for an unsupported type; otherwise shows the panel and answers true.
    bool showSavePanelOnWindow(QWidget* window, const AttributedString& text, qint64 type);
    // False for an unsupported type; otherwise converts a copy on a background thread.
    bool exportRTF(const AttributedString& text, qint64 type, const QUrl& file);

    // Flips between .doc and .docx while the panel is open.
    void setSwitchWordOutput();
    QWidget* savePanelAccessoryViewForType(qint64 type);

    qint64 exportType() const { return m_exportType; }
    std::shared_ptr<RTFExportDelegate> delegate() const { return m_delegate; }
    ExportSavePanel* savePanel() const { return m_savePanel.get(); }

    // The proposed file name for a window: its title (cut before the first full stop when the
    // window shows a saved file), a full stop and the extension.
    static QString proposedNameForWindow(const QWidget* window, const QString& extension);

private:
    // On the background thread: the bytes (or package) written, or the error.
    static std::optional<platform::Error> exportToTypeAndSaveToFile(const AttributedString& text, qint64 type, const QString& path);
    void exportFinished();
    void exportFailedWithError(const platform::Error& error);

    std::shared_ptr<RTFExportDelegate> m_delegate;
    std::unique_ptr<ExportSavePanel> m_savePanel;
    qint64 m_exportType = 0;
};
