// The welcome tour: page positions, paging forward and back with the delegate's pages, the
// buttons, the emblem and the dots, and Escape closing the window.

#include "app/animation/QuilloAnimator.h"
#include "app/welcome/QuilloPageControl.h"
#include "app/welcome/QuilloPageViewController.h"
#include "app/welcome/QuilloWelcomeBackgroundView.h"
#include "app/welcome/QuilloWelcomePageView.h"
#include "app/welcome/QuilloWelcomeWindow.h"
#include "app/welcome/QuilloWelcomeWindowController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Hands out plain pages named by their index and records what the pager asks.
class RecordingDelegate : public QuilloPageViewControllerDelegate {
public:
    // How many pages the delegate serves; any index outside 0 to pages - 1 gets nullptr.
    qint64 pages = 3;
    // Every index the pager asked for, in order, out-of-range ones included; the tests read it to
    // see which neighbours the pager loads and when.
    QList<qint64> requested;
    // Each index the pager slid to, recorded from the custom-animation callback.
    QList<qint64> navigatedTo;
    // Makes a fresh widget for each request and names it after its index, so name() and
    // pagesInView() can tell the pages apart.
    QWidget* pageViewControllerViewControllerForIndex(QuilloPageViewController*, qint64 index) override
    {
        requested << index;
        if (index < 0 || index >= pages)
            return nullptr;
        auto* page = new QWidget;
        page->setObjectName(QString::number(index));
        return page;
    }
    void pageViewControllerStartCustomAnimationsToNavigateToIndex(QuilloPageViewController*, qint64 index) override
    {
        // The callback must run inside an animator grouping, so the delegate's own animations join
        // the slide.
        EXPECT_TRUE(QuilloAnimator::isGrouping());
        navigatedTo << index;
    }
};

QString name(QWidget* page)
{
    // "-" stands for an empty position, such as the left of the first page.
    return page ? page->objectName() : QStringLiteral("-");
}

class PagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With these insets (left 100, top 20, right 100, bottom 40) the centre frame is 640 - 200
        // = 440 wide and 400 - 60 = 340 high.
        view.resize(640, 400);
        pager.setDelegate(&delegate);
        pager.setView(&view);
        const QuilloPageViewController::EdgeInsets insets(100, 20, 100, 40);
        pager.setCenterPageViewInsets(insets);
        pager.setLeftPageViewInsets(insets);
        pager.setRightPageViewInsets(insets);
        // The offsets leave a 50-point strip of each neighbour showing at either edge.
        pager.setLeftPageViewOffset(QSizeF(50, 0));
        pager.setRightPageViewOffset(QSizeF(-50, 0));
        pager.setNumberOfPages(3);
    }
    // Waits for the running slide to end and its leaving page to go.
    void settle()
    {
        // The three pages slide in one group, but each animation ends on its own tick.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // The left and right pages are null at the ends of the tour, so they are checked only
            // when present.
            QWidget* left = pager.leftViewController();
            QWidget* centre = pager.centerViewController();
            QWidget* right = pager.rightViewController();
            return centre->geometry() == pager.frameForCenterView()
                   && (!left || left->geometry() == pager.frameForLeftView())
                   && (!right || right->geometry() == pager.frameForRightView());
        }));
        // A few passes of the event loop let the finished slide run its cleanup; the deferred
        // deletes then destroy the leaving page before pagesInView counts the children.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lists the view's direct children other than the page control, sorted, so the order in which
    // the pages were created does not matter.
    QStringList pagesInView() const
    {
        QStringList names;
        for (QWidget* w : view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QuilloPageControl*>(w))
                names << w->objectName();
        names.sort();
        return names;
    }

    // Members are destroyed in reverse order, so the pager goes first while the delegate and view
    // it points to still exist.
    QWidget view;
    RecordingDelegate delegate;
    QuilloPageViewController pager;
};

} // namespace

