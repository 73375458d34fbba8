/*
 * Hosts a scrollable document view and four faders laid over its viewport: two gradients at the
 * ends and two focus-mode colour bands. Scroll-bar value and range changes, viewport resizes and
 * this widget's own resizes all lead to placeFaders. That call asks FaderGeometry for frames and
 * visibility from the current scroll state and applies them. Both steps do nothing until
 * setupFaders has made all four faders, and setDocumentView moves existing faders into the new
 * viewport. setFocusedRect turns the bands on with a property fade-in or off with a ViewAnimation
 * fade-out, whose end places the faders again.
 */
#include "app/chrome/scroll/QuilloScrollView.h"

#include "app/chrome/common/ViewAnimation.h"
#include "app/chrome/scroll/ColorFadeView.h"
#include "app/chrome/scroll/GradientFadeView.h"
#include "app/chrome/scroll/ThinScroller.h"
#include "app/window/ContentView.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// Shorthand for the fixed gradient height, which is also the least height of a focus band.
constexpr double G = FaderGeometry::gradientHeight;

// Widget frames are whole pixels: the edges are rounded, so that bands that meet stay meeting.
QRect pixelRect(const QRectF& rect)
{
    // Each edge is rounded on its own, rather than the origin and the size, so two rectangles that
    // share an edge at 10.5 both put it at 11. A negative extent becomes an empty rectangle.
    const int left = int(std::lround(rect.left()));
    const int top = int(std::lround(rect.top()));
    const int right = int(std::lround(rect.right()));
    const int bottom = int(std::lround(rect.bottom()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// The content view of the window the widget is in: an ancestor, or else the one in its window.
ContentView* windowContentView(QWidget* widget)
{
    // Starts at the widget itself and walks up; the nearest ContentView wins.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* content = qobject_cast<ContentView*>(w))
            return content;
    }
    // Falls back to searching the top-level window's children; returns null when none is found.
    return widget->window() ? widget->window()->findChild<ContentView*>() : nullptr;
}

} // namespace

QuilloScrollView::QuilloScrollView(QWidget* parent) : QWidget(parent) {}

QuilloScrollView::~QuilloScrollView()
{
    // A running band animation must neither outlive the faders nor report to a dying view.
    stopBandAnimations();
    // The fade-out is disconnected before it is stopped, so its end signal cannot reach
    // animationDidEnd on this dying view. It is then deleted at once rather than later.
    if (m_fadersAnimation) {
        m_fadersAnimation->disconnect(this);
        m_fadersAnimation->stop();
        delete m_fadersAnimation.data();
    }
    // The scroll-bar and text connections run lambdas that capture this, so they are cut here.
    for (const QMetaObject::Connection& connection : std::as_const(m_documentConnections))
        disconnect(connection);
}

// Makes a new scroller on each call; setDocumentView hands it to the view as its vertical bar.
ThinScroller* QuilloScrollView::makeVerticalScroller() { return new ThinScroller; }

// Null when there is no document view or when its vertical bar is not a ThinScroller.
ThinScroller* QuilloScrollView::verticalScroller() const
{
    return m_documentView ? qobject_cast<ThinScroller*>(m_documentView->verticalScrollBar()) : nullptr;
}

void QuilloScrollView::setDocumentView(QAbstractScrollArea* view)
{
    // Setting the same view again keeps its connections and event filter as they are.
    if (view == m_documentView)
        return;
    // The old view loses its connections and viewport filter, but it is not deleted and stays a
    // child of this widget.
    for (const QMetaObject::Connection& connection : std::as_const(m_documentConnections))
        disconnect(connection);
    m_documentConnections.clear();
    if (m_documentView)
        m_documentView->viewport()->removeEventFilter(this);
    m_documentView = view;
    // A null view only detaches the old one; any faders stay in the old viewport.
    if (!view)
        return;

    // The view fills this widget, and resizeEvent keeps it that way afterwards.
    view->setParent(this);
    view->setGeometry(rect());
    view->setVerticalScrollBar(makeVerticalScroller());
    // The filter sends viewport resizes to placeFaders and wheel turns to scrollWheel.
    view->viewport()->installEventFilter(this);
    // A change of position or range on either bar places the faders again.
    const auto reflect = [this] { reflectScrolledClipView(); };
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
        m_documentConnections << connect(bar, &QScrollBar::valueChanged, this, reflect);
        m_documentConnections << connect(bar, &QScrollBar::rangeChanged, this, reflect);
    }
    // The scroller shows while the view scrolls, except where typing moves the view along with the
    // caret: an edit and the scroll that follows it come in the same turn of the event loop.
    if (auto* text = qobject_cast<TextView*>(view)) {
        // The flag stays set until a zero-delay timer fires on the next pass of the event loop.
        // Further edits in the same pass add no timer.
        m_documentConnections << connect(text, &TextView::textChanged, this, [this] {
            if (m_editedThisTurn)
                return;
            m_editedThisTurn = true;
            QTimer::singleShot(0, this, [this] { m_editedThisTurn = false; });
        });
    }
    m_documentConnections << connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (ThinScroller* scroller = verticalScroller(); scroller && !m_editedThisTurn)
            scroller->reveal();
    });
    // Faders made earlier move into the new viewport so that they lie over the text. Reparenting
    // hides a widget, so placeFaders below sets each fader's visibility again, just as show() does
    // for the view.
    for (QWidget* fader : std::initializer_list<QWidget*>{m_topGradientView, m_bottomGradientView, m_topColorView,
                                                          m_bottomColorView}) {
        if (fader)
            fader->setParent(view->viewport());
    }
    view->show();
    placeFaders();
}

