// The formatting popover: where it goes round the selection, what each control asks of the
// delegate, how the controls follow the selection's attributes, and showing, moving and
// dismissing it beside a real text view.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/formatting/FormattingViewController.h"
#include "app/chrome/formatting/FormattingViewControllerDelegate.h"
#include "app/chrome/formatting/PopoverPlacement.h"
#include "app/controls/PopoverButton.h"
#include "app/controls/QuilloSegmentedControl.h"
#include "app/popover/PopoverSide.h"
#include "app/popover/QMAttachedWindow.h"
#include "app/popover/QMPopoverController.h"
#include "editor/fonts/FontManager.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace chrometest;
using namespace QMPopoverSide;

namespace {

// --- Placement ------------------------------------------------------------------------------------

TEST(PopoverPlacement, CandidatesRoundTheSelectionInTheirFixedOrder)
{
    // The first and last character points equal the rectangle's top-left and bottom-right corners
    // here, so the middle x is 100 + 80 / 2 = 140 and the middle y is 200 + 40 / 2 = 220.
    const QRectF r(100, 200, 80, 40);  // y downward: top edge 200, bottom edge 240
    const QPointF first(100, 200), last(180, 240);
    const QList<PopoverLocation> c = PopoverPlacement::candidates(r, first, last);
    ASSERT_EQ(c.size(), 8);
    // The order runs top then bottom at the left, middle and right of the selection, then the
    // right and left middles: (100, 200) Top, (100, 240) Bottom, (140, 200) Top, and so on, ending
    // with (100, 220) Left.
    const QList<std::pair<QPointF, qint32>> expected{
        {first, Top},           {{100, 240}, Bottom}, {{140, 200}, Top}, {{140, 240}, Bottom},
        {{180, 200}, Top},      {last, Bottom},       {{180, 220}, Right}, {{100, 220}, Left},
    };
    // The index is streamed into each failure so that it names the candidate whose point or side
    // is wrong.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c.at(i).point(), expected.at(i).first) << i;
        EXPECT_EQ(c.at(i).position(), expected.at(i).second) << i;
    }
}

TEST(PopoverPlacement, AnEmptySelectionRectStandsAtTheLastCharacter)
{
    const QPointF first(10, 10), last(50, 60);
    // A null rectangle gives no middles or corners to use, so every candidate after the first sits
    // on the last character's point.
    const QList<PopoverLocation> c = PopoverPlacement::candidates(QRectF(), first, last);
    EXPECT_EQ(c.at(0).point(), first);
    // These sides are the full list's sides after its first entry: Bottom, Top, Bottom, Top,
    // Bottom, Right, Left.
    const qint32 sides[] = {Bottom, Top, Bottom, Top, Bottom, Right, Left};
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(c.at(i).point(), last) << i;
        EXPECT_EQ(c.at(i).position(), sides[i - 1]) << i;
    }
}

TEST(PopoverPlacement, NearestQualifyingCandidateElseTheNearest)
{
    const QRectF r(100, 200, 80, 40);
    // Of the three Top candidates at y 200 (x 100, 140 and 180), the one at x 180 is nearest this
    // mouse point. It is chosen because the nearest candidate overall is a Bottom one and fails
    // the fit test.
    const QPointF mouse(185, 250);  // nearest: the last character (180, 240)
    int fitAsked = 0, visibleAsked = 0;
    // This fit test accepts only candidates that open above, so any Bottom, Right or Left
    // candidate is passed over.
    auto fitsAbove = [&](const PopoverLocation& l) {
        ++fitAsked;
        return l.position() == Top;
    };
    auto visible = [&](const PopoverLocation&) {
        ++visibleAsked;
        return true;
    };
    // The rectangle's corners stand in for the first and last character points, which gives the
    // same eight candidates as the first test.
    const PopoverLocation chosen = PopoverPlacement::popoverLocation(r, mouse, r.topLeft(), r.bottomRight(), fitsAbove, visible);
    EXPECT_EQ(chosen.position(), Top);
    EXPECT_EQ(chosen.point(), QPointF(180, 200));  // the nearest of the top candidates
    EXPECT_DOUBLE_EQ(chosen.distance(), PopoverLocation::distanceFromPoint(QPointF(180, 200), mouse));
    EXPECT_EQ(fitAsked, visibleAsked);  // both are asked of every candidate visited
    // At least two candidates are visited: the nearest, at (180, 240), is Bottom and fails the fit
    // test before a Top one passes.
    EXPECT_GE(fitAsked, 2);

    // Nothing fits (no screen): the nearest candidate.
    const PopoverLocation fallback = PopoverPlacement::popoverLocation(
        r, mouse, r.topLeft(), r.bottomRight(), [](const PopoverLocation&) { return false; }, visible);
    // When nothing fits, the nearest candidate of all is returned. That is the last character at
    // (180, 240), the rectangle's bottom-right, with Bottom as its side.
    EXPECT_EQ(fallback.point(), r.bottomRight());
    EXPECT_EQ(fallback.position(), Bottom);
}