TEST_F(PagerTest, PositionsShowAStripOfEachNeighbour)
{
    EXPECT_EQ(pager.frameForCenterView(), QRect(100, 20, 440, 340));
    // The left frame starts at x = -390, so its right edge sits at 50, the width of the offset.
    EXPECT_EQ(pager.frameForLeftView(), QRect(-390, 20, 440, 340));
    EXPECT_EQ(pager.frameForLeftView().left() + pager.frameForLeftView().width(), 50);
    EXPECT_EQ(pager.frameForRightView(), QRect(590, 20, 440, 340));
    EXPECT_LE(pager.frameForLeftOffscreenView().left() + pager.frameForLeftOffscreenView().width(), 0);
    EXPECT_GE(pager.frameForRightOffscreenView().left(), 640);

    // The dots: 38 by 26, centred, 5 points above the bottom.
    QuilloPageControl* dots = pager.pageControl();
    // Worked: x = (640 - 38) / 2 = 301, y = 400 - 5 - 26 = 369.
    EXPECT_EQ(dots->geometry(), QRect(301, 369, 38, 26));
    EXPECT_EQ(dots->parentWidget(), &view);
}

TEST_F(PagerTest, PagesForwardAndBackAndIgnoresStepsPastEitherEnd)
{
    pager.present();
    // Presenting page 0 asks only for 0 and its right neighbour 1; no -1 is requested.
    EXPECT_EQ(delegate.requested, (QList<qint64>{0, 1}));
    EXPECT_EQ(name(pager.leftViewController()), "-");
    EXPECT_EQ(name(pager.centerViewController()), "0");
    EXPECT_EQ(pager.centerViewController()->geometry(), pager.frameForCenterView());
    EXPECT_EQ(pager.rightViewController()->geometry(), pager.frameForRightView());

    // Stepping back from page 0 keeps page 0 and asks the delegate for nothing.
    pager.navigateBackAction();
    EXPECT_EQ(pager.pageControl()->currentPage(), 0);
    EXPECT_EQ(delegate.requested.size(), 2);

    // A step forward reports page 1 to the delegate and asks for page 2 as the new right
    // neighbour.
    pager.navigateForwardAction();
    EXPECT_EQ(delegate.navigatedTo, QList<qint64>{1});
    EXPECT_EQ(delegate.requested.last(), 2);
    EXPECT_EQ(name(pager.selectedViewController()), "1");
    settle();
    EXPECT_EQ(pager.leftViewController()->geometry(), pager.frameForLeftView());
    EXPECT_EQ(pager.rightViewController()->geometry(), pager.frameForRightView());

    pager.navigateForwardAction();
    settle();
    // At page 2 the pager asks for 3, gets nullptr, and leaves the right position empty.
    EXPECT_EQ(delegate.requested.last(), 3);  // none there: the right stays empty
    EXPECT_EQ(name(pager.rightViewController()), "-");
    EXPECT_EQ(name(pager.centerViewController()), "2");
    // Page 0 left the three positions and went away when the slide ended.
    EXPECT_EQ(pagesInView(), (QStringList{"1", "2"}));

    // Stepping forward from the last page keeps page 2 and asks the delegate for nothing.
    const int asked = delegate.requested.size();
    pager.navigateForwardAction();
    EXPECT_EQ(pager.pageControl()->currentPage(), 2);
    EXPECT_EQ(delegate.requested.size(), asked);

    pager.navigateBackAction();
    settle();
    pager.navigateBackAction();
    settle();
    // Unlike present(), arriving at page 0 by a step back does ask for -1, which gives nullptr.
    EXPECT_EQ(delegate.requested.last(), -1);
    EXPECT_EQ(name(pager.leftViewController()), "-");
    EXPECT_EQ(name(pager.centerViewController()), "0");
    EXPECT_EQ(name(pager.rightViewController()), "1");
    EXPECT_EQ(pagesInView(), (QStringList{"0", "1"}));
    // Only real moves are recorded; the refused steps at either end do not appear.
    EXPECT_EQ(delegate.navigatedTo, (QList<qint64>{1, 2, 1, 0}));
}

