// The attached window's geometry for every side, the automatic side, the fit test, the clamped
// settings, and the popover controller's look, fades and moves on real windows.

#include "app/popover/AttachedWindowGeometry.h"
#include "app/popover/PopoverSide.h"
#include "app/popover/QMAttachedWindow.h"
#include "app/popover/QMPopoverController.h"
#include "editor/themes/QuilloThemeController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

using namespace AttachedWindowGeometry;

namespace {

// The path's vertex farthest out on the arrow's edge: the arrow tip.
QPointF extremeVertex(const QPainterPath& path, qint32 side)
{
    // Starts from the first element and keeps whichever vertex lies farthest toward the arrow's
    // edge: lowest y for sides 1, 10 and 11, highest y for 3, 8 and 9, lowest x for 2, 6 and 7,
    // and highest x for every other value. The path is in window-local coordinates, so callers add
    // the frame's top-left corner.
    QPointF best = path.elementAt(0);
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPointF p = path.elementAt(i);
        switch (side) {
        case 1: case 10: case 11: if (p.y() < best.y()) best = p; break;  // arrow on the top edge
        case 3: case 8: case 9: if (p.y() > best.y()) best = p; break;    // bottom edge
        case 2: case 6: case 7: if (p.x() < best.x()) best = p; break;    // left edge
        default: if (p.x() > best.x()) best = p; break;                   // right edge
        }
    }
    return best;
}

// One row per side: where the arrow tip lies from the anchor, and on which side of that tip the
// window's centre should end up.
struct SideExpectation {
    qint32 side;
    // A unit vector, later scaled by the requested distance.
    QPointF tipDirection;   // from the anchor to the arrow tip (Qt coordinates)
    QPointF windowFromTip;  // signs of the window centre's offset from the tip (0: centred)
};

// Covers sides 0 to 11. For example, side 4 puts the tip left of the anchor, with the window's
// centre left of and above the tip, while side 0 keeps the centre level with the tip.
const SideExpectation kSides[] = {
    {0, {-1, 0}, {-1, 0}},  {1, {0, 1}, {0, 1}},   {2, {1, 0}, {1, 0}},   {3, {0, -1}, {0, -1}},
    {4, {-1, 0}, {-1, -1}}, {5, {-1, 0}, {-1, 1}}, {6, {1, 0}, {1, -1}},  {7, {1, 0}, {1, 1}},
    {8, {0, -1}, {-1, -1}}, {9, {0, -1}, {1, -1}}, {10, {0, 1}, {-1, 1}}, {11, {0, 1}, {1, 1}},
};

// Values within the tolerance count as 0, so sign(1.5, 2) is 0 and sign(-3, 2) is -1; this absorbs
// rounding to whole pixels.
int sign(double v, double tolerance)
{
    return v > tolerance ? 1 : v < -tolerance ? -1 : 0;
}

} // namespace

TEST(AttachedWindowGeometry, WindowSizeMakesRoomForTheArrowOnItsSide)
{
    // Runs past the twelve table sides to 12 and 13, which fall in neither group, so they get only
    // the margins: 220 + 2 × 3 = 226 by 80 + 2 × 3 = 86.
    for (qint32 side = 0; side <= 13; ++side) {
        const QSizeF size = windowSizeWithViewSize(QSizeF(220, 80), 3, side, 13.3);
        const bool across = side == 0 || side == 2 || (side >= 4 && side <= 7);
        const bool down = side == 1 || side == 3 || (side >= 8 && side <= 11);
        // The arrow height comes back at float precision, so the expected value goes through float
        // too; otherwise EXPECT_DOUBLE_EQ would fail on 13.3.
        EXPECT_DOUBLE_EQ(size.width(), 226 + (across ? double(float(13.3)) : 0)) << side;
        EXPECT_DOUBLE_EQ(size.height(), 86 + (down ? double(float(13.3)) : 0)) << side;
    }
}

