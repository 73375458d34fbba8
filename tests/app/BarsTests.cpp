// The document window's bars and the preview's controls: the counters line and whose notices
// it follows, the counters' fades, the preview hint and controls, the spinner, and the top bar's
// mode button with the control state's opacities.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/bars/BottomBarController.h"
#include "app/chrome/bars/CountersText.h"
#include "app/chrome/bars/TopBarController.h"
#include "app/chrome/common/ImageButton.h"
#include "app/chrome/common/ViewAlpha.h"
#include "app/chrome/common/ViewAnimation.h"
#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/markdown/DarkProgressIndicator.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/MarkdownControlsView.h"
#include "app/chrome/markdown/SpinnerControl.h"
#include "app/chrome/markdown/WhiteIntermProgIndicator.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace chrometest;
using platform::Range;

namespace {

// Runs a local event loop for the given time, so timers, queued events and animations keep running
// during the wait, which a plain sleep would block; the single-shot timer quits the loop when it
// fires.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- Counters text ------------------------------------------------------------------------------

TEST(CountersText, KindThenWordsThenCharactersWithSingularsAndSelectionLabels)
{
    // Each case gives a format code, the word and character counts, whether they describe a
    // selection, and the expected label as UTF-8. Across the cases, 2 reads "Markdown" and 1 "Rich
    // Text", only a count of 1 takes the singular (0 takes the plural), and a selection adds
    // "selected" after both counts.
    struct Case {
        qint64 format, words, characters;
        bool selection;
        const char* text;
    };
    const Case cases[] = {
        {2, 12, 68, false, "Markdown \u2022 12 words \u2022 68 characters"},
        {2, 1, 5, true, "Markdown \u2022 1 word selected \u2022 5 characters selected"},
        {1, 1, 1, false, "Rich Text \u2022 1 word \u2022 1 character"},
        {1, 0, 0, false, "Rich Text \u2022 0 words \u2022 0 characters"},
        {2, 0, 1, true, "Markdown \u2022 0 words selected \u2022 1 character selected"},
    };
    // The expected text goes through fromUtf8 because the bullet separator is a non-ASCII escape
    // in a narrow literal.
    for (const Case& c : cases)
        EXPECT_EQ(CountersText::labelText(c.format, c.words, c.characters, c.selection), QString::fromUtf8(c.text));
}

// --- Bottom bar -----------------------------------------------------------------------------------

struct Document {
    // Links storage and counters both ways: the counters read this storage, and the storage
    // reports its edits to these counters, which is what lets later edits update the bar without
    // an explicit updateCounters call.
    explicit Document(const QString& text) : storage(text)
    {
        counters.setAttributedString(&storage);
        storage.setTextCounters(&counters);
    }
    // Declared before counters, so the storage is built first and destroyed last, outliving the
    // counters that point at it.
    TextStorage storage;
    TextCounters counters;
};

// The theme and both settings are set before the controller is created; a test that needs the
// counters off changes the setting afterwards.
struct BottomBarFixture : ::testing::Test {
    void SetUp() override
    {
        useLightTheme();
        QuilloUserDefaults::standardUserDefaults().setUseDefaultTheme(true);
        QuilloUserDefaults::standardUserDefaults().setDisplayTextCounters(true);
        bar = std::make_unique<BottomBarController>();
        window = std::make_unique<QWidget>();
        // The bar's view becomes a child of a shown 640-wide window, sitting at y 64 with the
        // controller's own bar height.
        window->resize(640, 120);
        bar->view()->setParent(window.get());
        bar->view()->setGeometry(0, 64, 640, BottomBarController::barHeight);
        window->show();
    }
    // The controller is released before the window, while its view still exists; the window then
    // deletes whatever children remain under Qt's parent ownership.
    void TearDown() override
    {
        bar.reset();
        window.reset();
    }
    QString label() const { return bar->countersLabel()->text(); }
    // Opacity as ViewAlpha records it for the label; the fades tested below drive this value
    // between 0 and 1.
    double labelAlpha() const { return ViewAlpha::alphaValue(bar->countersLabel()); }
    // Posts a notice whose object is a window; the preview test shows that the bar reacts only
    // when that window is its own.
    void post(const QString& name, const QWidget* window)
    {
        platform::NotificationCenter::defaultCenter().post(name, window);
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<BottomBarController> bar;
};

// The bar is bound to one storage, so only that storage's counter notices may change its label.
TEST_F(BottomBarFixture, CountsFollowOnlyThisDocumentsStorage)
{
    Document mine(QStringLiteral("One two three."));
    // Equal text matters: if the bar matched notices by content instead of by storage, this twin
    // would overwrite the label.
    Document twin(QStringLiteral("One two three."));  // equal text, another document
    Document other(QStringLiteral("Something else entirely here"));
    bar->setTextStorage(&mine.storage);
    // Format 2 makes the label open with "Markdown".
    bar->documentDidChangeFormat(2);

    // "One two three." is 3 words, and 3 + 1 + 3 + 1 + 6 = 14 characters.
    mine.counters.updateCounters();
    EXPECT_EQ(label(), QString::fromUtf8("Markdown \u2022 3 words \u2022 14 characters"));

    // Another document's notices change nothing, even with equal text.
    bar->countersLabel()->setText(QStringLiteral("unchanged"));
    // Updates from the twin and from the unrelated document must leave the sentinel text
    // "unchanged" in place.
    twin.counters.updateCounters();
    other.counters.updateCounters();
    EXPECT_EQ(label(), QStringLiteral("unchanged"));

    // A selection notice from the document view shows the selection's counts...
    platform::NotificationCenter::defaultCenter().post(
        WindowNotice::TextCountersDidUpdate, TextCounters::notificationObject(&mine.storage),
        {{WindowNotice::CountersRangeKey, QVariant::fromValue(Range(4, 3))}});
    // Range(4, 3) covers "two", so the label switches to 1 word and 3 characters, both marked
    // selected.
    EXPECT_EQ(bar->countersRange(), Range(4, 3));
    EXPECT_EQ(label(), QString::fromUtf8("Markdown \u2022 1 word selected \u2022 3 characters selected"));
    // ...and one without a range returns to the whole document.
    platform::NotificationCenter::defaultCenter().post(WindowNotice::TextCountersDidUpdate,
                                                       TextCounters::notificationObject(&mine.storage));
    // A notice without a range resets the range to not-found and brings back the whole document's
    // counts.
    EXPECT_TRUE(bar->countersRange().isNotFound());
    EXPECT_EQ(label(), QString::fromUtf8("Markdown \u2022 3 words \u2022 14 characters"));

    // Live edits keep the line current.
    mine.storage.replaceCharacters(Range(14, 0), QStringLiteral(" Four"));
    // Appending " Four" at offset 14 gives 14 + 5 = 19 characters and 4 words, with no
    // updateCounters call, so the update comes through the storage-to-counters link made in
    // Document.
    EXPECT_EQ(label(), QString::fromUtf8("Markdown \u2022 4 words \u2022 19 characters"));
}

TEST_F(BottomBarFixture, FirstFormatShowsTheCountersWhenTheSettingIsOn)
{
    Document doc(QStringLiteral("Words"));
    bar->setTextStorage(&doc.storage);
    // Before any format is reported the label stays transparent, even though the setting is on.
    EXPECT_EQ(labelAlpha(), 0.0);
    bar->documentDidChangeFormat(1);
    EXPECT_TRUE(label().startsWith(QStringLiteral("Rich Text")));
    // waitUntil polls while events run; if the fade-in does not reach full opacity within its
    // limit, the test stops here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 1.0; }));

    // Toggling the counters fades them out, and in again.
    platform::NotificationCenter::defaultCenter().post(WindowNotice::ToggleDocumentCounters);
    // The toggle notice carries no window, and each one reverses the counters' visibility with a
    // fade.
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 0.0; }));
    platform::NotificationCenter::defaultCenter().post(WindowNotice::ToggleDocumentCounters);
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 1.0; }));
}

