// The document window and its controller: fan-out order, control states, window modes and frames,
// menu validation; real widgets on the offscreen platform.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/chrome/scroll/ThinScroller.h"
#include "app/chrome/common/ViewAlpha.h"
#include "app/document/QuilloDocument.h"
#include "app/document/TextDocumentController.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "app/windowing/WindowFrames.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"
#include "platform/MenuItem.h"

#include "editor/text/TextAttachment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include "editor/themes/QuilloThemeController.h"

#include <gtest/gtest.h>

namespace {

using Op = DocumentWindowTraits::Operation;

// Records every operation it receives, under its name, in one shared log.
class RecordingTraits : public DocumentWindowTraits {
public:
    // Keeps a reference to the log, so the log must outlive the traits; each test declares it
    // first.
    RecordingTraits(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    // Answers yes for every operation, so the controller sends each one to every recorder.
    bool implements(Operation) const override { return true; }
    void didUpdateTheme() override { m_log << m_name; }
    void windowWillClose() override { m_log << m_name; }
    // Mode changes are logged with "will" or "did", so the test can check that all "will" calls
    // come before any "did".
    void windowWillChangeMode() override { m_log << m_name + QStringLiteral(" will"); }
    void windowDidChangeMode() override { m_log << m_name + QStringLiteral(" did"); }
    // The format number is appended to the name, so format 2 logs as "top2".
    void documentDidChangeFormat(qint64 format) override { m_log << m_name + QString::number(format); }

private:
    QString m_name;
    QStringList& m_log;
};

struct WindowFixture : ::testing::Test {
    void SetUp() override
    {
        // The application sets a theme up at launch; each test process starts without one.
        if (!QuilloThemeController::sharedThemeController().currentTheme())
            QuilloThemeController::sharedThemeController().setupLightTheme();
        // An empty stored frame makes each new window open at its default frame.
        QuilloUserDefaults::standardUserDefaults().setDocumentWindowFrame(QString());
        // The text width feeds the default frame: 2 * 15 + 610 + 100 = 740 wide.
        QuilloUserDefaults::standardUserDefaults().setCurrentTextWidth(610);
        // Format 2 is the number the fan-out test expects from didChangeDocumentFormat, and it is
        // the format the menu test treats as not rich text.
        QuilloUserDefaults::standardUserDefaults().setDefaultDocumentFormat(2);
        document = std::make_unique<QuilloDocument>();
        // The document owns the controller once it is handed over; the fixture keeps only a raw
        // pointer to it.
        document->addWindowController(std::make_unique<DocumentWindowController>(*document));
        controller = static_cast<DocumentWindowController*>(document->windowController());
        // Counts beeps instead of sounding them, so the tests can check how many commands were
        // refused.
        controller->setBeepHandler([this] { ++beeps; });
    }
    void TearDown() override
    {
        // As the document controller does: close, then let go.
        document->close();
        // The document is closed before it is destroyed, then the deferred deletes destroy any
        // widget left for deleteLater.
        document.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void type(const QString& text)
    {
        TextView* view = controller->textView();
        // An empty selection at the end of the text makes the inserted text append.
        view->setSelectedRange(platform::Range(view->textStorage()->length(), 0));
        view->insertText(text);
    }

    std::unique_ptr<QuilloDocument> document;
    DocumentWindowController* controller = nullptr; // the document's
    int beeps = 0;
};

TEST_F(WindowFixture, FanOutGoesToTheFourViewControllersInTheirFixedOrders)
{
    QStringList log;
    RecordingTraits top(QStringLiteral("top"), log), content(QStringLiteral("content"), log),
        documentView(QStringLiteral("document"), log), bottom(QStringLiteral("bottom"), log);
    // The arguments go in the order top, document, bottom, content, which is the order the theme
    // and format fan-outs follow.
    controller->setFanOutAdopters(&top, &documentView, &bottom, &content);

    controller->updateTheme();
    EXPECT_EQ(log, (QStringList{"top", "document", "bottom", "content"}));
    log.clear();
    controller->didChangeDocumentFormat();
    EXPECT_EQ(log, (QStringList{"top2", "document2", "bottom2", "content2"}));
    log.clear();
    controller->makeFullScreenWindow();
    EXPECT_EQ(log, (QStringList{"top will", "document will", "bottom will", "content will", "top did", "document did",
                                "bottom did", "content did"}));
    log.clear();
    // A second request for full screen is a no-op and calls no recorder.
    controller->makeFullScreenWindow(); // already in full screen: nothing at all
    EXPECT_TRUE(log.isEmpty());
    controller->makeFramedWindow();
    // Returning to a framed window makes the same eight will and did calls.
    EXPECT_EQ(log.size(), 8);
    log.clear();
    controller->closeWindow();
    // Closing uses its own order, with content second.
    EXPECT_EQ(log, (QStringList{"top", "content", "document", "bottom"}));
}

TEST_F(WindowFixture, ControlStatesFollowKeyStatusAndSetTheScrollerAlpha)
{
    DocumentViewController* view = controller->documentViewController();
    controller->showWindow();
    // Not the active window: typing puts the controls in state 3.
    QApplication::setActiveWindow(nullptr);
    view->setControlsToState(ControlStateTraits::ControlStateTyping, ControlStateTraits::ControlEventKeyPress, false);
    EXPECT_EQ(view->state(), ControlStateTraits::ControlStateWindowInactive);

    QApplication::setActiveWindow(controller->documentWindow());
    // Activation takes effect through the event loop on the offscreen platform, so the test waits
    // for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->documentWindow()->isActiveWindow(); }));
    view->setControlsToState(ControlStateTraits::ControlStateTyping, ControlStateTraits::ControlEventKeyPress, false);
    EXPECT_EQ(view->state(), ControlStateTraits::ControlStateTyping);
    // While typing, the scroller and the title bar controls are faded to 0.
    EXPECT_EQ(ViewAlpha::alphaValue(view->quilloScrollView()->verticalScroller()), 0.0);
    EXPECT_EQ(controller->titleBarControlsAlpha(), 0.0);

    // The same state again, unforced, changes nothing (the scroller keeps what was set by hand).
    ViewAlpha::setAlphaValue(view->quilloScrollView()->verticalScroller(), 0.5);
    view->setControlsToState(ControlStateTraits::ControlStateTyping, ControlStateTraits::ControlEventKeyPress, false);
    EXPECT_EQ(ViewAlpha::alphaValue(view->quilloScrollView()->verticalScroller()), 0.5);

    view->setControlsToState(ControlStateTraits::ControlStatePointerActive, ControlStateTraits::ControlEventPointerMoved, false);
    EXPECT_EQ(view->state(), ControlStateTraits::ControlStatePointerActive);
    // In the pointer-active state the scroller takes the theme's alpha for state 1, and the title
    // bar controls show fully.
    EXPECT_DOUBLE_EQ(ViewAlpha::alphaValue(view->quilloScrollView()->verticalScroller()),
                     chrometest::theme()->alphaForControlState(1));
    EXPECT_EQ(controller->titleBarControlsAlpha(), 1.0);
}

TEST(WindowFrames, FittingAndCentringFollowTheVisibleFrame)
{
    const QRectF visible(0, 0, 1000, 800);
    struct Case {
        QRectF stored;
        QRectF expected;
    } cases[] = {
        {{100, 100, 2000, 1600}, {0, 0, 1000, 800}},   // larger than the screen: shrunk
        {{700, 100, 500, 600}, {500, 100, 500, 600}},  // off the right edge: moved left
        {{-50, 100, 500, 600}, {0, 100, 500, 600}},    // left of the visible frame
        {{100, 100, 500, 600}, {100, 100, 500, 600}},  // inside: kept
        {{}, {0, 0, 0, 0}},                            // unparsable string: zero rectangle
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectFittedInRect(visible, c.stored), c.expected) << c.stored.x();
    // Worked: x = (1000 - 741) / 2 = 129.5, which the test expects to land at 130; y = (800 - 600)
    // / 2 = 100.
    EXPECT_EQ(RectCenteredInRect(visible, QRectF(0, 0, 741, 600)), QRectF(130, 100, 741, 600));
    EXPECT_EQ(windowFrameFromString(QStringLiteral("garbage")), QRectF());
    // A frame written to a string and read back returns unchanged.
    EXPECT_EQ(windowFrameFromString(stringFromWindowFrame(QRectF(1, 2, 3, 4))), QRectF(1, 2, 3, 4));
}

TEST_F(WindowFixture, NewWindowIsCentredAtTheDefaultSizeAndFramesAreStoredOnlyWhenFramedAndMain)
{
    DocumentWindow* window = controller->documentWindow();
    // 740 wide with text width 610; 600 high.
    EXPECT_EQ(controller->defaultWindowFrame().size(), QSizeF(2 * 15 + 610 + 100, 600));
    const QRectF visible = window->screenVisibleFrame();
    const QRectF expected = RectCenteredInRect(visible, controller->defaultWindowFrame());
    // Only the size is checked, since the position depends on the screen's visible frame.
    EXPECT_EQ(window->frame().size(), expected.size());
    EXPECT_TRUE(controller->isPersistingWindowFrame());

    controller->showWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->isActiveWindow(); }));
    window->setFrame(QRectF(20, 30, 700, 500));
    // The frame is stored while the window is framed and active.
    controller->storeWindowState();
    EXPECT_EQ(windowFrameFromString(QuilloUserDefaults::standardUserDefaults().documentWindowFrame()).size(),
              QSizeF(700, 500));