TEST(AttachedWindowGeometry, EverySideBringsTheArrowTipToTheAnchorAtTheDistance)
{
    QWidget view;
    view.resize(120, 60);
    const QPointF anchor(400, 300);
    const double distance = 5;
    for (const SideExpectation& e : kSides) {
        // A fresh window per side with an explicit side and a distance of 5, so the tip should
        // land 5 px from the anchor along tipDirection.
        auto window = QMAttachedWindow::create(&view, anchor, nullptr, e.side, distance);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->side(), e.side);
        const QRect frame = window->geometry();
        // A tip moving only along x means the arrow sits on a left or right edge, so its room is
        // added to the width.
        const bool across = e.tipDirection.y() == 0;
        EXPECT_EQ(frame.size(), across ? QSize(120 + 4 + 16, 64) : QSize(124, 60 + 4 + 16)) << e.side;

        // Converts the path's local tip into screen coordinates; the 1.5 px tolerance below covers
        // geometry rounded to integers.
        const QPointF tip = QPointF(frame.topLeft()) + extremeVertex(window->backgroundPath(), e.side);
        const QPointF expectedTip = anchor + e.tipDirection * distance;
        EXPECT_LE(std::abs(tip.x() - expectedTip.x()), 1.5) << "side " << e.side;
        EXPECT_LE(std::abs(tip.y() - expectedTip.y()), 1.5) << "side " << e.side;

        // The centre's offset from the tip, reduced to signs with a 2 px dead zone, tells which
        // way the window extends from the tip.
        const QPointF centre = QRectF(frame).center() - tip;
        EXPECT_EQ(sign(centre.x(), 2), int(e.windowFromTip.x())) << "side " << e.side;
        EXPECT_EQ(sign(centre.y(), 2), int(e.windowFromTip.y())) << "side " << e.side;

        // The view sits inside the outline, clear of the arrow; only the rounded corners cut it.
        const QRectF viewFrame = window->viewFrame();
        const double r = window->cornerRadius();
        // Shrinking the view frame by r horizontally, then vertically, leaves only the four corner
        // squares untested; both rectangles must lie inside the outline.
        EXPECT_TRUE(window->backgroundPath().contains(viewFrame.adjusted(r, 0, -r, 0))) << e.side;
        EXPECT_TRUE(window->backgroundPath().contains(viewFrame.adjusted(0, r, 0, -r))) << e.side;
        // While the window lives it parents the view. Destroying it leaves the view unparented, so
        // the stack-owned view survives each loop turn.
        EXPECT_EQ(view.parentWidget(), window.get());
        window.reset();
        EXPECT_EQ(view.parentWidget(), nullptr);
    }
}

TEST(AttachedWindowGeometry, AutomaticSideTable)
{
    struct Case {
        QPointF anchor;
        QRectF visible;
        std::optional<QRectF> parent;
        qint32 expected;
    };
    // Only the anchor, the visible frame and the optional parent frame vary between cases; the
    // view, margin, arrow and inset stay fixed below.
    const QRectF screen(0, 0, 1000, 800);
    const Case cases[] = {
        {{500, 400}, screen, {}, 1},                           // room below
        {{500, 50}, screen, {}, 2},                            // too low: right
        {{950, 50}, screen, {}, 0},                            // no room right: left
        {{950, 10}, screen, {}, 4},                            // left, shifted to extend upward
        {{20, 790}, screen, {}, 11},                           // below, extending right from the left edge
        {{990, 790}, screen, {}, 10},                          // below, extending left from the right edge
        {{100, 10}, QRectF(0, 0, 200, 800), {}, 3},            // only above fits
        {{50, 30}, QRectF(0, 0, 100, 60), {}, 1},              // nothing fits: below
        {{500, 40}, screen, QRectF(400, 300, 300, 200), 6},    // right, parent ends above: extend upward
        {{500, 50}, screen, QRectF(400, 0, 300, 60), 7},       // right, parent ends near: extend downward
    };
    // Example: anchor (500, 400) on the full 1000 × 800 screen leaves room under it, so side 1
    // wins. In the 100 × 60 frame no side fits, and the result falls back to 1.
    for (const Case& c : cases) {
        BestSideInput in;
        in.anchor = c.anchor;
        in.viewSize = QSizeF(100, 50);
        in.margin = 3;
        in.arrowHeight = 13;
        // With a distance of 0 the arrow tip sits exactly on the anchor.
        in.distance = 0;
        in.arrowInset = 15 + 8;
        in.visibleFrame = c.visible;
        in.parentFrame = c.parent;
        EXPECT_EQ(bestSideForAutomaticPosition(in), c.expected) << c.anchor.x() << "," << c.anchor.y();
    }
}

