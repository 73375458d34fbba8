// Links, paste and drop in a Markdown document: the link and image commands, pasted text taking
// the document's line endings, and dropped files, URLs and text turned into Markdown source.

#include "InputTestSupport.h"

#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/view/PasteboardTypes.h"
#include "platform/Localization.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <functional>

using inputtest::EditorHarness;
using inputtest::shown;
using platform::Range;

namespace {

// Placeholder title that the drop handling puts in the brackets for files and URL text. The drop
// tests build their expected text from it, so they pass in any language.
QString title() { return platform::localized("title"); }

// One link-command case. before and after are in the marked notation of the cases, with | for the
// caret and « » for the selection. image chooses the image command over the link command.
struct LinkCase {
    const char* name;
    QString before;
    bool image;
    QString after;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkCommands : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCommands, InsertThePlaceholderAndPlaceTheCaret)
{
    const LinkCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    if (c.image)
        editor.view.insertImagePlaceholder();
    else
        editor.view.insertLinkPlaceholder();
    EXPECT_EQ(editor.state(), shown(c.after));
}

// A selection becomes the title, or the target when it is a URL, and the caret lands in whichever
// part is left empty. A partial word selection grows to whole words, so w«or»d gives [word](|). A
// selection over two lines leaves both the text and the selection as they were.
const LinkCase linkCases[] = {
    {"EmptyLinkAtTheCaret", "x |", false, "x [|]()"},
    {"EmptyImageAtTheCaret", "|", true, "![|]()"},
    {"SelectedWordsBecomeTheTitle", "a «two words» b", false, "a [two words](|) b"},
    {"APartialSelectionTakesWholeWords", "a w«or»d", false, "a [word](|)"},
    {"ASelectedURLBecomesTheTarget", "«https://example.com/a»", false, "[|](https://example.com/a)"},
    {"ImageOfSelectedWords", "«pic»", true, "![pic](|)"},
    {"ASelectionOverLinesIsRefused", "«a\nb»", false, "«a\nb»"},
};

// Each generated test is named after its case, so case names must stay unique and valid as gtest
// test names.
INSTANTIATE_TEST_SUITE_P(Cases, LinkCommands, ::testing::ValuesIn(linkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownLinks, LinkWithPlaceholderTellsURLsFromText)
{
    EditorHarness editor;
    MarkdownTextInputProcessor* processor = editor.install<MarkdownTextInputProcessor>();
    const QString format = MarkdownTextInputProcessor::linkFormat();
    // Starts as true so the first check shows that the call writes false for plain words rather
    // than leaving the flag alone.
    bool isURL = true;
    EXPECT_EQ(processor->linkWithPlaceholder(format, QStringLiteral("words"), &isURL), QStringLiteral("[words]()"));
    EXPECT_FALSE(isURL);
    EXPECT_EQ(processor->linkWithPlaceholder(format, QStringLiteral("https://a.org/x"), &isURL),
              QStringLiteral("[](https://a.org/x)"));
    EXPECT_TRUE(isURL);
    // A scheme without a host is not a link target.
    EXPECT_EQ(processor->linkWithPlaceholder(format, QStringLiteral("mailto:someone"), &isURL),
              QStringLiteral("[mailto:someone]()"));
    EXPECT_FALSE(isURL);
    // Without text the result is the empty pair, and a null flag pointer is accepted.
    EXPECT_EQ(processor->linkWithPlaceholder(format, std::nullopt, nullptr), QStringLiteral("[]()"));

    // Next to a saved document, files become relative to its folder.
    editor.view.setWindowFilePath(QStringLiteral("/home/writer/notes/doc.md"));
    // The file URL's path begins with the document's folder, so that folder and its slash are cut
    // away, leaving img/a.png.
    EXPECT_EQ(processor->linkWithPlaceholder(format, QStringLiteral("file:///home/writer/notes/img/a.png"), &isURL),
              QStringLiteral("[](img/a.png)"));
    // A file outside the document's folder keeps its full file URL.
    EXPECT_EQ(processor->linkWithPlaceholder(format, QStringLiteral("file:///elsewhere/b.png"), &isURL),
              QStringLiteral("[](file:///elsewhere/b.png)"));
    // The folder is taken off the front only: the same folder's name further on stays.
    EXPECT_EQ(processor->linkWithPlaceholder(
                  format, QStringLiteral("file:///home/writer/notes/old/file:///home/writer/notes/d.png"), &isURL),
              QStringLiteral("[](old/file:///home/writer/notes/d.png)"));
}

// --- Paste ------------------------------------------------------------------------------------------------

struct PasteCase {
    const char* name;
    QString before;
    // A factory rather than an object: the clipboard takes ownership of the data set on it, so
    // each run needs a fresh one.
    std::function<QMimeData*()> data;
    QString after;
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

// The caller owns the returned data.
QMimeData* text(const QString& string)
{
    auto* data = new QMimeData;
    data->setText(string);
    return data;
}

// Builds browser-style URL data: the URL and the page name on two lines.
QMimeData* mozURL(const QString& url, const QString& name)
{
    auto* data = new QMimeData;
    QString value = url + QLatin1Char('\n') + name;
    // The string is stored as its raw UTF-16 code units, two bytes each, so the byte length is
    // twice the character count.
    data->setData(PasteboardTypeURL,
                  QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2));
    return data;
}

class MarkdownPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(MarkdownPaste, GivesTheExpectedText)
{
    const PasteCase& c = GetParam();
    EditorHarness editor;
    editor.install<MarkdownTextInputProcessor>();
    editor.load(c.before);
    // QClipboard::setMimeData takes ownership of the new object, so the test never deletes it.
    QApplication::clipboard()->setMimeData(c.data());
    editor.view.paste();
    EXPECT_EQ(editor.state(), shown(c.after));
    // The paste must be a single undo step that brings back the text and the selection as loaded.
    editor.view.undo();
    EXPECT_EQ(editor.state(), shown(c.before));
}

// In a line-feed document only CRLF pairs are rewritten, so the lone CR in x\r\ny\rz survives.
// Browser URL data pastes the URL alone, without the page name.
const PasteCase pasteCases[] = {
    {"LineFeedsBecomeCRLFInACRLFDocument", "a\r\n|", [] { return text(QStringLiteral("x\ny\n")); },
     "a\r\nx\r\ny\r\n|"},
    {"CRLFTextStaysInACRLFDocument", "a\r\n|", [] { return text(QStringLiteral("x\r\ny")); }, "a\r\nx\r\ny|"},
    {"CRLFBecomesLineFeedInALineFeedDocument", "a\n|", [] { return text(QStringLiteral("x\r\ny\rz")); },
     "a\nx\ny\rz|"},
    {"PastedURLsAreNotLinked", "|", [] { return text(QStringLiteral("https://example.com")); },
     "https://example.com|"},
    {"ABrowserURLIsTheViewsOrdinaryPaste", "a |",
     [] { return mozURL(QStringLiteral("https://example.com/p"), QStringLiteral("Page")); },
     "a https://example.com/p|"},
    {"PasteReplacesTheSelection", "a«bc»d", [] { return text(QStringLiteral("X")); }, "aX|d"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownPaste, ::testing::ValuesIn(pasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Drop -----------------------------------------------------------------------------------------------------

struct MarkdownDropFixture : ::testing::Test {
    EditorHarness editor;
    // Installed in the member initialiser after editor exists, since members are initialised in
    // declaration order.
    MarkdownTextInputProcessor* processor = editor.install<MarkdownTextInputProcessor>();
    // Each test gets its own temporary folder, which is removed when the fixture is destroyed.
    QTemporaryDir folder;

    // Drops at the end of the text, as from another application.
    bool drop(QMimeData& data, bool fromThisView = false)
    {
        // The last field says whether the drag began in this same view.
        DraggingInfo info{&data, QPointF(5000, 5000), fromThisView};
        const bool done = processor->handleDraggingOperation(info);
        // The drag is concluded whether or not the drop was taken, so every drop ends its drag.
        processor->handleConcludeDragOperation();
        return done;
    }

    QString makeFile(const QString& name)
    {
        const QString path = folder.filePath(name);
        // Creates any subfolder named in the path, such as sub for sub/b.png.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Only names ending in .png get a real 2 by 2 image; any other name gets a short PDF
        // header as its content.
        if (name.endsWith(QLatin1String(".png"))) {
            QImage image(2, 2, QImage::Format_ARGB32);
            image.fill(Qt::red);
            image.save(path);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("%PDF-1.4\n");
        }
        return path;
    }
};

TEST_F(MarkdownDropFixture, AFileIntoAnUntitledDocumentGetsAnAbsoluteTarget)
{
    const QString path = makeFile(QStringLiteral("report.pdf"));
    editor.load(QStringLiteral("|"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    ASSERT_TRUE(drop(data));
    // An untitled document has no folder to be relative to, so the target is the fully encoded
    // file URL.
    const QString target = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    EXPECT_EQ(editor.state(), shown(QStringLiteral("[«") + title() + QStringLiteral("»](") + target + u')'));
}

TEST_F(MarkdownDropFixture, FilesNextToTheDocumentBecomeRelativeLinksAndImages)
{
    editor.view.setWindowFilePath(folder.filePath(QStringLiteral("doc.md")));
    const QString a = makeFile(QStringLiteral("a.png"));
    const QString b = makeFile(QStringLiteral("sub/b.png"));
    const QString c = makeFile(QStringLiteral("c.pdf"));
    editor.load(QStringLiteral("Text |"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
    ASSERT_TRUE(drop(data));
    const QString t = title();
    // Each file becomes one item, separated by a space. The .png files become images, the PDF
    // becomes a plain link, and only the first title is selected.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("Text ![«%1»](a.png) ![%1](sub/b.png) [%1](c.pdf)").arg(t)));
}

TEST_F(MarkdownDropFixture, ABrowserURLTakesThePageNameAsTitle)
{
    editor.load(QStringLiteral("|"));
    QMimeData* data = mozURL(QStringLiteral("https://example.com/page"), QStringLiteral("Example Page"));
    // mozURL allocates the data, so it is deleted by hand after the drop.
    ASSERT_TRUE(drop(*data));
    delete data;
    // The page name replaces the placeholder title and is left selected.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("[«Example Page»](https://example.com/page)")));
}

TEST_F(MarkdownDropFixture, DroppedTextThatIsAURLBecomesALink)
{
    editor.load(QStringLiteral("|"));
    std::unique_ptr<QMimeData> data(text(QStringLiteral("https://example.com/p.png")));
    ASSERT_TRUE(drop(*data));
    // Text that is an image URL becomes an image with the placeholder title.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("![«%1»](https://example.com/p.png)").arg(title())));
}

TEST_F(MarkdownDropFixture, DroppedTextIsConvertedAndSelected)
{
    editor.load(QStringLiteral("a\r\n|"));
    std::unique_ptr<QMimeData> data(text(QStringLiteral("x\ny")));
    ASSERT_TRUE(drop(*data));
    // Dropped text takes the document's CRLF endings and is left selected.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("a\r\n«x\r\ny»")));
    editor.view.undo();
    // Undo removes the whole drop; only the text is compared, not the selection.
    EXPECT_EQ(shown(editor.storage.string()), shown(QStringLiteral("a\r\n")));
}

TEST_F(MarkdownDropFixture, DropsTheProcessorLeavesToTheView)
{
    editor.load(QStringLiteral("ab|"));
    std::unique_ptr<QMimeData> moved(text(QStringLiteral("ab")));
    EXPECT_FALSE(drop(*moved, true));  // moving text inside the document
    QMimeData unknown;
    unknown.setData(QStringLiteral("application/x-something"), "data");
    // Data of a type the processor does not know is refused, and so is the empty text below.
    EXPECT_FALSE(drop(unknown));
    std::unique_ptr<QMimeData> empty(text(QString()));
    EXPECT_FALSE(drop(*empty));
    // None of the three refused drops changed the text or moved the caret.
    EXPECT_EQ(editor.state(), shown(QStringLiteral("ab|")));
}

} // namespace
