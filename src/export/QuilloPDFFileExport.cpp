/*
 * Exports the Markdown as a PDF. A save sheet asks for the file, the paper and the orientation.
 * The text is rendered to HTML with the preview theme, loaded into an off-screen web page through
 * ExportPageLoad, and printed to the file. After the load, savePDF runs when the page reports its
 * ready state as complete, when the readiness callback calls it, or when the single-shot timer
 * fires; m_saved keeps this to one write. While the sheet is open its selection lives in
 * m_chosenPageSize and m_chosenOrientation, which are copied into m_pdfInfo for pageLayout on
 * confirmation.
 */
#include "export/QuilloPDFFileExport.h"

#include "editor/additions/QMApplicationAdditions.h"
#include "export/ExportFileWriting.h"
#include "export/ExportPageLoad.h"
#include "export/ExportSavePanel.h"
#include "export/ExportWebPage.h"
#include "export/PDFDocumentInfo.h"
#include "export/QuilloEngineRenderer.h"
#include "export/QuilloExportThemeVariants.h"
#include "export/QuilloMarkdownExportData.h"
#include "platform/Localization.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLocale>

QuilloPDFFileExport::QuilloPDFFileExport(QObject* parent)
    : QuilloFileExport(parent), m_load(new ExportPageLoad(this)), m_chosenPageSize(defaultPageSize())
{
    // Each start gives the page one readinessTimeout wait; when it expires, savePDF prints the
    // page whatever state it is in.
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { savePDF(); });
}

QuilloPDFFileExport::~QuilloPDFFileExport() = default;

bool QuilloPDFFileExport::shouldPresentSecurityRestrictionsWindow() const
{
    return m_load->shouldPresentSecurityRestrictionsWindow();
}

QString QuilloPDFFileExport::renderedContent() const
{
    return m_load->html();
}

ExportWebPage* QuilloPDFFileExport::renderingWebPage() const
{
    return m_load->page();
}

