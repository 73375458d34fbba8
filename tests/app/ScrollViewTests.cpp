// The editor's scroll view: where the gradient faders and the focus bands go as the text scrolls,
// how the bands fade, how the slim scroller draws and moves, and where wheel turns go.

#include "ChromeTestSupport.h"
#include "support/TestSupport.h"

#include "app/chrome/common/ViewAnimation.h"
#include "app/chrome/scroll/ColorFadeView.h"
#include "app/chrome/scroll/FaderGeometry.h"
#include "app/chrome/scroll/GradientFadeView.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/chrome/scroll/ThinScroller.h"
#include "app/window/ContentView.h"
#include "app/window/ContentViewDelegate.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTimer>
#include <QWheelEvent>

using namespace chrometest;

namespace {

constexpr double G = FaderGeometry::gradientHeight;

// --- Geometry alone -----------------------------------------------------------------------------

FaderGeometry::Inputs scrolledBy(double b, double documentHeight = 1000, double visibleHeight = 300)
{
    FaderGeometry::Inputs in;
    in.visibleRect = QRectF(0, b, 400, visibleHeight);
    in.documentHeight = documentHeight;
    return in;
}

TEST(FaderGeometry, TopGradientSlidesInOverTheFirstGradientHeight)
{
    struct Case {
        double scrolled;
        double clipHeight;  // the part above the visible area
        bool hidden;
    };
    const Case cases[] = {
        {0, G, true},     // at the very top: hidden
        {11, 11, false},  // scrolled 11 points: only the lowest 11 points are inside
        {22, 0, false},   // from 22 points on: whole
        {150, 0, false},
        {-6, 0, true},    // rubber band above the top: no slide, hidden
    };
    for (const Case& c : cases) {
        const FaderGeometry::Inputs in = scrolledBy(c.scrolled);
        const FaderGeometry::Frames f = FaderGeometry::frames(in);
        SCOPED_TRACE(c.scrolled);
        EXPECT_DOUBLE_EQ(f.topClipHeight, c.clipHeight);
        EXPECT_EQ(f.topGradient, QRectF(0, c.scrolled - c.clipHeight, 400, G));
        EXPECT_DOUBLE_EQ(f.topGradient.bottom() - c.scrolled, G - c.clipHeight);  // the visible part
        EXPECT_EQ(FaderGeometry::visibility(in).topGradientHidden, c.hidden);
    }
}

TEST(FaderGeometry, BottomGradientFollowsTheDocumentLeftBelow)
{
    struct Case {
        double scrolled;
        double documentHeight;
        double frameY;
        double clipHeight;
        bool hidden;
    };
    const Case cases[] = {
        {0, 1000, 300 - G, 0, false},    // far from the end: whole, inside the visible area
        {690, 1000, 990 - 10, 12, false}, // 10 points left: sticks out by 12 undrawn points
        {700, 1000, 1000 - G, 0, true},  // at the end: hidden
        {0, 120, 300 - G, 0, true},      // a document shorter than the visible area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scrolled);
        const FaderGeometry::Inputs in = scrolledBy(c.scrolled, c.documentHeight);
        const FaderGeometry::Frames f = FaderGeometry::frames(in);
        EXPECT_DOUBLE_EQ(f.bottomGradient.y(), c.frameY);
        EXPECT_DOUBLE_EQ(f.bottomClipHeight, c.clipHeight);
        EXPECT_EQ(FaderGeometry::visibility(in).bottomGradientHidden, c.hidden);
    }
}

TEST(FaderGeometry, FocusBandsCoverAboveAndBelowAndShowOnlyWhenTallerThanAGradient)
{
    FaderGeometry::Inputs in = scrolledBy(5);
    in.extendFaders = true;
    in.topFaderHeight = G;      // the focused block is nearer than 22 points to the top
    in.bottomFaderHeight = 180;
    const FaderGeometry::Frames f = FaderGeometry::frames(in);
    // No slides while focus is on.
    EXPECT_DOUBLE_EQ(f.topClipHeight, 0);
    EXPECT_DOUBLE_EQ(f.bottomClipHeight, 0);
    EXPECT_EQ(f.topColor, QRectF(0, 5, 400, G));
    // The bottom band's lower edge meets the bottom gradient's.
    EXPECT_DOUBLE_EQ(f.bottomColor.bottom(), f.bottomGradient.bottom());
    EXPECT_DOUBLE_EQ(f.bottomColor.height(), 180);
    const FaderGeometry::Visibility v = FaderGeometry::visibility(in);
    EXPECT_TRUE(v.topColorHidden);
    EXPECT_FALSE(v.bottomColorHidden);
    in.extendFaders = false;
    EXPECT_TRUE(FaderGeometry::visibility(in).bottomColorHidden);
}

// --- The scroll view around a real text view ----------------------------------------------------

QString longText()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Line %1 of a text long enough to scroll well past the window.\n").arg(i);
    return text;
}