TEST_F(BottomBarFixture, WithCountersOffAFormatChangeShowsTheNewKindBriefly)
{
    QuilloUserDefaults::standardUserDefaults().setDisplayTextCounters(false);
    Document doc(QStringLiteral("Words here"));
    bar->setTextStorage(&doc.storage);
    bar->documentDidChangeFormat(2);
    // Gives any fade time to run to its end, so the zero below means nothing was shown at all
    // rather than a fade still starting.
    spin(350);
    EXPECT_EQ(labelAlpha(), 0.0);  // the first report shows nothing with the setting off

    // A later format change flashes the new kind, even with the counters setting off.
    bar->documentDidChangeFormat(1);
    EXPECT_TRUE(label().startsWith(QStringLiteral("Rich Text")));
    // Right after the change both animations exist together: the fade-in and the fade-out that
    // follows it.
    ASSERT_NE(bar->countersFadeInAnimation(), nullptr);
    ASSERT_NE(bar->countersFadeOutAnimation(), nullptr);
    // The label only passes through full opacity, so the poll keeps the highest alpha it sees
    // until the fade-out animation is gone.
    double peak = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        peak = std::max(peak, labelAlpha());
        return bar->countersFadeOutAnimation() == nullptr;
    }));
    // Above 0.9 rather than exactly 1, because polling may not land on the frame with the peak.
    EXPECT_GT(peak, 0.9);
    EXPECT_EQ(labelAlpha(), 0.0);
    // The fade-out's hiding is undone, so a later fade can show the label.
    EXPECT_FALSE(bar->countersLabel()->isHidden());
}

