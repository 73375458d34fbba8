// Every Export item of both kinds of document, chosen from the real window's menu and answered
// in the real save panel; the file is then read back as other programs read it: its type, the
// heading, the table's cells, the note, and the picture inside it. Also the rating prompt, which
// waits while exports and their dialogs run and never takes the next command.

#include "JourneySupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"
#include "app/feedback/QuilloFeedbackController.h"
#include "app/windowing/DocumentViewController.h"
#include "editor/rtf/RTFDocumentReader.h"
#include "export/QuilloMarkdownExportController.h"
#include "platform/ChildEnvironment.h"
#include "support/ExportedFileReading.h"
#include "support/WebPageSupport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QMimeData>
#include <QWebEngineView>
#include <QPushButton>
#include <QMessageBox>
#include <QImage>
#include <QMap>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <iostream>

#include <sys/stat.h>

namespace {

using journey::DialogAnswerer;
using journey::JourneyFixture;

enum class Kind { Markdown, RichText };
enum class Format { HTML, LaTeX, PDF, RTF, OpenDocument, DOC, DOCX, RTFD };

struct Item {
    Kind kind;
    const char* menuTitle;
    Format format;
    const char* fileName;  // what the user types in the save panel
};

const char* const heading = "Harbour Survey";
const char* const cells[] = {"Mercury", "120"};
const char* const noteText = "The footnote says hello.";

const QByteArray markdownSource =
    "Title: Field Notes\nAuthor: Ada Lovelace\n\n# Harbour Survey\n\nSome *emphasis* and a note.[^n]\n\n"
    "| Ship | Tonnage |\n|------|---------|\n| Mercury | 120 |\n\n![A red square](pic.png)\n\n[^n]: The footnote says hello.\n";

// A rich-text document as Quillo reads it from RTF: a large bold heading, a table as tab-set
// rows, and a closing line (rich text has no notes).
const QByteArray richTextSource =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n\\pard{\\b\\fs48 Harbour Survey}\\par\n"
    "\\pard Ship\\tab Tonnage\\par\nMercury\\tab 120\\par\nThe footnote says hello.\\par\n}\n";

bool needsLibreOffice(Format format)
{
    return format == Format::OpenDocument || format == Format::DOC || format == Format::DOCX;
}

std::string itemName(const ::testing::TestParamInfo<Item>& info)
{
    std::string name = info.param.kind == Kind::Markdown ? "Markdown_" : "RichText_";
    for (const char* c = info.param.fileName; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// What was read back from an exported file.
struct ReadBack {
    bool rightType = false;
    QString text;
    std::optional<bool> pictureInside;  // nothing when it could not be told
    int notes = -1;                     // real notes of the format; -1 when it has none or they are not counted
    QString skipped;                    // why a check could not run
    QString failed;                     // what a program that reads the file back said of it
};

bool startsWithMagic(const QByteArray& bytes, Format format)
{
    switch (format) {
    case Format::HTML: return bytes.trimmed().startsWith("<!DOCTYPE html>") || bytes.trimmed().startsWith("<html");
    case Format::LaTeX: return bytes.startsWith("\\documentclass");
    case Format::PDF: return bytes.startsWith("%PDF-");
    case Format::RTF:
    case Format::RTFD: return bytes.startsWith("{\\rtf1");
    case Format::OpenDocument:
    case Format::DOCX: return bytes.startsWith("PK\x03\x04");
    case Format::DOC: return bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    }
    return false;
}

// What `file` calls each format, where the tool is installed.
QString typeWord(Format format)
{
    switch (format) {
    case Format::HTML: return QStringLiteral("HTML document");
    case Format::LaTeX: return QStringLiteral("LaTeX");
    case Format::PDF: return QStringLiteral("PDF document");
    case Format::RTF:
    case Format::RTFD: return QStringLiteral("Rich Text Format");
    case Format::OpenDocument: return QStringLiteral("OpenDocument Text");
    case Format::DOC: return QStringLiteral("Composite Document File");
    case Format::DOCX: return QStringLiteral("Microsoft Word 2007+");
    }
    return {};
}

QString htmlText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

void readZip(ReadBack& back, const QString& path, const QByteArray& picture)
{
    const std::optional<exportedfiles::ZipDocument> document = exportedfiles::readZipDocument(path);
    if (!document)
        return;
    back.text = document->text;
    back.notes = document->notes;
    back.pictureInside = false;
    for (const QByteArray& bytes : document->pictures)
        if (!QImage::fromData(bytes).isNull() && QImage::fromData(bytes).size() == QImage::fromData(picture).size())
            back.pictureInside = true;
}

ReadBack readBack(Format format, const QString& path, const QByteArray& picture, const QString& work)
{
    ReadBack back;
    const QString file = format == Format::RTFD ? QDir(path).filePath(QStringLiteral("TXT.rtf")) : path;
    const QByteArray bytes = exportedfiles::readAll(file);
    back.rightType = startsWithMagic(bytes, format);
    const QString type = exportedfiles::fileType(file);
    if (!type.isEmpty())
        back.rightType = back.rightType && type.contains(typeWord(format), Qt::CaseInsensitive);
    switch (format) {
    case Format::HTML: {
        back.text = htmlText(QString::fromUtf8(bytes));
        // An HTML page names its pictures: data inside the page, or a file beside it.
        static const QRegularExpression src(QStringLiteral("<img [^>]*src=\"([^\"]+)\""));
        const QString named = src.match(QString::fromUtf8(bytes)).captured(1);
        back.pictureInside = named.startsWith(QStringLiteral("data:image/png;base64,"))
                             || exportedfiles::readAll(QFileInfo(path).dir().filePath(named)) == picture;
        break;
    }
    case Format::LaTeX:
        back.text = QString::fromUtf8(bytes);
        back.notes = int(back.text.count(QStringLiteral("\\footnote{")));
        back.pictureInside = back.text.contains(QStringLiteral("\\includegraphics")) &&
                             exportedfiles::readAll(QFileInfo(path).dir().filePath(QStringLiteral("pic.png"))) == picture;
        break;
    case Format::PDF:
        if (const std::optional<QString> text = exportedfiles::pdfText(path))
            back.text = *text;
        else
            back.skipped = QStringLiteral("pdftotext is not installed (poppler-utils)");
        if (const std::optional<int> pictures = exportedfiles::pdfPictureCount(path))
            back.pictureInside = *pictures > 0;
        break;
    case Format::OpenDocument:
    case Format::DOCX:
        readZip(back, path, picture);
        break;
    case Format::RTF:
    case Format::DOC: {
        // As a word processor opens it.
        QString error;
        const std::optional<QString> odt = exportedfiles::libreOfficeConverted(path, QStringLiteral("odt"), work, &error);
        if (odt) {
            readZip(back, *odt, picture);
        } else if (exportedfiles::libreOfficeInstalled()) {
            back.failed = error;
        } else if (format == Format::RTF) {
            back.skipped = QStringLiteral("LibreOffice is not installed: the RTF is read by its bytes");
            back.text = QString::fromLatin1(bytes);
            back.notes = int(bytes.count("{\\footnote"));
            back.pictureInside = bytes.contains("\\pngblip") && bytes.contains(picture.toHex().left(64));
        }
        break;
    }
    case Format::RTFD: {
        back.text = QString::fromLatin1(bytes);
        back.notes = int(bytes.count("{\\footnote"));
        back.pictureInside = exportedfiles::readAll(QDir(path).filePath(QStringLiteral("pic.png"))) == picture;
        break;
    }
    }
    return back;
}

class ExportItemJourney : public JourneyFixture, public ::testing::WithParamInterface<Item> {};

} // namespace

TEST_P(ExportItemJourney, ChosenFromTheMenuItWritesACompleteFileOtherProgramsRead)
{
    const Item item = GetParam();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    ASSERT_TRUE(image.save(path(QStringLiteral("pic.png")), "PNG"));
    const QByteArray picture = readFile(QStringLiteral("pic.png"));

    QuilloDocument* document = nullptr;
    if (item.kind == Kind::Markdown) {
        writeFile(QStringLiteral("survey.md"), markdownSource);
        document = open(QStringLiteral("survey.md"));
    } else {
        writeFile(QStringLiteral("survey.rtf"), richTextSource);
        document = open(QStringLiteral("survey.rtf"));
    }
    ASSERT_NE(document, nullptr);
    if (item.kind == Kind::RichText)
        ASSERT_EQ(document->documentFormat(), 1);

    const bool office = !exportedfiles::programPath(QStringLiteral("soffice")).isEmpty()
                        || !exportedfiles::programPath(QStringLiteral("libreoffice")).isEmpty();
    const QString target = path(QLatin1String(item.fileName));
    DialogAnswerer answers;
    answers.thenChooseFile(target);
    // Without LibreOffice the Word and OpenDocument items say so, never silently.
    if (needsLibreOffice(item.format) && !office)
        answers.thenClickText(QStringLiteral("OK"));
    ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Export"), QLatin1String(item.menuTitle)}))
        << "the item is enabled";
    if (needsLibreOffice(item.format) && !office) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 60000));
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_TRUE(answers.seen[0].contains(QStringLiteral("LibreOffice")) || item.kind == Kind::RichText)
            << qPrintable(answers.seen[0]);
        GTEST_SKIP() << "LibreOffice is not installed: the item failed with its message";
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QFileInfo::exists(target) && QuilloMarkdownExportController::sharedExportController().currentExportOperations().empty(); },
        needsLibreOffice(item.format) ? 400000 : 60000))
        << "no file at " << qPrintable(target) << "; panel answered: " << answers.allAnswered() << ", unexpected dialogs: "
        << answers.unexpected << ", modal: " << (QApplication::activeModalWidget() ? qPrintable(QApplication::activeModalWidget()->windowTitle()) : "none")
        << ", running exports: " << QuilloMarkdownExportController::sharedExportController().currentExportOperations().size();
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(answers.allAnswered());
    EXPECT_EQ(answers.unexpected, 0) << qPrintable(answers.seen.join(QLatin1Char('\n')));
    EXPECT_TRUE(answers.seen.isEmpty()) << "no failure alert: " << qPrintable(answers.seen.join(QLatin1Char('\n')));
    if (item.format == Format::RTF) {
        EXPECT_TRUE(QFileInfo(target).isFile()) << "a user who chooses RTF gets an RTF file";
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".rtfd")));
    }

    QTemporaryDir work;
    const ReadBack back = readBack(item.format, target, picture, work.path());
    if (!back.skipped.isEmpty())
        std::cout << "Note: " << qPrintable(back.skipped) << "\n";
    ASSERT_TRUE(back.failed.isEmpty()) << qPrintable(back.failed);
    EXPECT_TRUE(back.rightType) << qPrintable(exportedfiles::fileType(target));
    if (back.text.isEmpty() && !back.skipped.isEmpty())
        return;
    EXPECT_TRUE(back.text.contains(QLatin1String(heading))) << qPrintable(back.text);
    for (const char* cell : cells)
        EXPECT_TRUE(back.text.contains(QLatin1String(cell))) << cell << "\n" << qPrintable(back.text);
    EXPECT_TRUE(back.text.contains(QLatin1String(noteText))) << qPrintable(back.text);
    // Notes stay notes where the format has them, numbered once.
    if (item.kind == Kind::Markdown && back.notes >= 0)
        EXPECT_EQ(back.notes, 1) << qPrintable(back.text);
    EXPECT_FALSE(back.text.contains(QStringLiteral("1. 1."))) << qPrintable(back.text);
    // Rich-text documents hold no pictures in this editor (RTFExporterTests carry pictures
    // through its formats); the Markdown document's picture travels with every file.
    if (item.kind == Kind::Markdown) {
        ASSERT_TRUE(back.pictureInside.has_value()) << "the picture could not be looked for";
        EXPECT_TRUE(*back.pictureInside) << "the picture travels with the file";
    }
    if (item.kind == Kind::Markdown && item.format == Format::PDF) {
        const QString info = QString::fromUtf8(exportedfiles::run(QStringLiteral("pdfinfo"), {target}).value_or(QByteArray()));
        if (!info.isEmpty()) {
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Field Notes\\n")))) << qPrintable(info);
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Ada Lovelace\\n")))) << qPrintable(info);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryItem, ExportItemJourney,
    ::testing::Values(Item{Kind::Markdown, "HTML", Format::HTML, "survey-export.html"},
                      Item{Kind::Markdown, "LaTeX", Format::LaTeX, "survey-export.tex"},
                      Item{Kind::Markdown, "PDF", Format::PDF, "survey-export.pdf"},
                      Item{Kind::Markdown, "Rich Text (RTF)", Format::RTF, "survey-export.rtf"},
                      Item{Kind::Markdown, "OpenDocument", Format::OpenDocument, "survey-export.odt"},
                      Item{Kind::Markdown, "Word (.doc)", Format::DOC, "survey-export.doc"},
                      Item{Kind::Markdown, "Word (.docx)", Format::DOCX, "survey-export.docx"},
                      Item{Kind::Markdown, "Rich Text with Attachments (RTFD)", Format::RTFD, "survey-export.rtfd"},
                      Item{Kind::RichText, "HTML", Format::HTML, "survey-export.html"},
                      Item{Kind::RichText, "PDF", Format::PDF, "survey-export.pdf"},
                      Item{Kind::RichText, "Rich Text (RTF)", Format::RTF, "survey-export.rtf"},
                      Item{Kind::RichText, "OpenDocument", Format::OpenDocument, "survey-export.odt"},
                      Item{Kind::RichText, "Word (.doc)", Format::DOC, "survey-export.doc"},
                      Item{Kind::RichText, "Word (.docx)", Format::DOCX, "survey-export.docx"},
                      Item{Kind::RichText, "Rich Text with Attachments (RTFD)", Format::RTFD, "survey-export.rtfd"}),
    itemName);

TEST_F(JourneyFixture, ItemsThatCannotRunAreDisabledNeverSilent)
{
    writeFile(QStringLiteral("letter.rtf"), richTextSource);
    QuilloDocument* rich = open(QStringLiteral("letter.rtf"));
    ASSERT_NE(rich, nullptr);
    // Rich text has no LaTeX form.
    QAction* latex = menuItem(rich, {QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("LaTeX")});
    ASSERT_NE(latex, nullptr);
    EXPECT_FALSE(latex->isEnabled());
    // An empty document has nothing to export.
    QuilloDocument* empty = newDocument();
    ASSERT_NE(empty, nullptr);
    for (const char* title : {"HTML", "PDF", "OpenDocument", "Word (.docx)", "Rich Text with Attachments (RTFD)"}) {
        QAction* item = menuItem(empty, {QStringLiteral("File"), QStringLiteral("Export"), QLatin1String(title)});
        ASSERT_NE(item, nullptr) << title;
        EXPECT_FALSE(item->isEnabled()) << title;
    }
}

// Rich text prints its own text through the print panel: to a file it stays text, named after
// the document; a print the panel accepted but that cannot run says so; a cancelled one is quiet.
TEST_F(JourneyFixture, PrintingRichTextKeepsTextAndAFailureAfterThePanelIsReported)
{
    writeFile(QStringLiteral("letter.rtf"), richTextSource);
    QuilloDocument* document = open(QStringLiteral("letter.rtf"));
    ASSERT_NE(document, nullptr);
    const QString target = path(QStringLiteral("printed.pdf"));
    const struct {
        const char* name;
        std::function<void(QPrinter&)> choose;  // empty: the panel is cancelled
        bool printed;
    } cases[] = {
        {"to a file", [&](QPrinter& printer) { printer.setOutputFileName(target); }, true},
        {"to a printer that is gone",
         [](QPrinter& printer) {
             printer.setOutputFormat(QPrinter::NativeFormat);
             printer.setPrinterName(QStringLiteral("No Such Printer"));
         },
         false},
        {"cancelled", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        DialogAnswerer answers;
        answers.then([&](QWidget* dialog) {
            auto* panel = qobject_cast<QPrintDialog*>(dialog);
            ASSERT_NE(panel, nullptr);
            if (!c.choose) {
                panel->reject();
                return;
            }
            c.choose(*panel->printer());
            // Closes as Print does, keeping the choices made above.
            panel->done(QDialog::Accepted);
        });
        const bool fails = c.choose && !c.printed;
        if (fails)
            answers.thenClickText(QStringLiteral("OK"));
        ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Print\u2026")}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 30000));
        EXPECT_EQ(answers.unexpected, 0);
        EXPECT_EQ(QFileInfo::exists(target), c.printed);
        if (fails) {
            ASSERT_EQ(answers.seen.size(), 1);
            EXPECT_TRUE(answers.seen[0].contains(QStringLiteral("The document could not be printed."))) << qPrintable(answers.seen[0]);
        } else {
            EXPECT_TRUE(answers.seen.isEmpty()) << qPrintable(answers.seen.join(QLatin1Char('\n')));
        }
        if (!c.printed)
            continue;
        const QByteArray pdf = readFile(QStringLiteral("printed.pdf"));
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_FALSE(pdf.contains("/Subtype /Image")) << "text, not pictures of pages";
        if (const std::optional<QString> text = exportedfiles::pdfText(target)) {
            EXPECT_TRUE(text->contains(QLatin1String(heading))) << qPrintable(*text);
            EXPECT_TRUE(text->contains(QStringLiteral("Mercury"))) << qPrintable(*text);
        }
        const QString info = QString::fromUtf8(exportedfiles::run(QStringLiteral("pdfinfo"), {target}).value_or(QByteArray()));
        if (!info.isEmpty())
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+letter\\n")))) << qPrintable(info);
    }
}

// Print to PDF of rich text proposes the document's own folder and name, as the Export items do.
TEST_F(JourneyFixture, RichTextPrintToPDFProposesTheDocumentsFolderAndName)
{
    writeFile(QStringLiteral("letter.rtf"), richTextSource);
    QuilloDocument* document = open(QStringLiteral("letter.rtf"));
    ASSERT_NE(document, nullptr);
    QString proposed;
    DialogAnswerer answers;
    answers.then([&](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            proposed = files->selectedFiles().value(0);
            files->reject();
        }
    });
    ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Print to PDF\u2026")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 30000));
    EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(), QFileInfo(path(QStringLiteral("letter.pdf"))).absoluteFilePath());
    EXPECT_TRUE(answers.seen.isEmpty()) << "a cancelled panel is no failure";
}

