/*
 * Takes a rich-text export from the save panel to the finished file. showSavePanelOnWindow records
 * the type bit and builds a panel. On confirm, the panel passes its copy of the text to exportRTF,
 * which converts and writes it on a global background queue and reports to the delegate on the
 * main thread. While the panel is open, the Word checkbox can flip m_exportType between .doc and
 * .docx. Once an export ends the panel is dropped, so a later panel completion does nothing.
 */
#include "export/RTFExporter.h"

#include "export/AttributedHTMLWriter.h"
#include "export/ExportAccessoryView.h"
#include "export/ExportFileWriting.h"
#include "export/ExportSavePanel.h"
#include "editor/rtf/LibreOfficeConversion.h"
#include "export/QuilloMarkdownExportData.h"
#include "export/RichTextData.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QWidget>

// Exporters must be owned by a shared_ptr, because showSavePanelOnWindow and exportRTF call
// shared_from_this and need an owner to share with.
std::shared_ptr<RTFExporter> RTFExporter::converterWithDelegate(std::shared_ptr<RTFExportDelegate> delegate)
{
    return std::make_shared<RTFExporter>(std::move(delegate));
}

RTFExporter::RTFExporter(std::shared_ptr<RTFExportDelegate> delegate) : m_delegate(std::move(delegate)) {}

RTFExporter::~RTFExporter()
{
    m_delegate.reset();
    m_savePanel.reset();
}

// Maps a single type bit to its extension; a value holding several bits, or none, matches no case
// and gives an empty string.
QString RTFExporter::extensionForType(qint64 type)
{
    switch (type) {
    case RTFExportType::HTML: return QStringLiteral("html");
    case RTFExportType::RTF: return QStringLiteral("rtf");
    case RTFExportType::OpenDocument: return QStringLiteral("odt");
    case RTFExportType::WordDOC: return QStringLiteral("doc");
    case RTFExportType::WordDOCX: return QStringLiteral("docx");
    case RTFExportType::RTFD: return QStringLiteral("rtfd");
    default: return {};
    }
}

RTFExportDocumentType RTFExporter::documentTypeForExportType(qint64 type)
{
    switch (type) {
    case RTFExportType::HTML: return RTFExportDocumentType::HTML;
    case RTFExportType::RTF: return RTFExportDocumentType::RTF;
    case RTFExportType::OpenDocument: return RTFExportDocumentType::OpenDocument;
    case RTFExportType::WordDOC: return RTFExportDocumentType::WordDOC;
    case RTFExportType::WordDOCX: return RTFExportDocumentType::WordDOCX;
    case RTFExportType::RTFD: return RTFExportDocumentType::RTFD;
    default: return RTFExportDocumentType::None;
    }
}

QString RTFExporter::proposedNameForWindow(const QWidget* window, const QString& extension)
{
    // Example: a saved window titled "Notes.md[*]" loses the placeholder and everything from the
    // first full stop, giving "Notes.rtf" for "rtf"; an unsaved "Draft 1.2[*]" keeps its full stop
    // and gives "Draft 1.2.rtf".
    QString name = window ? window->window()->windowTitle() : QString();
    name.remove(QStringLiteral("[*]"));
    if (!representedURLOfWindow(window).isEmpty()) {
        const qsizetype stop = name.indexOf(QLatin1Char('.'));
        if (stop >= 0)
            name.truncate(stop);
    }
    return QStringLiteral("%1.%2").arg(name, extension);
}

QWidget* RTFExporter::savePanelAccessoryViewForType(qint64 type)
{
    QString title;
    if (type == RTFExportType::WordDOC)
        title = platform::localized("Use Word 2007 format (.docx)");
    else if (type == RTFExportType::WordDOCX)
        title = platform::localized("Use Word 98 compatibility format (.doc)");
    else
        return nullptr;
    QWidget* view = makeCheckboxAccessoryView(title, false);
    // The box starts unchecked and offers the other Word format. Every click flips the type once,
    // whichever way it sets the box, so the box's state and the type stay paired.
    connect(checkboxOfAccessoryView(view), &QCheckBox::clicked, this, [this] { setSwitchWordOutput(); });
    return view;
}

void RTFExporter::setSwitchWordOutput()
{
    // Types other than the two Word ones are left as they are. The panel then allows only the new
    // extension, e.g. "docx" after flipping from .doc.
    if (m_exportType == RTFExportType::WordDOCX)
        m_exportType = RTFExportType::WordDOC;
    else if (m_exportType == RTFExportType::WordDOC)
        m_exportType = RTFExportType::WordDOCX;
    if (m_savePanel)
        m_savePanel->setAllowedFileTypes({extensionForType(m_exportType)});
}