    // In full screen, or when not main, moving does not overwrite the stored frame.
    const QString stored = QuilloUserDefaults::standardUserDefaults().documentWindowFrame();
    controller->makeFullScreenWindow();
    controller->storeWindowState();
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().documentWindowFrame(), stored);
    controller->makeFramedWindow();
    EXPECT_FALSE(window->isInFullScreen());
    QApplication::setActiveWindow(nullptr);
    window->setFrame(QRectF(40, 50, 720, 520));
    controller->storeWindowState();
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().documentWindowFrame(), stored);

    // The next window opens at the stored frame, fitted to the screen.
    QuilloUserDefaults::standardUserDefaults().setDocumentWindowFrame(stringFromWindowFrame(QRectF(10, 20, 5000, 500)));
    QuilloDocument other;
    other.addWindowController(std::make_unique<DocumentWindowController>(other));
    auto* second = static_cast<DocumentWindowController*>(other.windowController());
    EXPECT_EQ(second->documentWindow()->frame().width(), visible.width());
    // The other document is closed before it goes out of scope.
    other.close();
}

// A stored frame that cannot place a window (numbers that are not finite, no size, off every
// screen, or no frame at all) opens the window at its default frame, as if none were stored.
TEST_F(WindowFixture, StoredFramesThatCannotPlaceTheWindowGiveTheDefaultFrame)
{
    const QRectF visible = controller->documentWindow()->screenVisibleFrame();
    ASSERT_FALSE(visible.isEmpty());
    // Stores the string, opens and shows a fresh document window, and returns its frame after
    // closing that document.
    auto openedFrame = [](const QString& stored) {
        QuilloUserDefaults::standardUserDefaults().setDocumentWindowFrame(stored);
        QuilloDocument other;
        other.addWindowController(std::make_unique<DocumentWindowController>(other));
        auto* opened = static_cast<DocumentWindowController*>(other.windowController());
        opened->showWindow();
        const QRectF frame = opened->documentWindow()->frame();
        other.close();
        return frame;
    };
    // The frame opened with nothing stored is the baseline every unusable string must match.
    const QRectF byDefault = openedFrame(QString());
    EXPECT_EQ(byDefault, RectCenteredInRect(visible, controller->defaultWindowFrame()));
    // Not-finite numbers, unparsable text, too few numbers, zero or negative sizes, and positions
    // far off every screen.
    const char* const unusable[] = {
        "nan nan nan nan", "-inf -inf 700 500", "10 20 inf 500", "10 20 700 -nan", "garbage", "10 20 700",
        "10 20 0 0", "10 20 -700 500", "1e300 1e300 700 500", "-100000 40 700 500", "40 99999 700 500",
    };
    for (const char* stored : unusable)
        EXPECT_EQ(openedFrame(QString::fromLatin1(stored)), byDefault) << stored;
    // A frame partly on the screen is still fitted to it.
    const QRectF partly(visible.right() - 100, visible.top() + 10, 600, 500);
    const QRectF fitted = RectFittedInRect(visible, partly);
    EXPECT_EQ(fitted.right(), visible.right());
    EXPECT_EQ(openedFrame(stringFromWindowFrame(partly)), fitted);
    // A single NaN or infinite number makes the whole string parse to a null rectangle.
    EXPECT_EQ(windowFrameFromString(QStringLiteral("nan 1 2 3")), QRectF());
    EXPECT_EQ(windowFrameFromString(QStringLiteral("1 2 3 -inf")), QRectF());
}