TEST(PageControl, DrawsOneDotPerPageWithTheCurrentOneSelected)
{
    QuilloPageControl dots;
    dots.setIndicatorDiameter(6);
    dots.setIndicatorSpacing(10);
    dots.setNumberOfPages(3);
    dots.setNormalColor(Qt::green);
    dots.setSelectedColor(Qt::red);
    // Worked width: three dots of 6 with two gaps of 10 give 3 * 6 + 2 * 10 = 38.
    EXPECT_EQ(dots.controlSize(), QSizeF(38, 26));
    dots.resize(38, 26);
    dots.setCurrentPage(1);
    EXPECT_FALSE(dots.isAtStart());
    EXPECT_FALSE(dots.isAtEnd());
    QImage image(dots.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    dots.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // x = 3, 19 and 35 are the centres of the dots at 0 to 6, 16 to 22 and 32 to 38; x = 11 lies
    // in the gap and stays transparent.
    EXPECT_EQ(image.pixelColor(3, 13), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(19, 13), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(35, 13), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(11, 13).alpha(), 0);
    dots.setCurrentPage(2);
    EXPECT_TRUE(dots.isAtEnd());
}

namespace {

class WelcomeTest : public ::testing::Test {
protected:
    QuilloWelcomeWindowController controller;

    // Helpers that read the fade of the previous and next buttons.
    double previousAlpha() { return QuilloWelcomeWindowController::alphaOfButton(controller.previousButton()); }
    double nextAlpha() { return QuilloWelcomeWindowController::alphaOfButton(controller.nextButton()); }
    void settle()
    {
        // The centre page is read once, after the click, so the wait is for that page to arrive at
        // the centre frame.
        QWidget* centre = controller.pageViewController()->centerViewController();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return centre->geometry() == controller.pageViewController()->frameForCenterView(); }));
        // A condition that never holds just spins the event loop for about 50 ms, so the button
        // and logo animations can move on.
        testsupport::waitUntil([] { return false; }, 50);
    }
};

} // namespace

TEST_F(WelcomeTest, ButtonsAndEmblemFollowThePage)
{
    controller.presentWelcomeWindow();
    ASSERT_TRUE(controller.window()->isVisible());
    QLabel* logo = controller.quilloLogoImageView();
    ASSERT_FALSE(logo->pixmap().isNull());
    const int W = controller.pageView()->width();
    const int H = controller.pageView()->height();

    struct Step {
        const char* action;
        qint64 page;
        double previous;
        double next;
        int logoX;
    };
    // On the first page the logo's x is minus half its width; on later pages the table expects it
    // at -W, a full page width to the left.
    const int shown = -logo->width() / 2;
    // Each row is an action, then the page reached and the expected previous alpha, next alpha and
    // logo x; the previous button is hidden on page 0 and the next one on the last page.
    const Step steps[] = {
        {"", 0, 0, 1, shown},
        {"next", 1, 1, 1, -W},
        {"next", 2, 1, 0, -W},
        {"next", 2, 1, 0, -W},  // past the end: nothing changes
        {"previous", 1, 1, 1, -W},
        {"previous", 0, 0, 1, shown},
        {"previous", 0, 0, 1, shown},
    };
    for (const Step& s : steps) {
        if (QString(s.action) == "next")
            controller.nextButton()->click();
        else if (QString(s.action) == "previous")
            controller.previousButton()->click();
        settle();
        // The logo and the button fades can still be moving after the page has settled, so the
        // test waits for both to reach the row's values.
        ASSERT_TRUE(testsupport::waitUntil([&] { return logo->x() == s.logoX && nextAlpha() == s.next; }))
            << s.action << " to page " << s.page;
        EXPECT_EQ(controller.pageViewController()->pageControl()->currentPage(), s.page);
        EXPECT_EQ(previousAlpha(), s.previous) << s.page;
        EXPECT_EQ(nextAlpha(), s.next) << s.page;
        EXPECT_EQ(logo->y(), (H - logo->height()) / 2);
        // Page views are named from 1 while page indices start at 0.
        EXPECT_EQ(controller.pageViewController()->selectedViewController()->objectName(),
                  QStringLiteral("QuilloWelcomePageView%1").arg(s.page + 1));
    }
}