TEST_F(JourneyFixture, TheRatingPromptWaitsForExportsAndDialogsAndNeverTakesTheNextCommand)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    defaults.setFeedbackPromptMode(QuilloFeedbackController::PromptModeNeverAsked);
    defaults.setFeedbackNumberOfGoalEvents(QuilloFeedbackController::goalEventsBeforeFirstPrompt);  // due at the next
    auto alert = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("QuilloFeedbackAlert") && widget->isVisible())
                return qobject_cast<QMessageBox*>(widget);
        return static_cast<QMessageBox*>(nullptr);
    };

    writeFile(QStringLiteral("notes.md"), "# Notes\n\nText.\n");
    QuilloDocument* document = open(QStringLiteral("notes.md"));
    ASSERT_NE(document, nullptr);
    DialogAnswerer answers;
    bool alertDuringExport = false;
    answers.then([&](QWidget* panel) {
        // While this export's panel is up, a copy finishes: the prompt is due, yet waits.
        ASSERT_TRUE(choose(document, {QStringLiteral("Edit"), QStringLiteral("Copy HTML")}));
        testsupport::waitUntil([&] { return alert() != nullptr; }, 2500);
        alertDuringExport = alert() != nullptr;
        if (auto* files = qobject_cast<QFileDialog*>(panel)) {
            files->selectFile(path(QStringLiteral("notes.html")));
            static_cast<QDialog*>(files)->accept();
        }
        // The keyboard goes back to the document window, as the window manager gives it back.
        QTimer::singleShot(0, [&] { activate(document); });
    });
    ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Export"), QStringLiteral("HTML")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered() && QFileInfo::exists(path(QStringLiteral("notes.html"))); }, 30000));
    EXPECT_FALSE(alertDuringExport) << "no prompt over a dialog or a running export";

    // Once nothing runs, it asks; the window neither blocks nor takes the keyboard.
    ASSERT_TRUE(testsupport::waitUntil([&] { return alert() != nullptr; }, 15000));
    QPointer<QMessageBox> box = alert();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(box->informativeText().contains(QStringLiteral("App Store"))) << qPrintable(box->informativeText());
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("rate"))) << qPrintable(box->informativeText());
    view(document)->setSelectedRange(platform::Range(text(document).size(), 0));
    QCoreApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(document), QStringLiteral("# Notes\n\nText.\nz\n")) << "the next keys reach the document";
    ASSERT_TRUE(box && alert() == box) << "and do not answer the prompt";
    EXPECT_EQ(defaults.feedbackPromptMode(), QuilloFeedbackController::PromptModeNeverAsked);
    // The next command works while the prompt is up.
    EXPECT_TRUE(choose(document, {QStringLiteral("Edit"), QStringLiteral("Copy HTML")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return QuilloMarkdownExportController::sharedExportController().currentExportOperations().empty(); }));
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Not Now"))
            button->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_EQ(defaults.feedbackPromptMode(), QuilloFeedbackController::PromptModeShowLater);
    EXPECT_EQ(answers.unexpected, 0);
}