TEST_F(WindowFixture, ZoomingTwiceReturnsToTheEarlierFrame)
{
    DocumentWindow* window = controller->documentWindow();
    controller->showWindow();
    window->setFrame(QRectF(30, 40, 600, 500));
    const QRectF before = window->frame();
    // The first zoom fills the visible frame, and the second puts back the frame from before the
    // first.
    window->performZoom();
    EXPECT_EQ(window->frame(), window->screenVisibleFrame());
    window->performZoom();
    EXPECT_EQ(window->frame(), before);
    EXPECT_TRUE(window->validatePerformZoom());
}

TEST_F(WindowFixture, MenuItemsValidateByFormatAndTextAndEmptyTextBeeps)
{
    // Builds a parentless action carrying an action name and a tag, owned by the returned
    // unique_ptr; validateMenuItem reads the name and tag.
    auto item = [](const QString& action, qint64 tag = 0) {
        auto* a = new QAction(QStringLiteral("Item"));
        platform::setActionName(a, action);
        platform::setTag(a, tag);
        return std::unique_ptr<QAction>(a);
    };
    auto preview = item(QStringLiteral("presentMarkdownPreview:"));
    auto exportODT = item(QStringLiteral("export:"), 32);
    auto exportLaTeX = item(QStringLiteral("export:"), 2);
    auto format = item(QStringLiteral("switchDocumentFormat:"));
    auto publish = item(QStringLiteral("publish:"));

    // With no text, preview is disabled.
    EXPECT_FALSE(controller->validateMenuItem(preview.get())); // empty text
    controller->exportDocument(1);
    controller->printToPDF();
    controller->copyHTMLToClipboard();
    // Each of the three commands beeps once when the text is empty.
    EXPECT_EQ(beeps, 3);

    type(QStringLiteral("Some text"));
    EXPECT_TRUE(controller->validateMenuItem(preview.get()));
    EXPECT_TRUE(controller->validateMenuItem(exportLaTeX.get()));
    EXPECT_TRUE(controller->validateMenuItem(exportODT.get()));
    // Validating the format item also rewrites its title to name the other format.
    controller->validateMenuItem(format.get());
    EXPECT_EQ(format->text(), QStringLiteral("Make Rich Text"));
    EXPECT_TRUE(controller->validateMenuItem(publish.get()));
    EXPECT_EQ(publish->text(), QStringLiteral("Publish\u2026"));

    // After the switch to rich text, preview, the export tagged 2 and publish are disabled, while
    // the export tagged 32 stays enabled.
    document->convertDocumentToRichText();
    EXPECT_FALSE(controller->validateMenuItem(preview.get()));
    EXPECT_FALSE(controller->validateMenuItem(exportLaTeX.get()));
    EXPECT_TRUE(controller->validateMenuItem(exportODT.get()));
    controller->validateMenuItem(format.get());
    EXPECT_EQ(format->text(), QStringLiteral("Make Plain Text"));
    EXPECT_FALSE(controller->validateMenuItem(publish.get()));
}