// --- Controls and delegate ------------------------------------------------------------------------

class RecordingDelegate : public FormattingViewControllerDelegate {
public:
    // Each delegate call is recorded as a short string, so a test can compare the exact order and
    // the arguments of the requests.
    void applySizeToSelection(double size) override { calls << QStringLiteral("size %1").arg(size); }
    void applyFontTraitMaskToSelection(quint64 mask) override { calls << QStringLiteral("trait %1").arg(mask); }
    void applyUnderlineToSelection(bool on) override { calls << QStringLiteral("underline %1").arg(on); }
    void applyAlignmentToSelection(quint64 alignment) override { calls << QStringLiteral("align %1").arg(alignment); }
    void insertListAtSelection() override { calls << QStringLiteral("list"); }
    void highlightSelection() override { calls << QStringLiteral("highlight"); }
    // One flag answers all three permission questions, so one assignment can enable or disable
    // alignment, lists and highlight together.
    bool shouldAllowAlignmentForFormattingViewController(FormattingViewController*) override { return allow; }
    bool shouldAllowListsForFormattingViewController(FormattingViewController*) override { return allow; }
    bool shouldAllowHighlightForFormattingViewController(FormattingViewController*) override { return allow; }

    QStringList calls;
    bool allow = true;
};

// The press and the release both land at the centre of the segment's piece rectangle, in local and
// in global coordinates, as a real click would.
void clickSegment(QuilloSegmentedControl* control, int segment)
{
    const QPointF point = control->pieceRects()[segment].center();
    QMouseEvent press(QEvent::MouseButtonPress, point, control->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    // The release carries NoButton as the held buttons because no button is still down after it.
    QMouseEvent release(QEvent::MouseButtonRelease, point, control->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &release);
}

struct FormattingFixture : ::testing::Test {
    void SetUp() override
    {
        useLightTheme();
        controller = FormattingViewController::formattingViewController();
        controller->setDelegate(&delegate);
    }
    // The controller goes first because it holds the text view given to it. The window goes next
    // and deletes the view it owns through its layout. The storage goes last because the view was
    // given its raw pointer.
    void TearDown() override
    {
        controller.reset();
        window.reset();
        storage.reset();
    }
    // A rich-text view in a shown window with the given selection.
    void showTextView(platform::Range selection)
    {
        storage = std::make_unique<TextStorage>(QStringLiteral("A first paragraph of rich text to format.\n"
                                                               "A second paragraph below it.\n"));
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        auto* layout = new QVBoxLayout(window.get());
        textView = new TextView;
        textView->setTextStorage(storage.get());
        // addWidget parents the text view to the window, which then owns it; the fixture keeps
        // only a plain pointer to it.
        layout->addWidget(textView);
        window->show();
        window->activateWindow();
        // Events are processed so the window is shown before the selection is set and the
        // controller is attached.
        QApplication::processEvents();
        textView->setSelectedRange(selection);
        controller->setTextView(textView);
    }

    RecordingDelegate delegate;
    std::unique_ptr<FormattingViewController> controller;
    std::unique_ptr<TextStorage> storage;
    std::unique_ptr<QWidget> window;
    TextView* textView = nullptr;
};

TEST_F(FormattingFixture, PanelLayout)
{
    // The panel has two rows at y 8 and y 42 (8 + 30 + 4) and two columns at x 8 and x 112 (8 +
    // 100 + 4). The buttons sit at x 112 and x 164 (112 + 48 + 4), and the right edge at 212
    // leaves an 8-pixel margin in the 220-pixel panel.
    EXPECT_EQ(controller->view()->size(), QSize(220, 80));
    EXPECT_EQ(controller->fontSizeSegmentedControl()->geometry(), QRect(8, 8, 100, 30));
    EXPECT_EQ(controller->fontStyleSegmentedControl()->geometry(), QRect(112, 8, 100, 30));
    EXPECT_EQ(controller->textAlignmentSegmentedControl()->geometry(), QRect(8, 42, 100, 30));
    EXPECT_EQ(controller->listButton()->geometry(), QRect(112, 42, 48, 30));
    EXPECT_EQ(controller->highlightButton()->geometry(), QRect(164, 42, 48, 30));
    // Before it is presented, the controller is hidden and holds no text attributes.
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(controller->textAttributes().isEmpty());
    // The theme's pictures are on the segments and buttons.
    EXPECT_EQ(controller->fontStyleSegmentedControl()->imageForSegment(0), *theme()->themeFontStyleBoldImage());
    EXPECT_EQ(controller->textAlignmentSegmentedControl()->imageForSegment(2), *theme()->themeTextAligmentRightImage());
    EXPECT_FALSE(controller->listButton()->icon().isNull());
}

TEST_F(FormattingFixture, EachControlAsksTheDelegate)
{
    FontManager& fonts = FontManager::sharedFontManager();
    QuilloSegmentedControl* size = controller->fontSizeSegmentedControl();
    // Segments 0, 2 and 1 ask for the small, large and medium presets, in that order.
    clickSegment(size, 0);
    clickSegment(size, 2);
    clickSegment(size, 1);
    // Bold on, bold off, italic on, italic off, underline on, underline off.
    QuilloSegmentedControl* style = controller->fontStyleSegmentedControl();
    // Each style segment is clicked twice, so each yields an on request and then an off request.
    // Bold and italic each give a pair of trait masks, while underline goes through its own
    // delegate call.
    for (int segment : {0, 0, 1, 1, 2, 2})
        clickSegment(style, segment);
    QuilloSegmentedControl* alignment = controller->textAlignmentSegmentedControl();
    // Alignment segments 1, 2 and 0 request the values 2, 1 and 0, so the middle and right
    // segments do not map to their own index.
    clickSegment(alignment, 1);
    clickSegment(alignment, 2);
    clickSegment(alignment, 0);
    // No segment selected: the left one is chosen.
    alignment->setSelectedSegment(-1);
    // With no segment selected, the controller selects the left segment and asks for alignment 0,
    // which is the fourth align entry expected.
    controller->alignmentForSelection();
    EXPECT_EQ(alignment->selectedSegment(), 0);
    controller->listButton()->click();
    controller->highlightButton()->click();

    const QStringList expected{
        QStringLiteral("size %1").arg(fonts.smallFontSize()),
        QStringLiteral("size %1").arg(fonts.largeFontSize()),
        QStringLiteral("size %1").arg(fonts.mediumFontSize()),
        QStringLiteral("trait 2"), QStringLiteral("trait 4"),
        QStringLiteral("trait 1"), QStringLiteral("trait 16777216"),
        QStringLiteral("underline 1"), QStringLiteral("underline 0"),
        QStringLiteral("align 2"), QStringLiteral("align 1"), QStringLiteral("align 0"), QStringLiteral("align 0"),
        QStringLiteral("list"), QStringLiteral("highlight"),
    };
    // The comparison is exact, so any extra, missing or reordered delegate call fails the test.
    EXPECT_EQ(delegate.calls, expected);

    // A size index other than 0 and 2 asks for the medium size.
    delegate.calls.clear();
    size->setSelectedSegment(-1);
    controller->sizeForSelection();
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("size %1").arg(fonts.mediumFontSize())});
}

