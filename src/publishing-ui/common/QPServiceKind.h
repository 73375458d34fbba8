#pragma once
// What the publishing views need to know about an account's kind: whether it is of a service
// class (or a subclass of it, as the archive's class registry records), its artwork, and whether
// an error means the account has lost its access.

#include "publishing/QPPublishingService.h"

#include <QPixmap>
#include <QString>

namespace QPServiceKind {

bool isKindOf(const QPPublishingService& service, const QString& className);
// The artwork of the account's kind; a null pixmap for a kind without one.
QPixmap imageForService(const QPPublishingService* service);
// A named image of the publishing artwork; a null pixmap when the bundle has none.
QPixmap publishingImage(const QString& name);
// The four domain and code pairs that mean the account's credentials were refused.
bool isAuthenticationError(const QPPublishingService* service, const platform::Error& error);

} // namespace QPServiceKind
