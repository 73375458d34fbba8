/*
 * Drives the error line through opacity effects. The constructor gives the description a fully
 * opaque effect and the error area a transparent one. showError and hideError then animate the two
 * in opposite directions and switch whether the error widgets take mouse clicks. The error label
 * shows rich text; activating its Dismiss link, recognised by its address, calls hideError, and
 * other addresses are left to the owner.
 */
#include "publishing-ui/common/SetupErrorLine.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "platform/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

SetupErrorLine::SetupErrorLine(QLabel* descriptionLabel, QLabel* errorLabel, QWidget* errorArea, QObject* parent)
    : QObject(parent), m_descriptionLabel(descriptionLabel), m_errorLabel(errorLabel), m_errorArea(errorArea)
{
    // Each widget needs its effect from the start, because fade only animates an existing opacity
    // effect and does nothing without one.
    for (QWidget* widget : {static_cast<QWidget*>(descriptionLabel), errorArea}) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(widget == errorArea ? 0.0 : 1.0);
        widget->setGraphicsEffect(effect);
    }
    // The line starts hidden, so clicks pass through to the description beneath it.
    setTakesClicks(false);
    errorLabel->setTextFormat(Qt::RichText);
    errorLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    errorLabel->setOpenExternalLinks(false);
    errorLabel->setText(QString());
    connect(errorLabel, &QLabel::linkActivated, this, [this](const QString& address) {
        if (address == dismissAddress)
            hideError();
    });
}

void SetupErrorLine::setTakesClicks(bool takes)
{
    for (QWidget* widget : {static_cast<QWidget*>(m_errorLabel), static_cast<QWidget*>(m_errorArea)})
        if (widget)
            widget->setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
}

void SetupErrorLine::fade(QWidget* widget, double to)
{
    if (!widget)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect)
        return;
    // With no start value the animation begins at the effect's current opacity. It deletes itself
    // once it stops.
    auto* animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(fadeMilliseconds);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SetupErrorLine::showError(const QString& text, const QString& linksHtml)
{
    if (!m_errorLabel)
        return;
    const QString dismiss = PublishingTextStyles::link(platform::localized("Dismiss"), dismissAddress, 12);
    m_errorLabel->setText(PublishingTextStyles::error(
        platform::localized(text), linksHtml.isEmpty() ? dismiss : linksHtml + QStringLiteral("&nbsp;&nbsp;") + dismiss));
    setTakesClicks(true);
    m_showingError = true;
    fade(m_descriptionLabel, 0.0);
    fade(m_errorArea, 1.0);
}

void SetupErrorLine::hideError()
{
    // A hide while nothing is shown returns at once, so it starts no fades and leaves the click
    // setting alone.
    if (!m_showingError)
        return;
    m_showingError = false;
    setTakesClicks(false);
    fade(m_descriptionLabel, 1.0);
    fade(m_errorArea, 0.0);
}
