#include "publishing-ui/common/SetupErrorLine.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "platform/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

SetupErrorLine::SetupErrorLine(QLabel* descriptionLabel, QLabel* errorLabel, QObject* parent)
    : QObject(parent), m_descriptionLabel(descriptionLabel), m_errorLabel(errorLabel)
{
    for (QLabel* label : {descriptionLabel, errorLabel}) {
        auto* effect = new QGraphicsOpacityEffect(label);
        effect->setOpacity(label == errorLabel ? 0.0 : 1.0);
        label->setGraphicsEffect(effect);
    }
    // Hidden, it lies over the description, whose links must still take the clicks.
    errorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    errorLabel->setTextFormat(Qt::RichText);
    errorLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    errorLabel->setOpenExternalLinks(false);
    errorLabel->setText(QString());
    connect(errorLabel, &QLabel::linkActivated, this, [this](const QString& address) {
        if (address == dismissAddress)
            hideError();
    });
}

void SetupErrorLine::fade(QLabel* label, double to)
{
    if (!label)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    if (!effect)
        return;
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
    m_errorLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_showingError = true;
    fade(m_descriptionLabel, 0.0);
    fade(m_errorLabel, 1.0);
}

void SetupErrorLine::hideError()
{
    if (!m_showingError)
        return;
    m_showingError = false;
    if (m_errorLabel)
        m_errorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade(m_descriptionLabel, 1.0);
    fade(m_errorLabel, 0.0);
}