class RecordingContentDelegate : public ContentViewDelegate {
public:
    bool implements(Operation operation) const override { return operation == Operation::DidReceiveScrollWheel; }
    void contentViewDidReceiveScrollWheel(ContentView*, QWheelEvent* event) override
    {
        ++wheels;
        scrollValueWhenSeen = scrollBar ? scrollBar->value() : -1;
        lastScenePosition = event->scenePosition();
    }
    int wheels = 0;
    int scrollValueWhenSeen = -1;
    QPointF lastScenePosition;
    QScrollBar* scrollBar = nullptr;
};

struct ScrollFixture : ::testing::Test {
    void SetUp() override
    {
        useLightTheme();
        storage = std::make_unique<TextStorage>(longText());
        window = std::make_unique<ContentView>();
        window->resize(600, 400);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(40, 20, 40, 20);
        scrollView = new QuilloScrollView;
        layout->addWidget(scrollView);
        textView = new TextView;
        textView->setTextStorage(storage.get());
        scrollView->setDocumentView(textView);
        scrollView->setupFaders();
        window->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return textView->verticalScrollBar()->maximum() > 200; }));
    }
    void TearDown() override
    {
        window.reset();
        storage.reset();
    }
    QScrollBar* bar() { return textView->verticalScrollBar(); }
    QWidget* clip() { return textView->viewport(); }

    std::unique_ptr<TextStorage> storage;
    std::unique_ptr<ContentView> window;
    QuilloScrollView* scrollView = nullptr;
    TextView* textView = nullptr;
};

TEST_F(ScrollFixture, TheTextViewGetsTheThinScrollerAndTheFadersLieInItsClipView)
{
    ASSERT_NE(scrollView->verticalScroller(), nullptr);
    EXPECT_EQ(textView->verticalScrollBar(), scrollView->verticalScroller());
    EXPECT_EQ(scrollView->topGradientView()->parentWidget(), clip());
    EXPECT_EQ(scrollView->bottomColorView()->parentWidget(), clip());
    // Made in order: the bottom colour band lies on top.
    const QObjectList children = clip()->children();
    EXPECT_LT(children.indexOf(scrollView->topGradientView()), children.indexOf(scrollView->bottomColorView()));
    EXPECT_DOUBLE_EQ(scrollView->topGradientView()->angle(), -90);
    EXPECT_DOUBLE_EQ(scrollView->bottomGradientView()->angle(), 90);
    // The bands take the page colour at the focus alpha of the settings.
    const QColor band = scrollView->topColorView()->color();
    QColor page = *theme()->themeContentBackgroundColor();
    EXPECT_EQ(band.rgb(), page.rgb());
    EXPECT_NEAR(band.alphaF(), QuilloUserDefaults::standardUserDefaults().focusModeAlphaValue(), 0.01);
}

TEST_F(ScrollFixture, GradientsFollowTheScrollPosition)
{
    GradientFadeView* top = scrollView->topGradientView();
    GradientFadeView* bottom = scrollView->bottomGradientView();
    const int width = clip()->width();
    EXPECT_TRUE(top->isHidden());
    EXPECT_FALSE(bottom->isHidden());
    EXPECT_EQ(bottom->geometry(), QRect(0, clip()->height() - 22, width, 22));

    bar()->setValue(11);
    EXPECT_FALSE(top->isHidden());
    EXPECT_EQ(top->geometry(), QRect(0, -11, width, 22));
    EXPECT_DOUBLE_EQ(top->clipHeight(), 11);

    bar()->setValue(60);
    EXPECT_EQ(top->geometry(), QRect(0, 0, width, 22));
    EXPECT_DOUBLE_EQ(top->clipHeight(), 0);

    bar()->setValue(bar()->maximum());
    EXPECT_TRUE(bottom->isHidden());
    bar()->setValue(bar()->maximum() - 10);
    EXPECT_FALSE(bottom->isHidden());
    EXPECT_EQ(bottom->geometry(), QRect(0, clip()->height() - 10, width, 22));

    // A resize of the scroll view places them again.
    bar()->setValue(0);
    window->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(bottom->geometry().width(), clip()->width());
    EXPECT_EQ(bottom->geometry().bottom() + 1, clip()->height());
}

