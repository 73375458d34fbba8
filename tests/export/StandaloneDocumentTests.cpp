// What makes an exported file complete for other programs: the LaTeX preamble, the PDF's
// title and author, and the page LibreOffice converts (notes and embedded pictures).

#include "ExportTestSupport.h"

#include "engine/markdown.hpp"
#include "export/LaTeXDocument.h"
#include "export/LibreOfficePage.h"
#include "export/PDFDocumentInfo.h"
#include "export/QPDFSession.h"
#include "export/QuilloEngineRenderer.h"
#include "support/ExportedFileReading.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>

// qpdf's C interface, as the product code uses: its C++ headers do not compile with clang in
// C++20 against libstdc++ 12.
#include <qpdf/qpdf-c.h>

#include <functional>
#include <iostream>
#include <optional>

namespace {

// Converts Markdown through the engine into the given output format; the byte length is passed
// explicitly, and the engine options are taken from the same UTF-8 source.
QString engineOutput(const QString& markdown, int format)
{
    const QByteArray source = markdown.toUtf8();
    return QString::fromStdString(markdown::convert_markdown_text(
        std::string(source.constData(), size_t(source.size())), QuilloEngineRenderer::optionsForSource(source), format));
}

// A document with a heading, emphasis, a footnote, a table, a relative picture and a link, shared
// by the LaTeX and page tests; pic.png is written beside it where a test needs it.
const QString body = QStringLiteral(
    "# Harbour Survey\n\nSome *emphasis* and a note.[^n]\n\n| Ship | Tonnage |\n|------|---------|\n| Mercury | 120 |\n\n"
    "![A red square](pic.png)\n\nSee [the site](https://example.org/).\n\n[^n]: The footnote says hello.\n");

// A one-page PDF as Qt writes it: classic cross-reference table, no file identifiers.
QByteArray onePagePDF()
{
    // The writer fills the byte array through the buffer; painter.end() finishes the page and the
    // file, and the preset title is one the info updates must override.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("old title"));
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("Body text"));
    painter.end();
    return pdf;
}

// What a strict reader finds at the end of a PDF: the information and the file identifiers.
struct PDFTrailer {
    // The Info title and author, and the two ID strings in their order.
    QString title;
    QString author;
    QByteArray permanentID;
    QByteArray versionID;
};

std::optional<PDFTrailer> readTrailer(const QByteArray& pdf)
{
    // Recovery is off, so a file qpdf could read only by repairing it counts as unreadable.
    QPDFSession reader;
    qpdf_set_suppress_warnings(reader, QPDF_TRUE);
    qpdf_set_attempt_recovery(reader, QPDF_FALSE);
    // "updated" only labels the input in qpdf's messages.
    qpdf_read_memory(reader, "updated", pdf.constData(), static_cast<unsigned long long>(pdf.size()), nullptr);
    if (qpdf_has_error(reader))
        return std::nullopt;
    const qpdf_oh trailer = qpdf_get_trailer(reader);
    const qpdf_oh info = qpdf_oh_get_key(reader, trailer, "/Info");
    const qpdf_oh ids = qpdf_oh_get_key(reader, trailer, "/ID");
    // Requires an Info dictionary and an ID array of exactly two entries; any missing piece makes
    // the result empty.
    if (qpdf_more_warnings(reader) || !qpdf_oh_is_dictionary(reader, info) || !qpdf_oh_is_array(reader, ids)
        || qpdf_oh_get_array_n_items(reader, ids) != 2)
        return std::nullopt;
    // The strings qpdf hands out last only until its next call: each is copied at once.
    auto text = [&reader, info](const char* key) {
        // An absent key gives an empty string rather than an error.
        if (!qpdf_oh_has_key(reader, info, key))
            return QString();
        size_t length = 0;
        const char* utf8 = qpdf_oh_get_binary_utf8_value(reader, qpdf_oh_get_key(reader, info, key), &length);
        return QString::fromUtf8(utf8, qsizetype(length));
    };
    auto bytes = [&reader, ids](int i) {
        size_t length = 0;
        const char* value = qpdf_oh_get_binary_string_value(reader, qpdf_oh_get_array_item(reader, ids, i), &length);
        return QByteArray(value, qsizetype(length));
    };
    PDFTrailer found{text("/Title"), text("/Author"), bytes(0), bytes(1)};
    // A value that could not be read is an error only now.
    if (qpdf_has_error(reader))
        return std::nullopt;
    return found;
}

} // namespace

