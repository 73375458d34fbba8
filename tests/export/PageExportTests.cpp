// The exports that lay the page out in a web engine: PDF files and printouts.

#include "ExportTestSupport.h"

#include "export/ExportResourceAccess.h"
#include "export/ExportSavePanel.h"
#include "export/QuilloMarkdownExportController.h"
#include "export/QuilloPDFFileExport.h"
#include "export/QuilloPrintExport.h"
#include "support/ChildTest.h"
#include "support/ExportedFileReading.h"
#include "support/WebPageSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPrinter>
#include <QRegularExpression>
#include <QWebEngineView>

namespace {

// The controller ends each export with one of these two notices.
const QStringList controllerNotices = {ExportNotification::MarkdownExportDidFinish, ExportNotification::MarkdownExportDidFail};

// Packs the window, title and text that the controller exports. In the first test the title Essay
// leads to the proposed name Essay.pdf.
QuilloMarkdownExportData dataFor(QWidget* window, const QString& title, const QString& content)
{
    QuilloMarkdownExportData data;
    data.setWindow(window);
    data.setTitle(title);
    data.setContent(content);
    return data;
}

// Page sizes of a PDF, in points, from its MediaBox entries.
QList<QSizeF> pdfPageSizes(const QByteArray& pdf)
{
    QList<QSizeF> sizes;
    qsizetype at = 0;
    // Each /MediaBox entry holds four numbers in brackets, x1 y1 x2 y2. The width is x2 - x1 and
    // the height y2 - y1, so [0 0 595.28 841.89] gives 595.28 by 841.89.
    while ((at = pdf.indexOf("/MediaBox", at)) >= 0) {
        const qsizetype open = pdf.indexOf('[', at);
        const qsizetype close = pdf.indexOf(']', open);
        // simplified folds runs of spaces and line breaks into single spaces, so the split yields
        // just the numbers.
        const QList<QByteArray> numbers = pdf.mid(open + 1, close - open - 1).simplified().split(' ');
        // An entry that does not have exactly four numbers is skipped and not counted as a page.
        if (numbers.size() == 4)
            sizes << QSizeF(numbers[2].toDouble() - numbers[0].toDouble(), numbers[3].toDouble() - numbers[1].toDouble());
        // Searching on from the closing bracket moves past this entry, so each MediaBox is read
        // once.
        at = close;
    }
    return sizes;
}

} // namespace

TEST(PDFExport, WritesAPDFOfTheChosenPaperAndOrientation)
{
    exporttest::DocumentWindow document;
    const QString target = document.path(QStringLiteral("essay.pdf"));
    QString proposed;
    // The chooser answers the save panel in place of the user. It records the proposed name, picks
    // A5 and landscape in the panel's accessory combo boxes by their item data, and confirms
    // target.
    ExportSavePanel::setChooserForTesting([&](ExportSavePanel& panel) {
        proposed = panel.nameFieldStringValue();
        auto* paper = panel.accessoryView()->findChild<QComboBox*>(QStringLiteral("paperSize"));
        auto* orientation = panel.accessoryView()->findChild<QComboBox*>(QStringLiteral("orientation"));
        paper->setCurrentIndex(paper->findData(int(QPageSize::A5)));
        orientation->setCurrentIndex(orientation->findData(int(QPageLayout::Landscape)));
        return std::optional<QString>(target);
    });
    exporttest::NotificationRecorder recorder(controllerNotices);
    QString text = QStringLiteral("# A PDF\n\n");
    // Forty paragraphs, so the text runs onto more than one A5 page.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Paragraph %1 of the printed essay, long enough to fill lines.\n\n").arg(i);
    QuilloMarkdownExportController::sharedExportController().exportPDFFileWithData(dataFor(document.window.get(), QStringLiteral("Essay"), text));
    // Waits for either notice. The next assertion tells which one came, with the error text if the
    // export failed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 120000));
    // Cleared straight after, so the chooser does not answer panels in later tests.
    ExportSavePanel::setChooserForTesting({});
    ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish)
        << qPrintable(recorder.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString());
    EXPECT_EQ(proposed, QStringLiteral("Essay.pdf"));
    const QByteArray pdf = exporttest::readFile(target);
    ASSERT_TRUE(pdf.startsWith("%PDF")) << pdf.left(20).constData();
    const QList<QSizeF> pages = pdfPageSizes(pdf);
    ASSERT_GE(pages.size(), 2) << "a long text takes several pages";
    const QSizeF a5 = QPageSize(QPageSize::A5).size(QPageSize::Point);
    // Landscape swaps the sides. The first page's width should be A5's height, about 595 points,
    // and its height A5's width, about 420.
    EXPECT_NEAR(pages[0].width(), a5.height(), 1.0) << "landscape";
    EXPECT_NEAR(pages[0].height(), a5.width(), 1.0);
}