TEST_F(ScrollFixture, FocusBandsFadeInMoveWithoutFadingAndFadeOutOnce)
{
    ColorFadeView* top = scrollView->topColorView();
    ColorFadeView* bottom = scrollView->bottomColorView();
    const QRectF visible(40, 20, clip()->width(), clip()->height());
    scrollView->setFocusedRect(QRectF(60, 120, 300, 40), visible);
    EXPECT_TRUE(scrollView->extendFaders());
    EXPECT_DOUBLE_EQ(scrollView->topFaderHeight(), 100);
    EXPECT_DOUBLE_EQ(scrollView->bottomFaderHeight(), visible.bottom() - 160);
    EXPECT_FALSE(top->isHidden());
    EXPECT_FALSE(bottom->isHidden());
    EXPECT_EQ(top->geometry(), QRect(0, 0, clip()->width(), 100));
    EXPECT_EQ(bottom->geometry().top(), 140);
    EXPECT_EQ(bottom->geometry().bottom() + 1, clip()->height());
    EXPECT_LT(top->alphaValue(), 1.0);  // fading in
    ASSERT_TRUE(testsupport::waitUntil([&] { return top->alphaValue() == 1.0 && bottom->alphaValue() == 1.0; }));

    // A second block moves the bands at once, without a fade.
    scrollView->setFocusedRect(QRectF(60, 30, 300, 40), visible);
    EXPECT_DOUBLE_EQ(top->alphaValue(), 1.0);
    EXPECT_DOUBLE_EQ(scrollView->topFaderHeight(), G);  // nearer than 22 points to the top
    EXPECT_TRUE(top->isHidden());
    EXPECT_FALSE(bottom->isHidden());

    // Ending focus twice fades the bands out once.
    scrollView->setFocusedRect(QRectF(), QRectF());
    ViewAnimation* fade = scrollView->fadersAnimation();
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(scrollView->extendFaders());
    scrollView->setFocusedRect(QRectF(), QRectF());
    EXPECT_EQ(scrollView->fadersAnimation(), fade);
    EXPECT_FALSE(bottom->isHidden());  // still fading
    ASSERT_TRUE(testsupport::waitUntil([&] { return scrollView->fadersAnimation() == nullptr; }));
    EXPECT_TRUE(bottom->isHidden());
    EXPECT_TRUE(top->isHidden());
}

TEST_F(ScrollFixture, FocusComingBackDuringTheFadeOutKeepsTheBands)
{
    const QRectF visible(40, 20, clip()->width(), clip()->height());
    scrollView->setFocusedRect(QRectF(60, 120, 300, 40), visible);
    scrollView->setFocusedRect(QRectF(), QRectF());
    ASSERT_NE(scrollView->fadersAnimation(), nullptr);
    scrollView->setFocusedRect(QRectF(60, 120, 300, 40), visible);
    EXPECT_EQ(scrollView->fadersAnimation(), nullptr);
    ColorFadeView* bottom = scrollView->bottomColorView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return bottom->alphaValue() == 1.0; }));
    // Well past the old fade-out's end the band is still there.
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(bottom->isHidden());
    EXPECT_DOUBLE_EQ(bottom->alphaValue(), 1.0);
}

