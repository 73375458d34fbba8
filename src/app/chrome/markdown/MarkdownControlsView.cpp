/*
 * Lays out the preview's three buttons side by side in a 300 by 24 bar, with a spinner square in
 * its middle, and switches between a loading state (buttons transparent, spinner turning) and a
 * loaded state (buttons fading to full opacity). present and dismiss bracket each showing. The
 * fade-out that dismiss starts is tracked, so that present can cancel it before it hides the view
 * again. Which spinner runs is chosen by setUseDarkProgressIndicator; both fill the same square,
 * with the white one stacked under the dark one. The buttons paint nothing until all three
 * setButtons colour methods have been called.
 */
#include "app/chrome/markdown/MarkdownControlsView.h"

#include "app/animation/QuilloAnimator.h"
#include "app/chrome/common/ViewAlpha.h"
#include "app/chrome/common/ViewAnimation.h"
#include "app/chrome/markdown/DarkProgressIndicator.h"
#include "app/chrome/markdown/MarkdownControlButton.h"
#include "app/chrome/markdown/SpinnerControl.h"
#include "app/chrome/markdown/WhiteIntermProgIndicator.h"
#include "platform/Localization.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// The view as it is laid out before any title is localised.
constexpr int viewWidth = 300;
constexpr int viewHeight = 24;
// A minimum: a wider English title widens all three buttons alike.
constexpr int buttonWidth = 72;
constexpr int buttonHeight = 20;
constexpr int indicatorSize = 16;

} // namespace

MarkdownControlsView::MarkdownControlsView(QWidget* parent) : QWidget(parent)
{
    resize(viewWidth, viewHeight);
    QFont buttonFont = font();
    buttonFont.setPointSizeF(11);
    m_htmlCopyButton = new MarkdownControlButton(QStringLiteral("Copy HTML"), this);
    m_exportButton = new MarkdownControlButton(QStringLiteral("Export"), this);
    m_publishButton = new MarkdownControlButton(QStringLiteral("Publish"), this);
    // Laid out for the English titles, as an interface file would be.
    const QFontMetricsF metrics(buttonFont);
    int width = buttonWidth;
    for (MarkdownControlButton* button : buttons())
        width = std::max(width, int(std::ceil(metrics.horizontalAdvance(button->text()))) + titlePadding);
    // Example: at width 72 and spacing 8, (300 - 216 - 16) / 2 = 34, so the buttons start at 34,
    // 114 and 194 and leave 34 on each side.
    const int firstX = (viewWidth - 3 * width - 2 * buttonSpacing) / 2;
    const int buttonY = (viewHeight - buttonHeight) / 2;
    int x = firstX;
    for (MarkdownControlButton* button : buttons()) {
        // The title attributes only pick this font up when setButtonsTextColor runs later.
        button->setFont(buttonFont);
        button->setGeometry(x, buttonY, width, buttonHeight);
        x += width + buttonSpacing;
    }
    m_darkProgressIndicator = new DarkProgressIndicator(this);
    // Centres the 16-pixel square at (142, 4).
    m_darkProgressIndicator->setGeometry((viewWidth - indicatorSize) / 2, (viewHeight - indicatorSize) / 2,
                                         indicatorSize, indicatorSize);
    // Must follow the dark indicator's creation, since the white one copies its geometry and is
    // stacked under it.
    awakeFromNib();
}

MarkdownControlsView::~MarkdownControlsView()
{
    // Cuts the animation's end handler, which writes m_dismissAnimation, off from this view while
    // it is destroyed.
    if (m_dismissAnimation)
        m_dismissAnimation->disconnect(this);
}

void MarkdownControlsView::awakeFromNib()
{
    m_whiteProgressIndicator = new SpinnerControl(this);
    m_whiteProgressIndicator->setGeometry(m_darkProgressIndicator->geometry());
    auto* cell = new WhiteIntermProgIndicator;
    // Not shown while stopped, so like the dark indicator it shows nothing between loads.
    cell->setDisplayedWhenStopped(false);
    m_whiteProgressIndicator->setCell(cell);
    m_whiteProgressIndicator->stackUnder(m_darkProgressIndicator);
    m_presented = false;
}

QList<MarkdownControlButton*> MarkdownControlsView::buttons() const
{
    // The order is also the left-to-right layout order used by the constructor.
    return {m_htmlCopyButton, m_exportButton, m_publishButton};
}

QSize MarkdownControlsView::sizeHint() const { return QSize(viewWidth, viewHeight); }

