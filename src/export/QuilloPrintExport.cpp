/*
 * Prints the Markdown through a print dialog. exportDocument renders HTML with the preview theme
 * and loads it into a hidden QWebEngineView sized like the document window. Once ExportPageLoad
 * reports the page ready, printView shows the print panel. A confirmed panel either writes a PDF
 * through printPageToPDFFile, when the printer's output is a named PDF file, or hands the view to
 * the web engine's print. m_printing lets printView run once per export, and a process-wide static
 * can replace the panel for tests.
 */
#include "export/QuilloPrintExport.h"

#include "export/ExportFileWriting.h"
#include "export/ExportPageLoad.h"
#include "export/PDFDocumentInfo.h"
#include "export/ExportWebPage.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/Localization.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {

QuilloPrintExport::PrintPanel& testPrintPanel()
{
    // One panel is shared by every instance; it starts empty, so runPrintPanel shows the real
    // dialog.
    static QuilloPrintExport::PrintPanel panel;
    return panel;
}

} // namespace

QuilloPrintExport::QuilloPrintExport(QObject* parent)
    : QuilloExport(ExportNotification::PrintExportDidFinish, ExportNotification::PrintExportDidFail, parent)
    , m_load(new ExportPageLoad(this))
{
}

QuilloPrintExport::~QuilloPrintExport()
{
    // The view is made without a parent, so it is deleted here; the QPointer is null if it was
    // already destroyed.
    if (m_webView)
        delete m_webView;
}

void QuilloPrintExport::setPrintPanelForTesting(PrintPanel panel)
{
    testPrintPanel() = std::move(panel);
}

std::shared_ptr<QuilloRenderer> QuilloPrintExport::setupRenderer()
{
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    auto theme = std::make_shared<QuilloPreviewExportTheme>();
    theme->setExportTitle(outputTitle());
    renderer->setExportTheme(theme);
    return renderer;
}

void QuilloPrintExport::exportDocument()
{
    prepareForRendering();
    renderContent();
}

void QuilloPrintExport::prepareForRendering()
{
    // Each run builds a fresh renderer, so the theme carries the current title.
    replaceRenderer(setupRenderer());
}

void QuilloPrintExport::renderContent()
{
    renderTextThen(*renderer(), outputContent(), [this](const QString& html) {
        // A view from an earlier render is released with deleteLater before the new view replaces
        // it in m_webView.
        if (m_webView)
            m_webView->deleteLater();
        // Laid out as wide as the document window; never shown.
        auto* view = new QWebEngineView;
        view->setAttribute(Qt::WA_DontShowOnScreen);
        const QWidget* window = outputWindow() ? outputWindow()->window() : nullptr;
        // Example: with no document window, the view is laid out at 800 × 600.
        view->resize(window ? window->size() : QSize(800, 600));
        // The page is a child of the view, so deleting the view frees the page as well.
        auto* page = new ExportWebPage(view);
        view->setPage(page);
        m_webView = view;
        QPointer<QuilloPrintExport> self(this);
        m_load->load(page, html, outputWindow(), [self] {
            if (self)
                self->webViewDidFinishLoad();
        });
    });
}

void QuilloPrintExport::webViewDidFinishLoad()
{
    // Once printing has begun, later load finishes are ignored.
    if (m_printing || !m_load->page())
        return;
    QPointer<QuilloPrintExport> self(this);
    // A true result prints at once; otherwise printing waits for the callback handed to
    // readyAfterLoad.
    if (m_load->readyAfterLoad([self] {
            if (self)
                self->printView();
        }))
        printView();
}

bool QuilloPrintExport::shouldPresentSecurityRestrictionsWindow() const
{
    return m_load->shouldPresentSecurityRestrictionsWindow();
}

QString QuilloPrintExport::renderedContent() const
{
    return m_load->html();
}

bool QuilloPrintExport::runPrintPanel(QPrinter& printer, QWidget* window)
{
    // A test panel replaces the dialog entirely, and its answer is returned as the dialog's would
    // be.
    if (testPrintPanel())
        return testPrintPanel()(printer, window);
    QPrintDialog dialog(&printer, window ? window->window() : nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec() == QDialog::Accepted;
}

void QuilloPrintExport::printView()
{
    // Guarded so that a second readiness signal cannot open a second panel.
    if (m_printing || !m_webView)
        return;
    m_printing = true;
    // Kept in a member because the web view prints asynchronously and uses the printer until
    // printFinished.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setDocName(outputTitle());
    m_printer->setFullPage(false);
    m_printer->setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    if (!runPrintPanel(*m_printer, outputWindow())) {
        // m_printing stays true, so this export never shows the panel again.
        notifyExportDidFinish();
        return;
    }
    // A PDF format with a file name means the dialog was set to print to a file.
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty()) {
        printToFile();
        return;
    }
    // The web engine prints to a printer as pictures of its pages; only files keep the text. It
    // stops the application when the page's renderer has ended.
    if (!m_load->page() || !m_load->page()->hasRenderer()) {
        notifyExportDidFailWithMessage(platform::localized("The document could not be printed."), std::nullopt);
        return;
    }
    QPointer<QuilloPrintExport> self(this);
    // Single-shot: the result of this one print ends the export, and the connection is then
    // removed.
    connect(m_webView, &QWebEngineView::printFinished, this, [self](bool printed) {
        if (!self)
            return;
        if (printed)
            self->notifyExportDidFinish();
        else
            self->notifyExportDidFailWithMessage(platform::localized("The document could not be printed."), std::nullopt);
    }, Qt::SingleShotConnection);
    m_webView->print(m_printer.get());
}

// "Print to File" takes the vector path of the PDF export: text stays text, laid out on the
// chosen paper within the chosen margins.
void QuilloPrintExport::printToFile()
{
    QPointer<QuilloPrintExport> self(this);
    // Takes the layout and page ranges from the printer as the dialog left them, so the file
    // honours the chosen paper, margins and pages.
    printPageToPDFFile(*m_load->page(), m_printer->outputFileName(),
                       PDFDocumentInfo::forMarkdown(outputContent(), outputTitle()), m_printer->pageLayout(),
                       m_printer->pageRanges(), this, [self](std::optional<platform::Error> error) {
                           if (error)
                               self->notifyExportDidFailWithMessage(
                                   platform::localized("The document could not be printed."), error);
                           else
                               self->notifyExportDidFinish();
                       });
}