// Copy HTML: the markup as plain text beside the same markup as HTML, so that a source editor gets
// the source and a mail or office program the formatted text.
TEST_F(JourneyFixture, CopyHTMLOffersHTMLAndPlainText)
{
    writeFile(QStringLiteral("copy.md"), "# Title\n\nSome *text* & more.\n");
    QuilloDocument* document = open(QStringLiteral("copy.md"));
    ASSERT_NE(document, nullptr);
    QApplication::clipboard()->clear();
    ASSERT_TRUE(choose(document, {QStringLiteral("Edit"), QStringLiteral("Copy HTML")}));
    ASSERT_TRUE(testsupport::waitUntil([] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasHtml() && data->hasText();
    }, 30000));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->formats().contains(QStringLiteral("text/html"))) << qPrintable(data->formats().join(QLatin1Char(',')));
    EXPECT_TRUE(data->formats().contains(QStringLiteral("text/plain")));
    for (const QString& markup : {data->html(), data->text()}) {
        EXPECT_TRUE(markup.contains(QStringLiteral("<h1"))) << qPrintable(markup);
        EXPECT_TRUE(markup.contains(QStringLiteral("<em>text</em>"))) << qPrintable(markup);
        EXPECT_TRUE(markup.contains(QStringLiteral("&amp;"))) << qPrintable(markup);
        EXPECT_FALSE(markup.contains(QStringLiteral("<body"))) << "the body's markup only";
    }
}