TEST(AttachedWindowGeometry, AutomaticWindowNearTheScreenCornerStaysOnScreen)
{
    QWidget view;
    view.resize(120, 60);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Without a side argument the side is chosen automatically. Twenty pixels in from the top-left
    // corner of the available area, it must pick BottomRight and keep the whole frame on screen.
    auto window = QMAttachedWindow::create(&view, QPointF(available.left() + 20, available.top() + 20));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->side(), QMPopoverSide::BottomRight);
    EXPECT_TRUE(available.contains(window->geometry()));
}

TEST(AttachedWindowGeometry, FitTestRectangles)
{
    const QSizeF size(100, 40);
    const QPointF p(500, 300);
    // For a 100 × 40 size at (500, 300), side 0's rectangle starts 1.5 × 100 = 150 left of the
    // point, side 2's starts 50 right of it, and side 3's is centred on it. All three have their
    // top at the point.
    EXPECT_EQ(fitTestRect(p, size, 0), QRectF(350, 300, 100, 40));  // one and a half widths left
    EXPECT_EQ(fitTestRect(p, size, 2), QRectF(550, 300, 100, 40));  // from half a width right
    EXPECT_EQ(fitTestRect(p, size, 3), QRectF(450, 300, 100, 40));
    // Sides 1, 10 and 11 share one rectangle, centred horizontally and ending at the point: its
    // top is 300 − 40 = 260.
    for (qint32 side : {1, 10, 11})
        EXPECT_EQ(fitTestRect(p, size, side), QRectF(450, 260, 100, 40)) << side;
}

TEST(AttachedWindow, SettingsAreClampedAsTheyAreSet)
{
    QWidget view;
    view.resize(100, 40);
    // A null view yields no window at all.
    EXPECT_EQ(QMAttachedWindow::create(nullptr, QPointF(10, 10)), nullptr);
    auto window = QMAttachedWindow::create(&view, QPointF(300, 300), nullptr, 1);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->borderWidth(), 2);
    // The border width stays at 2 whatever is asked, and a larger view margin does not change it
    // either.
    window->setBorderWidth(4);
    EXPECT_EQ(window->borderWidth(), 2);
    window->setViewMargin(10);
    EXPECT_EQ(window->borderWidth(), 2);
    // A negative margin is clamped to 0.
    window->setViewMargin(-3);
    EXPECT_EQ(window->viewMargin(), 0);

    window->setViewMargin(2);
    // With margin 2 on this 100 × 40 view the radius is capped at (2 × 2 + 40 − 20) / 2 = 12.
    window->setCornerRadius(50);  // (2 × 2 + 40 − 20) / 2
    EXPECT_EQ(window->cornerRadius(), 12);
    window->setCornerRadius(-5);
    EXPECT_EQ(window->cornerRadius(), 0);
    // The base width is capped at 44 for this view and these settings.
    window->setArrowBaseWidth(1000);
    EXPECT_EQ(window->arrowBaseWidth(), 44);

    // Fractions are truncated, not rounded: 0.7 turns the arrow off and 1.9 turns it on.
    window->setHasArrow(0.7);
    EXPECT_EQ(window->hasArrow(), 0);
    window->setHasArrow(1.9);
    EXPECT_EQ(window->hasArrow(), 1);
}

TEST(AttachedWindow, WithoutTheArrowThePathLosesItButTheWindowKeepsTheRoom)
{
    QWidget view;
    view.resize(100, 40);
    // For Bottom the arrow is on the window's top edge, which is why the outline's top moves
    // below.
    auto window = QMAttachedWindow::create(&view, QPointF(300, 300), nullptr, QMPopoverSide::Bottom);
    const QSize before = window->size();
    const QRectF withArrow = window->backgroundPath().boundingRect();
    // Dropping the arrow leaves the window's size unchanged; only the outline shrinks by the arrow
    // height at the arrow's edge.
    window->setHasArrow(0);
    EXPECT_EQ(window->size(), before);
    const QRectF without = window->backgroundPath().boundingRect();
    EXPECT_NEAR(without.top() - withArrow.top(), window->arrowHeight(), 0.01);
    EXPECT_EQ(without.bottom(), withArrow.bottom());
}