void QuilloScrollView::setupFaders()
{
    // Without a document view the faders start in this widget, and setDocumentView moves them into
    // the viewport later.
    QWidget* clip = m_documentView ? m_documentView->viewport() : this;
    m_topGradientView = new GradientFadeView(clip);
    m_bottomGradientView = new GradientFadeView(clip);
    m_topColorView = new ColorFadeView(clip);
    m_bottomColorView = new ColorFadeView(clip);
    // The gradient, colour and angle are in place before the faders are first placed.
    updateResources();
    for (QWidget* fader : std::initializer_list<QWidget*>{m_topGradientView, m_bottomGradientView, m_topColorView,
                                                          m_bottomColorView}) {
        // Each fader starts empty and hidden until placeFaders gives it a real frame and
        // visibility.
        fader->setGeometry(QRect());
        fader->hide();
        // Later faders lie above earlier ones, in the order they were made.
        fader->raise();
    }
}

void QuilloScrollView::updateResources()
{
    // With no current theme the faders keep their old gradient and colour; only the angles and the
    // repaint below still apply.
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    if (theme) {
        const QuilloGradientRef gradient = theme->themeContentFadeGradient();
        for (GradientFadeView* view : {m_topGradientView.data(), m_bottomGradientView.data()}) {
            if (!view)
                continue;
            // A theme without a fade gradient leaves both gradients empty, so they paint nothing.
            view->setGradient(gradient ? std::optional<QuilloGradient>(*gradient) : std::nullopt);
        }
        // The band colour is the page background with the focus-mode alpha setting. An invalid
        // colour stays invalid, and ColorFadeView then skips painting.
        QColor band = theme->themeContentBackgroundColor() ? *theme->themeContentBackgroundColor() : QColor();
        if (band.isValid())
            band.setAlphaF(float(QuilloUserDefaults::standardUserDefaults().focusModeAlphaValue()));
        for (ColorFadeView* view : {m_topColorView.data(), m_bottomColorView.data()}) {
            if (view)
                view->setColor(band);
        }
    }
    // -90 puts the starting colour at the top fader's top edge, and 90 puts it at the bottom
    // fader's bottom edge.
    if (m_topGradientView)
        m_topGradientView->setAngle(-90);
    if (m_bottomGradientView)
        m_bottomGradientView->setAngle(90);
    for (QWidget* fader : std::initializer_list<QWidget*>{m_topGradientView, m_bottomGradientView, m_topColorView,
                                                          m_bottomColorView}) {
        if (fader)
            fader->update();
    }
}

void QuilloScrollView::setNeedsDisplay(bool needsDisplay)
{
    // False does nothing; true reloads the theme resources and repaints this widget and the
    // scroller.
    if (!needsDisplay)
        return;
    updateResources();
    update();
    if (ThinScroller* scroller = verticalScroller())
        scroller->update();
}

// Outside focus mode both heights read as G, whatever band heights are stored.
double QuilloScrollView::topFaderHeight() const { return m_extendFaders ? m_topFaderHeight : G; }
double QuilloScrollView::bottomFaderHeight() const { return m_extendFaders ? m_bottomFaderHeight : G; }