// Copy HTML's HTML carries the pictures themselves, so that they survive a paste into a mail or
// office program, which cannot resolve a source relative to the document: each local picture,
// resolved against the document's folder, becomes a data address holding the file's bytes. Only
// pictures are read in: a file named like a picture that is not one, a pipe and a missing file
// keep the source the document wrote, and so do remote pictures. The text keeps the markup as
// rendered. A document without a file resolves nothing, not even against the working folder.
TEST_F(JourneyFixture, CopyHTMLCarriesTheDocumentsPicturesIntoThePastedHTML)
{
    ASSERT_TRUE(QDir(path(QString())).mkpath(QStringLiteral("art")));
    const auto picture = [](const QString& at, int width) {
        QImage image(width, 3, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image.save(at, "PNG");
    };
    ASSERT_TRUE(picture(path(QStringLiteral("pic.png")), 4));
    ASSERT_TRUE(picture(path(QStringLiteral("art/my pic.png")), 6));
    writeFile(QStringLiteral("secret.png"), "user=ada\npassword=hunter2\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    writeFile(QStringLiteral("copy.md"),
              "# Pictures\n\n![Beside](pic.png) ![Below](art/my%20pic.png) ![Secret](secret.png)\n\n"
              "![Pipe](pipe.png) ![Gone](gone.png) ![Remote](https://example.invalid/r.png)\n\n"
              "<img src=\"art/my pic.png\" alt=\"Raw\">\n");
    QuilloDocument* document = open(QStringLiteral("copy.md"));
    ASSERT_NE(document, nullptr);

    const auto copyHTML = [&](QuilloDocument* from) -> std::pair<QString, QString> {
        QApplication::clipboard()->clear();
        if (!choose(from, {QStringLiteral("Edit"), QStringLiteral("Copy HTML")}))
            return {};
        testsupport::waitUntil([] {
            const QMimeData* data = QApplication::clipboard()->mimeData();
            return data && data->hasHtml() && data->hasText();
        }, 30000);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data ? std::pair{data->html(), data->text()} : std::pair<QString, QString>{};
    };
    const auto [html, text] = copyHTML(document);
    ASSERT_FALSE(html.isEmpty());

    // Every picture tag of the HTML, its source by its alternative text.
    QMap<QString, QString> sources;
    static const QRegularExpression tag(QStringLiteral("<img\\b[^>]*\\bsrc=\"([^\"]*)\"[^>]*\\balt=\"([^\"]*)\"|"
                                                       "<img\\b[^>]*\\balt=\"([^\"]*)\"[^>]*\\bsrc=\"([^\"]*)\""));
    for (QRegularExpressionMatchIterator it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(1) >= 0)
            sources[m.captured(2)] = m.captured(1);
        else
            sources[m.captured(3)] = m.captured(4);
    }
    const auto carried = [&](const QString& alternative, const QString& file) {
        const QString source = sources.value(alternative);
        const QString prefix = QStringLiteral("data:image/png;base64,");
        if (!source.startsWith(prefix))
            return ::testing::AssertionFailure() << qPrintable(alternative) << ": " << qPrintable(source.left(80));
        const QByteArray bytes = QByteArray::fromBase64(source.mid(prefix.size()).toLatin1());
        if (bytes != readFile(file))
            return ::testing::AssertionFailure() << qPrintable(alternative) << ": other bytes";
        if (QImage::fromData(bytes).isNull())
            return ::testing::AssertionFailure() << qPrintable(alternative) << ": no picture";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(carried(QStringLiteral("Beside"), QStringLiteral("pic.png")));
    EXPECT_TRUE(carried(QStringLiteral("Below"), QStringLiteral("art/my pic.png")));
    EXPECT_TRUE(carried(QStringLiteral("Raw"), QStringLiteral("art/my pic.png")));
    EXPECT_EQ(sources.value(QStringLiteral("Secret")), QStringLiteral("secret.png"));
    EXPECT_FALSE(html.contains(QStringLiteral("hunter2").toLatin1().toBase64())) << "no bytes of a file that is no picture";
    EXPECT_EQ(sources.value(QStringLiteral("Pipe")), QStringLiteral("pipe.png"));
    EXPECT_EQ(sources.value(QStringLiteral("Gone")), QStringLiteral("gone.png"));
    EXPECT_EQ(sources.value(QStringLiteral("Remote")), QStringLiteral("https://example.invalid/r.png"));
    // The text is the markup as rendered, with the sources the document wrote.
    EXPECT_TRUE(text.contains(QStringLiteral("src=\"pic.png\""))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("data:")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<h1"))) << qPrintable(text);

    // A new document: nothing to resolve against, though the working folder holds the picture.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QString())));
    QuilloDocument* untitled = newDocument();
    ASSERT_NE(untitled, nullptr);
    type(untitled, QStringLiteral("![Beside](pic.png)"));
    const auto [untitledHTML, untitledText] = copyHTML(untitled);
    QDir::setCurrent(working);
    EXPECT_TRUE(untitledHTML.contains(QStringLiteral("src=\"pic.png\""))) << qPrintable(untitledHTML);
    EXPECT_FALSE(untitledHTML.contains(QStringLiteral("data:")));
    EXPECT_EQ(untitledHTML, untitledText);
}

namespace {

// Stands in for the desktop's opener of files and web pages while it lives.
class DesktopOpenerRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    DesktopOpenerRecorder()
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        platform::setDesktopOpenerHandler([this](const QUrl& url) {
            open(url);
            return true;
        });
    }
    ~DesktopOpenerRecorder() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        platform::setDesktopOpenerHandler({});
    }
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

} // namespace

