#pragma once
// The only way a post-options view talks to the publish sheet.

#include "publishing/QPPublishingService.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPPublishingOptionsViewController;

class QPPublishingOptionsDelegate {
public:
    virtual ~QPPublishingOptionsDelegate() = default;
    // The entry the account made and the view filled; the sheet publishes it at once.
    virtual void publishingOptionsViewControllerShouldPublishEntry(QPPublishingOptionsViewController* controller,
                                                                  const std::shared_ptr<QPPublishingEntry>& entry) = 0;
    // Back or Cancel was pressed.
    virtual void publishingOptionsViewControllerDidCancel(QPPublishingOptionsViewController* controller) = 0;
    // Make the step this tall; the completion runs when the resize has ended.
    virtual void publishingOptionsViewControllerShouldChangeHeightTo(QPPublishingOptionsViewController* controller,
                                                                    int height, std::function<void()> completion) = 0;
    // Show the text in the activity line (with the spinner when asked), or clear it without text.
    virtual void publishingOptionsViewControllerShouldDisplayActivity(QPPublishingOptionsViewController* controller,
                                                                     const std::optional<QString>& text,
                                                                     bool progress) = 0;
};