TEST_F(WindowFixture, ExportTitleIsCutAtTheFirstDotForSavedDocumentsAndFailuresAlert)
{
    // "[*]" is Qt's placeholder for the modified mark in a window title.
    controller->documentWindow()->setWindowTitle(QStringLiteral("draft.final.md[*]"));
    controller->documentWindow()->setWindowFilePath(QStringLiteral("/tmp/draft.final.md"));
    // With a file path the title is cut at the first dot; without one the whole name is kept,
    // minus the placeholder.
    EXPECT_EQ(controller->documentTitle(), QStringLiteral("draft"));
    controller->documentWindow()->setWindowFilePath(QString());
    EXPECT_EQ(controller->documentTitle(), QStringLiteral("draft.final.md"));

    QStringList alerts;
    // Collects each alert as "message|info" instead of showing it.
    controller->setAlertPresenter([&](const QString& message, const QString& info) { alerts << message + "|" + info; });
    const QVariant window = QVariant::fromValue(static_cast<QWidget*>(controller->documentWindow()));
    // A failure carrying a description and this window raises one alert with that description as
    // its information.
    platform::NotificationCenter::defaultCenter().post(
        QStringLiteral("QuilloMarkdownExportDidFailNotification"), nullptr,
        {{platform::LocalizedDescriptionKey, QStringLiteral("Disk full")}, {QStringLiteral("QuilloExportWindow"), window}});
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Could not export document|Disk full")});
    // Without a description the failure only beeps and raises no alert.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("QuilloMarkdownExportDidFailNotification"), nullptr,
                                                       {{QStringLiteral("QuilloExportWindow"), window}});
    EXPECT_EQ(beeps, 1);
}