namespace {

// The message box that shows (a question or a word about a link), if any.
QMessageBox* shownMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The view's preview once its page has loaded, or null when it does not load in time.
MarkdownPreviewController* loadedPreview(DocumentViewController* view)
{
    const auto loaded = [view] { return view->previewController() && view->previewController()->previewLoaded(); };
    return testsupport::waitUntil(loaded, 30000) ? view->previewController() : nullptr;
}

} // namespace

// Links in the preview to files beside the document: a document opens in a window of its own,
// another kind of file is asked about first, a missing one is told; a script opens nothing.
TEST_F(JourneyFixture, APreviewLinkToANeighbouringDocumentOpensIt)
{
    writeFile(QStringLiteral("other.md"), "# Other\n");
    writeFile(QStringLiteral("table.csv"), "a,b\n");
    writeFile(QStringLiteral("main.md"),
              "# Main\n\n<a id=\"doc\" href=\"other.md#part\">Other</a>\n\n<a id=\"data\" href=\"table.csv\">Data</a>\n\n"
              "<a id=\"gone\" href=\"gone.md\">Gone</a>\n");
    QuilloDocument* document = open(QStringLiteral("main.md"));
    ASSERT_NE(document, nullptr);
    DesktopOpenerRecorder desktop;
    ASSERT_TRUE(choose(document, {QStringLiteral("View"), QStringLiteral("Preview")}));
    MarkdownPreviewController* preview = loadedPreview(controller(document)->documentViewController());
    ASSERT_TRUE(preview);
    auto otherIsOpen = [this] {
        for (QuilloDocument* d : documents())
            if (d->fileURL() == QUrl::fromLocalFile(path(QStringLiteral("other.md"))))
                return true;
        return false;
    };

    // Scripts, even the app's own, open nothing: neither by the address nor by a synthetic click.
    websupport::evaluate(preview->page(), QStringLiteral("document.getElementById('doc').click(); 0"));
    websupport::evaluate(preview->page(), QStringLiteral("location.href = 'other.md'; 0"));
    testsupport::waitUntil([] { return false; }, 1000);
    EXPECT_FALSE(otherIsOpen());
    EXPECT_EQ(documents().size(), 1);
    EXPECT_TRUE(desktop.opened.isEmpty());

    // The user's click opens the neighbouring document in a window.
    ASSERT_TRUE(websupport::clickElement(preview->webView(), QStringLiteral("#doc")));
    ASSERT_TRUE(testsupport::waitUntil(otherIsOpen, 10000));
    EXPECT_TRUE(desktop.opened.isEmpty());
    // Another kind of file goes to the desktop's application once the user agrees.
    ASSERT_TRUE(websupport::clickElement(preview->webView(), QStringLiteral("#data")));
    ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() != nullptr; }, 10000));
    QMessageBox* question = shownMessageBox();
    EXPECT_TRUE(question->text().contains(path(QStringLiteral("table.csv")))) << question->text().toStdString();
    EXPECT_TRUE(desktop.opened.isEmpty());
    QPushButton* openButton = nullptr;
    for (QAbstractButton* button : question->buttons())
        if (question->buttonRole(button) == QMessageBox::AcceptRole)
            openButton = qobject_cast<QPushButton*>(button);
    ASSERT_NE(openButton, nullptr);
    QTest::mouseClick(openButton, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop.opened.isEmpty(); }, 10000));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("table.csv")))});
    // A missing file is told.
    ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() == nullptr; }, 10000));
    ASSERT_TRUE(websupport::clickElement(preview->webView(), QStringLiteral("#gone")));
    ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() != nullptr; }, 10000));
    QMessageBox* told = shownMessageBox();
    EXPECT_TRUE(told->text().contains(QStringLiteral("gone.md"))) << told->text().toStdString();
    told->close();
    EXPECT_EQ(desktop.opened.size(), 1);
}