TEST_F(FormattingFixture, ShowsBesideTheSelectionMovesAndGoes)
{
    showTextView(platform::Range(2, 5));
    // The mouse is supplied at window point (300, 300), so placement does not depend on where the
    // real cursor is.
    controller->setMouseLocationProvider([this] { return QPointF(window->mapToGlobal(QPoint(300, 300))); });
    EXPECT_FALSE(controller->isFormattingViewVisible());
    controller->presentFormattingView();
    ASSERT_TRUE(controller->isFormattingViewVisible());
    EXPECT_TRUE(controller->isVisible());
    QMAttachedWindow* first = controller->popoverController()->window();
    ASSERT_NE(first, nullptr);
    // Presenting reparents the formatting view into the popover's attached window.
    EXPECT_EQ(controller->view()->parentWidget(), first);
    EXPECT_TRUE(controller->view()->isVisible());

    // The anchor is one of the candidates round the selection.
    const QList<PopoverLocation> candidates = PopoverPlacement::candidates(
        textView->selectionRect(), textView->locationOfFirstCharacterOfSelection(),
        textView->locationOfLastCharacterOfSelection());
    bool anchored = false;
    for (const PopoverLocation& c : candidates)
        anchored = anchored || (window->mapToGlobal(c.point()) - first->point()).manhattanLength() < 1.5;
    EXPECT_TRUE(anchored);

    // Presenting again while shown does nothing; a forced redisplay makes a new popover.
    controller->presentFormattingView();
    EXPECT_EQ(controller->popoverController()->window(), first);
    // Only a non-null popover window is checked after the forced redisplay.
    controller->redisplay(true);
    ASSERT_TRUE(controller->isFormattingViewVisible());
    EXPECT_NE(controller->popoverController()->window(), nullptr);

    controller->dismissFormattingView(false);
    EXPECT_FALSE(controller->isFormattingViewVisible());
    EXPECT_FALSE(controller->isVisible());
    // After dismissal the view has no parent, so the attached window no longer owns it.
    EXPECT_EQ(controller->view()->parentWidget(), nullptr);  // handed back
    // Dismissing with nothing open only clears the flag.
    controller->dismissFormattingView(true);
    EXPECT_FALSE(controller->isFormattingViewVisible());
}

