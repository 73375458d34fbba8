#include "export/QuilloPrintExport.h"

#include "export/ExportFileWriting.h"
#include "export/ExportResourceAccess.h"
#include "export/PDFDocumentInfo.h"
#include "export/ExportWebPage.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {

QuilloPrintExport::PrintPanel& testPrintPanel()
{
    static QuilloPrintExport::PrintPanel panel;
    return panel;
}

} // namespace

QuilloPrintExport::QuilloPrintExport(QObject* parent) : QuilloExport(parent) {}

QuilloPrintExport::~QuilloPrintExport()
{
    if (m_renderer)
        m_renderer->stopRenderer();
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
    theme->setExportTitle(m_outputTitle);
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
    if (m_renderer)
        m_renderer->stopRenderer();
    m_renderer = setupRenderer();
}

void QuilloPrintExport::renderContent()
{
    QPointer<QuilloPrintExport> self(this);
    m_renderer->renderString(m_outputContent, [self](std::optional<RenderOutput> output) {
        if (!self)
            return;
        std::optional<QString> html = renderedText(output);
        if (!html) {
            self->notifyExportDidFailWithMessage(platform::localized("Failed to render HTML content."), std::nullopt);
            return;
        }
        self->m_renderedContent = *html;
        if (self->m_webView)
            self->m_webView->deleteLater();
        // Laid out as wide as the document window; never shown.
        auto* view = new QWebEngineView;
        view->setAttribute(Qt::WA_DontShowOnScreen);
        const QWidget* window = self->m_outputWindow ? self->m_outputWindow->window() : nullptr;
        view->resize(window ? window->size() : QSize(800, 600));
        auto* page = new ExportWebPage(view);
        view->setPage(page);
        self->m_webView = view;
        self->m_page = page;
        self->m_securityRestrictedURLs.clear();
        self->m_collecting = true;
        page->setCollectsRefusedResources(true);
        connect(page, &QWebEnginePage::loadFinished, self, [self] {
            if (self)
                self->webViewDidFinishLoad();
        });
        self->loadRenderedContent();
    });
}

void QuilloPrintExport::loadRenderedContent()
{
    if (m_page)
        m_page->loadHTML(m_renderedContent, documentFolderURLOfWindow(m_outputWindow));
}

void QuilloPrintExport::webViewDidFinishLoad()
{
    if (m_printing || !m_page)
        return;
    if (m_collecting)
        m_securityRestrictedURLs.append(m_page->takeRefusedResources());
    if (shouldPresentSecurityRestrictionsWindow()) {
        const QList<QUrl> urls = std::exchange(m_securityRestrictedURLs, {});
        m_collecting = false;
        m_page->setCollectsRefusedResources(false);
        QPointer<QuilloPrintExport> self(this);
        ExportResourceAccess::shared()->presentAccessWindow(m_outputWindow, urls, [self](bool continueLoading) {
            if (!self)
                return;
            if (continueLoading)
                self->loadRenderedContent();
            else
                self->printView();
        });
        return;
    }
    printView();
}

bool QuilloPrintExport::runPrintPanel(QPrinter& printer, QWidget* window)
{
    if (testPrintPanel())
        return testPrintPanel()(printer, window);
    QPrintDialog dialog(&printer, window ? window->window() : nullptr);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec() == QDialog::Accepted;
}

void QuilloPrintExport::printView()
{
    if (m_printing || !m_webView)
        return;
    m_printing = true;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setDocName(m_outputTitle);
    m_printer->setFullPage(false);
    m_printer->setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    if (!runPrintPanel(*m_printer, m_outputWindow)) {
        notifyExportDidFinish();
        return;
    }
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty()) {
        printToFile();
        return;
    }
    // The web engine prints to a printer as pictures of its pages; only files keep the text.
    QPointer<QuilloPrintExport> self(this);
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
    const QString path = m_printer->outputFileName();
    const PDFDocumentInfo::Info info = PDFDocumentInfo::forMarkdown(m_outputContent, m_outputTitle);
    QPointer<QuilloPrintExport> self(this);
    m_page->printToPdf(
        [self, path, info](const QByteArray& pdf) {
            if (!self)
                return;
            std::optional<platform::Error> error;
            if (pdf.isEmpty())
                error = fileWriteError(path, platform::localized("The page could not be printed to PDF."));
            else
                error = writeFileAtomically(path, PDFDocumentInfo::withInfo(pdf, info));
            if (error)
                self->notifyExportDidFailWithMessage(platform::localized("The document could not be printed."), error);
            else
                self->notifyExportDidFinish();
        },
        m_printer->pageLayout(), m_printer->pageRanges());
}

void QuilloPrintExport::notifyExportDidFinish()
{
    platform::NotificationCenter::defaultCenter().post(ExportNotification::PrintExportDidFinish, notificationObject());
}

void QuilloPrintExport::notifyExportDidFailWithMessage(const std::optional<QString>& message,
                                                       const std::optional<platform::Error>& error)
{
    platform::NotificationCenter::defaultCenter().post(ExportNotification::PrintExportDidFail, notificationObject(),
                                                       failureUserInfo(message, error));
}