bool RTFExporter::showSavePanelOnWindow(QWidget* window, const AttributedString& text, qint64 type)
{
    if (!isTypeSupported(type))
        return false;
    m_exportType = type;
    const QString extension = extensionForType(type);
    m_savePanel = std::make_unique<ExportSavePanel>();
    m_savePanel->setTitle(platform::localized("Export…"));
    const QUrl folder = documentFolderURLOfWindow(window);
    if (!folder.isEmpty())
        m_savePanel->setDirectoryURL(folder);
    m_savePanel->setNameFieldStringValue(proposedNameForWindow(window, extension));
    m_savePanel->setShowsHiddenFiles(false);
    m_savePanel->setAllowedFileTypes({extension});
    m_savePanel->setAccessoryView(savePanelAccessoryViewForType(type));
    // The panel's completion keeps the exporter alive, and the text as it was.
    std::shared_ptr<RTFExporter> self = shared_from_this();
    m_savePanel->beginSheetModalForWindow(window, [self, text](bool ok) {
        // Cancel does nothing, and so does a confirm that arrives after an ended export has
        // dropped the panel.
        if (!ok || !self->m_savePanel)
            return;
        const QUrl url = self->m_savePanel->URL();
        // m_exportType is read here, after any checkbox flips, so the file gets the format the
        // panel last showed.
        if (isTypeSupported(self->m_exportType)) {
            self->exportRTF(text, self->m_exportType, url);
        } else if (self->m_delegate) {
            self->m_delegate->RTFExporterFailedExportWithError(*self, platform::Error(QStringLiteral("RTFExporter"), -1));
        }
    });
    return true;
}

bool RTFExporter::exportRTF(const AttributedString& text, qint64 type, const QUrl& file)
{
    if (!isTypeSupported(type))
        return false;
    // A copy: the caller may hand over the document's live text and go on editing it.
    std::shared_ptr<RTFExporter> self = shared_from_this();
    // toLocalFile gives an empty path for a URL that is not a local file.
    platform::Dispatch::globalAsync([self, copy = AttributedString(text), type, path = file.toLocalFile()] {
        const std::optional<platform::Error> error = exportToTypeAndSaveToFile(copy, type, path);
        // Without a delegate the file is still written, but no one is told.
        if (!self->m_delegate)
            return;
        // Told later, never waited for: the application waits for this thread when it ends.
        platform::Dispatch::mainAsync([self, error] {
            if (error)
                self->exportFailedWithError(*error);
            else
                self->exportFinished();
        });
    });
    return true;
}

std::optional<platform::Error> RTFExporter::exportToTypeAndSaveToFile(const AttributedString& text, qint64 type, const QString& path)
{
    // LibreOffice reads the RTF with its pictures embedded, so they travel into its formats too.
    auto converted = [&](const QString& target, platform::Error* error) {
        // Each conversion starts from the RTF bytes and names its target as "extension:filter". A
        // failed conversion leaves the result empty and fills error.
        return LibreOfficeConversion::convert(RichTextData::rtf(text), QStringLiteral("rtf"), QStringLiteral("Rich Text Format"),
                                              target, error);
    };
    std::optional<QByteArray> data;
    platform::Error error;
    switch (documentTypeForExportType(type)) {
    case RTFExportDocumentType::HTML:
        // The file's base name goes with the text, e.g. "Report" for "Report.html", or "a.b" for
        // "a.b.html".
        data = HTMLFromAttributedString(text, QFileInfo(path).completeBaseName());
        break;
    case RTFExportDocumentType::RTF:
        data = RichTextData::rtf(text);
        break;
    case RTFExportDocumentType::RTFD:
        // RTFD is a folder, so it is written by its own routine instead of as one file.
        return RichTextData::writeRTFDPackage(text, path);
    case RTFExportDocumentType::OpenDocument:
        data = converted(QStringLiteral("odt:writer8"), &error);
        break;
    case RTFExportDocumentType::WordDOC:
        data = converted(QStringLiteral("doc:MS Word 97"), &error);
        break;
    case RTFExportDocumentType::WordDOCX:
        data = converted(QStringLiteral("docx:MS Word 2007 XML"), &error);
        break;
    case RTFExportDocumentType::None:
        return platform::Error(QStringLiteral("RTFExporter"), -1);
    }
    // Only the conversions can leave data empty; HTML and RTF always yield bytes.
    if (!data)
        return error;
    return writeFileAtomically(path, *data);
}

void RTFExporter::exportFinished()
{
    m_savePanel.reset();
    if (m_delegate)
        m_delegate->RTFExporterFinishedExport(*this);
}

void RTFExporter::exportFailedWithError(const platform::Error& error)
{
    m_savePanel.reset();
    if (m_delegate)
        m_delegate->RTFExporterFailedExportWithError(*this, error);
}
