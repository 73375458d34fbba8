/*
 * Wraps the default notification center for the publishing notices. Each post function fills the
 * user info under fixed keys, and serviceOf and errorOf read those same keys back on the receiving
 * side. Setup cancellation and failure are posted with no sender.
 */
#include "publishing-ui/preferences/PublishingNotices.h"

namespace PublishingNotices {

void postService(const QString& name, const std::shared_ptr<QPPublishingService>& service)
{
    platform::NotificationCenter::defaultCenter().post(name, service.get(),
                                                       {{ServiceKey, QVariant::fromValue(service)}});
}

void postSetupCancelled()
{
    platform::NotificationCenter::defaultCenter().post(QuilloPublishingDidCancelServiceSetupNotification);
}

void postSetupFailed(const platform::Error& error)
{
    platform::NotificationCenter::defaultCenter().post(QuilloPublishingDidFailServiceSetupNotification, nullptr,
                                                       {{ErrorKey, QVariant::fromValue(error)}});
}

void postActivity(const void* sender, const std::optional<QString>& description, bool displayProgress)
{
    QVariantMap userInfo;
    // Without a description both activity keys are left out, so a receiver reads empty text and
    // false for the progress indicator.
    if (description) {
        userInfo.insert(QuilloPublishingActivityDescription, *description);
        userInfo.insert(QuilloPublishingActivityDisplayProgressIndicator, displayProgress);
    }
    platform::NotificationCenter::defaultCenter().post(QuilloPublishingActivityNotification, sender, userInfo);
}

void postActivityError(const void* sender, const platform::Error& error)
{
    platform::NotificationCenter::defaultCenter().post(QuilloPublishingActivityNotification, sender,
                                                       {{QuilloPublishingActivityError, QVariant::fromValue(error)}});
}

std::shared_ptr<QPPublishingService> serviceOf(const platform::Notification& notification)
{
    // A missing key yields an invalid QVariant, and converting that gives a null shared pointer.
    return notification.userInfo.value(ServiceKey).value<std::shared_ptr<QPPublishingService>>();
}

platform::Error errorOf(const platform::Notification& notification)
{
    return notification.userInfo.value(ErrorKey).value<platform::Error>();
}

} // namespace PublishingNotices