TEST(PDFExport, PageLayoutHasOneInchMarginsAndTheLocalePaperByDefault)
{
    QuilloPDFFileExport pdf;
    const QPageLayout layout = pdf.pageLayout();
    // 72 points make one inch on each side.
    EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));
    // The default paper follows the locale, so the test compares against defaultPageSize rather
    // than a fixed size.
    EXPECT_EQ(layout.pageSize().id(), QuilloPDFFileExport::defaultPageSize().id());
    EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
}

TEST(PDFExport, CancelledPanelAndUnwritableFolderFail)
{
    exporttest::DocumentWindow document;
    // The first pass cancels the panel. The second picks a file in a folder that does not exist.
    for (bool cancel : {true, false}) {
        ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) {
            return cancel ? std::nullopt : std::optional<QString>(document.path(QStringLiteral("missing/folder/x.pdf")));
        });
        exporttest::NotificationRecorder recorder(controllerNotices);
        QuilloMarkdownExportController::sharedExportController().exportPDFFileWithData(
            dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
        // Both passes end in DidFail, the cancel included.
        ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFail, 1, 120000));
        const QVariantMap info = recorder.posted()[0].userInfo;
        // Every outcome names the window the export came from; a cancel says nothing more.
        EXPECT_EQ(info.value(ExportNotification::WindowKey).value<QWidget*>(), document.window.get());
        if (cancel) {
            // Only the window entry: a cancel carries no description and no underlying error.
            EXPECT_EQ(info.size(), 1);
        } else {
            EXPECT_EQ(info.value(platform::LocalizedDescriptionKey).toString(), QStringLiteral("Failed to save file."));
            EXPECT_TRUE(info.contains(platform::UnderlyingErrorKey));
        }
        // Exactly one notice per export, so an outcome is never reported twice.
        EXPECT_EQ(recorder.posted().size(), 1u);
    }
    ExportSavePanel::setChooserForTesting({});
}

namespace {

// Resource access that refuses exactly one path and answers the access request at once with a set
// answer, counting how often it was asked.
class AnsweringAccess : public ExportResourceAccess {
public:
    QString unreadable;
    bool answer = false;
    int asked = 0;
    // Every path except unreadable passes, so only that picture leads to a request.
    bool canReadFile(const QString& path) const override { return path != unreadable; }
    void presentAccessWindow(QWidget*, const QList<QUrl>& urls, std::function<void(bool)> handler) override
    {
        ++asked;
        // The handler is called before presentAccessWindow returns, as if the user answered at
        // once.
        handler(answer);
    }
};

} // namespace

TEST(PDFExport, RefusedPictureIsOfferedBeforeSaving)
{
    // Whether access is refused or granted, the export still finishes and writes a PDF.
    for (bool answer : {false, true}) {
        exporttest::DocumentWindow document;
        ASSERT_TRUE(exporttest::writePicture(document.path(QStringLiteral("figure.png")), 40, 30));
        // Installed as the shared access for this pass, then set back to null at its end so later
        // tests see no refusals.
        auto access = std::make_shared<AnsweringAccess>();
        access->unreadable = document.path(QStringLiteral("figure.png"));
        access->answer = answer;
        ExportResourceAccess::setShared(access);
        const QString target = document.path(QStringLiteral("out.pdf"));
        ExportSavePanel::setChooserForTesting([&](ExportSavePanel&) { return std::optional<QString>(target); });
        exporttest::NotificationRecorder recorder(controllerNotices);
        QuilloMarkdownExportController::sharedExportController().exportPDFFileWithData(
            dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("![figure](figure.png)\n")));
        ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish, 1, 120000));
        // Asked exactly once, for the one refused picture.
        EXPECT_EQ(access->asked, 1);
        EXPECT_TRUE(exporttest::readFile(target).startsWith("%PDF"));
        ExportSavePanel::setChooserForTesting({});
        ExportResourceAccess::setShared(nullptr);
    }
}