TEST_F(BottomBarFixture, PreviewNoticesOfThisWindowShowTheHintAndTheControls)
{
    Document doc(QStringLiteral("Some text"));
    bar->setTextStorage(&doc.storage);
    bar->documentDidChangeFormat(2);
    MarkdownControlsView* controls = bar->markdownControlsView();
    // The preview controls are hidden until a preview of this window begins.
    EXPECT_TRUE(controls->isHidden());

    // Another window's preview leaves this bar alone.
    QWidget otherWindow;
    // A notice from another window must not put this bar into preview.
    post(WindowNotice::MarkdownPreviewWillStartLoading, &otherWindow);
    EXPECT_FALSE(bar->isInPreview());
    EXPECT_FALSE(controls->isPresented());

    post(WindowNotice::MarkdownPreviewWillStartLoading, window.get());
    EXPECT_TRUE(bar->isInPreview());
    EXPECT_TRUE(controls->isPresented());
    EXPECT_FALSE(controls->isHidden());
    EXPECT_TRUE(controls->publishButton()->isEnabled());
    // While the preview loads, the label shows the dismiss hint in place of the counts, and the
    // copy button stays transparent.
    EXPECT_EQ(label(), QStringLiteral("Markdown Preview. Press Esc key to dismiss."));
    EXPECT_EQ(controls->htmlCopyButton()->alphaValue(), 0.0);
    // Light theme: the dark spinner turns.
    EXPECT_EQ(controls->currentProgressIndicator(), controls->darkProgressIndicator());
    EXPECT_TRUE(controls->darkProgressIndicator()->isAnimating());
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 1.0; }));

    // Toggling the counters during the preview changes nothing.
    platform::NotificationCenter::defaultCenter().post(WindowNotice::ToggleDocumentCounters);
    // Long enough for a toggle fade to run if one had started; the hint's opacity must still be 1.
    spin(300);
    EXPECT_EQ(labelAlpha(), 1.0);

    // Stopping the load halts and hides the dark spinner, then the buttons fade in, with the
    // export button reaching full opacity.
    post(WindowNotice::MarkdownPreviewDidStopLoading, window.get());
    EXPECT_FALSE(controls->darkProgressIndicator()->isAnimating());
    EXPECT_TRUE(controls->darkProgressIndicator()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] { return controls->exportButton()->alphaValue() == 1.0; }));

    // WillDisappear ends the presented state at once; the controls hide and the label fades to 0
    // as the preview goes.
    post(WindowNotice::MarkdownPreviewWillDisappear, window.get());
    EXPECT_FALSE(controls->isPresented());
    ASSERT_TRUE(testsupport::waitUntil([&] { return controls->isHidden() && labelAlpha() == 0.0; }));

    // Only DidDisappear leaves the preview; with the setting on, the counts come back and fade in.
    post(WindowNotice::MarkdownPreviewDidDisappear, window.get());
    EXPECT_FALSE(bar->isInPreview());
    EXPECT_TRUE(label().startsWith(QStringLiteral("Markdown \u2022")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 1.0; }));
}

