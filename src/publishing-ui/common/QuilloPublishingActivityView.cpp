/*
 * Shows a one-line activity text, optionally with a spinner before it, the pair centred in the
 * view. setActivityText lays out again and starts or stops the spinner. clearActivityText empties
 * the text and stops the spinner but keeps m_displayingProgress and the old layout. A resize
 * always lays out again.
 */
#include "publishing-ui/common/QuilloPublishingActivityView.h"

#include "publishing-ui/common/ProgressSpinner.h"

#include <QPushButton>

#include <cmath>

QuilloPublishingActivityView::QuilloPublishingActivityView(QWidget* parent) : QWidget(parent)
{
    m_textButton = new QPushButton(this);
    m_textButton->setFlat(true);
    m_textButton->setFocusPolicy(Qt::NoFocus);
    // The flat button serves only as a label: clicks pass through it and it never takes focus.
    m_textButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_textButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: black; "
                                               "font-size: 12px; padding: 0px; }"));
    m_progressIndicator = new ProgressSpinner(this);
    m_displayingProgress = false;
    setText(QString());
}

QString QuilloPublishingActivityView::text() const
{
    return m_textButton->text();
}

void QuilloPublishingActivityView::setText(const QString& text)
{
    m_textButton->setText(text);
}

void QuilloPublishingActivityView::setActivityText(const QString& text, bool displayProgress)
{
    m_displayingProgress = displayProgress;
    setText(text);
    // The layout depends on the new text's width, so it must run after setText.
    layoutSubviews();
    if (displayProgress)
        m_progressIndicator->startAnimation();
    else
        m_progressIndicator->stopAnimation();
}

void QuilloPublishingActivityView::clearActivityText()
{
    setText(QString());
    m_progressIndicator->stopAnimation();
}

void QuilloPublishingActivityView::layoutSubviews()
{
    const int viewWidth = width();
    const int viewHeight = height();
    // Empty text takes no width. With progress on, the group is still spinner plus 8 pixels, so
    // the spinner sits slightly left of centre.
    const int buttonWidth = m_textButton->text().isEmpty() ? 0 : m_textButton->sizeHint().width();
    const int buttonHeight = m_textButton->sizeHint().height();
    // Halves are floored, so an odd spare pixel falls to the right or bottom.
    const auto half = [](double value) { return int(std::floor(value * 0.5)); };
    if (m_displayingProgress) {
        const QSize spinner = m_progressIndicator->size();
        const double groupWidth = buttonWidth + spinner.width() + 8.0;
        // For example, a 200-wide view with 100-wide text and a 16-wide spinner gives a group of
        // 124. The spinner then goes to x 38 and the text to 38+16+8 = 62.
        m_progressIndicator->move(half(viewWidth - groupWidth), half(viewHeight - spinner.height()));
        m_textButton->setGeometry(m_progressIndicator->geometry().right() + 1 + 8, half(viewHeight - buttonHeight),
                                  buttonWidth, buttonHeight);
    } else {
        m_textButton->setGeometry(half(viewWidth - buttonWidth), half(viewHeight - buttonHeight), buttonWidth,
                                  buttonHeight);
    }
}

void QuilloPublishingActivityView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}
