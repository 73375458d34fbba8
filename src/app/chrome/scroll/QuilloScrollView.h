#pragma once
// The scroll view of the editor: it holds the scrolled text view, gives it the slim themed
// scroller, and lays four faders over the visible text: gradients that fade the text at the
// ends of the visible area as the document reaches them, and the bands that dim what lies above
// and below the focused block in focus mode. Wheel turns over the text reach the window's
// content view first.

#include "app/chrome/common/ViewAnimation.h"
#include "app/chrome/scroll/ColorFadeView.h"
#include "app/chrome/scroll/GradientFadeView.h"
#include <QAbstractAnimation>
#include "app/chrome/scroll/FaderGeometry.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

class QWheelEvent;
class TextFocus;
class ThinScroller;

class QuilloScrollView : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandsFadeMilliseconds = 250;

    explicit QuilloScrollView(QWidget* parent = nullptr);
    ~QuilloScrollView() override;

    // The class of the vertical scroller every scroll view gets.
    static ThinScroller* makeVerticalScroller();
    // Responsive (non-blocking) scrolling is always on.
    static bool isCompatibleWithResponsiveScrolling() { return true; }

    // The scrolled view (the text view); it fills the scroll view and gets a ThinScroller. The
    // scroll view takes it as a child. Faders set up before are moved over the new view.
    QAbstractScrollArea* documentView() const { return m_documentView; }
    void setDocumentView(QAbstractScrollArea* view);
    ThinScroller* verticalScroller() const;

    // Creates the four faders, hidden, over the document view's visible area.
    void setupFaders();
    // Reads the fade gradient, the page colour and the focus alpha again.
    void updateResources();
    // A redisplay request; with true the resources are read again first.
    void setNeedsDisplay(bool needsDisplay);

    // Scrolls by the wheel event alone, without handing it to the content view (for turns that
    // arrived outside the scroll view).
    void shouldScroll(QWheelEvent* event);

    // The focused block and the visible area, both in window coordinates; a null focused
    // rectangle ends focus.
    void setFocusedRect(const QRectF& focusedRect, const QRectF& visibleRect);

    TextFocus* textFocus() const { return m_textFocus; }
    void setTextFocus(TextFocus* focus) { m_textFocus = focus; }

    GradientFadeView* topGradientView() const { return m_topGradientView; }
    GradientFadeView* bottomGradientView() const { return m_bottomGradientView; }
    ColorFadeView* topColorView() const { return m_topColorView; }
    ColorFadeView* bottomColorView() const { return m_bottomColorView; }
    // The running fade-out of the bands; null when none runs.
    ViewAnimation* fadersAnimation() const { return m_fadersAnimation; }
    bool extendFaders() const { return m_extendFaders; }
    // The band heights while focus is on, the gradient height otherwise.
    double topFaderHeight() const;
    double bottomFaderHeight() const;

    // The scroll position, sizes and focus state the faders are placed from.
    FaderGeometry::Inputs faderInputs() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reflectScrolledClipView();
    void _updateFadersFrame();
    void _updateFadersVisibility();
    void animationDidEnd();
    void scrollWheel(QWheelEvent* event);
    void stopBandAnimations();
    void placeFaders();

    QPointer<QAbstractScrollArea> m_documentView;
    QPointer<GradientFadeView> m_topGradientView;
    QPointer<GradientFadeView> m_bottomGradientView;
    QPointer<ColorFadeView> m_topColorView;
    QPointer<ColorFadeView> m_bottomColorView;
    bool m_extendFaders = false;
    double m_topFaderHeight = 0;
    double m_bottomFaderHeight = 0;
    QPointer<ViewAnimation> m_fadersAnimation;
    QPointer<QAbstractAnimation> m_bandsFadeIn;
    TextFocus* m_textFocus = nullptr;
    bool m_editedThisTurn = false;
    QList<QMetaObject::Connection> m_documentConnections;
};