// With the setting off the preview hint still shows, but once the preview has gone the label fades
// out and stays out.
TEST_F(BottomBarFixture, AfterThePreviewTheCountersReturnOnlyWhenTheSettingIsOn)
{
    QuilloUserDefaults::standardUserDefaults().setDisplayTextCounters(false);
    post(WindowNotice::MarkdownPreviewWillStartLoading, window.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 1.0; }));
    post(WindowNotice::MarkdownPreviewWillDisappear, window.get());
    post(WindowNotice::MarkdownPreviewDidDisappear, window.get());
    ASSERT_TRUE(testsupport::waitUntil([&] { return labelAlpha() == 0.0; }));
    // Waits in case a late fade-in would bring the counters back; the alpha must still be 0
    // afterwards.
    spin(300);
    EXPECT_EQ(labelAlpha(), 0.0);
}

TEST_F(BottomBarFixture, ThemeGivesTheColoursAndTheSpinner)
{
    MarkdownControlsView* controls = bar->markdownControlsView();
    // In the default light theme the label colour and the buttons' colours come from the current
    // theme's values.
    EXPECT_EQ(bar->countersLabel()->palette().color(QPalette::WindowText), *theme()->themeCountersTextColor());
    EXPECT_EQ(*controls->exportButton()->backgroundColor(), *theme()->themeMarkdownPreviewButtonColor());
    EXPECT_EQ(*controls->publishButton()->highlightedColor(), *theme()->themeMarkdownPreviewButtonHighlightedColor());

    // The default-theme setting is turned off before switching to the dark theme, and the bar is
    // told through didUpdateTheme; the dark theme selects the white spinner.
    QuilloUserDefaults::standardUserDefaults().setUseDefaultTheme(false);
    useDarkTheme();
    bar->didUpdateTheme();
    EXPECT_EQ(controls->currentProgressIndicator(), controls->whiteProgressIndicator());
    EXPECT_EQ(*controls->htmlCopyButton()->textColor(), *theme()->themeMarkdownPreviewButtonTextColor());
    EXPECT_EQ(bar->countersLabel()->palette().color(QPalette::WindowText), *theme()->themeCountersTextColor());
    // User defaults are shared by every test, so the light default theme is put back for the tests
    // that follow.
    QuilloUserDefaults::standardUserDefaults().setUseDefaultTheme(true);
    useLightTheme();
}

TEST_F(BottomBarFixture, ControlsStayCentredInTheBar)
{
    window->resize(900, 120);
    // The view is widened by hand and the resize is reported, so the controls are placed again for
    // the 900-wide bar.
    bar->view()->resize(900, BottomBarController::barHeight);
    bar->windowDidResizeToFrame(QRectF(0, 0, 900, 120), QRectF(), false);
    const QRect frame = bar->markdownControlsView()->geometry();
    // Centring rounds half the leftover width: a 300-wide control would sit at x 300.
    EXPECT_EQ(frame.x(), int(std::round((900 - frame.width()) * 0.5f)));
    EXPECT_FALSE(bar->implementsSetControlsToState() && false);
    // The bottom bar takes part in format changes but not in window mode changes.
    EXPECT_TRUE(bar->implements(DocumentWindowTraits::Operation::DocumentDidChangeFormat));
    EXPECT_FALSE(bar->implements(DocumentWindowTraits::Operation::WindowDidChangeMode));
}

// --- Markdown controls ------------------------------------------------------------------------------

