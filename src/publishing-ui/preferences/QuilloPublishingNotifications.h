#pragma once
// The notifications by which setup views, account views and the add-service list tell the
// publishing preferences window what happened; the window is their only observer. Each name and
// key equals its own constant's name.

#include <QString>

inline const QString QuilloPublishingDidCancelServiceSetupNotification = QStringLiteral("QuilloPublishingDidCancelServiceSetupNotification");
inline const QString QuilloPublishingDidFailServiceSetupNotification = QStringLiteral("QuilloPublishingDidFailServiceSetupNotification");
inline const QString QuilloPublishingDidFinishServiceSetupNotification = QStringLiteral("QuilloPublishingDidFinishServiceSetupNotification");
inline const QString QuilloPublishingDidUpdateServiceNotification = QStringLiteral("QuilloPublishingDidUpdateServiceNotification");
inline const QString QuilloPublishingShouldDeleteServiceNotification = QStringLiteral("QuilloPublishingShouldDeleteServiceNotification");
inline const QString QuilloPublishingDidInvalidateServiceCredentialsNotification = QStringLiteral("QuilloPublishingDidInvalidateServiceCredentialsNotification");
inline const QString QuilloPublishingActivityNotification = QStringLiteral("QuilloPublishingActivityNotification");

// User-info keys of the activity notification: the text, whether to spin, or an error instead.
inline const QString QuilloPublishingActivityDescription = QStringLiteral("QuilloPublishingActivityDescription");
inline const QString QuilloPublishingActivityDisplayProgressIndicator = QStringLiteral("QuilloPublishingActivityDisplayProgressIndicator");
inline const QString QuilloPublishingActivityError = QStringLiteral("QuilloPublishingActivityError");
