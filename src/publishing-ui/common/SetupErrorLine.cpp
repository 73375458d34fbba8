#include "publishing-ui/common/SetupErrorLine.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "platform/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

SetupErrorLine::SetupErrorLine(QLabel* descriptionLabel, QLabel* errorLabel, QObject* parent)
    : QObject(parent), m_descriptionLabel(descriptionLabel), m_errorLabel(errorLabel)
{
    for (QLabel* label : {descriptionLabel, errorLabel}) {
        auto* effect = new QGraphicsOpacityEffect(label);
        effect->setOpacity(label == errorLabel ? 0.0 : 1.0);
        label->setGraphicsEffect(effect);
    }
    // It lies over the description, whose links must still take the clicks.
    errorLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    errorLabel->setTextFormat(Qt::RichText);
    errorLabel->setText(QString());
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

void SetupErrorLine::showError(const QString& text)
{
    if (!m_errorLabel)
        return;
    m_errorLabel->setText(PublishingTextStyles::error(platform::localized(text)));
    m_showingError = true;
    fade(m_descriptionLabel, 0.0);
    fade(m_errorLabel, 1.0);
    QPointer<SetupErrorLine> self(this);
    QTimer::singleShot(fadeMilliseconds + holdMilliseconds, this, [self] {
        if (self)
            self->hideError();
    });
}

void SetupErrorLine::hideError()
{
    m_showingError = false;
    fade(m_descriptionLabel, 1.0);
    fade(m_errorLabel, 0.0);
}
