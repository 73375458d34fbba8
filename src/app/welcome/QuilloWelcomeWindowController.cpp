/*
 * Builds and runs the welcome tour window. windowDidLoad, called from the constructor, makes the
 * window, backdrop, page area, buttons and key shortcuts, and a QuilloPageViewController that it
 * serves as delegate, handing out the three welcome pages. Navigation from buttons or keys goes to
 * the pager, which calls back inside its slide animation so the logo and button fades move with
 * the pages. The logo shows only on the first page; Previous is hidden there, and on the last page
 * Next fades out under Start Writing, which becomes the default button and closes the window.
 */
#include "app/welcome/QuilloWelcomeWindowController.h"

#include "app/animation/QuilloAnimator.h"
#include "app/welcome/QuilloWelcomeBackgroundView.h"
#include "app/welcome/QuilloWelcomePageView.h"
#include "app/welcome/QuilloWelcomeWindow.h"
#include "editor/themes/BundleImage.h"
#include "platform/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

namespace {

constexpr int windowWidth = 640;
constexpr int windowHeight = 460;
// The pages take the top 400 of 460; the buttons sit in the 60 below.
constexpr int pageAreaHeight = 400;

} // namespace

QuilloWelcomeWindowController::QuilloWelcomeWindowController(QObject* parent) : QObject(parent)
{
    windowDidLoad();
}

QuilloWelcomeWindowController::~QuilloWelcomeWindowController()
{
    // The pages go with the window that holds them.
    delete m_pageViewController;
    // Deleting the window also deletes its children: the page area, backdrop, buttons and logo.
    delete m_window.data();
}

void QuilloWelcomeWindowController::windowDidLoad()
{
    m_window = new QuilloWelcomeWindow;
    m_window->setWindowTitle(platform::localized("Welcome to Quillo"));
    m_window->setFixedSize(windowWidth, windowHeight);
    connect(m_window, &EscapeClosableWindow::windowWillClose, this, &QuilloWelcomeWindowController::windowWillClose);

    auto* background = new QuilloWelcomeBackgroundView(m_window);
    background->setGeometry(0, 0, windowWidth, windowHeight);
    m_pageView = new QWidget(m_window);
    m_pageView->setObjectName(QStringLiteral("pageView"));
    // Pages are children of this area, so anything slid past its edges is clipped away.
    m_pageView->setGeometry(0, 0, windowWidth, pageAreaHeight);

    m_previousButton = new QPushButton(platform::localized("Previous"), m_window);
    m_previousButton->setObjectName(QStringLiteral("previousButton"));
    m_nextButton = new QPushButton(platform::localized("Next"), m_window);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setDefault(true);
    for (QPushButton* button : {m_previousButton.data(), m_nextButton.data()}) {
        button->resize(100, 30);
        // Each button fades through its own opacity effect, which setButtonAlpha animates.
        button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
    }
    // y = 400 + (460 - 400 - 30) / 2 = 415, centring the 30-high buttons in the strip; Next's
    // right edge is 24 in from the window's.
    m_previousButton->move(24, pageAreaHeight + (windowHeight - pageAreaHeight - 30) / 2);
    m_nextButton->move(windowWidth - 24 - 100, m_previousButton->y());
    // Above Next, which stays in place, transparent, on the last page.
    m_finishButton = new QPushButton(platform::localized("Start Writing"), m_window);
    m_finishButton->setObjectName(QStringLiteral("finishButton"));
    m_finishButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_finishButton));
    m_finishButton->adjustSize();
    // At least as wide as Next and right-aligned with it at x 616.
    m_finishButton->resize(std::max(m_finishButton->width(), 100), 30);
    m_finishButton->move(windowWidth - 24 - m_finishButton->width(), m_previousButton->y());
    connect(m_finishButton, &QPushButton::clicked, m_window, &QWidget::close);
    connect(m_previousButton, &QPushButton::clicked, this, [this] { previousAction(); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { nextAction(); });
    // The tour is read with the keys too, wherever the focus is in its window: Return presses the
    // button that shows (Next, or Start Writing on the last page), the arrows leaf through the
    // pages, and Escape closes the window (EscapeClosableWindow).
    const auto onKeys = [this](std::initializer_list<QKeySequence> keys, void (QuilloWelcomeWindowController::*action)()) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, m_window);
            connect(shortcut, &QShortcut::activated, this, action);
        }
    };
    onKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, &QuilloWelcomeWindowController::pressDefaultButton);
    onKeys({QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Down)}, &QuilloWelcomeWindowController::nextAction);
    onKeys({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Up)}, &QuilloWelcomeWindowController::previousAction);

    m_pageViewController = new QuilloPageViewController;
    m_pageViewController->setDelegate(this);
    m_pageViewController->setView(m_pageView);
    // With the 640 by 400 area these put the centre page at (100, 20, 440, 340) and let 50 columns
    // of each neighbour show at the sides.
    const QuilloPageViewController::EdgeInsets insets(100, 20, 100, 40);
    m_pageViewController->setCenterPageViewInsets(insets);
    m_pageViewController->setLeftPageViewInsets(insets);
    m_pageViewController->setRightPageViewInsets(insets);
    m_pageViewController->setLeftPageViewOffset(QSizeF(50, 0));
    m_pageViewController->setRightPageViewOffset(QSizeF(-50, 0));
    // After setView, so the dots are made inside the page area.
    m_pageViewController->setNumberOfPages(3);

    // Page 0's logo and buttons are set without animation before the first pages appear.
    updateQuilloLogoPresentationForPageAtIndex(0, false);
    updateNavigationButtonsPresentationForPageAtIndex(0, false);
    m_pageViewController->present();
}