TEST_F(WelcomeTest, TheLastPageHasAButtonThatEndsTheTour)
{
    controller.presentWelcomeWindow();
    int closings = 0;
    QObject::connect(&controller, &QuilloWelcomeWindowController::windowWillClose, [&] { ++closings; });
    QPushButton* finish = controller.finishButton();
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->text(), QStringLiteral("Start Writing"));
    for (qint64 page = 0; page < 3; ++page) {
        const bool last = page == 2;
        settle();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return QuilloWelcomeWindowController::alphaOfButton(finish) == (last ? 1.0 : 0.0); }))
            << "page " << page;
        // While hidden, the finish button lets mouse events through, so a click at its centre
        // reaches the button that shows there instead.
        EXPECT_EQ(finish->testAttribute(Qt::WA_TransparentForMouseEvents), !last) << page;
        // A click where both buttons stand reaches the one that shows.
        QWidget* hit = controller.window()->childAt(finish->geometry().center());
        EXPECT_EQ(hit == finish, last) << page;
        if (!last)
            controller.nextButton()->click();
    }
    // A click on the finish button closes the window and emits windowWillClose once.
    QTest::mouseClick(finish, Qt::LeftButton);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(closings, 1);
}

// The tour is read with the keys as soon as it shows, without a click in it: Return presses the
// button that shows, the arrows leaf through the pages.
TEST_F(WelcomeTest, KeysLeafThroughTheTourAndReturnPressesTheButtonThatShows)
{
    controller.presentWelcomeWindow();
    int closings = 0;
    QObject::connect(&controller, &QuilloWelcomeWindowController::windowWillClose, [&] { ++closings; });
    // Key clicks go to the focus widget, so the tour window must be active before the steps start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == controller.window(); }));
    struct Step {
        Qt::Key key;
        qint64 page;
    } steps[] = {
        {Qt::Key_Return, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Up, 0},
        {Qt::Key_Left, 0},   {Qt::Key_Down, 1},  {Qt::Key_Enter, 2},
    };
    for (const Step& step : steps) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window() == controller.window()) << "the tour has the keys";
        QTest::keyClick(focus, step.key);
        settle();
        EXPECT_EQ(controller.pageViewController()->pageControl()->currentPage(), step.page)
            << QKeySequence(step.key).toString().toStdString();
    }
    // No closing while walking the pages, even though Enter was pressed.
    EXPECT_EQ(closings, 0);
    // On the last page Return presses Start Writing, which ends the tour.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(closings, 1);
}

TEST_F(WelcomeTest, EscapeClosesTheWindowAndTellsTheOwner)
{
    controller.presentWelcomeWindow();
    int closings = 0;
    QObject::connect(&controller, &QuilloWelcomeWindowController::windowWillClose, [&] { ++closings; });
    // An ordinary key sent to the next button leaves the window open; only Escape closes it.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(controller.nextButton(), &other);
    EXPECT_TRUE(controller.window()->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(controller.nextButton(), &escape);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(closings, 1);
}

TEST(WelcomePages, ThreePagesAndNoOthers)
{
    // Pages are numbered from 1 to 3; 0, 4 and -1 give nullptr.
    for (qint64 n : {0, 4, -1})
        EXPECT_EQ(QuilloWelcomePageView::welcomePage(n), nullptr) << n;
    for (qint64 n = 1; n <= 3; ++n) {
        // The test takes each returned page into a unique_ptr and deletes it at the end of the
        // iteration.
        std::unique_ptr<QuilloWelcomePageView> page(QuilloWelcomePageView::welcomePage(n));
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->titleLabel()->text().isEmpty());
        EXPECT_FALSE(page->imageView()->pixmap().isNull()) << n;
    }
    // The card: white 0.95 inside, the shadowed margin outside it.
    QuilloWelcomePageView card;
    card.resize(200, 150);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Near the top centre the card is 0.95 grey, while its corner at (2, 2) lies in the
    // transparent margin.
    EXPECT_EQ(image.pixelColor(100, 20).rgb(), QColor::fromRgbF(0.95f, 0.95f, 0.95f).rgb());
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    EXPECT_GT(image.pixelColor(100, 138).alpha(), 0);  // the shadow falls below the card

    QuilloWelcomeBackgroundView background;
    background.resize(100, 100);
    QImage back(background.size(), QImage::Format_ARGB32_Premultiplied);
    background.render(&back, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor middle = back.pixelColor(50, 50);
    // The centre of the background has a full red channel, green above 205, and green above blue.
    EXPECT_EQ(middle.red(), 255);
    EXPECT_GT(middle.green(), 205);
    EXPECT_GT(middle.green(), middle.blue());
}
