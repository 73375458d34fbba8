#pragma once
// The per-kind views of the publishing preferences: the account view of a configured account, and
// the setup view that an add-flow identifier asks for.

#include "publishing/QPPublishingService.h"

#include <memory>

class QWidget;
class QuilloPublishingConfigViewController;

namespace PublishingViewFactory {

// Null for an account of none of the six kinds.
QuilloPublishingConfigViewController* configViewControllerForService(const std::shared_ptr<QPPublishingService>& service);
// Null for an unknown identifier.
QWidget* setupViewControllerForIdentifier(const QString& identifier);

} // namespace PublishingViewFactory