TEST(LaTeXDocument, DocumentsWithoutInputFilesGetTheClassAndPackagesTheyNeed)
{
    if (!exporttest::engineWritesLaTeX())
        GTEST_SKIP() << "the engine writes no LaTeX in this build";
    // Each case pairs metadata with the class the wrapper must pick and whether a title must be
    // defined.
    struct Case {
        const char* name;
        QString metadata;
        const char* documentClass;
        bool titled;
    } cases[] = {
        {"no metadata", QString(), "article", false},
        {"title and author", QStringLiteral("Title: Field Notes\nAuthor: Ada Lovelace\n\n"), "article", true},
        {"memoir mode", QStringLiteral("Title: Field Notes\nLaTeX Mode: memoir\n\n"), "memoir", true},
        {"beamer mode", QStringLiteral("Title: Field Notes\nLaTeX Mode: beamer\n\n"), "beamer", true},
    };
    for (const Case& c : cases) {
        const QString source = c.metadata + body;
        const QString latex = engineOutput(source, 3);
        const QString file = LaTeXDocument::standalone(latex, source);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(file.startsWith(QStringLiteral("\\documentclass{%1}\n").arg(QLatin1String(c.documentClass))));
        // Packages the body needs: graphicx for the picture, booktabs and tabulary for the table,
        // hyperref for the link.
        for (const char* package : {"graphicx", "booktabs", "tabulary", "hyperref"})
            EXPECT_TRUE(file.contains(QStringLiteral("\\usepackage{%1}").arg(QLatin1String(package)))) << package;
        // listings is not asked for, since the body has no code.
        EXPECT_FALSE(file.contains(QStringLiteral("\\usepackage{listings}"))) << "only packages the text uses";
        const qsizetype begin = file.indexOf(QStringLiteral("\\begin{document}"));
        ASSERT_GT(begin, 0);
        // Exactly one document environment, with the footnote inside it.
        EXPECT_EQ(file.count(QStringLiteral("\\begin{document}")), 1);
        EXPECT_EQ(file.count(QStringLiteral("\\end{document}")), 1);
        EXPECT_GT(file.indexOf(QStringLiteral("\\footnote{The footnote says hello.}")), begin);
        // A title is defined only when the metadata gave one, and then before \begin{document}.
        EXPECT_EQ(file.indexOf(QStringLiteral("\\def\\mytitle")) >= 0, c.titled);
        if (c.titled)
            EXPECT_LT(file.indexOf(QStringLiteral("\\def\\mytitle")), begin) << "the title is known before the document";
    }
    // A chapter needs a class that has chapters.
    const QString chapters = QStringLiteral("Base Header Level: 2\n\n# Chapter\n\nText.\n");
    // Base Header Level 2 here is expected to produce the report class.
    EXPECT_TRUE(LaTeXDocument::standalone(engineOutput(chapters, 3), chapters).startsWith(QStringLiteral("\\documentclass{report}")));
}

TEST(LaTeXDocument, InputFilesBringTheirOwnPreambleSoTheEngineOutputStaysExact)
{
    if (!exporttest::engineWritesLaTeX())
        GTEST_SKIP() << "the engine writes no LaTeX in this build";
    // The LaTeX Input key makes the engine write its own \input line, checked just below.
    const QString source = QStringLiteral("Title: Field Notes\nLaTeX Input: mmd-article-header\n\n") + body;
    const QString latex = engineOutput(source, 3);
    ASSERT_TRUE(latex.contains(QStringLiteral("\\input{mmd-article-header}")));
    // With an input file the wrapper returns the engine's text unchanged, byte for byte.
    EXPECT_EQ(LaTeXDocument::standalone(latex, source), latex);
}