TEST(PrintExport, PrintsThePageToThePrinterChosenInThePanel)
{
    exporttest::DocumentWindow document;
    const QString target = document.path(QStringLiteral("printed.pdf"));
    QMarginsF margins;
    // The stub sees the printer as the export prepared it, so margins holds what the export set
    // before the panel. It then sends the output to a PDF file.
    QuilloPrintExport::setPrintPanelForTesting([&](QPrinter& printer, QWidget*) {
        margins = printer.pageLayout().margins(QPageLayout::Point);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return true;
    });
    exporttest::NotificationRecorder recorder(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().printHTMLWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("# Printed\n\nWords on paper.\n")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 120000));
    QuilloPrintExport::setPrintPanelForTesting({});
    EXPECT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
    // Before the panel appears, the export has set one-inch margins of 72 points.
    EXPECT_EQ(margins, QMarginsF(72, 72, 72, 72));
    const QByteArray pdf = exporttest::readFile(target);
    EXPECT_TRUE(pdf.startsWith("%PDF")) << pdf.size();
}

TEST(PrintExport, CancellingThePrintPanelStillFinishes)
{
    exporttest::DocumentWindow document;
    int panels = 0;
    QuilloPrintExport::setPrintPanelForTesting([&](QPrinter&, QWidget*) {
        ++panels;
        // Returning false is a cancelled panel.
        return false;
    });
    exporttest::NotificationRecorder recorder(controllerNotices);
    QuilloMarkdownExportController::sharedExportController().printHTMLWithData(
        dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
    // A cancelled print still ends with DidFinish rather than DidFail, and with one notice only.
    ASSERT_TRUE(recorder.waitFor(ExportNotification::MarkdownExportDidFinish, 1, 120000));
    QuilloPrintExport::setPrintPanelForTesting({});
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(recorder.posted().size(), 1u);
}

TEST(PrintExport, PrintingToAFileKeepsTheTextAsTextWithinThePaperAndMargins)
{
    exporttest::DocumentWindow document;
    const QString target = document.path(QStringLiteral("printed.pdf"));
    // 40 x's, a marker of 30 characters and 120 y's make one unbroken word of 190 characters. That
    // is too wide for the page, so it has to wrap.
    const QString longLine = QStringLiteral("x").repeated(40) + QStringLiteral("_end_of_a_very_long_code_line_") + QStringLiteral("y").repeated(120);
    QuilloPrintExport::setPrintPanelForTesting([&](QPrinter& printer, QWidget*) {
        // What the user chose in the panel: a file, A5 paper, half-inch margins.
        printer.setOutputFileName(target);
        printer.setPageSize(QPageSize(QPageSize::A5));
        printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        return true;
    });
    exporttest::NotificationRecorder recorder(controllerNotices);
    // The text opens with Title and Author lines, which the last checks find in the PDF's
    // metadata. The indented last line makes a code block holding longLine.
    QuilloMarkdownExportController::sharedExportController().printHTMLWithData(dataFor(
        document.window.get(), QStringLiteral("Essay"),
        QStringLiteral("Title: Field Notes\nAuthor: Ada Lovelace\n\n# Printed\n\nWords on paper.\n\n| Ship | Tonnage |\n"
                       "|------|---------|\n| Mercury | 120 |\n\n    %1\n")
            .arg(longLine)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 30000));
    QuilloPrintExport::setPrintPanelForTesting({});
    ASSERT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFinish);
    const QByteArray pdf = exporttest::readFile(target);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QSizeF a5 = QPageSize(QPageSize::A5).size(QPageSize::Point);
    // Every page keeps the A5 portrait size chosen in the panel, to within 1.5 points.
    for (const QSizeF& size : pdfPageSizes(pdf)) {
        EXPECT_NEAR(size.width(), a5.width(), 1.5);
        EXPECT_NEAR(size.height(), a5.height(), 1.5);
    }
    // The document has no pictures, so any image object would mean the pages were drawn as
    // pictures rather than text.
    EXPECT_FALSE(pdf.contains("/Subtype /Image")) << "text, not pictures of pages";
    const std::optional<QString> text = exportedfiles::pdfText(target);
    // Without pdftotext the test stops here as skipped. The checks above it still count.
    if (!text)
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils): the PDF was checked by its bytes";
    for (const char* expected : {"Printed", "Words on paper.", "Mercury", "120"})
        EXPECT_TRUE(text->contains(QLatin1String(expected))) << expected << "\n" << qPrintable(*text);
    // The long line wraps at the margin, and none of it is lost.
    EXPECT_TRUE(QString(*text).remove(QLatin1Char('\n')).contains(longLine)) << qPrintable(*text);
    // Every word ends within the right margin.
    const QString boxes = QString::fromUtf8(exportedfiles::run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), target, QStringLiteral("-")})
                                                .value_or(QByteArray()));
    // Captures the xMax of each word box in pdftotext's -bbox output.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""));
    int words = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
        ++words;
        // The right margin lies at A5's width minus 36, about 419.5 - 36 = 383.5 points, with one
        // point of slack.
        EXPECT_LE(m.captured(1).toDouble(), a5.width() - 36 + 1) << qPrintable(m.captured());
    }
    // More than five words matched, so the margin check ran over real boxes and did not pass on
    // empty output.
    EXPECT_GT(words, 5);
    const QString info = QString::fromUtf8(exportedfiles::run(QStringLiteral("pdfinfo"), {target}).value_or(QByteArray()));
    // pdfinfo shows the Title and Author from the document's header lines, so the print carries
    // them as PDF metadata.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Field Notes\\n")))) << qPrintable(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Ada Lovelace\\n"))));
}