namespace {

// Each test starts on the light theme with a 220 × 80 content widget that serves as the popover's
// view.
class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QuilloThemeController::sharedThemeController().setupLightTheme();
        content.resize(220, 80);
    }
    QWidget content;
};

QColor pixel(const QImage& image, QPointF at)
{
    // toPoint rounds the position to the nearest whole pixel.
    return QColor::fromRgba(image.pixel(at.toPoint()));
}

} // namespace

TEST_F(PopoverTest, PresentsWithThePopoverLookAndFadesIn)
{
    QMPopoverController popover(&content);
    EXPECT_FALSE(popover.isPopoverVisible());
    popover.presentPopoverAtPoint(QPointF(400, 200), nullptr, QMPopoverSide::Bottom);
    ASSERT_TRUE(popover.isPopoverVisible());
    QMAttachedWindow* window = popover.window();
    // The controller's fixed look: border 2, margin 3, radius 8, arrow base 30, height 13.
    EXPECT_EQ(window->borderWidth(), 2);
    EXPECT_EQ(window->viewMargin(), 3);
    EXPECT_EQ(window->cornerRadius(), 8);
    EXPECT_EQ(window->arrowBaseWidth(), 30);
    EXPECT_EQ(window->arrowHeight(), 13);
    // 220 + 2 × 3 = 226 wide, and 80 + 2 × 3 + 13 = 99 high, because the Bottom arrow adds its
    // height vertically.
    EXPECT_EQ(window->size(), QSize(226, 99));
    const auto theme = QuilloThemeController::sharedThemeController().currentTheme();
    EXPECT_EQ(window->borderColor(), *theme->themePopoverBorderColor());
    EXPECT_EQ(window->windowBackgroundColor(), *theme->themePopoverBackgroundColor());
    // Right after presenting, the fade-in has only begun. Once the animation ends, the opacity
    // must be exactly 1.
    EXPECT_LT(window->windowOpacity(), 0.5);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isAnimating(); }));
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);

    // The painted background: the fill inside, the border at the edge, nothing outside the corner.
    const QImage image = window->backgroundImage();
    // x 113 is half of 226; y 60 lies well below the 13 px arrow band, inside the fill.
    const QColor inside = pixel(image, QPointF(113, 60));
    EXPECT_NEAR(inside.alphaF(), theme->themePopoverBackgroundColor()->alphaF(), 0.02);
    // The top-left point just under the arrow band lies outside the rounded corner, so nothing is
    // painted there.
    EXPECT_EQ(pixel(image, QPointF(0, 13)).alpha(), 0);
    // Row 97 of a 99-high image lies on the bottom border, which is painted fully opaque in the
    // border colour.
    const QColor edge = pixel(image, QPointF(113, 97));
    EXPECT_EQ(edge.alpha(), 255);
    EXPECT_NEAR(edge.redF(), theme->themePopoverBorderColor()->redF(), 0.02);

    // The dark theme's colours arrive with updateResources.
    QuilloThemeController::sharedThemeController().setupDarkTheme();
    // Colours do not follow a theme change by themselves; updateResources rereads them. The light
    // theme is then restored.
    popover.updateResources();
    const auto dark = QuilloThemeController::sharedThemeController().currentTheme();
    EXPECT_EQ(window->windowBackgroundColor(), *dark->themePopoverBackgroundColor());
    QuilloThemeController::sharedThemeController().setupLightTheme();
}

TEST_F(PopoverTest, MovesOnlyWhenNotFading)
{
    QMPopoverController popover(&content);
    popover.presentPopoverAtPoint(QPointF(400, 200), nullptr, QMPopoverSide::Bottom);
    const QPoint first = popover.window()->pos();
    // A second presentation during the fade-in leaves the window where it is.
    popover.presentPopoverAtPoint(QPointF(300, 250), nullptr, QMPopoverSide::Right);
    EXPECT_EQ(popover.window()->pos(), first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isAnimating(); }));
    // Once settled, presenting again moves the existing window by the anchor's change (−100, +50)
    // but keeps its Bottom side; the new side is not applied.
    popover.presentPopoverAtPoint(QPointF(300, 250), nullptr, QMPopoverSide::Right);
    EXPECT_EQ(popover.window()->pos(), first + QPoint(-100, 50));
    EXPECT_EQ(popover.window()->side(), QMPopoverSide::Bottom);
    // redisplayAtPoint moves it by the anchor delta too: 310 − 400 = −90.
    popover.redisplayAtPoint(QPointF(310, 250));
    EXPECT_EQ(popover.window()->pos(), first + QPoint(-90, 50));
}

