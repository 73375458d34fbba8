#pragma once
// Posting the publishing notifications. A service travels as the notification's object (its
// address, for identity) and, so that receivers can keep it, as a shared pointer under
// PublishingNotices::ServiceKey; an error object travels under PublishingNotices::ErrorKey.

#include "publishing-ui/preferences/QuilloPublishingNotifications.h"

#include "publishing/QPPublishingService.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::shared_ptr<QPPublishingService>)

namespace PublishingNotices {

inline const QString ServiceKey = QStringLiteral("QuilloPublishingService");
inline const QString ErrorKey = QStringLiteral("QuilloPublishingSetupError");

void postService(const QString& name, const std::shared_ptr<QPPublishingService>& service);
void postSetupCancelled();
void postSetupFailed(const platform::Error& error);
// A nil description gives an empty user info.
void postActivity(const void* sender, const std::optional<QString>& description, bool displayProgress);
void postActivityError(const void* sender, const platform::Error& error);

std::shared_ptr<QPPublishingService> serviceOf(const platform::Notification& notification);
platform::Error errorOf(const platform::Notification& notification);

} // namespace PublishingNotices