TEST_F(WindowFixture, RevertNoticeIsPostedOnceAndOnlyForASuccessfulRevert)
{
    chrometest::NoticeRecorder notices({QStringLiteral("QuilloDocumentDidRevertContent")});
    // A failed revert posts nothing; a successful one posts exactly once, with the document's text
    // storage as the notification's object.
    controller->setRevertedDocumentContent(false);
    EXPECT_TRUE(notices.notices.isEmpty());
    controller->setRevertedDocumentContent(true);
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices.first().object, document->textStorage());
}

} // namespace

namespace {

// What word processors and browsers put on the clipboard: the same fragment with bold, italic,
// a link and a numbered list, as RTF and as HTML.
const QByteArray kClipboardRTF =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
    "{\\*\\listtable{\\list\\listtemplateid7{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}}\\listid42}}{\\*\\listoverridetable{\\listoverride\\listid42\\ls1}}"
    "\\pard\\plain\\f0\\fs24 Pasted {\\b bold} and {\\i italic} with "
    "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/pasted\"}{\\fldrslt a link}}.\\par"
    "\\pard\\ls1\\ilvl0{\\listtext 1.\\tab}First item\\par"
    "{\\listtext 2.\\tab}Second item\\par}";
// The StartFragment and EndFragment comments mark the copied part of the page.
const QString kClipboardHTML = QStringLiteral(
    "<html><body><!--StartFragment--><p>Pasted <b>bold</b> and <i>italic</i> with "
    "<a href=\"https://example.org/pasted\">a link</a>.</p><ol><li>First item</li><li>Second item</li></ol>"
    "<!--EndFragment--></body></html>");
// Its words, in order, are what every paste case must contain.
const QString kClipboardPlain = QStringLiteral("Pasted bold and italic with a link.\nFirst item\nSecond item");

void pasteWithKeys(TextView* view, QMimeData* data)
{
    // QClipboard takes ownership of the mime data, so the callers do not delete it.
    QApplication::clipboard()->setMimeData(data);
    // The caret is put at the end before Ctrl+V, so the paste appends to the text.
    view->setSelectedRange(platform::Range(view->textStorage()->length(), 0));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
}

// A picture file of one colour in `dir`; empty when it could not be written.
QString savePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    // RGB32 has no alpha, so every pixel is the given colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
}

} // namespace

