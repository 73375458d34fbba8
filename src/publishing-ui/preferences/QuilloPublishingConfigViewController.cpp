/*
 * Gives every account view one way to report to the preferences window. The three service notices
 * carry the stored account, and the activity notice carries this view as its sender.
 */
#include "publishing-ui/preferences/QuilloPublishingConfigViewController.h"

#include "publishing-ui/preferences/PublishingNotices.h"

QuilloPublishingConfigViewController::QuilloPublishingConfigViewController(
    const std::shared_ptr<QPPublishingService>& service, QWidget* parent)
    : QWidget(parent), m_service(service)
{
}

void QuilloPublishingConfigViewController::notifyDidUpdateService()
{
    PublishingNotices::postService(QuilloPublishingDidUpdateServiceNotification, m_service);
}

void QuilloPublishingConfigViewController::notifyShouldDeleteService()
{
    PublishingNotices::postService(QuilloPublishingShouldDeleteServiceNotification, m_service);
}

void QuilloPublishingConfigViewController::notifyDidInvalidateServiceCredentials()
{
    PublishingNotices::postService(QuilloPublishingDidInvalidateServiceCredentialsNotification, m_service);
}

// A nullopt description posts no activity keys, which the window reads as empty text with the
// indicator off.
void QuilloPublishingConfigViewController::notifyActivityWithDescription(const std::optional<QString>& description,
                                                                         bool displayProgress)
{
    PublishingNotices::postActivity(this, description, displayProgress);
}
