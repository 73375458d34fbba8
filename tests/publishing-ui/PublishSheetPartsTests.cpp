// The publish sheet's parts on their own: the activity strip's layout, the breadcrumbs, and the
// Scriptogram options' header lines.

#include "RecordingService.h"

#include "publishing-ui/common/ProgressSpinner.h"
#include "publishing-ui/common/QuilloPublishingActivityView.h"
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"
#include "publishing-ui/sheet/QuilloBreadcrumbsView.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The strip lays out a spinner and a text button side by side, so it is shown at a fixed 400 by 30
// size before any geometry is read.
TEST(PublishingActivityViewTest, CentresTheTextAloneOrWithTheSpinnerAsOneGroup)
{
    QuilloPublishingActivityView view;
    view.resize(400, 30);
    view.show();
    view.setActivityText(QStringLiteral("Publishing article…"), true);
    const QRect spinner = view.progressIndicator()->geometry();
    const QRect text = view.textButton()->geometry();
    EXPECT_TRUE(view.progressIndicator()->isAnimating());
    // The text starts 8 pixels after the spinner, because right() is the spinner's last column and
    // right() + 1 is the first column past it.
    EXPECT_EQ(text.left(), spinner.right() + 1 + 8);
    const int group = text.width() + spinner.width() + 8;
    // The spinner and text are centred as one group: if the text were 150 wide and the spinner 16,
    // the group would be 174 and the spinner would start at (400 - 174) / 2 = 113.
    EXPECT_EQ(spinner.left(), (400 - group) / 2);

    view.setActivityText(QStringLiteral("Choose"), false);
    EXPECT_FALSE(view.progressIndicator()->isAnimating());
    // Without progress the spinner stops and takes no room, so the text alone is centred.
    EXPECT_EQ(view.textButton()->x(), (400 - view.textButton()->width()) / 2);

    // A resize centres the text again, so the layout follows the view's width as well as its text.
    view.resize(600, 30);
    EXPECT_EQ(view.textButton()->x(), (600 - view.textButton()->width()) / 2);

    view.setActivityText(QStringLiteral("Busy"), true);
    const QRect before = view.textButton()->geometry();
    // Clearing empties the text and hides the spinner, but displayingProgress still reports true
    // and the text keeps its place, so nothing jumps while the strip is idle.
    view.clearActivityText();
    EXPECT_EQ(view.text(), QString());
    EXPECT_FALSE(view.progressIndicator()->isVisible());
    EXPECT_TRUE(view.displayingProgress());
    EXPECT_EQ(view.textButton()->geometry(), before);
}

// Three titles give five items, and position 2 is item 4, so positions count only the titles,
// which sit two items apart.
TEST(BreadcrumbsViewTest, HighlightsOneStepAndIgnoresPositionsWithoutOne)
{
    QuilloBreadcrumbsView view;
    view.resize(500, 40);
    view.addBreadcrumb(QStringLiteral("Select blog"));
    view.addBreadcrumb(QStringLiteral("Confirm post options"));
    view.addBreadcrumb(QStringLiteral("Publish"));
    ASSERT_EQ(view.items().size(), 5);

    // Highlighting a later step moves the single highlight there, and the earlier step turns back
    // to gray.
    view.highlightBreadcrumbAtPosition(1);
    view.highlightBreadcrumbAtPosition(2);
    EXPECT_EQ(view.currentHighlightedLabel(), view.items().at(4));
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(view.labelAtPosition(2)), QColor(Qt::black));
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(view.labelAtPosition(1)), QColor(Qt::gray));

    // Positions -1 and 3 fall outside the three steps, so the highlight stays on position 2.
    view.highlightBreadcrumbAtPosition(-1);
    view.highlightBreadcrumbAtPosition(3);
    EXPECT_EQ(view.currentHighlightedLabel(), view.items().at(4));
    view.highlightBreadcrumbAtPosition(2);
    EXPECT_EQ(QuilloBreadcrumbsView::labelColor(view.labelAtPosition(2)), QColor(Qt::black));

    // Retitling a step lays the row out again, so each later item moves to stay 10 pixels after
    // the one before it.
    view.setBreadcrumbTitle(QStringLiteral("A much longer first step title"), 0);
    for (qsizetype i = 1; i < view.items().size(); ++i) {
        const QWidget* previous = view.items().at(i - 1);
        EXPECT_EQ(view.items().at(i)->x(), previous->x() + previous->width() + 10);
    }
}