TEST_F(PopoverTest, DismissalRemovesTheWindowExactlyOnce)
{
    QMPopoverController popover(&content);
    // Counts destroyed signals; present() hooks each new window, so every window adds at most one.
    int removed = 0;
    const auto present = [&] {
        popover.presentPopoverAtPoint(QPointF(400, 200), nullptr, QMPopoverSide::Top);
        QObject::connect(popover.window(), &QObject::destroyed, [&] { ++removed; });
    };

    // Animated: visible while it fades, then gone.
    present();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isAnimating(); }));
    // An animated dismissal leaves the popover visible until its fade-out finishes.
    popover.dismissPopover(true);
    EXPECT_TRUE(popover.isPopoverVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isPopoverVisible(); }));
    EXPECT_EQ(removed, 1);

    // Dismissed while it still fades in.
    present();
    popover.dismissPopover(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isPopoverVisible(); }));
    EXPECT_EQ(removed, 2);

    // Removed at once, then presented afresh right away: the new one fades in and stays.
    present();
    // Without animation the window is hidden and destroyed before the call returns.
    popover.dismissPopover(false);
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(removed, 3);
    // Presenting right after an immediate dismissal must give a new window that fades in and is
    // not swept away by the previous one.
    present();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isAnimating(); }));
    EXPECT_TRUE(popover.isPopoverVisible());
    EXPECT_DOUBLE_EQ(popover.window()->windowOpacity(), 1.0);

    // A second animated dismissal during the fade-out still removes it once.
    popover.dismissPopover(true);
    // A repeated dismissal during the fade-out must not destroy the window a second time.
    popover.dismissPopover(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover.isPopoverVisible(); }));
    // Flushes any deferred deletion before the count is checked, and before checking that the
    // content was released from the window.
    QCoreApplication::processEvents();
    EXPECT_EQ(removed, 4);
    EXPECT_EQ(content.parentWidget(), nullptr);
    // With nothing shown, an immediate dismissal does nothing.
    popover.dismissPopover(false);
    EXPECT_EQ(removed, 4);
}

TEST_F(PopoverTest, FitTestUsesTheActiveWindowsScreen)
{
    QMPopoverController popover(&content);
    // With no active window there is no screen to test against, so no position fits.
    EXPECT_FALSE(popover.canPresentPopoverAtPoint(QPointF(400, 300), QMPopoverSide::Top));

    QWidget key;
    key.resize(200, 100);
    key.show();
    key.activateWindow();
    QApplication::setActiveWindow(&key);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &key; }));
    // The fit test uses the active window's screen, so the expected bounds come from that screen's
    // geometry.
    const QRect screen = key.screen()->geometry();
    const QPointF centre = QRectF(screen).center();
    // 239 wide with the arrow across: side 0 tests from 358.5 to the left of the point.
    EXPECT_TRUE(popover.canPresentPopoverAtPoint(centre, QMPopoverSide::Top));
    EXPECT_TRUE(popover.canPresentPopoverAtPoint(QPointF(screen.left() + 359, centre.y()), QMPopoverSide::Left));
    // 358 − 358.5 puts the rectangle's left half a pixel off the screen.
    EXPECT_FALSE(popover.canPresentPopoverAtPoint(QPointF(screen.left() + 358, centre.y()), QMPopoverSide::Left));
    // The band above the point must fit too.
    EXPECT_FALSE(popover.canPresentPopoverAtPoint(QPointF(centre.x(), screen.top() + 50), QMPopoverSide::Left));
    EXPECT_TRUE(popover.canPresentPopoverAtPoint(QPointF(centre.x(), screen.top() + 50), QMPopoverSide::Bottom));
    // Ten pixels above the screen's bottom, a Bottom popover no longer fits.
    EXPECT_FALSE(popover.canPresentPopoverAtPoint(QPointF(centre.x(), screen.bottom() - 10), QMPopoverSide::Bottom));
}