TEST_F(ScrollFixture, WheelOverTheTextReachesTheContentViewFirstThenScrolls)
{
    RecordingContentDelegate delegate;
    delegate.scrollBar = bar();
    window->setDelegate(&delegate);
    // A constructed event's scene position is the point it is made with: the window position, as
    // delivered events carry it.
    const QPointF scene = clip()->mapTo(window.get(), QPoint(100, 100));
    QWheelEvent wheel(scene, window->mapToGlobal(scene.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(clip(), &wheel);
    EXPECT_EQ(delegate.wheels, 1);
    EXPECT_EQ(delegate.scrollValueWhenSeen, 0);  // seen before the text scrolled
    EXPECT_GT(bar()->value(), 0);
    EXPECT_EQ(delegate.lastScenePosition.toPoint(), scene.toPoint());

    // Turns from outside the scroll view scroll the text without reaching the content view again.
    const int before = bar()->value();
    scrollView->shouldScroll(&wheel);
    EXPECT_EQ(delegate.wheels, 1);
    EXPECT_GT(bar()->value(), before);
    window->setDelegate(nullptr);
}

TEST_F(ScrollFixture, ThemeChangeRepaintsTheFadersInTheNewColours)
{
    const QColor light = scrollView->topColorView()->color();
    useDarkTheme();
    scrollView->setNeedsDisplay(true);
    const QColor dark = scrollView->topColorView()->color();
    EXPECT_NE(light.rgb(), dark.rgb());
    EXPECT_EQ(dark.rgb(), theme()->themeContentBackgroundColor()->rgb());
    EXPECT_EQ(scrollView->topGradientView()->gradient()->startingColor, theme()->themeContentFadeGradient()->startingColor);
    useLightTheme();
}

// --- Drawing --------------------------------------------------------------------------------------

TEST(GradientFadeView, LeavesTheClippedStripUndrawnAndFadesFromItsStartingEdge)
{
    GradientFadeView view;
    view.resize(50, 22);
    view.setGradient(QuilloGradient{QColor(255, 255, 255, 255), QColor(255, 255, 255, 0)});
    view.setAngle(-90);
    view.setClipHeight(11);
    QImage image = render(view);
    EXPECT_EQ(paintedPixels(image, QRect(0, 0, 50, 11)), 0);
    EXPECT_GT(qAlpha(image.pixel(25, 11)), qAlpha(image.pixel(25, 21)));  // opaque at the top edge
    EXPECT_GT(qAlpha(image.pixel(25, 11)), 64);

    view.setAngle(90);
    view.setClipHeight(0);
    image = render(view);
    EXPECT_GT(qAlpha(image.pixel(25, 21)), qAlpha(image.pixel(25, 1)));  // opaque at the bottom edge
    view.setClipHeight(5);
    image = render(view);
    EXPECT_EQ(paintedPixels(image, QRect(0, 17, 50, 5)), 0);
    EXPECT_GT(paintedPixels(image, QRect(0, 0, 50, 17)), 0);
}

TEST(ThinScroller, DrawsASlimKnobOnlyWhenThereIsSomethingToScroll)
{
    useLightTheme();
    ThinScroller scroller;
    scroller.resize(14, 200);
    scroller.setRange(0, 0);
    scroller.setPageStep(200);
    EXPECT_DOUBLE_EQ(scroller.knobProportion(), 0);
    EXPECT_EQ(paintedPixels(render(scroller)), 0);

    scroller.setRange(0, 600);  // a quarter of the document visible
    scroller.setValue(300);
    EXPECT_DOUBLE_EQ(scroller.knobProportion(), 0.25);
    const QRectF knob = scroller.knobRect();
    EXPECT_DOUBLE_EQ(knob.height(), 50);
    EXPECT_DOUBLE_EQ(knob.y(), 75);
    const QRectF drawn = scroller.drawnKnobRect();
    EXPECT_DOUBLE_EQ(drawn.width(), 8);
    EXPECT_DOUBLE_EQ(drawn.x(), 3);
    const QImage image = render(scroller);
    EXPECT_GT(paintedPixels(image, drawn.toRect()), 0);
    // Nothing outside the knob: no slot, no arrows.
    EXPECT_EQ(paintedPixels(image, QRect(0, 0, 14, 70)), 0);
    EXPECT_EQ(paintedPixels(image, QRect(0, 130, 14, 70)), 0);
    EXPECT_EQ(paintedPixels(image, QRect(0, 0, 2, 200)), 0);
}

TEST(ThinScroller, KnobDragsAndTheTrackPages)
{
    useLightTheme();
    ThinScroller scroller;
    scroller.resize(14, 200);
    scroller.setRange(0, 600);
    scroller.setPageStep(200);
    scroller.setValue(0);
    auto press = [&](QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(7, y), scroller.mapToGlobal(QPointF(7, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&scroller, &event);
    };
    // Drag the knob (0..50) down by its travel's half: 75 of 150 points.
    press(QEvent::MouseButtonPress, 10, Qt::LeftButton, Qt::LeftButton);
    press(QEvent::MouseMove, 85, Qt::NoButton, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, 85, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(scroller.value(), 300);
    // A click below the knob pages down.
    press(QEvent::MouseButtonPress, 190, Qt::LeftButton, Qt::LeftButton);
    press(QEvent::MouseButtonRelease, 190, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(scroller.value(), 500);
}

} // namespace