TEST(PrintExport, APrintThatFailsAfterThePanelWasConfirmedIsReportedAsAFailure)
{
    exporttest::DocumentWindow document;
    // Two ways a confirmed print can fail: a PDF file in a folder that does not exist, and a
    // native printer that does not exist.
    const std::function<void(QPrinter&)> choices[] = {
        [&](QPrinter& printer) { printer.setOutputFileName(document.path(QStringLiteral("no/such/folder/x.pdf"))); },
        [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(QStringLiteral("No Such Printer"));
        },
    };
    for (const auto& choose : choices) {
        // The stub applies one choice and confirms the panel.
        QuilloPrintExport::setPrintPanelForTesting([&](QPrinter& printer, QWidget*) {
            choose(printer);
            return true;
        });
        exporttest::NotificationRecorder recorder(controllerNotices);
        QuilloMarkdownExportController::sharedExportController().printHTMLWithData(
            dataFor(document.window.get(), QStringLiteral("Essay"), QStringLiteral("Text\n")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 30000));
        QuilloPrintExport::setPrintPanelForTesting({});
        // Exactly one notice, and it is DidFail with the print message, unlike a cancelled panel,
        // which finishes.
        ASSERT_EQ(recorder.posted().size(), 1u);
        EXPECT_EQ(recorder.posted()[0].name, ExportNotification::MarkdownExportDidFail);
        EXPECT_EQ(recorder.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString(),
                  QStringLiteral("The document could not be printed."));
    }
}

namespace {

// The print and PDF exporters, when used directly, post these notices rather than the controller's
// Markdown ones.
const QStringList printNotices = {ExportNotification::PrintExportDidFinish, ExportNotification::PrintExportDidFail};
const QStringList pdfNotices = {ExportNotification::FileExportDidFinish, ExportNotification::FileExportDidFail};

} // namespace