// A document's links may have been written by someone else, and a link's text can hide where it
// leads: a local file that is neither a document Quillo reads nor a picture opens only once the
// user agrees to a question that names its full path (and the document's folder, for a file
// outside it), with Cancel as the answer Return and Escape give.
TEST_F(JourneyFixture, APreviewLinkToAnotherKindOfFileAsksFirst)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("notes/folder"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("private"))));
    writeFile(QStringLiteral("private/id_ed25519"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    writeFile(QStringLiteral("notes/setup.deb"), "!<arch>\n");
    writeFile(QStringLiteral("notes/tool.py"), "print('hello')\n");
    writeFile(QStringLiteral("notes/app.flatpakref"), "[Flatpak Ref]\n");
    writeFile(QStringLiteral("notes/words.png"), "not a picture at all\n");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path(QStringLiteral("notes/pic.png")), "PNG"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("private/id_ed25519")), path(QStringLiteral("notes/notes.key"))));
    // Named where they really are, past any link.
    const auto real = [this](const char* name) { return QFileInfo(path(QLatin1String(name))).canonicalFilePath(); };
    const QString folder = real("notes");
    const QString key = real("private/id_ed25519");
    struct Case {
        const char* href;
        QString file;  // what opens, by its full path
        bool asks;
        bool namesFolder;
    } cases[] = {
        {"setup.deb", real("notes/setup.deb"), true, false},
        {"tool.py", real("notes/tool.py"), true, false},
        {"app.flatpakref", real("notes/app.flatpakref"), true, false},
        {"folder", real("notes/folder"), true, false},
        {"words.png", real("notes/words.png"), true, false},
        {"../private/id_ed25519", key, true, true},
        {"notes.key", key, true, true},  // a link inside the folder to a file outside it
        {"pic.png", path(QStringLiteral("notes/pic.png")), false, false},
    };
    QByteArray markdown = "# Links\n\n";
    int n = 0;
    for (const Case& c : cases)
        markdown += "<a id=\"l" + QByteArray::number(n++) + "\" href=\"" + c.href + "\">" + c.href + "</a>\n\n";
    writeFile(QStringLiteral("notes/main.md"), markdown);
    QuilloDocument* document = open(QStringLiteral("notes/main.md"));
    ASSERT_NE(document, nullptr);
    DesktopOpenerRecorder desktop;
    ASSERT_TRUE(choose(document, {QStringLiteral("View"), QStringLiteral("Preview")}));
    MarkdownPreviewController* preview = loadedPreview(controller(document)->documentViewController());
    ASSERT_TRUE(preview);
    QWebEngineView* page = preview->webView();

    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        const QString link = QStringLiteral("#l%1").arg(n++);
        desktop.opened.clear();
        ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() == nullptr; }, 10000));
        ASSERT_TRUE(websupport::clickElement(page, link));
        if (!c.asks) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop.opened.isEmpty(); }, 10000));
            EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(c.file)});
            EXPECT_EQ(shownMessageBox(), nullptr);
            continue;
        }
        for (const Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() != nullptr; }, 10000));
            QMessageBox* question = shownMessageBox();
            const std::string text = question->text().toStdString();
            EXPECT_TRUE(question->text().contains(QStringLiteral("\u201c%1\u201d").arg(c.file))) << text;
            EXPECT_EQ(question->text().contains(QStringLiteral("\u201c%1\u201d").arg(folder)), c.namesFolder) << text;
            EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Cancel));
            testsupport::waitUntil([] { return false; }, 300);
            EXPECT_TRUE(desktop.opened.isEmpty()) << "nothing opens before the answer";
            QTest::keyClick(question, answer);
            ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() == nullptr; }, 10000));
            testsupport::waitUntil([] { return false; }, 300);
            EXPECT_TRUE(desktop.opened.isEmpty()) << "Return and Escape cancel";
            if (answer == Qt::Key_Return)
                ASSERT_TRUE(websupport::clickElement(page, link));
        }
        // Open, picked itself, hands over the file the question named.
        ASSERT_TRUE(websupport::clickElement(page, link));
        ASSERT_TRUE(testsupport::waitUntil([] { return shownMessageBox() != nullptr; }, 10000));
        QMessageBox* question = shownMessageBox();
        for (QAbstractButton* button : question->buttons())
            if (question->buttonRole(button) == QMessageBox::AcceptRole)
                QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !desktop.opened.isEmpty(); }, 10000));
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(c.file)});
    }
}