FaderGeometry::Inputs QuilloScrollView::faderInputs() const
{
    FaderGeometry::Inputs in;
    if (m_documentView) {
        const QWidget* clip = m_documentView->viewport();
        const QScrollBar* vertical = m_documentView->verticalScrollBar();
        // The scroll-bar values give the visible origin in document coordinates. With no document
        // view the rectangle and the height stay zero.
        in.visibleRect = QRectF(m_documentView->horizontalScrollBar()->value(), vertical->value(), clip->width(),
                                clip->height());
        // The document height is the scroll range plus one page: a range of 0..900 with a 600-high
        // viewport gives 1500.
        in.documentHeight = double(vertical->maximum() - vertical->minimum()) + clip->height();
    }
    in.extendFaders = m_extendFaders;
    in.topFaderHeight = topFaderHeight();
    in.bottomFaderHeight = bottomFaderHeight();
    return in;
}

void QuilloScrollView::_updateFadersFrame()
{
    if (!m_topGradientView || !m_bottomGradientView || !m_topColorView || !m_bottomColorView)
        return;
    const FaderGeometry::Inputs in = faderInputs();
    const FaderGeometry::Frames frames = FaderGeometry::frames(in);
    // The faders live in the clip view, whose own coordinates do not scroll: the document's
    // visible origin is the clip view's origin.
    const QPointF origin = in.visibleRect.topLeft();
    // Example: scrolled 10 down, the top gradient gets c = 22 - 10 = 12 and a document y of -2,
    // which is viewport y -12. The top 12 points of the gradient lie above the viewport and are
    // left undrawn.
    m_topGradientView->setClipHeight(frames.topClipHeight);
    m_topGradientView->setGeometry(pixelRect(frames.topGradient.translated(-origin)));
    m_bottomGradientView->setClipHeight(frames.bottomClipHeight);
    m_bottomGradientView->setGeometry(pixelRect(frames.bottomGradient.translated(-origin)));
    m_topColorView->setGeometry(pixelRect(frames.topColor.translated(-origin)));
    m_bottomColorView->setGeometry(pixelRect(frames.bottomColor.translated(-origin)));
    for (QWidget* fader : std::initializer_list<QWidget*>{m_topGradientView, m_bottomGradientView, m_topColorView,
                                                          m_bottomColorView})
        fader->update();
}

void QuilloScrollView::_updateFadersVisibility()
{
    if (!m_topGradientView || !m_bottomGradientView || !m_topColorView || !m_bottomColorView)
        return;
    const FaderGeometry::Visibility visibility = FaderGeometry::visibility(faderInputs());
    m_topGradientView->setHidden(visibility.topGradientHidden);
    m_bottomGradientView->setHidden(visibility.bottomGradientHidden);
    m_topColorView->setHidden(visibility.topColorHidden);
    m_bottomColorView->setHidden(visibility.bottomColorHidden);
    for (QWidget* fader : std::initializer_list<QWidget*>{m_topGradientView, m_bottomGradientView, m_topColorView,
                                                          m_bottomColorView})
        fader->update();
}

// Frames come first, then visibility; each step reads the inputs afresh.
void QuilloScrollView::placeFaders()
{
    _updateFadersFrame();
    _updateFadersVisibility();
}

void QuilloScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The document view is kept the same size as this widget before the faders are placed against
    // it.
    if (m_documentView)
        m_documentView->setGeometry(rect());
    placeFaders();
}

void QuilloScrollView::reflectScrolledClipView()
{
    // While text focus is active, activateFocus runs again on each scroll so that the focus
    // follows the new position.
    if (m_textFocus && m_textFocus->active())
        m_textFocus->activateFocus();
    placeFaders();
}