QPageSize QuilloPDFFileExport::defaultPageSize()
{
    // Example: a US locale (ImperialUSSystem) gets Letter, while a metric or UK imperial locale
    // gets A4.
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

void QuilloPDFFileExport::exportDocument()
{
    // When this check fails, the export falls back to the inherited flow without the paper sheet.
    if (QMApplicationAdditions::isAppKitVersion10_9OrGreater())
        exportUsingPDFPanel();
    else
        QuilloFileExport::exportDocument();
}

std::shared_ptr<QuilloRenderer> QuilloPDFFileExport::setupRenderer()
{
    // Same setup as the print export: HTML with the preview theme, titled with the output title.
    auto renderer = std::make_shared<QuilloHTMLRenderer>();
    auto theme = std::make_shared<QuilloPreviewExportTheme>();
    theme->setExportTitle(outputTitle());
    renderer->setExportTheme(theme);
    return renderer;
}

QWidget* QuilloPDFFileExport::makePaperAccessoryView()
{
    auto* view = new QWidget;
    auto* form = new QFormLayout(view);
    auto* paper = new QComboBox(view);
    paper->setObjectName(QStringLiteral("paperSize"));
    // Each item's data carries its PageSizeId, so the selected row maps back to a QPageSize.
    const QList<QPageSize::PageSizeId> sizes = {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A3,
                                                QPageSize::A5, QPageSize::B5, QPageSize::Tabloid};
    for (QPageSize::PageSizeId id : sizes)
        paper->addItem(QPageSize::name(id), int(id));
    // findData returns -1 when the current size is not listed (say B4), and qMax then selects the
    // first row, A4. The connections are made below, so this initial selection does not write back
    // to m_chosenPageSize.
    paper->setCurrentIndex(qMax(0, paper->findData(int(m_chosenPageSize.id()))));
    auto* orientation = new QComboBox(view);
    orientation->setObjectName(QStringLiteral("orientation"));
    orientation->addItem(platform::localized("Portrait"), int(QPageLayout::Portrait));
    orientation->addItem(platform::localized("Landscape"), int(QPageLayout::Landscape));
    orientation->setCurrentIndex(m_chosenOrientation == QPageLayout::Landscape ? 1 : 0);
    form->addRow(platform::localized("Paper Size:"), paper);
    form->addRow(platform::localized("Orientation:"), orientation);
    // The combo boxes write straight into the members; the sheet's callback later copies them into
    // m_pdfInfo.
    connect(paper, &QComboBox::currentIndexChanged, this, [this, paper] {
        m_chosenPageSize = QPageSize(QPageSize::PageSizeId(paper->currentData().toInt()));
    });
    connect(orientation, &QComboBox::currentIndexChanged, this, [this, orientation] {
        m_chosenOrientation = QPageLayout::Orientation(orientation->currentData().toInt());
    });
    return view;
}

void QuilloPDFFileExport::exportUsingPDFPanel()
{
    auto* panel = new ExportSavePanel(this);
    panel->setTitle(platform::localized("Export…"));
    // An unsaved document has no folder, so the panel keeps its own starting directory.
    const QUrl folder = documentFolderURLOfWindow(outputWindow());
    if (!folder.isEmpty())
        panel->setDirectoryURL(folder);
    // Example: the title Notes suggests the name Notes.pdf.
    panel->setNameFieldStringValue(QStringLiteral("%1.pdf").arg(outputTitle()));
    panel->setAllowedFileTypes({QStringLiteral("pdf")});
    panel->setAccessoryView(makePaperAccessoryView());
    // The export may be deleted while the sheet is open; the guarded pointer lets the callback
    // return early.
    QPointer<QuilloPDFFileExport> self(this);
    panel->beginSheetModalForWindow(outputWindow(), [self, panel](bool ok) {
        if (!self)
            return;
        // deleteLater only frees the panel after this callback returns, so reading its URL below
        // still works.
        panel->deleteLater();
        if (!ok) {
            // Cancelling the sheet ends the export as failed, with neither a message nor an error.
            self->notifyExportDidFailWithMessage(std::nullopt, std::nullopt);
            return;
        }
        self->m_pdfInfo = PDFInfo{panel->URL(), self->m_chosenPageSize, self->m_chosenOrientation};
        self->prepareForRendering();
        self->renderContentAndSaveToURL(panel->URL());
    });
}

void QuilloPDFFileExport::renderContentAndSaveToURL(const QUrl& url)
{
    // Stored for savePDF, which runs only after the asynchronous render and page load.
    m_pdfTargetURL = url;
    loadContentInWebView();
}

void QuilloPDFFileExport::loadContentInWebView()
{
    prepareForRendering();
    // The callback releases any earlier page with deleteLater before the new page is loaded in its
    // place.
    renderTextThen(*renderer(), sanitizedOutputContent(), [this](const QString& html) {
        if (ExportWebPage* old = m_load->page())
            old->deleteLater();
        QPointer<QuilloPDFFileExport> self(this);
        // The new page is parented to this export; the load callback is guarded because the export
        // may be gone by then.
        m_load->load(new ExportWebPage(this), html, outputWindow(), [self] {
            if (self)
                self->webPageDidFinishLoad();
        });
    });
}

void QuilloPDFFileExport::webPageDidFinishLoad()
{
    // A later load finish after saving, or one with no page, does nothing.
    if (m_saved || !m_load->page())
        return;
    QPointer<QuilloPDFFileExport> self(this);
    // When readyAfterLoad returns false, this method stops here, and the callback handed to it
    // becomes the way to savePDF.
    if (!m_load->readyAfterLoad([self] {
            if (self)
                self->savePDF();
        }))
        return;
    // A page whose renderer ended never answers: the time runs from the question, and printing
    // such a page then fails.
    m_timeout.start(readinessTimeout);
    // The timer already runs, so a page whose script never answers is still printed after
    // readinessTimeout.
    m_load->page()->runApplicationScript(QStringLiteral("document.readyState"), [self](const QVariant& state) {
        if (!self)
            return;
        self->m_timeout.stop();
        // Example: the state interactive stops the timer and starts it again, so printing follows
        // one second later; complete prints at once.
        if (state.toString() == QStringLiteral("complete"))
            self->savePDF();
        else
            self->m_timeout.start(readinessTimeout);
    });
}

QPageLayout QuilloPDFFileExport::pageLayout() const
{
    // Before the sheet answers, or after a save has cleared m_pdfInfo, the layout uses the
    // locale's paper in portrait.
    const QPageSize size = m_pdfInfo ? m_pdfInfo->pageSize : defaultPageSize();
    const QPageLayout::Orientation orientation = m_pdfInfo ? m_pdfInfo->orientation : QPageLayout::Portrait;
    // 72 points is one inch per side, so A4 portrait (about 595 × 842 pt) leaves about 451 × 698
    // pt for the text.
    return QPageLayout(size, orientation, QMarginsF(72, 72, 72, 72), QPageLayout::Point);
}

void QuilloPDFFileExport::savePDF()
{
    // Written once: later load finishes and time-outs of this export do nothing.
    if (m_saved || !m_load->page())
        return;
    // Set before the asynchronous print starts, so a timer or readiness callback arriving during
    // it does nothing.
    m_saved = true;
    m_timeout.stop();
    QPointer<QuilloPDFFileExport> self(this);
    // Writes the loaded page with document info built from the Markdown and title, the layout
    // above and no page ranges. The target and the sheet's answer are cleared when the write ends,
    // whether it succeeded or failed.
    printPageToPDFFile(*m_load->page(), m_pdfTargetURL.toLocalFile(),
                       PDFDocumentInfo::forMarkdown(outputContent(), outputTitle()), pageLayout(), QPageRanges(), this,
                       [self](std::optional<platform::Error> error) {
                           self->m_pdfTargetURL.clear();
                           self->m_pdfInfo.reset();
                           if (error)
                               self->notifyExportDidFailWithMessage(platform::localized("Failed to save file."), error);
                           else
                               self->notifyExportDidFinish();
                       });
}