TEST_F(JourneyFixture, ThePreviewsCopyHTMLAndExportButtonsDoWhatTheirMenuCommandsDo)
{
    writeFile(QStringLiteral("notes.md"), "# Notes\n\nSome *text*.\n");
    QuilloDocument* document = open(QStringLiteral("notes.md"));
    ASSERT_NE(document, nullptr);
    QApplication::clipboard()->clear();
    ASSERT_TRUE(choose(document, {QStringLiteral("View"), QStringLiteral("Preview")}));
    MarkdownControlsView* controls = controller(document)->bottomBarController()->markdownControlsView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return controls->isPresented() && controls->exportButton()->alphaValue() == 1.0; }, 30000));

    QTest::mouseClick(controls->htmlCopyButton(), Qt::LeftButton);
    // The HTML source goes on the clipboard as text, ready to paste into a page.
    ASSERT_TRUE(testsupport::waitUntil([] { return QApplication::clipboard()->text().contains(QStringLiteral("<h1")); }, 30000));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("<em>text</em>")));

    // Export offers the formats of File > Export, above the button.
    QTest::mouseClick(controls->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("LaTeX"))) << qPrintable(titles.join(QLatin1Char('|')));
    EXPECT_TRUE(titles.contains(QStringLiteral("OpenDocument")));
    EXPECT_LE(menu->geometry().bottom(), controls->exportButton()->mapToGlobal(QPoint(0, 0)).y());
    menu->close();
}

#include "ExportJourneyTests.moc"