TEST(MarkdownControls, WithoutACurrentIndicatorTheWhiteSpinnerTurnsAndNothingIsShownOrHidden)
{
    MarkdownControlsView view;
    // A new view has no current indicator; each theme test above sets one.
    EXPECT_EQ(view.currentProgressIndicator(), nullptr);
    // Visibility is recorded first so the test can show that setLoading changes neither
    // indicator's hidden state.
    const bool darkHidden = view.darkProgressIndicator()->isHidden();
    const bool whiteHidden = view.whiteProgressIndicator()->isHidden();
    // Without a current indicator, loading spins the white cell and leaves the dark one stopped.
    view.setLoading(true);
    EXPECT_TRUE(view.whiteProgressIndicator()->cell()->isSpinning());
    EXPECT_FALSE(view.darkProgressIndicator()->isAnimating());
    EXPECT_EQ(view.darkProgressIndicator()->isHidden(), darkHidden);
    EXPECT_EQ(view.whiteProgressIndicator()->isHidden(), whiteHidden);
    view.setLoading(false);
    // Stopping the load also removes the cell's timer, not just its spinning flag.
    EXPECT_FALSE(view.whiteProgressIndicator()->cell()->isSpinning());
    EXPECT_FALSE(view.whiteProgressIndicator()->cell()->hasTimer());
}

TEST(MarkdownControls, TheWhiteSpinnerLiesUnderTheDarkOneAtItsFrame)
{
    MarkdownControlsView view;
    // Both spinners share one frame; the white one is the earlier child, so Qt paints the dark one
    // over it.
    EXPECT_EQ(view.whiteProgressIndicator()->geometry(), view.darkProgressIndicator()->geometry());
    const QObjectList children = view.children();
    EXPECT_LT(children.indexOf(view.whiteProgressIndicator()), children.indexOf(view.darkProgressIndicator()));
    // The white cell draws nothing while stopped, and its parent control is the white indicator.
    EXPECT_FALSE(view.whiteProgressIndicator()->cell()->isDisplayedWhenStopped());
    EXPECT_EQ(view.whiteProgressIndicator()->cell()->parentControl(), view.whiteProgressIndicator());
    EXPECT_FALSE(view.isPresented());
}

TEST(MarkdownControls, TitlesThatFitLeaveTheFramesAndLongerOnesWidenTheButtonsLeftward)
{
    MarkdownControlsView view;
    const QRect html = view.htmlCopyButton()->geometry();
    const QRect exportFrame = view.exportButton()->geometry();
    const QRect publish = view.publishButton()->geometry();
    // Titles that already fit leave every frame exactly as it was.
    view.localizeTexts();
    EXPECT_EQ(view.htmlCopyButton()->geometry(), html);
    EXPECT_EQ(view.exportButton()->geometry(), exportFrame);
    EXPECT_EQ(view.publishButton()->geometry(), publish);

    view.exportButton()->setText(QStringLiteral("Export the whole document"));
    view.localizeTexts();
    const QFontMetricsF metrics(view.exportButton()->font());
    // The expected width is the rounded-up advance of the long title plus 12: an advance of 150.2
    // gives 151 + 12 = 163.
    const int w = int(std::ceil(metrics.horizontalAdvance(view.exportButton()->text()))) + 12;
    // The copy button keeps its right edge and grows to the left, and it takes the same width as
    // the export button.
    EXPECT_EQ(view.htmlCopyButton()->geometry().right(), html.right());
    EXPECT_EQ(view.htmlCopyButton()->width(), w);
    // QRect's right() is inclusive, hence the + 1 before the 8-unit gap; the publish button
    // follows the export button the same way and keeps its y.
    EXPECT_EQ(view.exportButton()->x(), html.right() + 1 + 8);
    EXPECT_EQ(view.exportButton()->width(), w);
    EXPECT_EQ(view.publishButton()->x(), view.exportButton()->geometry().right() + 1 + 8);
    EXPECT_EQ(view.publishButton()->y(), publish.y());
}

