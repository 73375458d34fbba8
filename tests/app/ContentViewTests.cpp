// The document window's background view: background and focus overlay painting, the theme
// switch, pointer reports to its delegate, and its controller's part in window events.

#include "app/window/ContentView.h"
#include "app/window/ContentViewController.h"
#include "app/window/ContentViewDelegate.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

using Op = ContentViewDelegate::Operation;

// Claims every operation through implements, so the view passes each pointer report on, and logs
// each one as a string so a test can check both kinds and order with a single QStringList
// comparison.
class RecordingDelegate : public ContentViewDelegate {
public:
    bool implements(Op) const override { return true; }
    void contentViewDidReceiveMouseDown(ContentView*, QMouseEvent*) override { events << "down"; }
    void contentViewDidReceiveScrollWheel(ContentView*, QWheelEvent*) override { events << "wheel"; }
    // The position is the event's local one, so move(QPointF(20, 30)) logs "moved 20,30" even
    // though the window sees that point at 30,40.
    void contentViewDidReceiveMouseMoved(ContentView*, QSinglePointEvent* e) override
    {
        events << QStringLiteral("moved %1,%2").arg(e->position().x()).arg(e->position().y());
    }
    QStringList events;
};

// Keeps the base class's implements; the pointer test expects that once it replaces the recording
// delegate, nothing more is logged.
class SilentDelegate : public ContentViewDelegate {};

// Unpainted pixels keep alpha 0 after the transparent fill, so an alpha of 255 at a corner shows
// the view itself filled it.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A window with the content view placed 10 points in from its top-left corner.
class ContentViewTest : public ::testing::Test {
protected:
    // The light theme is set first so the colours the tests compare start from a known theme; the
    // 220 by 120 window leaves a 10-point strip right of and below the 200 by 100 view.
    void SetUp() override
    {
        QuilloThemeController::sharedThemeController().setupLightTheme();
        window.resize(220, 120);
        view = new ContentView(&window);
        view->setGeometry(10, 10, 200, 100);
    }
    // The theme controller and the defaults are shared by every test, and the theme-switch test
    // leaves the dark theme and a stored alpha of 0.5, so both are put back here.
    void TearDown() override
    {
        QuilloThemeController::sharedThemeController().setupLightTheme();
        platform::UserDefaults::standard().removeObject(QuilloDefaultsKey::FocusModeAlphaValue);
    }
    // The window position is the local one shifted by the view's 10-point offset, and no button is
    // held, so the view gets a plain pointer move.
    void move(QPointF local)
    {
        QMouseEvent e(QEvent::MouseMove, local, local + QPointF(10, 10), view->mapToGlobal(local), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    // Activation arrives asynchronously, so the helper waits until the window reports itself
    // active before any move is sent.
    void activate()
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window.isActiveWindow(); }));
    }
    QWidget window;
    ContentView* view = nullptr;
};

} // namespace

TEST_F(ContentViewTest, OverlayCoversAllButItsRectangles)
{
    view->setBackgroundColor(Qt::white);
    view->setFocusOverlayColor(QColor(255, 0, 0, 128));

    // On, but with no rectangles: only the background.
    view->setDrawFocusOverlay(true);
    // The overlay is on but has no rectangles, so both the corner and the middle still show plain
    // white.
    QImage image = render(*view);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white));

    view->setFocusOverlayRects({QRectF(50, 20, 100, 30)});
    // Asking for an update and then painting is expected to clear the request, so a paint consumes
    // it and rebuilds the overlay shape.
    view->setUpdateFocusOverlay(true);
    image = render(*view);
    EXPECT_FALSE(view->updateFocusOverlay());
    EXPECT_EQ(image.pixelColor(100, 35), QColor(Qt::white));
    // Red at alpha 128 over white: green and blue fall to about 255 × (1 − 128/255) ≈ 127, while
    // red stays 255.
    const QColor covered = image.pixelColor(5, 5);
    EXPECT_EQ(covered.red(), 255);
    EXPECT_NEAR(covered.green(), 127, 2);
    // The point 100,80 lies below the rectangle's rows 20 to 50, so it is covered like the corner.
    EXPECT_EQ(image.pixelColor(100, 80), covered);

    // A resize rebuilds the shape for the new size.
    view->resize(300, 150);
    image = render(*view);
    // The point 280,140 exists only after the resize; finding the overlay colour there shows the
    // shape now spans 300 by 150.
    EXPECT_EQ(image.pixelColor(280, 140), covered);

    view->setDrawFocusOverlay(false);
    image = render(*view);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(ContentViewTest, SquareCornersWhateverIsAsked)
{
    EXPECT_FALSE(view->drawRoundedCorners());
    // The setter is called, yet the getter stays false, and the corner pixel must match the middle
    // and be fully opaque.
    view->setDrawRoundedCorners(true);
    EXPECT_FALSE(view->drawRoundedCorners());
    const QImage image = render(*view);
    EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(100, 50));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255);
}