void MarkdownControlsView::present()
{
    // A fade-out still running from an earlier dismissal would hide the view again.
    if (m_dismissAnimation) {
        m_dismissAnimation->disconnect(this);
        m_dismissAnimation->stop();
        m_dismissAnimation->deleteLater();
        m_dismissAnimation = nullptr;
    }
    show();
    setLoading(true);
    // Restores full opacity, which a finished or cancelled fade-out may have lowered.
    ViewAlpha::setAlphaValue(this, 1);
    m_presented = true;
}

void MarkdownControlsView::dismiss()
{
    // Cleared before the early return, so a repeated dismiss during a fade still marks the view
    // dismissed without starting a second fade.
    m_presented = false;
    stopLoadingAnimation();
    if (m_dismissAnimation)
        return;
    auto* animation = new ViewAnimation(this, ViewAnimation::Effect::FadeOut, this);
    connect(animation, &ViewAnimation::animationDidEnd, this, [this](ViewAnimation* finished) {
        // Deleted later because this runs inside the animation's own signal.
        finished->deleteLater();
        m_dismissAnimation = nullptr;
    });
    m_dismissAnimation = animation;
    animation->start();
}

void MarkdownControlsView::setLoading(bool loading)
{
    // Before setUseDarkProgressIndicator is called, neither indicator is shown or hidden here.
    if (m_currentProgressIndicator)
        m_currentProgressIndicator->setHidden(!loading);
    if (loading) {
        for (MarkdownControlButton* button : buttons())
            button->setAlphaValue(0);
        startLoadingAnimation();
    } else {
        stopLoadingAnimation();
        for (MarkdownControlButton* button : buttons())
            QuilloAnimator::animate(button, ViewAlpha::propertyName, 1.0);
    }
}

void MarkdownControlsView::setButtonsColor(const QColor& color)
{
    for (MarkdownControlButton* button : buttons())
        button->setBackgroundColor(color);
}

void MarkdownControlsView::setButtonsHighlightedColor(const QColor& color)
{
    for (MarkdownControlButton* button : buttons())
        button->setHighlightedColor(color);
}

void MarkdownControlsView::setButtonsTextColor(const QColor& color)
{
    for (MarkdownControlButton* button : buttons())
        button->setTextColor(color);
}

void MarkdownControlsView::setUseDarkProgressIndicator(bool useDark)
{
    // Cast to the common base so that both branches of the conditional have one type.
    m_currentProgressIndicator = useDark ? static_cast<QWidget*>(m_darkProgressIndicator)
                                         : static_cast<QWidget*>(m_whiteProgressIndicator);
}

void MarkdownControlsView::localizeTexts()
{
    // Each English title serves as its own lookup key.
    for (MarkdownControlButton* button : buttons())
        button->setText(platform::localized(button->text()));
    const QFontMetricsF metrics(m_exportButton->font());
    // Only the export and copy titles are measured, in the export button's font; the publish
    // button takes the same width.
    const double widest = std::max(metrics.horizontalAdvance(m_exportButton->text()),
                                   metrics.horizontalAdvance(m_htmlCopyButton->text()));
    // Example: a widest title 80 wide gives w = 92, more than 72, so the buttons are laid out
    // again.
    const int w = int(std::ceil(widest)) + titlePadding;
    // The buttons only ever grow here; a shorter translation keeps the current widths.
    if (w <= m_htmlCopyButton->width())
        return;
    // The copy button grows to the left; the others follow it at the same width.
    QRect html = m_htmlCopyButton->geometry();
    // Keeps the right edge fixed. Example: a copy button spanning 34 to 105 with w = 92 starts at
    // 14; export then starts at 114 and publish at 214.
    html.setLeft(html.right() + 1 - w);
    m_htmlCopyButton->setGeometry(html);
    const QRect exportFrame(html.right() + 1 + buttonSpacing, m_exportButton->y(), w, m_exportButton->height());
    m_exportButton->setGeometry(exportFrame);
    m_publishButton->setGeometry(exportFrame.right() + 1 + buttonSpacing, m_publishButton->y(), w,
                                 m_publishButton->height());
}

void MarkdownControlsView::startLoadingAnimation()
{
    // Any indicator other than the dark one, including none set yet, drives the white spinner's
    // cell.
    if (m_currentProgressIndicator == m_darkProgressIndicator)
        m_darkProgressIndicator->startAnimation();
    else
        m_whiteProgressIndicator->cell()->setSpinning(true);
}

void MarkdownControlsView::stopLoadingAnimation()
{
    if (m_currentProgressIndicator == m_darkProgressIndicator) {
        m_darkProgressIndicator->stopAnimation();
    } else {
        m_whiteProgressIndicator->cell()->setSpinning(false);
        // The white control is repainted by hand to clear its last frame; the dark indicator's
        // stopAnimation repaints itself.
        m_whiteProgressIndicator->update();
    }
}