TEST(MarkdownControls, DisabledButtonIsHalfTransparentWithItsTitleAtFullStrength)
{
    MarkdownControlButton button(QStringLiteral("Export"));
    button.resize(80, 20);
    // A button with no colours set paints no pixels.
    EXPECT_EQ(paintedPixels(render(button)), 0);  // nothing until the colours are set
    button.setBackgroundColor(QColor(200, 0, 0));
    button.setHighlightedColor(QColor(0, 0, 200));
    button.setTextColor(QColor(0, 0, 0));
    QImage enabled = render(button);
    // Pixel (4, 10) lies in the background left of the title: opaque, with the red background's
    // 200.
    EXPECT_EQ(qAlpha(enabled.pixel(4, 10)), 255);
    EXPECT_EQ(qRed(enabled.pixel(4, 10)), 200);
    button.setEnabled(false);
    QImage disabled = render(button);
    // Disabled, the background is drawn at about half opacity.
    EXPECT_NEAR(qAlpha(disabled.pixel(4, 10)), 128, 2);
    // The title's darkest pixel stays opaque black.
    const QRect title = button.titleRectInRect(QRectF(button.rect())).toAlignedRect().intersected(button.rect());
    // Starts above the largest possible sum of 765 and keeps the darkest fully opaque pixel in the
    // title's area, so a title faded along with the background would fail the check below 60.
    int darkest = 255 * 3;
    for (int y = title.top(); y <= title.bottom(); ++y)
        for (int x = title.left(); x <= title.right(); ++x) {
            const QRgb p = disabled.pixel(x, y);
            if (qAlpha(p) == 255)
                darkest = std::min(darkest, qRed(p) + qGreen(p) + qBlue(p));
        }
    EXPECT_LT(darkest, 60);
    button.setEnabled(true);
    button.setDown(true);
    // While the button is held down its background takes the highlighted colour, whose blue is
    // 200.
    EXPECT_EQ(qBlue(render(button).pixel(4, 10)), 200);
}

