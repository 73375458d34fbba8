// The document view controller: input processor per format, geometry rules, counters notices,
// typewriter and focus modes, and the Markdown preview's presentation and dismissal.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/document/QuilloDocument.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentWindow.h"
#include "app/windowing/DocumentWindowController.h"
#include "editor/input/MarkdownTextInputProcessor.h"
#include "editor/input/RTFTextInputProcessor.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"
#include "export/MarkdownPreviewController.h"
#include "platform/MenuItem.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Each test sets the shared user defaults before building the document, so the new controllers
// read a text width of 610, document format 2 and typewriter mode off. Format 2 is the one that
// gets the Markdown input processor, as the first test checks.
struct DocumentViewFixture : ::testing::Test {
    void SetUp() override
    {
        QuilloUserDefaults::standardUserDefaults().setCurrentTextWidth(610);
        QuilloUserDefaults::standardUserDefaults().setDefaultDocumentFormat(2);
        QuilloUserDefaults::standardUserDefaults().setTypewriterMode(false);
        document = std::make_unique<QuilloDocument>();
        // The document owns the window controller once it is added. The cast below depends on
        // windowController() returning that same DocumentWindowController.
        document->addWindowController(std::make_unique<DocumentWindowController>(*document));
        controller = static_cast<DocumentWindowController*>(document->windowController());
        view = controller->documentViewController();
    }
    void TearDown() override
    {
        // As the document controller does: close, then let go.
        document->close();
        // Widgets scheduled with deleteLater during close only go away when DeferredDelete events
        // are processed. Flushing them here keeps one test's windows from outliving it into the
        // next.
        document.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<QuilloDocument> document;
    // Non-owning pointers into the document's controllers, so they are only valid until TearDown
    // resets the document.
    DocumentWindowController* controller = nullptr; // the document's
    DocumentViewController* view = nullptr;
};

TEST_F(DocumentViewFixture, InstallsTheInputProcessorOfTheFormatAndSwapsItOnAChange)
{
    TextView* text = view->textView();
    EXPECT_EQ(text->documentFormat(), 2);
    EXPECT_NE(dynamic_cast<MarkdownTextInputProcessor*>(text->inputProcessor()), nullptr);
    // Converting to rich text switches the text view to format 1 and the RTF processor, and the
    // formatting controller then allows lists.
    document->convertDocumentToRichText();
    EXPECT_EQ(text->documentFormat(), 1);
    EXPECT_NE(dynamic_cast<RTFTextInputProcessor*>(text->inputProcessor()), nullptr);
    EXPECT_TRUE(view->shouldAllowListsForFormattingViewController(nullptr));
    // Converting back to plain text brings back the Markdown processor, and the formatting
    // controller then refuses alignment and highlight.
    document->convertDocumentToPlainText();
    EXPECT_NE(dynamic_cast<MarkdownTextInputProcessor*>(text->inputProcessor()), nullptr);
    EXPECT_FALSE(view->shouldAllowAlignmentForFormattingViewController(nullptr));
    EXPECT_FALSE(view->shouldAllowHighlightForFormattingViewController(nullptr));
    // An unknown format installs nothing new: the Markdown processor stays.
    view->documentDidChangeFormat(7);
    EXPECT_NE(dynamic_cast<MarkdownTextInputProcessor*>(text->inputProcessor()), nullptr);
}

TEST_F(DocumentViewFixture, InsetAndMaximumWidthFollowTheTextWidth)
{
    // The pairs fit an inset of 50 minus the delta, held between 10 and 50. For example, 15 gives
    // 35, while 45 would give 5 and is raised to 10, and -20 would give 70 and is lowered to 50.
    struct Case {
        double delta, inset;
    } cases[] = {{45, 10}, {-20, 50}, {15, 35}, {40, 10}, {0, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(DocumentViewController::textInsetWidthForMaxWidthDelta(c.delta), c.inset) << c.delta;
    // With a stored width of 600 the maximum view width is 700. The clip view only picks up the
    // new width once the change notice is posted.
    QuilloUserDefaults::standardUserDefaults().setCurrentTextWidth(600);
    EXPECT_EQ(DocumentViewController::documentViewMaxWidth(), 700);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("QuilloChangeDocumentTextWidth"));
    EXPECT_EQ(view->textView()->clipView().maxWidth(), 700);
    EXPECT_EQ(view->textView()->clipView().horizontalMargin(), 15);
}

TEST_F(DocumentViewFixture, SelectionCountersPostOnceForEachChangeOfKind)
{
    TextView* text = view->textView();
    text->insertText(QStringLiteral("one two three"));
    // Clearing right after the recorder is created means only notices caused by the selection
    // changes below are counted.
    chrometest::NoticeRecorder notices({QStringLiteral("QuilloTextCountersDidUpdate")});
    notices.notices.clear();
    text->setSelectedRange(platform::Range(0, 3));
    ASSERT_FALSE(notices.notices.isEmpty());
    EXPECT_EQ(notices.notices.last().userInfo.value(QStringLiteral("range")).value<platform::Range>(),
              platform::Range(0, 3));
    notices.notices.clear();
    // Two caret moves in a row are the same kind of selection, an empty one. So they must produce
    // exactly one whole-document notice: one whose object is the text storage and whose userInfo
    // is empty.
    text->setSelectedRange(platform::Range(2, 0));
    text->setSelectedRange(platform::Range(4, 0));
    int wholeDocument = 0;
    for (const auto& n : notices.notices)
        if (n.object == document->textStorage() && n.userInfo.isEmpty())
            ++wholeDocument;
    EXPECT_EQ(wholeDocument, 1);
}

TEST_F(DocumentViewFixture, TypewriterAndFocusModesSwitchFromTheMenuCommands)
{
    TextView* text = view->textView();
    EXPECT_FALSE(text->isInTypewriterMode());
    text->performAction(QStringLiteral("toggleTypewriterMode:"));
    EXPECT_TRUE(text->isInTypewriterMode());
    text->performAction(QStringLiteral("toggleTypewriterMode:"));
    EXPECT_FALSE(text->isInTypewriterMode());

    // The focus command reads its scope from the sender's tag. A tag of 10 sets scope 10, and a
    // tag of 0 turns focus off.
    QAction paragraph;
    platform::setTag(&paragraph, 10);
    text->performAction(QStringLiteral("focus:"), &paragraph);
    EXPECT_EQ(view->textFocus()->focusScope(), 10u);
    QAction off;
    platform::setTag(&off, 0);
    text->performAction(QStringLiteral("focus:"), &off);
    EXPECT_FALSE(view->textFocus()->isFocusOn());

    // The focus engine's rectangles reach the content view's overlay; null ones clear it.
    controller->showWindow();
    view->focusRect(QRectF(0, 100, 500, 40), QRectF(0, 0, 700, 500));
    ASSERT_EQ(view->contentView()->focusOverlayRects().size(), 1);
    EXPECT_TRUE(view->contentView()->drawFocusOverlay());
    const double inset = std::trunc(text->textContainerInset().width());
    // The overlay rectangle is the second rectangle, narrowed by the truncated text inset on each
    // side. With an inset of 50, it would be (50, 0, 600, 500).
    EXPECT_EQ(view->contentView()->focusOverlayRects().first(), QRectF(inset, 0, 700 - 2 * inset, 500));
    // Null rectangles both hide the overlay and empty its rectangle list.
    view->focusRect(QRectF(), QRectF());
    EXPECT_FALSE(view->contentView()->drawFocusOverlay());
    EXPECT_TRUE(view->contentView()->focusOverlayRects().isEmpty());
}

TEST_F(DocumentViewFixture, PreviewPresentsOnceAndDismissesWithItsNotices)
{
    view->textView()->insertText(QStringLiteral("# Title\n\nSome *words*."));
    controller->showWindow();
    QWidget* window = controller->documentWindow();
    chrometest::NoticeRecorder notices({QStringLiteral("QuilloMarkdownPreviewWillStartLoading"),
                                        QStringLiteral("QuilloMarkdownPreviewWillDisappear"),
                                        QStringLiteral("QuilloMarkdownPreviewDidDisappear")});
    view->presentMarkdownPreview();
    // The preview fades in. A second request while isPresentingPreview() is true must not start
    // another presentation.
    view->presentMarkdownPreview(); // while the first fade runs: ignored
    EXPECT_TRUE(view->isPresentingPreview());
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->isInPreview(); }));
    EXPECT_FALSE(view->isPresentingPreview());
    EXPECT_FALSE(view->quilloScrollView()->isVisible());
    ASSERT_NE(view->previewController(), nullptr);
    // The preview takes the scroll view's exact place while the scroll view is hidden.
    EXPECT_EQ(view->previewController()->view()->geometry(), view->quilloScrollView()->geometry());
    EXPECT_EQ(notices.names(), QStringList{QStringLiteral("QuilloMarkdownPreviewWillStartLoading")});
    EXPECT_EQ(notices.notices.first().object, static_cast<const QWidget*>(window));

    // Asking again while it is shown dismisses it.
    view->presentMarkdownPreview();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->isInPreview(); }));
    EXPECT_EQ(notices.names().mid(1), (QStringList{QStringLiteral("QuilloMarkdownPreviewWillDisappear"),
                                                   QStringLiteral("QuilloMarkdownPreviewDidDisappear")}));
    // Dismissing releases the preview controller and shows the scroll view again.
    EXPECT_EQ(view->previewController(), nullptr);
    EXPECT_TRUE(view->quilloScrollView()->isVisible());

    // A dismissal with no preview shown still posts both notices.
    notices.notices.clear();
    // The notices may arrive later, so the test polls for two of them rather than checking right
    // away.
    view->dismissMarkdownPreview();
    ASSERT_TRUE(testsupport::waitUntil([&] { return notices.notices.size() == 2; }));
    EXPECT_EQ(notices.names(), (QStringList{QStringLiteral("QuilloMarkdownPreviewWillDisappear"),
                                            QStringLiteral("QuilloMarkdownPreviewDidDisappear")}));
}

} // namespace