void QuilloWelcomeWindowController::presentWelcomeWindow()
{
    // Centres the window on the available area of its screen, or else the primary screen; with
    // neither it stays where it is.
    if (QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        m_window->move(area.center() - QPoint(windowWidth / 2, windowHeight / 2));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The keys work at once, without a click in the window first.
    if (m_nextButton && !m_window->focusWidget())
        m_nextButton->setFocus(Qt::ActiveWindowFocusReason);
}

void QuilloWelcomeWindowController::pressDefaultButton()
{
    // Start Writing is default only on the last page, so Return there clicks it and closes the
    // window; elsewhere it clicks Next.
    QPushButton* shown = m_finishButton && m_finishButton->isDefault() ? m_finishButton : m_nextButton;
    if (shown)
        shown->click();
}

void QuilloWelcomeWindowController::nextAction()
{
    m_pageViewController->navigateForwardAction();
}

void QuilloWelcomeWindowController::previousAction()
{
    m_pageViewController->navigateBackAction();
}

QLabel* QuilloWelcomeWindowController::quilloLogoImageView()
{
    if (!m_logoImageView) {
        const QImage logo = bundleImageNamed(QStringLiteral("app/QuilloWelcomeLogoEtched"));
        m_logoImageView = new QLabel(m_pageView);
        m_logoImageView->setObjectName(QStringLiteral("quilloLogoImageView"));
        m_logoImageView->setFrameStyle(QFrame::NoFrame);
        m_logoImageView->setPixmap(QPixmap::fromImage(logo));
        // Sized to the image's device-independent size, so the label doesn't grow with the image's
        // pixel ratio.
        m_logoImageView->setGeometry(QRect(QPoint(0, 0), logo.deviceIndependentSize().toSize()));
        m_logoImageView->show();
    }
    return m_logoImageView;
}

void QuilloWelcomeWindowController::updateQuilloLogoPresentationForPageAtIndex(qint64 index, bool animated)
{
    if (index == 0)
        presentQuilloLogoAnimated(animated);
    else
        dismissQuilloLogoAnimated(animated);
}

void QuilloWelcomeWindowController::presentQuilloLogoAnimated(bool animated)
{
    const QSize logo = quilloLogoImageView()->size();
    const double H = m_pageView->height();
    // Vertically centred, its centre on the page area's left edge.
    moveLogo(QPointF(-logo.width() / 2.0, (H - logo.height()) / 2.0), animated);
}

void QuilloWelcomeWindowController::dismissQuilloLogoAnimated(bool animated)
{
    const QSize logo = quilloLogoImageView()->size();
    const double H = m_pageView->height();
    // Moved a full page width left, out of sight, at the same height.
    moveLogo(QPointF(-m_pageView->width(), (H - logo.height()) / 2.0), animated);
}

void QuilloWelcomeWindowController::moveLogo(QPointF origin, bool animated)
{
    // toPoint rounds the origin to whole pixels; an animated move joins any animation group that
    // is running.
    QuilloAnimator::changeProperty(quilloLogoImageView(), "pos", origin.toPoint(), animated);
}

void QuilloWelcomeWindowController::updateNavigationButtonsPresentationForPageAtIndex(qint64 index, bool animated)
{
    if (index <= 0)
        dismissPreviousButtonAnimated(animated);
    else
        presentPreviousButtonAnimated(animated);
    // With 3 pages index 2 is last: Next fades out and Start Writing fades in over it.
    const bool last = index >= m_pageViewController->numberOfPages() - 1;
    if (!last)
        presentNextButtonAnimated(animated);
    else
        dismissNextButtonAnimated(animated);
    // Only a button that shows takes clicks and the Return key.
    setButtonAlpha(m_finishButton, last ? 1 : 0, animated);
    // While hidden, Start Writing lets clicks fall through to Next beneath it and cannot take
    // focus.
    m_finishButton->setAttribute(Qt::WA_TransparentForMouseEvents, !last);
    m_finishButton->setFocusPolicy(last ? Qt::StrongFocus : Qt::NoFocus);
    m_finishButton->setDefault(last);
    m_nextButton->setDefault(!last);
}

void QuilloWelcomeWindowController::presentPreviousButtonAnimated(bool animated)
{
    setButtonAlpha(m_previousButton, 1, animated);
}

void QuilloWelcomeWindowController::dismissPreviousButtonAnimated(bool animated)
{
    setButtonAlpha(m_previousButton, 0, animated);
}

void QuilloWelcomeWindowController::presentNextButtonAnimated(bool animated)
{
    setButtonAlpha(m_nextButton, 1, animated);
}

void QuilloWelcomeWindowController::dismissNextButtonAnimated(bool animated)
{
    setButtonAlpha(m_nextButton, 0, animated);
}

void QuilloWelcomeWindowController::setButtonAlpha(QPushButton* button, double alpha, bool animated)
{
    auto* effect = button ? qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect()) : nullptr;
    QuilloAnimator::changeProperty(effect, "opacity", alpha, animated);
}

double QuilloWelcomeWindowController::alphaOfButton(QPushButton* button)
{
    auto* effect = button ? qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect()) : nullptr;
    // A button without an opacity effect counts as fully opaque.
    return effect ? effect->opacity() : 1.0;
}

QWidget* QuilloWelcomeWindowController::pageViewControllerViewControllerForIndex(QuilloPageViewController* pager,
                                                                                qint64 index)
{
    // Indexes outside 0..n-1 give no page, so the pager leaves that side empty at the first and
    // last page.
    if (index < 0 || index >= pager->numberOfPages())
        return nullptr;
    // Pager indexes start at 0, welcome page numbers at 1.
    return QuilloWelcomePageView::welcomePage(index + 1);
}

void QuilloWelcomeWindowController::pageViewControllerStartCustomAnimationsToNavigateToIndex(QuilloPageViewController*,
                                                                                           qint64 index)
{
    // Runs inside the pager's animation group, so the logo move and button fades are animated with
    // the slide.
    updateQuilloLogoPresentationForPageAtIndex(index, true);
    updateNavigationButtonsPresentationForPageAtIndex(index, true);
}