TEST_F(WindowFixture, PastingRichTextKeepsEveryWordItsEmphasisLinksAndListsAndMarkdownTakesPlainText)
{
    // richText switches the document to rich text; rtf, html and plain choose the clipboard
    // flavours; formatted is whether bold, italic, the link and the list are expected to survive.
    struct Case { const char* name; bool richText; bool rtf; bool html; bool plain; bool formatted; };
    const Case cases[] = {
        {"RTF beside HTML and plain text", true, true, true, true, true},
        {"HTML beside plain text", true, false, true, true, true},
        {"HTML alone", true, false, true, false, true},
        {"Markdown: HTML beside plain text", false, false, true, true, false},
        {"Markdown: HTML alone", false, false, true, false, false},
        {"Markdown: RTF", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tearing down and setting up again gives each case a fresh document and window.
        TearDown();
        SetUp();
        if (c.richText)
            document->convertDocumentToRichText();
        TextView* view = controller->textView();
        auto* data = new QMimeData;
        if (c.rtf)
            data->setData(QStringLiteral("text/rtf"), kClipboardRTF);
        if (c.html)
            data->setHtml(kClipboardHTML);
        if (c.plain)
            data->setText(kClipboardPlain);
        pasteWithKeys(view, data);

        const AttributedString& text = *view->textStorage();
        const QString s = text.string();
        // Every word, in order.
        qsizetype from = 0;
        // Each word must be found after the end of the previous one, so words may not be dropped
        // or reordered.
        for (const QString& word : kClipboardPlain.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts)) {
            const qsizetype at = s.indexOf(word, from);
            ASSERT_GE(at, 0) << qPrintable(word) << " in " << qPrintable(s);
            from = at + word.size();
        }
        // Attributes are read at the first character of each word.
        const TextAttributes bold = text.attributesAtIndex(s.indexOf(QStringLiteral("bold")));
        const TextAttributes italic = text.attributesAtIndex(s.indexOf(QStringLiteral("italic")));
        const TextAttributes link = text.attributesAtIndex(s.indexOf(QStringLiteral("a link")));
        const TextAttributes item = text.attributesAtIndex(s.indexOf(QStringLiteral("Second item")));
        EXPECT_EQ(TextAttributeValues::font(bold).bold(), c.formatted);
        EXPECT_EQ(TextAttributeValues::font(italic).italic(), c.formatted);
        EXPECT_EQ(link.value(TextAttribute::Link).toUrl() == QUrl(QStringLiteral("https://example.org/pasted")), c.formatted);
        EXPECT_EQ(TextAttributeValues::paragraphStyle(item).textLists.size(), c.formatted ? 1 : 0);
        // Kept formatting puts the list's marker "2." and a tab before the item; a Markdown paste
        // from plain text must equal the plain text exactly.
        if (c.formatted)
            EXPECT_TRUE(s.contains(QStringLiteral("2.\tSecond item"))) << qPrintable(s);
        else if (c.plain)
            EXPECT_EQ(s, kClipboardPlain) << "Markdown takes the plain text";
    }
}

TEST_F(WindowFixture, PicturesInPastedHTMLComeFromLocalFilesOnlyAndAreNeverFetched)
{
    QTemporaryDir dir;
    const QString picture = savePicture(dir, QStringLiteral("pasted.png"), QSize(6, 3), Qt::green);
    ASSERT_FALSE(picture.isEmpty());
    document->convertDocumentToRichText();
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<p>Local <img src=\"%1\" alt=\"local picture\"> and remote "
                                 "<img src=\"http://127.0.0.1:9/remote.png\" alt=\"remote picture\">.</p>")
                      .arg(QUrl::fromLocalFile(picture).toString()));
    // Reads the HTML directly; U+FFFC, the object replacement character, marks where the local
    // picture stands.
    const std::optional<AttributedString> read = DocumentViewController::readPastedHTML(data->html());
    ASSERT_TRUE(read.has_value());
    const qsizetype at = read->string().indexOf(QChar(0xFFFC));
    ASSERT_GE(at, 0) << qPrintable(read->string());
    // A pixel size of 6 by 3 shows that the local file itself was read.
    EXPECT_EQ(read->attributesAtIndex(at).value(TextAttribute::Attachment).value<TextAttachment>().pixelSize, QSize(6, 3));

    // In the window the picture keeps its place; the remote one leaves its description.
    pasteWithKeys(controller->textView(), data);
    const QString s = controller->textView()->textStorage()->string();
    // The remote picture leaves only its alt text.
    EXPECT_EQ(s, QStringLiteral("Local \uFFFC and remote remote picture.")) << qPrintable(s);
}

