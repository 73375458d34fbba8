#include "publishing-ui/medium/QPMediumConfigViewController.h"

#include "platform/Localization.h"

QPMediumConfigViewController::QPMediumConfigViewController(const std::shared_ptr<QPPublishingService>& service,
                                                           QWidget* parent)
    : QPServiceAccountLinkConfigViewController(service, parent)
{
}

std::optional<QPAccountLinkConfigViewController::Link> QPMediumConfigViewController::accountLink() const
{
    const QPMedium* medium = account();
    // Without a profile address there is nothing to link to; the line stays empty.
    if (!medium || medium->userURL().isEmpty())
        return std::nullopt;
    return Link{platform::localized("Your profile is at "), medium->userURL(), medium->userURL()};
}