bool QuilloScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the current viewport's events are handled here. The base class's answer is returned, so
    // the viewport still handles each event itself.
    if (m_documentView && watched == m_documentView->viewport()) {
        if (event->type() == QEvent::Resize)
            placeFaders();
        else if (event->type() == QEvent::Wheel)
            scrollWheel(static_cast<QWheelEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void QuilloScrollView::scrollWheel(QWheelEvent* event)
{
    // The window's content view sees every wheel turn first (it tracks the pointer and closes
    // popovers); the text then scrolls as usual. The copy keeps the window position.
    if (ContentView* content = windowContentView(this)) {
        // A clone is sent so the original event goes on to the text unchanged; sendEvent delivers
        // it at once, and the copy is freed on return.
        std::unique_ptr<QWheelEvent> copy(event->clone());
        QCoreApplication::sendEvent(content, copy.get());
    }
}

void QuilloScrollView::shouldScroll(QWheelEvent* event)
{
    // Sends a clone of the wheel event straight to the vertical scroller; without a scroller or an
    // event nothing happens.
    ThinScroller* scroller = verticalScroller();
    if (!scroller || !event)
        return;
    std::unique_ptr<QWheelEvent> copy(event->clone());
    QCoreApplication::sendEvent(scroller, copy.get());
}

void QuilloScrollView::stopBandAnimations()
{
    if (m_bandsFadeIn) {
        // Stops the fade-in and deletes it at once, so it cannot keep raising the bands' alpha.
        m_bandsFadeIn->stop();
        delete m_bandsFadeIn.data();
    }
}

void QuilloScrollView::setFocusedRect(const QRectF& focusedRect, const QRectF& visibleRect)
{
    // An empty rectangle ends focus mode; a repeat while already off returns at once.
    if (focusedRect == QRectF()) {
        if (!m_extendFaders)
            return;
        m_extendFaders = false;
        // The heights drop to zero, but topFaderHeight() and bottomFaderHeight() report G while
        // not extended.
        m_topFaderHeight = 0;
        m_bottomFaderHeight = 0;
        stopBandAnimations();
        if (!m_topColorView || !m_bottomColorView)
            return;
        // Frames and visibility follow only once the bands have faded out.
        const QList<ViewAnimation::Target> bands{{m_topColorView.data(), ViewAnimation::Effect::FadeOut},
                                                 {m_bottomColorView.data(), ViewAnimation::Effect::FadeOut}};
        auto* animation = new ViewAnimation(bands, this);
        animation->setDuration(bandsFadeMilliseconds);
        connect(animation, &ViewAnimation::animationDidEnd, this, &QuilloScrollView::animationDidEnd);
        // Kept so that a returning focus can cancel the fade-out and animationDidEnd can clear it.
        m_fadersAnimation = animation;
        animation->start();
        return;
    }

    const bool wasExtended = m_extendFaders;
    m_extendFaders = true;
    // Both rectangles come in the same (window) coordinates, so their edges compare directly.
    m_topFaderHeight = std::max(G, focusedRect.top() - visibleRect.top());
    m_bottomFaderHeight = std::max(G, visibleRect.bottom() - focusedRect.bottom());
    // Already in focus mode, only the heights have changed: the bands move without a new fade.
    if (wasExtended) {
        placeFaders();
        return;
    }
    // Focus came back while the bands were still fading out: that fade is dropped, so it cannot
    // hide the bands that now fade in.
    if (m_fadersAnimation) {
        m_fadersAnimation->disconnect(this);
        m_fadersAnimation->stop();
        m_fadersAnimation->deleteLater();
        m_fadersAnimation = nullptr;
    }
    if (!m_topColorView || !m_bottomColorView) {
        placeFaders();
        return;
    }
    // The bands start transparent at their new frames, then both alphas rise to 1 together.
    m_topColorView->setAlphaValue(0);
    m_bottomColorView->setAlphaValue(0);
    placeFaders();
    auto* group = new QParallelAnimationGroup(this);
    for (ColorFadeView* band : {m_topColorView.data(), m_bottomColorView.data()}) {
        auto* animation = new QPropertyAnimation(band, "alphaValue", group);
        animation->setDuration(bandsFadeMilliseconds);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(1.0);
        group->addAnimation(animation);
    }
    m_bandsFadeIn = group;
    // The group deletes itself once it finishes; m_bandsFadeIn lets stopBandAnimations cut it
    // short.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuilloScrollView::animationDidEnd()
{
    // The finished fade-out is still emitting its signal here, so it is deleted later rather than
    // now.
    if (m_fadersAnimation) {
        m_fadersAnimation->disconnect(this);
        m_fadersAnimation->deleteLater();
        m_fadersAnimation = nullptr;
    }
    // With focus mode off, this pass gives the non-extended frames and hides both bands.
    placeFaders();
}