// A pasted picture comes in at the size the HTML gives it, its style before its attributes, and
// with one side given keeps its proportions; a size no picture can have, or one relative to the
// page, leaves it at its pixels. Pictures carried in the HTML as base64 data: come in as well.
TEST_F(WindowFixture, PicturesInPastedHTMLShowAtTheWidthAndHeightTheHTMLGivesThem)
{
    QTemporaryDir dir;
    const QString picture = savePicture(dir, QStringLiteral("red.png"), QSize(20, 10), Qt::red);
    ASSERT_FALSE(picture.isEmpty());
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString dataAddress = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(file.readAll().toBase64());
    const QString src = QUrl::fromLocalFile(picture).toString();
    struct Case { QString attributes; QSizeF shown; };
    // Worked: both sides give 120 by 80; width 60 of a 20 by 10 picture gives height 30, and
    // height 30px gives width 60; the style wins over the attributes, with 30pt = 40 px beside 25
    // px; 50%, 100000 and -40 leave the pixels; width 30 on the base64 copy gives 30 by 15.
    const Case cases[] = {
        {QStringLiteral("src=\"%1\" width=\"120\" height=\"80\"").arg(src), QSizeF(120, 80)},
        {QStringLiteral("src=\"%1\" width=\"60\"").arg(src), QSizeF(60, 30)},
        {QStringLiteral("src=\"%1\" height=\"30px\"").arg(src), QSizeF(60, 30)},
        {QStringLiteral("src=\"%1\" width=\"5\" height=\"5\" style=\"border: 0; WIDTH: 30pt; height:25px\"").arg(src),
         QSizeF(40, 25)},
        {QStringLiteral("src=\"%1\" width=\"50%\"").arg(src), QSizeF(20, 10)},
        {QStringLiteral("src=\"%1\" width=\"100000\" height=\"10\"").arg(src), QSizeF(20, 10)},
        {QStringLiteral("src=\"%1\" width=\"-40\"").arg(src), QSizeF(20, 10)},
        {QStringLiteral("src=\"%1\" width=\"30\"").arg(dataAddress), QSizeF(30, 15)},
    };
    QString html;
    // Sums the expected areas: 9600 + 1800 + 1800 + 1000 + 200 + 200 + 200 + 450 = 15250 red
    // pixels.
    double redArea = 0;
    for (const Case& c : cases) {
        html += QStringLiteral("<p><img %1 alt=\"red\"></p>").arg(c.attributes);
        redArea += c.shown.width() * c.shown.height();
    }
    // This data address does not hold a picture, so it must leave its alt text at the end of the
    // text.
    html += QStringLiteral("<p><img src=\"data:image/png;base64,bm90IGEgcGljdHVyZQ==\" alt=\"not a picture\"></p>");
    document->convertDocumentToRichText();
    controller->showWindow();
    auto* data = new QMimeData;
    data->setHtml(html);
    pasteWithKeys(controller->textView(), data);

    const AttributedString& text = *controller->textView()->textStorage();
    const QString s = text.string();
    EXPECT_TRUE(s.endsWith(QStringLiteral("not a picture"))) << qPrintable(s);
    QList<QSizeF> shown;
    for (qsizetype i = s.indexOf(QChar(attachmentCharacter)); i >= 0; i = s.indexOf(QChar(attachmentCharacter), i + 1)) {
        const TextAttachment attachment = text.attributeAtIndex(TextAttribute::Attachment, i).value<TextAttachment>();
        // Every attachment keeps the file's 20 by 10 pixels; only its shown size changes.
        EXPECT_EQ(attachment.pixelSize, QSize(20, 10));
        shown << attachment.shownSize();
    }
    QList<QSizeF> expected;
    for (const Case& c : cases)
        expected << c.shown;
    EXPECT_EQ(shown, expected);
    // Drawn at those sizes.
    const QImage drawn = controller->textView()->viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            red += drawn.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(red, redArea);
}