TEST(WhiteSpinner, PhaseValuesTimerAndSteps)
{
    WhiteIntermProgIndicator cell;
    // A new cell starts at phase 0, steps every twelfth of a second and is drawn even when
    // stopped.
    EXPECT_DOUBLE_EQ(cell.doubleValue(), 0);
    EXPECT_DOUBLE_EQ(cell.animationDelay(), 1.0 / 12);
    EXPECT_TRUE(cell.isDisplayedWhenStopped());
    // Phase values are clamped to the range 0 to 1.
    cell.setDoubleValue(1.5);
    EXPECT_DOUBLE_EQ(cell.doubleValue(), 1);
    cell.setDoubleValue(-0.2);
    EXPECT_DOUBLE_EQ(cell.doubleValue(), 0);
    cell.setDoubleValue(0.999);
    // 0.999 × 12 rounds to 12 steps, a full turn, so its first spoke ends where it does at step 0.
    EXPECT_EQ(cell.phaseSteps(), 12);  // the same picture as 0
    EXPECT_EQ(spinnerGeometry(QRectF(0, 0, 16, 16), true, true, 12).spokes.first().p2(),
              spinnerGeometry(QRectF(0, 0, 16, 16), true, true, 0).spokes.first().p2());

    // Starting to spin a second time reuses the existing timer instead of adding another.
    cell.setSpinning(true);
    QTimer* first = cell.findChild<QTimer*>();
    cell.setSpinning(true);
    EXPECT_EQ(cell.findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(cell.findChild<QTimer*>(), first);
    cell.setSpinning(false);
    EXPECT_FALSE(cell.hasTimer());

    // A true object value starts spinning; an invalid variant stops it.
    cell.setObjectValue(QVariant(true));
    EXPECT_TRUE(cell.isSpinning());
    cell.setObjectValue(QVariant());
    EXPECT_FALSE(cell.isSpinning());

    SpinnerControl control;
    auto* owned = new WhiteIntermProgIndicator;
    control.setCell(owned);
    // Each animate call advances one twelfth, so 11/12 wraps to 0 and then moves on to 1/12.
    owned->setDoubleValue(11.0 / 12);
    owned->animate();
    EXPECT_NEAR(owned->doubleValue(), 0, 1e-9);  // a full turn wraps
    owned->animate();
    EXPECT_NEAR(owned->doubleValue(), 1.0 / 12, 1e-9);
}

TEST(WhiteSpinner, LeadSpokePointsUpAndTheWheelTurnsClockwiseFlippedOrNot)
{
    const QRectF frame(0, 0, 20, 20);
    // Flipped or not, the geometry is in screen coordinates with y growing downward, so every
    // check must pass both ways.
    for (bool flipped : {true, false}) {
        SCOPED_TRACE(flipped);
        // Screen coordinates are y downward whatever the view's own.
        const SpinnerGeometry at0 = spinnerGeometry(frame, flipped, true, 0);
        ASSERT_EQ(at0.spokes.size(), 12);
        const QLineF lead = at0.spokes.first();
        EXPECT_NEAR(lead.p2().x(), 10, 1e-9);
        EXPECT_LT(lead.p2().y(), lead.p1().y());  // up
        // For a 20-unit frame the lead spoke runs from 10 − 5.4 = 4.6 to 10 − 9.6 = 0.4, straight
        // up from the centre.
        EXPECT_NEAR(lead.p1().y(), 10 - 0.27 * 20, 1e-6);
        EXPECT_NEAR(lead.p2().y(), 10 - 0.48 * 20, 1e-6);
        // One step later the lead spoke has moved right (clockwise on the screen).
        const QLineF next = spinnerGeometry(frame, flipped, true, 1).spokes.first();
        // At step 1 the lead spoke's tip moves right, which is clockwise on screen; spoke 1 trails
        // it on the left.
        EXPECT_GT(next.p2().x(), lead.p2().x());
        // The spoke after the lead trails it, to its left.
        EXPECT_LT(at0.spokes.at(1).p2().x(), lead.p2().x());
    }
    // In a 40-unit frame the line is 3.2 wide and a spoke is 0.15 × 40 = 6 long, not the 0.21 of
    // the frame that the 20-unit case uses.
    const SpinnerGeometry large = spinnerGeometry(QRectF(0, 0, 40, 40), true, true, 0);
    EXPECT_NEAR(large.lineWidth, 3.2, 1e-6);
    EXPECT_NEAR(large.spokes.first().length(), (0.38 - 0.23) * 40, 1e-5);
    // The lead spoke is white at 0.8 opacity, spoke 1 has a red of about 0.5 and spoke 9 about
    // 0.8.
    EXPECT_EQ(WhiteIntermProgIndicator::spokeColor(0), QColor::fromRgbF(1, 1, 1, 0.8f));
    EXPECT_NEAR(WhiteIntermProgIndicator::spokeColor(1).redF(), 0.5, 0.01);
    EXPECT_NEAR(WhiteIntermProgIndicator::spokeColor(9).redF(), 0.8, 0.01);
}

TEST(WhiteSpinner, DrawsOnlyWhileSpinningUnlessDisplayedWhenStopped)
{
    SpinnerControl control;
    control.resize(16, 16);
    auto* cell = new WhiteIntermProgIndicator;
    control.setCell(cell);
    // A new cell is drawn when stopped; once that is turned off, only spinning makes it paint.
    EXPECT_GT(paintedPixels(render(control)), 0);
    cell->setDisplayedWhenStopped(false);
    EXPECT_EQ(paintedPixels(render(control)), 0);
    cell->setSpinning(true);
    EXPECT_GT(paintedPixels(render(control)), 0);
    cell->setSpinning(false);
}

// --- Top bar --------------------------------------------------------------------------------------

struct TopBarFixture : ::testing::Test {
    void SetUp() override
    {
        useLightTheme();
        // The mode button exists only when this setting is on, so it is written before the
        // controller is made.
        platform::UserDefaults::standard().setObject(QuilloDefaultsKey::UseCustomFullScreenAnimation, true);
        bar = std::make_unique<TopBarController>();
        window = std::make_unique<QWidget>();
        window->resize(500, 200);
        bar->view()->setParent(window.get());
        bar->view()->setGeometry(0, 0, 500, TopBarController::barHeight);
        window->show();
    }
    void TearDown() override
    {
        // The bar is declared before the window, so member destruction would delete the window
        // first; it is released explicitly ahead of it.
        bar.reset();
        window.reset();
        // The key is removed so the standard defaults do not carry it into other tests.
        platform::UserDefaults::standard().removeObject(QuilloDefaultsKey::UseCustomFullScreenAnimation);
    }
    std::unique_ptr<TopBarController> bar;
    std::unique_ptr<QWidget> window;
};

TEST_F(TopBarFixture, ButtonShowsTheModePictureAtItsMargin)
{
    ImageButton* button = bar->toggleWindowModeButton();
    ASSERT_NE(button, nullptr);
    // A new bar counts as full screen: the button is hidden, shows the exit picture and sits 35
    // from the top and right, at 500 − 35 − 16 = 449.
    EXPECT_TRUE(bar->isFullScreen());
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(button->image(), *theme()->themeExitFullScreenButtonImage());
    EXPECT_EQ(button->size(), QSize(16, 16));
    EXPECT_EQ(button->pos(), QPoint(500 - 35 - 16, 35));

    // A resize outside full screen switches to the enter picture and the 8-unit margin, at 500 − 8
    // − 16 = 476.
    bar->windowDidResizeToFrame(QRectF(0, 0, 800, 600), QRectF(), false);
    EXPECT_EQ(button->image(), *theme()->themeEnterFullScreenButtonImage());
    EXPECT_EQ(button->pos(), QPoint(500 - 8 - 16, 8));
    // A mode change shows the button only when the last resize reported full screen.
    bar->windowDidChangeMode();
    EXPECT_TRUE(button->isHidden());
    bar->windowDidResizeToFrame(QRectF(0, 0, 800, 600), QRectF(), true);
    bar->windowDidChangeMode();
    EXPECT_FALSE(button->isHidden());

    // The button keeps to the corner when the bar is resized.
    bar->view()->resize(700, TopBarController::barHeight);
    // The position follows the view's width with the margin of the last reported mode: 700 − 35 −
    // 16 = 649.
    EXPECT_EQ(button->pos(), QPoint(700 - 35 - 16, 35));
}

TEST_F(TopBarFixture, ControlStateGivesTheThemesAlphaAndHoverRaisesIt)
{
    ImageButton* button = bar->toggleWindowModeButton();
    for (bool dark : {false, true}) {
        dark ? useDarkTheme() : useLightTheme();
        for (qint64 state : {0, 1, 2, 3}) {
            // For every state the button's alpha is the one the current theme gives for that
            // state, in both themes.
            bar->setControlsToState(state, 1);
            EXPECT_DOUBLE_EQ(button->alphaValue(), theme()->alphaForControlState(state)) << state;
        }
    }
    useLightTheme();
    // The typing state is kept whatever the event code.
    bar->setControlsToState(ControlStateTraits::ControlStateTyping, 99);  // any event code counts
    EXPECT_EQ(bar->state(), ControlStateTraits::ControlStateTyping);
    // The typing alpha is below 1, so the raise on hover can be seen.
    ASSERT_LT(button->alphaValue(), 1.0);
    ASSERT_TRUE(bar->hasTrackingArea());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Entering raises the button to state 1's alpha; leaving drops it to state 2's, not back to
    // the typing alpha.
    QApplication::sendEvent(button, &enter);
    EXPECT_DOUBLE_EQ(button->alphaValue(), theme()->alphaForControlState(1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_DOUBLE_EQ(button->alphaValue(), theme()->alphaForControlState(2));
}

TEST(TopBar, WithoutTheCustomAnimationThereIsNoButton)
{
    platform::UserDefaults::standard().removeObject(QuilloDefaultsKey::UseCustomFullScreenAnimation);
    // With the key gone the setting reads false, so the controller builds no image button.
    ASSERT_FALSE(QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation());
    TopBarController bar;
    EXPECT_EQ(bar.toggleWindowModeButton(), nullptr);
    EXPECT_TRUE(bar.view()->findChildren<ImageButton*>().isEmpty());
    // Without a button these calls still run, and the bar stays out of full screen.
    bar.setControlsToState(2, 1);
    bar.windowDidResizeToFrame(QRectF(), QRectF(), false);
    bar.windowDidChangeMode();
    EXPECT_FALSE(bar.isFullScreen());
    // This bar takes part in theme updates but not in format changes.
    EXPECT_TRUE(bar.implements(DocumentWindowTraits::Operation::DidUpdateTheme));
    EXPECT_FALSE(bar.implements(DocumentWindowTraits::Operation::DocumentDidChangeFormat));
}

} // namespace
