#pragma once
// The per-kind views of the publishing preferences: the account view of a configured account, and
// the setup view that an add-flow identifier asks for; and those identifiers.

#include "publishing/QPPublishingService.h"

#include <memory>

class QWidget;
class QuilloPublishingConfigViewController;

namespace PublishingViewFactory {

// Null for an account of none of the six kinds.
QuilloPublishingConfigViewController* configViewControllerForService(const std::shared_ptr<QPPublishingService>& service);
// The six identifiers of the add flow: the bundle identifier, ".publishing." and the kind.
QString serviceIdentifier(const QString& kind);
// Null for an unknown identifier.
QWidget* setupViewControllerForIdentifier(const QString& identifier);

} // namespace PublishingViewFactory