TEST(LaTeXDocument, TheWrappedFileCompilesWithPdfLaTeX)
{
    if (!exporttest::engineWritesLaTeX())
        GTEST_SKIP() << "the engine writes no LaTeX in this build";
    if (exportedfiles::programPath(QStringLiteral("pdflatex")).isEmpty())
        GTEST_SKIP() << "pdflatex is not installed (texlive-latex-base, texlive-latex-recommended): only the structure is checked";
    QTemporaryDir folder;
    ASSERT_TRUE(exporttest::writePicture(folder.filePath(QStringLiteral("pic.png")), 40, 30));
    // Slides need the beamer class and its drawing package (texlive-pictures); the quotation
    // marks of other languages are read back from Latin Modern's outlines (lmodern).
    enum Needs { nothing, slides, outlines };
    const struct {
        QString source;
        Needs needs;
        QStringList shown;  // in the PDF's text
    } cases[] = {
        {QStringLiteral("Title: Field Notes\nAuthor: Ada Lovelace\n\n") + body, nothing, {QStringLiteral("The footnote says hello.")}},
        {body, nothing, {QStringLiteral("The footnote says hello.")}},
        {QStringLiteral("Title: Field Notes\nLaTeX Mode: memoir\n\n") + body, nothing, {QStringLiteral("The footnote says hello.")}},
        // Text under a section, outside any frame, is set on a slide of its own with its note.
        {QStringLiteral("Title: Slides\nLaTeX Mode: beamer\n\n# Part\n\n## A slide\n\nSome text.[^n]\n\n[^n]: A note.\n"), slides,
         {QStringLiteral("Some text."), QStringLiteral("A note.")}},
        // A note of two paragraphs on a slide, and one with a list.
        {QStringLiteral("LaTeX Mode: beamer\n\n### Frame\n\nText.[^n] More.[^m]\n\n[^n]: First para.\n\n    Second para.\n\n"
                        "[^m]: Items:\n\n    - one\n    - two\n"),
         slides, {QStringLiteral("First para."), QStringLiteral("Second para."), QStringLiteral("two")}},
        {QStringLiteral("Quotes Language: german\n\n\"Hallo\" und 'so' -- gut.\n"), outlines,
         {QStringLiteral("\u201EHallo\u201C und \u201Aso\u2018 \u2013 gut.")}},
        {QStringLiteral("Quotes Language: french\nLaTeX Mode: beamer\n\n### Frame\n\n\"Salut\"\n"), slides,
         {QStringLiteral("\u00ABSalut\u00BB")}},
    };
    // kpsewhich finding the file counts as the package being installed.
    const bool hasSlides = exportedfiles::run(QStringLiteral("kpsewhich"), {QStringLiteral("pgf.sty")}).has_value();
    const bool hasOutlines = exportedfiles::run(QStringLiteral("kpsewhich"), {QStringLiteral("lmodern.sty")}).has_value();
    int n = 0;
    for (const auto& c : cases) {
        // Each case writes docN.tex and expects docN.pdf beside it.
        const QString name = QStringLiteral("doc%1").arg(++n);
        SCOPED_TRACE(qPrintable(c.source));
        if (c.needs == slides && !hasSlides) {
            std::cout << "Note: a beamer case is left out: pgf.sty (texlive-pictures) is not installed\n";
            continue;
        }
        QFile file(folder.filePath(name + QStringLiteral(".tex")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(LaTeXDocument::standalone(engineOutput(c.source, 3), c.source).toUtf8());
        file.close();
        QProcess latex;
        latex.setWorkingDirectory(folder.path());
        // nonstopmode and halt-on-error make pdflatex stop at the first error instead of waiting
        // for input, so a failure shows as a nonzero exit.
        latex.start(exportedfiles::programPath(QStringLiteral("pdflatex")),
                    {QStringLiteral("-interaction=nonstopmode"), QStringLiteral("-halt-on-error"), file.fileName()});
        // Up to four minutes (240000 ms) per compile.
        ASSERT_TRUE(latex.waitForFinished(240000));
        // The last 1500 characters of the log are printed on failure.
        EXPECT_EQ(latex.exitCode(), 0) << qPrintable(QString::fromUtf8(latex.readAllStandardOutput().right(1500)));
        EXPECT_TRUE(QFileInfo(folder.filePath(name + QStringLiteral(".pdf"))).size() > 0) << qPrintable(name);
        // The quotation case still compiles without lmodern; only its text check is left out.
        if (c.needs == outlines && !hasOutlines) {
            std::cout << "Note: the text of a case with other languages' quotation marks is not read back: lmodern is not installed\n";
            continue;
        }
        // When the text cannot be extracted the checks are left out; simplified() joins text that
        // the PDF splits over lines.
        if (const std::optional<QString> text = exportedfiles::pdfText(folder.filePath(name + QStringLiteral(".pdf"))))
            for (const QString& shown : c.shown)
                EXPECT_TRUE(text->simplified().contains(shown)) << qPrintable(shown) << "\n" << qPrintable(*text);
    }
}

// The engine's flat OpenDocument file as a word processor reads it: every block's text arrives,
// notes included, and the file loads at all.
TEST(OpenDocumentFile, LibreOfficeReadsEveryBlockAndNote)
{
    // Either program name counts as LibreOffice being present.
    if (exportedfiles::programPath(QStringLiteral("soffice")).isEmpty() && exportedfiles::programPath(QStringLiteral("libreoffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (libreoffice-writer-nogui): the OpenDocument output is checked by the engine's cases only";
    const struct {
        const char* name;
        QString source;
        QStringList shown;
    } cases[] = {
        {"Markdown in HTML blocks: at the top, in a quotation, in a list item after a nested list",
         QStringLiteral("Before.\n\n<div markdown=\"1\">\nInside *text*.\n\nSecond para.\n</div>\n\n"
                        "> <div markdown=\"1\">\n> In quote.\n> </div>\n\n"
                        "- a\n    - b\n\n    <div markdown=\"1\">\n    In item.\n    </div>\n\n- c\n\nAfter.\n"),
         {QStringLiteral("Before."), QStringLiteral("Inside text."), QStringLiteral("Second para."), QStringLiteral("In quote."),
          QStringLiteral("In item."), QStringLiteral("After.")}},
        {"an HTML element with text after it on its line", QStringLiteral("<div>x *y*</div> more\n\nAfter.\n"),
         {QStringLiteral("x y more"), QStringLiteral("After.")}},
        {"a list in the note of a list item", QStringLiteral("- item[^n]\n- two\n\n[^n]: Note.\n\n    - x\n    - y\n"),
         {QStringLiteral("item"), QStringLiteral("Note."), QStringLiteral("two")}},
    };
    QTemporaryDir folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("doc%1.fodt").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The engine output is written as a flat .fodt, then converted to a zipped ODT whose text
        // is read back.
        file.write(engineOutput(c.source, 7).toUtf8());
        file.close();
        QString error;
        const std::optional<QString> odt = exportedfiles::libreOfficeConverted(path, QStringLiteral("odt"), folder.path(), &error);
        ASSERT_TRUE(odt) << qPrintable(error);
        const std::optional<exportedfiles::ZipDocument> read = exportedfiles::readZipDocument(*odt);
        ASSERT_TRUE(read);
        // simplified() collapses line breaks and spaces, so text split across paragraphs still
        // matches.
        const QString text = read->text.simplified();
        for (const QString& shown : c.shown)
            EXPECT_TRUE(text.contains(shown)) << qPrintable(shown) << "\n" << qPrintable(read->text);
    }
    // Bullet lists nested in bullet lists keep bullets; a level with no style of its own is numbered.
    const QString nested = folder.filePath(QStringLiteral("nested.fodt"));
    QFile file(nested);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four levels of bullets, each nested four spaces deeper than the last.
    file.write(engineOutput(QStringLiteral("- a\n    - b\n        - c\n            - d\n"), 7).toUtf8());
    file.close();
    QString error;
    const std::optional<QString> lines = exportedfiles::libreOfficeText(nested, folder.path(), &error);
    ASSERT_TRUE(lines) << qPrintable(error);
    // Each item must start a line, after any spaces, with one of three bullet characters and a
    // space.
    for (const char* item : {"a", "b", "c", "d"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\n)\\s*[\u2022\u25E6\u25AA] %1\n").arg(QLatin1String(item))).match(*lines).hasMatch())
            << item << "\n" << qPrintable(*lines);
}

TEST(PDFDocumentInfo, TitleAndAuthorComeFromMetadataOrTheFileName)
{
    const struct {
        QString source;
        QString title;
        QString author;
    } cases[] = {
        {QStringLiteral("Title: Field Notes\nAuthor: Ada Lovelace\n\nText.\n"), QStringLiteral("Field Notes"), QStringLiteral("Ada Lovelace")},
        {QStringLiteral("Author: Ada\n\nText.\n"), QStringLiteral("Essay"), QStringLiteral("Ada")},
        {QStringLiteral("Just text.\n"), QStringLiteral("Essay"), QString()},
    };
    for (const auto& c : cases) {
        // The file name, "Essay", is the fallback title; with no Author key the author is empty.
        const PDFDocumentInfo::Info info = PDFDocumentInfo::forMarkdown(c.source, QStringLiteral("Essay"));
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.author, c.author);
    }
}

TEST(PDFDocumentInfo, AnUpdateAddsTitleAndAuthorThatReadersSee)
{
    QTemporaryDir folder;
    const QByteArray pdf = onePagePDF();
    const QByteArray updated = PDFDocumentInfo::withInfo(pdf, {QStringLiteral("Ünïcode — Title"), QStringLiteral("Ada Lovelace")});
    // The update is appended: the original bytes are a prefix, and the result ends with a fresh
    // end-of-file marker.
    ASSERT_TRUE(updated.startsWith(pdf)) << "the original bytes stay as they are";
    ASSERT_GT(updated.size(), pdf.size());
    EXPECT_TRUE(updated.endsWith("%%EOF\n"));
    // An empty info leaves the file as it is, and so does input that is not a PDF.
    EXPECT_EQ(PDFDocumentInfo::withInfo(pdf, {}), pdf);
    EXPECT_EQ(PDFDocumentInfo::withInfo(QByteArray("not a pdf"), {QStringLiteral("x"), {}}), QByteArray("not a pdf"));
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(updated);
    file.close();
    const std::optional<QByteArray> info = exportedfiles::run(QStringLiteral("pdfinfo"), {path});
    if (!info)
        GTEST_SKIP() << "pdfinfo is not installed (poppler-utils): the update was checked by its bytes only";
    const QString text = QString::fromUtf8(*info);
    // pdfinfo must report the new title and author, and the page text must still extract.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Title:\\s+Ünïcode — Title\n")))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Author:\\s+Ada Lovelace\n")))) << qPrintable(text);
    EXPECT_TRUE(exportedfiles::pdfText(path).value_or(QString()).contains(QStringLiteral("Body text")));
}

TEST(PDFDocumentInfo, UpdatesKeepTheFileIdentifierAndNameEachVersion)
{
    // A file without identifiers gets both; a later update keeps the first and names itself in
    // the second.
    const QByteArray pdf = onePagePDF();
    // The first update is on a file with no IDs; the second is on top of the first.
    const QByteArray once = PDFDocumentInfo::withInfo(pdf, {QStringLiteral("First"), {}});
    const QByteArray twice = PDFDocumentInfo::withInfo(once, {QStringLiteral("Second"), QStringLiteral("Ada")});
    ASSERT_TRUE(twice.startsWith(once));
    const std::optional<PDFTrailer> first = readTrailer(once);
    const std::optional<PDFTrailer> second = readTrailer(twice);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->title, QStringLiteral("First"));
    EXPECT_EQ(second->title, QStringLiteral("Second"));
    EXPECT_EQ(second->author, QStringLiteral("Ada"));
    // The permanent ID is 16 bytes and survives the second update; the version ID changes each
    // time and, even in the first update, differs from the permanent one.
    EXPECT_EQ(first->permanentID.size(), 16);
    EXPECT_EQ(second->permanentID, first->permanentID);
    EXPECT_NE(second->versionID, first->versionID);
    EXPECT_NE(first->versionID, first->permanentID);
}

TEST(PDFDocumentInfo, AFileOfCrossReferenceStreamsIsUpdatedAndAnEncryptedOneIsLeftAlone)
{
    const QByteArray pdf = onePagePDF();
    // Rewrites the Qt PDF through qpdf with one setting applied by configure; each stage stops at
    // the first qpdf error, reports it as a test failure and returns empty bytes.
    auto rewritten = [&pdf](const std::function<void(qpdf_data)>& configure) {
        QPDFSession source;
        qpdf_read_memory(source, "qt", pdf.constData(), static_cast<unsigned long long>(pdf.size()), nullptr);
        if (!qpdf_has_error(source))
            qpdf_init_write_memory(source);
        if (qpdf_has_error(source)) {
            ADD_FAILURE() << "qpdf: " << qpdf_get_error_full_text(source, qpdf_get_error(source));
            return QByteArray();
        }
        configure(source);
        // A setting qpdf refused is as much an error as a failed write.
        if (!qpdf_has_error(source))
            qpdf_write(source);
        if (qpdf_has_error(source)) {
            ADD_FAILURE() << "qpdf: " << qpdf_get_error_full_text(source, qpdf_get_error(source));
            return QByteArray();
        }
        // The buffer belongs to the qpdf session, so it is copied into a QByteArray before the
        // session ends.
        return QByteArray(reinterpret_cast<const char*>(qpdf_get_buffer(source)), qsizetype(qpdf_get_buffer_length(source)));
    };

    // Object streams make qpdf write the cross-references as a stream, which the /XRef check
    // confirms.
    const QByteArray streams = rewritten([](qpdf_data w) { qpdf_set_object_stream_mode(w, qpdf_o_generate); });
    ASSERT_TRUE(streams.contains("/XRef")) << "qpdf wrote a cross-reference stream";
    const QByteArray updated = PDFDocumentInfo::withInfo(streams, {QStringLiteral("Streams"), QStringLiteral("Ada")});
    ASSERT_TRUE(updated.startsWith(streams));
    const std::optional<PDFTrailer> trailer = readTrailer(updated);
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->title, QStringLiteral("Streams"));
    EXPECT_EQ(trailer->author, QStringLiteral("Ada"));
    std::optional<PDFTrailer> original = readTrailer(streams);
    ASSERT_TRUE(original) << "qpdf gives the files it writes identifiers";
    // The update keeps the ID qpdf gave the rewritten file.
    EXPECT_EQ(trailer->permanentID, original->permanentID);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("streams.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(updated);
    file.close();
    // Only checked when pdfinfo is present.
    if (const std::optional<QByteArray> info = exportedfiles::run(QStringLiteral("pdfinfo"), {path}))
        EXPECT_TRUE(QString::fromUtf8(*info).contains(QRegularExpression(QStringLiteral("Title:\\s+Streams\n")))) << info->constData();

    // An update in clear text would not be read with the file's key.
    const QByteArray locked = rewritten([](qpdf_data w) {
        // R6 encryption with an empty user password, so the file opens without one.
        qpdf_set_r6_encryption_parameters2(w, "", "owner", QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, QPDF_TRUE,
                                           QPDF_TRUE, qpdf_r3p_full, QPDF_TRUE);
    });
    // The encrypted file comes back unchanged.
    EXPECT_EQ(PDFDocumentInfo::withInfo(locked, {QStringLiteral("x"), {}}), locked);
    // Nor is a file whose cross-references only a repair could find.
    QByteArray damaged = pdf;
    // replace() changes every "xref", the one inside startxref too, so only a repair could locate
    // the cross-references.
    damaged.replace("xref", "xreF");
    EXPECT_EQ(PDFDocumentInfo::withInfo(damaged, {QStringLiteral("x"), {}}), damaged);
}

TEST(LibreOfficePage, NotesTakeLibreOfficesFormAndPicturesTravelInside)
{
    QTemporaryDir folder;
    ASSERT_TRUE(exporttest::writePicture(folder.filePath(QStringLiteral("pic.png")), 6, 4));
    const QUrl base = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));
    // Adds a second note, a missing picture and a remote one to the shared body before the page is
    // prepared from the engine output.
    const QString html = engineOutput(body + QStringLiteral("\nA second note.[^m] ![gone](missing.png) ![far](https://example.org/x.png)\n\n"
                                                             "[^m]: Second *note*.\n"),
                                      1);
    const QString page = LibreOfficePage::prepared(html, base);
    // The engine's footnotes section is gone; each mark becomes an sdfootnote anchor numbered from
    // 1, and each note a div whose first paragraph starts with a link back to its anchor.
    EXPECT_FALSE(page.contains(QStringLiteral("class=\"footnotes\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("<a class=\"sdfootnoteanc\" name=\"sdfootnote1anc\" href=\"#sdfootnote1sym\"><sup>1</sup></a>")));
    EXPECT_TRUE(page.contains(QStringLiteral("name=\"sdfootnote2anc\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div id=\"sdfootnote1\"><p><a class=\"sdfootnotesym\" name=\"sdfootnote1sym\" "
                                             "href=\"#sdfootnote1anc\">1</a>The footnote says hello.")))
        << qPrintable(page);
    // Inline markup inside a note is kept.
    EXPECT_TRUE(page.contains(QStringLiteral("Second <em>note</em>.")));
    // Back-reference links from the notes are dropped.
    EXPECT_FALSE(page.contains(QStringLiteral("reversefootnote")));
    const QByteArray png = exporttest::readFile(folder.filePath(QStringLiteral("pic.png")));
    // The local picture is inlined as a base64 data URL of its exact bytes.
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64,%1\"").arg(QString::fromLatin1(png.toBase64()))));
    EXPECT_FALSE(page.contains(QStringLiteral("missing.png"))) << "an unreadable picture leaves its alternative text";
    EXPECT_TRUE(page.contains(QStringLiteral("gone")));
    // A remote picture keeps its address.
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"https://example.org/x.png\"")));
    // An unsaved document has no folder: relative pictures are not looked for.
    EXPECT_FALSE(LibreOfficePage::prepared(html, QUrl()).contains(QStringLiteral("data:image")));
}

TEST(LibreOfficePage, PicturesAreFoundHoweverTheirAttributesAreWritten)
{
    QTemporaryDir folder;
    // The & in the file name is written as &amp; in the attribute and must be decoded before the
    // file is looked up.
    ASSERT_TRUE(exporttest::writePicture(folder.filePath(QStringLiteral("a&b.png")), 6, 4));
    const QUrl base = QUrl::fromLocalFile(folder.path() + QLatin1Char('/'));
    const QString page = LibreOfficePage::prepared(
        QStringLiteral("<p><img src='a&amp;b.png' alt='x'> <IMG ALT=\"gone &amp; lost\" SRC=missing.png> <img></p>"), base);
    const QByteArray png = exporttest::readFile(folder.filePath(QStringLiteral("a&b.png")));
    // The whole page is compared: only the src of the found picture changes, single-quoted alt and
    // all; the missing uppercase IMG becomes its alt text with the entity as written; an img
    // without src stays as it is.
    EXPECT_EQ(page, QStringLiteral("<p><img src=\"data:image/png;base64,%1\" alt='x'> gone &amp; lost <img></p>")
                        .arg(QString::fromLatin1(png.toBase64())));
}
