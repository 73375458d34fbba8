#include "export/QuilloFileExport.h"

#include "editor/settings/QuilloUserDefaults.h"
#include "export/ExportAccessoryView.h"
#include "export/ExportFileWriting.h"
#include "export/ExportSavePanel.h"
#include "export/LaTeXDocument.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/Localization.h"

#include <QCheckBox>

// Drives file exports from the save panel to the written file: exportDocument only opens the
// panel, and confirming it makes the renderer if needed, renders the Markdown and writes the
// result atomically, posting the file-export finish or failure notification through the base. The
// HTML variant decides on the theme from a checkbox in the panel, and the LaTeX variant wraps its
// output in a full document.
QuilloFileExport::QuilloFileExport(QObject* parent)
    : QuilloExport(ExportNotification::FileExportDidFinish, ExportNotification::FileExportDidFail, parent)
{
}

void QuilloFileExport::exportDocument()
{
    presentSavePanel();
}

void QuilloFileExport::prepareForRendering()
{
    // The renderer is made once and then reused; since this runs only after the panel is
    // confirmed, the HTML export builds it with the checkbox choice already made.
    if (!renderer())
        setRenderer(setupRenderer());
}

std::shared_ptr<QuilloRenderer> QuilloFileExport::setupRenderer()
{
    return nullptr;
}

void QuilloFileExport::presentSavePanel()
{
    runSavePanel([this](const QUrl& url) {
        prepareForRendering();
        renderContentAndSaveToURL(url);
    });
}

void QuilloFileExport::runSavePanel(const std::function<void(const QUrl&)>& confirmed)
{
    // A panel left from an earlier run is scheduled for deletion before the new one replaces it.
    if (m_savePanel)
        m_savePanel->deleteLater();
    auto* panel = new ExportSavePanel(this);
    m_savePanel = panel;
    panel->setTitle(platform::localized("Export…"));
    const QUrl folder = documentFolderURLOfWindow(outputWindow());
    if (!folder.isEmpty())
        panel->setDirectoryURL(folder);
    // The suggested name is the title plus the format's extension, e.g. the title Notes and html
    // give Notes.html.
    panel->setNameFieldStringValue(QStringLiteral("%1.%2").arg(outputTitle(), fileExtension()));
    panel->setShowsHiddenFiles(false);
    panel->setAllowedFileTypes({fileExtension()});
    panel->setAccessoryView(accessoryPanelView());
    panel->beginSheetModalForWindow(outputWindow(), [this, panel, confirmed](bool ok) {
        // Cancelling posts a failure with neither message nor error.
        if (!ok) {
            notifyExportDidFailWithMessage(std::nullopt, std::nullopt);
            return;
        }
        confirmed(panel->URL());
    });
}

void QuilloFileExport::renderContentAndSaveToURL(const QUrl& url)
{
    // With no renderer, as with the base that makes none, rendering fails before anything is
    // written.
    if (!renderer()) {
        notifyRenderingDidFail();
        return;
    }
    renderTextThen(*renderer(), sanitizedOutputContent(), [this, url](const QString& text) {
        // The text is written as UTF-8 to the local path; a write error is posted with a message
        // and its underlying error.
        if (std::optional<platform::Error> error = writeFileAtomically(url.toLocalFile(), fileContents(text).toUtf8()))
            notifyExportDidFailWithMessage(platform::localized("Failed to save file."), error);
        else
            notifyExportDidFinish();
    });
}

// HTML

std::shared_ptr<QuilloRenderer> QuilloHTMLFileExport::setupRenderer()
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    if (m_useThemeOnExport) {
        auto theme = std::make_shared<QuilloFileExportTheme>();
        theme->setExportTitle(outputTitle());
        renderer->setExportTheme(theme);
    }
    return renderer;
}

QWidget* QuilloHTMLFileExport::accessoryPanelView()
{
    // The checkbox starts from the saved preference, and each click flips the flag and saves it
    // for the next export.
    m_useThemeOnExport = QuilloUserDefaults::standardUserDefaults().useThemeOnExport();
    QWidget* view = makeCheckboxAccessoryView(platform::localized("Include Quillo theme"), m_useThemeOnExport);
    connect(checkboxOfAccessoryView(view), &QCheckBox::clicked, this, [this] { setSwitchUseTheme(); });
    return view;
}

void QuilloHTMLFileExport::setSwitchUseTheme()
{
    m_useThemeOnExport = !m_useThemeOnExport;
    QuilloUserDefaults::standardUserDefaults().setUseThemeOnExport(m_useThemeOnExport);
}

// LaTeX

std::shared_ptr<QuilloRenderer> QuilloLaTeXFileExport::setupRenderer()
{
    return std::make_shared<QuilloLaTeXRenderer>();
}

QString QuilloLaTeXFileExport::fileContents(const QString& rendered) const
{
    // Passes the original Markdown along with the rendered LaTeX.
    return LaTeXDocument::standalone(rendered, outputContent());
}