TEST_F(ContentViewTest, ThemeSwitchRepaintsInTheNewThemeAtTheStoredFocusAlpha)
{
    // The alpha is stored before the controller exists, so the controller has to read it from the
    // defaults when the theme changes.
    platform::UserDefaults::standard().setObject(QuilloDefaultsKey::FocusModeAlphaValue, 0.5);
    ContentViewController controller;
    ContentView* own = controller.contentView();
    own->resize(50, 50);
    const QColor light = *QuilloThemeController::sharedThemeController().currentTheme()->themeContentBackgroundColor();
    EXPECT_EQ(own->backgroundColor(), light);

    QuilloThemeController::sharedThemeController().setupDarkTheme();
    // The call below counts only if the controller declares that it handles theme updates.
    ASSERT_TRUE(controller.implements(DocumentWindowTraits::Operation::DidUpdateTheme));
    controller.didUpdateTheme();
    const QColor dark = *QuilloThemeController::sharedThemeController().currentTheme()->themeContentBackgroundColor();
    ASSERT_NE(dark, light);
    EXPECT_EQ(own->backgroundColor(), dark);
    // The overlay takes the background's RGB with the stored alpha; a same-coloured overlay
    // therefore leaves the rendered pixel at the dark background's RGB.
    EXPECT_EQ(own->focusOverlayColor().rgb(), dark.rgb());
    EXPECT_NEAR(own->focusOverlayColor().alphaF(), 0.5, 0.01);
    EXPECT_EQ(render(*own).pixelColor(25, 25).rgb(), dark.rgb());
}

TEST_F(ContentViewTest, PointerMovesAreReportedOnlyForTheActiveWindowAndInsideTheView)
{
    RecordingDelegate delegate;
    view->setDelegate(&delegate);
    window.show();
    // The window is shown but not active, so this move has to be dropped.
    move(QPointF(20, 30));
    EXPECT_TRUE(delegate.events.isEmpty()) << "inactive window";

    activate();
    move(QPointF(20, 30));
    // Column 250 lies beyond the view's width of 200, so only the first of the two moves is
    // logged.
    move(QPointF(250, 30));  // outside the view
    EXPECT_EQ(delegate.events, QStringList{"moved 20,30"});

    delegate.events.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(15, 15), view->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    // The wheel is expected to be accepted and reported twice: as a wheel, then as a move to its
    // own position, which is why "moved 40,40" follows "wheel".
    QWheelEvent wheel(QPointF(40, 40), view->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(delegate.events, (QStringList{"down", "wheel", "moved 40,40"}));

    // A delegate that implements nothing receives nothing.
    SilentDelegate silent;
    view->setDelegate(&silent);
    move(QPointF(20, 30));
    QApplication::sendEvent(view, &wheel);
    // The recording delegate still holds its three entries, so after the swap no report reached
    // it.
    EXPECT_EQ(delegate.events.size(), 3);
}

TEST_F(ContentViewTest, ControllerSuspendsTheOverlayDuringAModeChangeAndCutsTheDelegateOnClose)
{
    ContentViewController controller;
    RecordingDelegate delegate;
    ContentView* own = controller.contentView();
    own->setDelegate(&delegate);

    own->setDrawFocusOverlay(true);
    // The overlay goes off while the window changes mode and comes back only if it was on before;
    // the second pair below shows an overlay that was off stays off.
    controller.windowWillChangeMode();
    EXPECT_FALSE(own->drawFocusOverlay());
    controller.windowDidChangeMode();
    EXPECT_TRUE(own->drawFocusOverlay());

    own->setDrawFocusOverlay(false);
    controller.windowWillChangeMode();
    controller.windowDidChangeMode();
    EXPECT_FALSE(own->drawFocusOverlay());

    // Closing clears the view's delegate, and afterwards the controller no longer claims the
    // resize or format-change operations.
    controller.windowWillClose();
    EXPECT_EQ(own->delegate(), nullptr);
    for (auto op : {DocumentWindowTraits::Operation::WindowDidResizeToFrame,
                    DocumentWindowTraits::Operation::DocumentDidChangeFormat})
        EXPECT_FALSE(controller.implements(op));
}