// The flag, title and content are set before loadView, so the rows are built from them, and the
// caller owns the returned controller.
QPScriptogramOptionsViewController* optionsFor(const QString& content, bool canGoBack = false)
{
    auto* options = QPScriptogramOptionsViewController::scriptogramOptionsViewController();
    options->setCanGoBack(canGoBack);
    options->setArticleTitle(QStringLiteral("Document Title"));
    options->setArticleContent(content);
    options->loadView();
    return options;
}

// The header key is matched in any case, with blanks or tabs around the colon and CRLF line ends,
// and the Link line after the body line is still read. A missing key such as Tags gives nullopt.
TEST(ScriptogramOptionsTest, ReadsHeaderLinesInAnyCaseWithBlanksAroundTheColon)
{
    std::unique_ptr<QPScriptogramOptionsViewController> options(optionsFor(
        QStringLiteral("TITLE \t:\t  Loud Title\r\nslug: my-post\r\nBody\nLink:http://example.com/x\n")));
    EXPECT_EQ(options->metadataValueWithType(QStringLiteral("Title")), QStringLiteral("Loud Title"));
    EXPECT_EQ(options->metadataValueWithType(QStringLiteral("Slug")), QStringLiteral("my-post"));
    EXPECT_EQ(options->metadataValueWithType(QStringLiteral("Link")), QStringLiteral("http://example.com/x"));
    EXPECT_EQ(options->metadataValueWithType(QStringLiteral("Tags")), std::nullopt);
    EXPECT_EQ(options->valueLabelForField(QStringLiteral("Title"))->placeholderText(), QStringLiteral("Loud Title"));
    // With no way back, the left button reads Cancel.
    EXPECT_EQ(options->cancelButton()->text(), QStringLiteral("Cancel"));
}

TEST(ScriptogramOptionsTest, KeepsOnlyTheRowsThatHaveValuesAndShrinks)
{
    std::unique_ptr<QPScriptogramOptionsViewController> full(optionsFor(QStringLiteral(
        "Title: T\nPublished: 2024-01-02\nSlug: s\nLink: l\nTags: a, b\n\nText")));
    std::unique_ptr<QPScriptogramOptionsViewController> tagsOnly(optionsFor(QStringLiteral("Tags: a, b\n\nText"), true));

    // Without a Title header, the title field's placeholder falls back to the article title.
    EXPECT_EQ(tagsOnly->valueLabelForField(QStringLiteral("Title"))->placeholderText(), QStringLiteral("Document Title"));
    // Rows whose header is missing are not built at all, so their labels are null.
    EXPECT_EQ(tagsOnly->labelForField(QStringLiteral("Published")), nullptr);
    EXPECT_EQ(tagsOnly->labelForField(QStringLiteral("Slug")), nullptr);
    EXPECT_EQ(tagsOnly->labelForField(QStringLiteral("Link")), nullptr);
    ASSERT_NE(tagsOnly->labelForField(QStringLiteral("Tags")), nullptr);
    // The tags row follows the title row where the published row stands in the full view.
    EXPECT_EQ(tagsOnly->labelForField(QStringLiteral("Tags"))->y(), full->labelForField(QStringLiteral("Published"))->y());
    // With three rows gone, the view is shorter than the full one.
    EXPECT_LT(tagsOnly->height(), full->height());
    // Once going back is allowed, the same button reads Back.
    EXPECT_EQ(tagsOnly->cancelButton()->text(), QStringLiteral("Back"));
}

} // namespace