TEST_F(FormattingFixture, ControlsFollowTheAttributesWhileShown)
{
    FontManager& fonts = FontManager::sharedFontManager();
    QFont bold = fonts.currentFont();
    // A size 0.3 points above the large preset still selects the large segment, index 2.
    bold.setPointSizeF(fonts.largeFontSize() + 0.3);  // rounds to the large preset
    bold.setBold(true);
    ParagraphStyle centred = ParagraphStyle::defaultParagraphStyle();
    centred.alignment = TextAlignment::Center;
    const TextAttributes attributes{
        {TextAttribute::Font, TextAttributeValues::fontValue(bold)},
        {TextAttribute::UnderlineStyle, 1},
        {TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(centred)},
    };
    QuilloSegmentedControl* size = controller->fontSizeSegmentedControl();
    QuilloSegmentedControl* style = controller->fontStyleSegmentedControl();
    QuilloSegmentedControl* alignment = controller->textAlignmentSegmentedControl();

    // While hidden the attributes are only kept.
    controller->attributesDidChange(attributes);
    EXPECT_EQ(controller->textAttributes(), attributes);
    EXPECT_EQ(size->selectedSegment(), -1);

    showTextView(platform::Range(2, 5));
    // Presenting at a point, rather than by the placement rules, applies the stored attributes to
    // the controls. After it, bold and underline are selected, italic is not, and centred
    // alignment shows as segment 1.
    controller->presentFormattingViewAtPoint(QPointF(window->mapToGlobal(QPoint(10, 10))), false);
    ASSERT_TRUE(controller->view()->isVisible());
    EXPECT_EQ(size->selectedSegment(), 2);
    EXPECT_TRUE(style->isSelectedForSegment(0));
    EXPECT_FALSE(style->isSelectedForSegment(1));
    EXPECT_TRUE(style->isSelectedForSegment(2));
    EXPECT_EQ(alignment->selectedSegment(), 1);
    EXPECT_TRUE(controller->listButton()->isEnabled());

    // Justified shows as left; a document that refuses alignment, lists and highlight disables them.
    ParagraphStyle justified = centred;
    justified.alignment = TextAlignment::Justified;
    TextAttributes plain = attributes;
    plain[TextAttribute::ParagraphStyle] = TextAttributeValues::paragraphStyleValue(justified);
    plain.remove(TextAttribute::UnderlineStyle);
    // The delegate is asked again when the attributes change, so refusing here disables every
    // alignment segment and both buttons.
    delegate.allow = false;
    controller->attributesDidChange(plain);
    // Justified has no segment of its own and shows as the left one. Removing the underline
    // attribute deselects style segment 2.
    EXPECT_EQ(alignment->selectedSegment(), 0);
    EXPECT_FALSE(style->isSelectedForSegment(2));
    for (int segment = 0; segment < 3; ++segment)
        EXPECT_FALSE(alignment->isEnabledForSegment(segment));
    EXPECT_FALSE(controller->listButton()->isEnabled());
    EXPECT_FALSE(controller->highlightButton()->isEnabled());
    // The popover is closed here, before TearDown destroys the controller and the window.
    controller->dismissFormattingView(false);
}

} // namespace