// The engine's helper processes can end under a page: a crash, or a logout's SIGTERM to the
// whole process group while the application still asks about unsaved documents. Printing such a
// page would end the application with it (the engine stops the process on a failed check); the
// print, to a file or to a printer, and the PDF export report a failure instead, and so do the
// ones after, which have no engine to lay their pages out. Each output runs in a child process
// of its own, which the fault would end.
TEST(PageExport, PagesWhoseEngineProcessesEndedFailAndTheApplicationLivesOn)
{
    // In the parent run the role is empty. The parent starts this test in two children, one for
    // file output and one for printer output, each with a 240000 limit, and returns. Each child
    // gets its role and runs the body below.
    const QString output = testsupport::childTestRole();
    if (output.isEmpty()) {
        for (const QString& role : {QStringLiteral("file"), QStringLiteral("printer")})
            testsupport::runTestInChild(role, QProcessEnvironment::systemEnvironment(),
                                        QCoreApplication::applicationFilePath(), {}, 240000);
        return;
    }
    exporttest::DocumentWindow document;
    const QString content = QStringLiteral("# Printed\n\nWords on paper.\n");
    // In the first pass the helpers end while the panel is up. In the second, a new print starts
    // after they have already ended, so ended starts true because there is nothing left to end.
    for (const bool helpersEndInThePanel : {true, false}) {
        SCOPED_TRACE(helpersEndInThePanel ? "print, helpers ending in the panel" : "print after they ended");
        const QString target = document.path(QStringLiteral("printed.pdf"));
        QuilloPrintExport printing;
        bool ended = !helpersEndInThePanel;
        // The helpers end while the print panel is up; then the user prints.
        QuilloPrintExport::setPrintPanelForTesting([&](QPrinter& printer, QWidget*) {
            if (helpersEndInThePanel) {
                // endEngineHelperProcesses reports whether it ended them. The test then waits for
                // the page to show no render process (pid 0) before confirming the panel.
                ended = websupport::endEngineHelperProcesses();
                testsupport::waitUntil([&] { return printing.webView()->page()->renderProcessPid() == 0; }, 10000);
            }
            // The file role writes a PDF at target, and the printer role names a printer that does
            // not exist. Both roles expect the same failure notice.
            if (output == QLatin1String("file")) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(target);
            } else {
                printer.setOutputFormat(QPrinter::NativeFormat);
                printer.setPrinterName(QStringLiteral("No Such Printer"));
            }
            return true;
        });
        exporttest::NotificationRecorder recorder(printNotices);
        printing.setOutputWindow(document.window.get());
        printing.setOutputContent(content);
        printing.exportDocument();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 60000)) << "the print never ended";
        QuilloPrintExport::setPrintPanelForTesting({});
        // In the first pass this proves the helpers really did end, so the failure checked below
        // follows from that.
        ASSERT_TRUE(ended);
        ASSERT_EQ(recorder.posted().size(), 1u);
        EXPECT_EQ(recorder.posted()[0].name, ExportNotification::PrintExportDidFail);
        EXPECT_EQ(recorder.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString(),
                  QStringLiteral("The document could not be printed."));
        // The failed print leaves no file at target.
        EXPECT_FALSE(QFile::exists(target));
    }
    // After both prints, a PDF export with the helpers gone fails too. It posts the file-export
    // message and writes no file.
    SCOPED_TRACE("PDF export after they ended");
    const QString target = document.path(QStringLiteral("essay.pdf"));
    QuilloPDFFileExport pdf;
    exporttest::NotificationRecorder recorder(pdfNotices);
    pdf.setOutputWindow(document.window.get());
    pdf.setOutputContent(content);
    pdf.prepareForRendering();
    pdf.renderContentAndSaveToURL(QUrl::fromLocalFile(target));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.posted().empty(); }, 60000)) << "the export never ended";
    ASSERT_EQ(recorder.posted().size(), 1u);
    EXPECT_EQ(recorder.posted()[0].name, ExportNotification::FileExportDidFail);
    EXPECT_EQ(recorder.posted()[0].userInfo.value(platform::LocalizedDescriptionKey).toString(), QStringLiteral("Failed to save file."));
    EXPECT_FALSE(QFile::exists(target));
}
