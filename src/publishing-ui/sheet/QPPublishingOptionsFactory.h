#pragma once
// The post-options view of an account's kind, tested in a fixed order of service classes.

#include "publishing/QPPublishingService.h"

class QPPublishingOptionsViewController;

namespace QPPublishingOptionsFactory {

// A new, unshown options view, or null for an account of a kind that has none.
QPPublishingOptionsViewController* optionsViewControllerForService(const QPPublishingService& service);

} // namespace QPPublishingOptionsFactory
